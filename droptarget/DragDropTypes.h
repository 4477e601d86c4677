#pragma once

#include <cstdint>
#include <string>

// The small vocabulary of the drag-and-drop layer: result codes, effects, formats and interface ids,
// with the numbers the drop target's contract is written in.
namespace vantrel {

// A signed 32-bit result code: negative values are failures.
using HResult = std::int32_t;

inline constexpr HResult S_OK = 0;
inline constexpr HResult E_NOINTERFACE = static_cast<HResult>(0x80004002u);
inline constexpr HResult E_FAIL = static_cast<HResult>(0x80004005u);
inline constexpr HResult DV_E_FORMATETC = static_cast<HResult>(0x80040064u);
inline constexpr HResult DV_E_LINDEX = static_cast<HResult>(0x80040068u);
inline constexpr HResult DV_E_TYMED = static_cast<HResult>(0x80040069u);
inline constexpr HResult DV_E_DVASPECT = static_cast<HResult>(0x8004006Bu);

inline constexpr bool Succeeded(HResult result) {
    return result >= 0;
}
inline constexpr bool Failed(HResult result) {
    return result < 0;
}

// What a drop would do to the data, as a bit set.
using DropEffect = std::uint32_t;
inline constexpr DropEffect DROPEFFECT_NONE = 0;
inline constexpr DropEffect DROPEFFECT_COPY = 1;
inline constexpr DropEffect DROPEFFECT_MOVE = 2;
inline constexpr DropEffect DROPEFFECT_LINK = 4;

// Mouse buttons and modifier keys held during a drag, as a bit set.
inline constexpr std::uint32_t MK_LBUTTON = 0x01;
inline constexpr std::uint32_t MK_RBUTTON = 0x02;
inline constexpr std::uint32_t MK_SHIFT = 0x04;
inline constexpr std::uint32_t MK_CONTROL = 0x08;
inline constexpr std::uint32_t MK_MBUTTON = 0x10;
inline constexpr std::uint32_t MK_ALT = 0x20;

// The clipboard format of single-byte text ending in a NUL.
inline constexpr std::uint16_t CF_TEXT = 1;
inline constexpr std::uint32_t DVASPECT_CONTENT = 1;
inline constexpr std::uint32_t TYMED_HGLOBAL = 1;

// A screen position in pixels.
struct PointL {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Which data a drop target asks of a data object, and in what kind of storage.
struct FormatEtc {
    std::uint16_t cfFormat = 0;
    const void* ptd = nullptr; // target device; always null here
    std::uint32_t dwAspect = 0;
    std::int32_t lindex = 0;
    std::uint32_t tymed = 0;
};

// The storage a data object hands out: for TYMED_HGLOBAL a block of bytes.
struct StgMedium {
    std::uint32_t tymed = 0;
    std::string hGlobal;
};

// Frees what a data object handed out.
inline void ReleaseStgMedium(StgMedium& medium) {
    medium.hGlobal.clear();
    medium.hGlobal.shrink_to_fit();
    medium.tymed = 0;
}

// A 128-bit interface identifier.
struct InterfaceId {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend bool operator==(const InterfaceId&, const InterfaceId&) = default;
};

// {00000000-0000-0000-C000-000000000046}
inline constexpr InterfaceId IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000122-0000-0000-C000-000000000046}
inline constexpr InterfaceId IID_IDropTarget{0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

} // namespace vantrel

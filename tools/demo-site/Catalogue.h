#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Every page of the demo site that leads to a video, in one table.
namespace vantrel::demosite {

enum class EntryKind {
    Video,       // page with the thumbnail tag; thumbnail and video file are served
    NoThumbnail, // page without the thumbnail tag
    FileMissing, // page with the thumbnail tag whose video file answers 404
    PageMissing, // linked from the site, but the page itself answers 404
};

struct CatalogueEntry {
    std::string_view name; // the NAME in /index/NAME.html and /media/NAME.flv
    std::string_view title;
    std::uint64_t size; // bytes of the video file; 0 when none is served
    bool throttled;     // sent slowly so the gauge and Stop can be watched
    bool featured;      // listed on the start page
    EntryKind kind;
};

// Slow enough that the largest video takes about half a minute.
inline constexpr std::uint64_t kThrottleBytesPerSecond = 3'500'000;

std::span<const CatalogueEntry> Catalogue();

// The entry with this name, or null.
const CatalogueEntry* FindEntry(std::string_view name);

// One word for the entry's kind, as --catalogue prints it.
std::string_view KindWord(const CatalogueEntry& entry);

} // namespace vantrel::demosite

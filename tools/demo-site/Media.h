#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The demo site's generated media: video bytes and thumbnail pictures, the same on every request.
namespace vantrel::demosite {

// "FLV", version 1, audio and video, header size 9, then the first (empty) previous-tag size.
inline constexpr unsigned char kFlvHeader[13] = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};

inline constexpr int kThumbnailWidth = 160;
inline constexpr int kThumbnailHeight = 120;

// Fills `out` with the bytes of the named video from `offset` on: the FLV header, then noise
// seeded by the name.
void FillVideoBytes(std::string_view name, std::uint64_t offset, std::span<char> out);

// A JPEG picture for the named video, written by Qt's image writer: a gradient in colours taken from
// the name with a play sign in the middle.
std::string ThumbnailJpeg(std::string_view name);

} // namespace vantrel::demosite

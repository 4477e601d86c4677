#pragma once

#include <optional>
#include <string>

// How a video page and its link become a video address and a place on disk.
// Plain byte-string processing: every search is exact and case-sensitive.
namespace vantrel {

inline constexpr char kThumbStartMarker[] = "meta name=\"embed_video_thumb_url\" content=\"";
inline constexpr char kThumbEndMarker[] = ".jpg\"";
inline constexpr char kNameEndMarker[] = ".html";
inline constexpr char kVideoSuffix[] = ".flv";
inline constexpr char kVideoFolderName[] = "My Videos";

struct ResolvedVideo {
    std::string videoUrl;
    std::string savePath;
};

// The text between the first `start` and the first `end` after it; empty when either is missing.
std::string ExtractBetween(const std::string& text, const std::string& start, const std::string& end);

// The file's bytes up to its first NUL byte with every CR and LF removed; empty when it cannot be read.
std::string JoinLines(const std::string& path);

// The directory of the running program file, ending in "/".
std::string ProgramFolder();

// programFolder + "My Videos" (no trailing separator).
std::string VideoFolder(const std::string& programFolder);

// The name start marker: the video site's host followed by "/index/".
std::string NameStartMarker();

// The video address and save path in `videoFolder` (no trailing separator) for a fetched page and the
// link it came from, or nothing when the page names no thumbnail.
std::optional<ResolvedVideo> ResolveVideo(const std::string& pageText, const std::string& link,
                                          const std::string& videoFolder);

} // namespace vantrel

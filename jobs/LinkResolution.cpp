#include "jobs/LinkResolution.h"

#include "jobs/SiteHosts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vantrel {

std::string ExtractBetween(const std::string& text, const std::string& start, const std::string& end) {
    const auto from = text.find(start);
    if (from == std::string::npos)
        return {};
    const auto restBegin = from + start.size();
    const auto to = text.find(end, restBegin);
    if (to == std::string::npos)
        return {};
    return text.substr(restBegin, to - restBegin);
}

std::string JoinLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (const auto nul = bytes.find('\0'); nul != std::string::npos)
        bytes.resize(nul);
    std::erase_if(bytes, [](char c) { return c == '\r' || c == '\n'; });
    return bytes;
}

std::string ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return exe.parent_path().string() + "/";
}

std::string VideoFolder(const std::string& programFolder) {
    return programFolder + kVideoFolderName;
}

std::string NameStartMarker() {
    return std::string(kVideoHost) + "/index/";
}

std::optional<ResolvedVideo> ResolveVideo(const std::string& pageText, const std::string& link,
                                          const std::string& videoFolder) {
    const auto thumb = ExtractBetween(pageText, kThumbStartMarker, kThumbEndMarker);
    if (thumb.empty())
        return std::nullopt;
    auto name = ExtractBetween(link, NameStartMarker(), kNameEndMarker);
    // The name comes from the dropped link: a '/' would lead out of the video folder and a NUL would end
    // the path early. Every other byte, a backslash too, is an ordinary character of a file name here.
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    return ResolvedVideo{thumb + kVideoSuffix, videoFolder + "/" + name + kVideoSuffix};
}

} // namespace vantrel

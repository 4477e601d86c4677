// Arbitrary bytes as a fetched page and a dropped link: resolution never crashes, and a save path
// always stays directly inside the video folder.
#include "jobs/LinkResolution.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first NUL separates the page from the link, as a drop ends its text at a NUL.
    const auto split = input.find('\0');
    const std::string page = input.substr(0, split);
    const std::string link = split == std::string::npos ? std::string() : input.substr(split + 1);

    const auto video = vantrel::ResolveVideo(page, link, vantrel::VideoFolder("/p/"));
    if (!video)
        return 0;
    const std::string folder = "/p/My Videos/";
    if (video->savePath.compare(0, folder.size(), folder) != 0)
        std::abort();
    if (video->savePath.find('/', folder.size()) != std::string::npos)
        std::abort();
    if (video->videoUrl.size() < 4 || video->videoUrl.compare(video->videoUrl.size() - 4, 4, ".flv") != 0)
        std::abort();
    return 0;
}

#pragma once

#include "http/HttpResult.h"

#include <string>
#include <utility>

namespace vantrel {

// How one job ended: the one value from which its end chooses the box, the notification and the log.
struct JobEnd {
    // How far the job got.
    enum class Stage {
        Page,    // the page fetch, or before it: the progress strip is left as it was
        NoVideo, // the page was fetched and names no video
        Video,   // the video's download, or the start of its worker
    };

    Stage stage = Stage::Page;
    // None: the video is saved at savedPath; Stopped: the user stopped it; any other: it failed.
    Failure kind = Failure::Local;
    std::string reason;    // why it failed, for the log and the box's details; empty after a success
    std::string savedPath; // after a success

    static JobEnd saved(std::string path) { return {Stage::Video, Failure::None, {}, std::move(path)}; }
    static JobEnd failed(Stage stage, Failure kind, std::string reason) {
        return {stage, kind, std::move(reason), {}};
    }
};

} // namespace vantrel

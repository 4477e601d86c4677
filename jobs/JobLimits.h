#pragma once

#include "http/HttpClient.h"
#include "worker/TGetPage.h"

#include <chrono>

namespace vantrel {

// How long a job's fetches may take, in ms; the defaults are the program's own.
struct JobLimits {
    // The page fetch, on the window's own client: each wait for data, and the whole fetch,
    // which blocks the window.
    int pageReadTimeout = 10000;
    int pageFetchTimeout = 60000;
    // Each wait for data of the worker's client, which fetches the video.
    int workerReadTimeout = HttpClient::kReadTimeout;
    // The page client's look-up and connect.
    int pageConnectTimeout = 10000;
    // The first wait between the worker's tries that bring no new bytes; it doubles from there.
    std::chrono::milliseconds workerRetryWait{1000};
    // The worker's look-up of the system's proxy, its PAC script included.
    int workerProxyLookUpTimeout = TGetPage::kProxyLookUpTimeout;
};

} // namespace vantrel

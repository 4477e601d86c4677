#pragma once

#include "http/HttpClient.h"

namespace vantrel {

// How long a job's fetches may take, in ms; the defaults are the program's own.
struct JobLimits {
    // The page fetch, on the window's own client: the connect and each wait for data, and the whole fetch,
    // which blocks the window.
    int pageReadTimeout = 10000;
    int pageFetchTimeout = 60000;
    // Each wait for data of the worker's client, which fetches the video.
    int workerReadTimeout = HttpClient::kReadTimeout;
};

} // namespace vantrel

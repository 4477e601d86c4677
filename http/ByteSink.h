#pragma once

#include "http/HttpResult.h"

#include <cstddef>

namespace vantrel {

// Where a fetched body goes. Only the body of the final 2xx response is written.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends the bytes; a failure (its kind and reason) fails the fetch.
    virtual HttpResult write(const char* data, std::size_t size) = 0;
};

} // namespace vantrel

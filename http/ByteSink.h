#pragma once

#include <cstddef>

namespace vantrel {

// Where a fetched body goes. Only the body of the final 2xx response is written.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends the bytes; false when they could not be written (the fetch then fails).
    virtual bool write(const char* data, std::size_t size) = 0;
};

} // namespace vantrel

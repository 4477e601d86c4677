#pragma once

#include "http/HttpResult.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace vantrel {

// What one read of a byte source gave: some bytes, the end of the stream (no bytes, no error), or a
// failure that says why (a time-out, a socket error, a stop) and of what kind (Failure::None with an
// error is taken as a lost connection).
struct [[nodiscard]] ReadResult {
    std::size_t size = 0;
    std::string error;
    Failure kind = Failure::None;
    Wait wait = Wait::None;
};

// Where a response's bytes come from: a connection, or canned bytes in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `capacity` bytes into `data` once some are there, waiting at most `wait` for them (no
    // limit when it is 0 or less).
    virtual ReadResult readSome(char* data, std::size_t capacity, std::chrono::milliseconds wait) = 0;
};

} // namespace vantrel

// Arbitrary bytes as a server's answer, fed to the response reader straight from memory: it never crashes or
// hangs, ends a response as read only when a 2xx status line was among the bytes, and never writes more body
// than it was given. The bytes arrive in pieces whose size the input's length picks, so heads and bodies
// split across reads are covered too. A Location is resolved as the redirect rule would, to cover that
// parser.
#include "http/HttpAddress.h"
#include "http/ResponseReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct CannedSource : vantrel::ByteSource {
    const char* data;
    std::size_t size;
    std::size_t piece;
    std::size_t at = 0;

    CannedSource(const char* bytes, std::size_t count, std::size_t pieceSize)
        : data(bytes), size(count), piece(pieceSize) {}

    vantrel::ReadResult readSome(char* into, std::size_t capacity, std::chrono::milliseconds) override {
        const std::size_t n = std::min({piece, capacity, size - at});
        std::copy_n(data + at, n, into);
        at += n;
        return {n, {}};
    }
};

struct CountingSink : vantrel::ByteSink {
    std::size_t size = 0;
    vantrel::HttpResult write(const char*, std::size_t count) override {
        size += count;
        return vantrel::HttpResult::done();
    }
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a line of the input starts with a status line of a 2xx answer ("HTTP/d.d 2dd").
bool HasSuccessStatusLine(const std::string& input) {
    for (std::size_t at = 0; at < input.size(); ++at) {
        if ((at == 0 || input[at - 1] == '\n') && input.compare(at, 5, "HTTP/") == 0 &&
            at + 12 <= input.size() && IsDigit(input[at + 5]) && input[at + 6] == '.' &&
            IsDigit(input[at + 7]) && input[at + 8] == ' ' && input[at + 9] == '2' &&
            IsDigit(input[at + 10]) && IsDigit(input[at + 11]))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto base = vantrel::HttpAddress::parse("http://fuzz.invalid/dir/answer?q");
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Mostly all at once, as a socket delivers a small answer; sometimes in small pieces.
    const std::size_t piece = size % 4 == 0 ? 1 + size % 13 : size + 1;
    CannedSource source(input.data(), input.size(), piece);
    CountingSink sink;

    vantrel::ResponseReader reader(source, std::chrono::milliseconds(200));
    std::int64_t announced = -1;
    std::int64_t counted = 0;
    reader.onBodyBegin = [&](std::int64_t max) {
        if (max < 0 || announced != -1)
            std::abort(); // one body, announced once, never negative
        announced = max;
    };
    reader.onWork = [&](std::int64_t count) {
        if (count - counted < 1 || count - counted > 32768)
            std::abort(); // each block is 1 to 32768 bytes
        counted = count;
    };

    const std::uint64_t bound = size % 3 == 0 ? size / 4 + 1 : 0;
    vantrel::ResponseHead head;
    vantrel::HttpResult result;
    do {
        result = reader.readHead(head);
    } while (result.ok && head.status / 100 == 1 && head.status != 101);
    if (result.ok) {
        if (head.location)
            (void)base->resolve(*head.location);
        // As the client reads: a final body under a size bound (sometimes one the input passes), any other
        // body dropped after its first bytes.
        if (head.status / 100 == 2)
            result = reader.readBody(&sink, bound);
        else
            result = reader.skipBody(bound > 0 ? bound : std::uint64_t{1} << 20);
    }

    if (result.ok && head.status / 100 == 2 && !HasSuccessStatusLine(input))
        std::abort(); // a 2xx without a 2xx status line
    if (!result.ok && result.error.empty())
        std::abort(); // a failure must say why
    if (sink.size > size || static_cast<std::size_t>(counted) > size)
        std::abort(); // more body than bytes given
    if (sink.size != 0 && static_cast<std::int64_t>(sink.size) != counted)
        std::abort(); // the sink holds exactly the counted body
    if (bound > 0 && static_cast<std::uint64_t>(counted) > bound)
        std::abort(); // no body read past its bound
    return 0;
}

#include "worker/ResumeCheck.h"

#include "http/FileSink.h"
#include "http/HttpClient.h"
#include "http/ResponseReader.h"

#include <charconv>
#include <string_view>

namespace vantrel {

namespace {

struct ContentRange {
    std::int64_t first = 0;
    std::int64_t total = 0;
};

// "bytes <first>-<last>/<total>"; nothing for any other form ("*" for the total, a unit of its own).
std::optional<ContentRange> parseContentRange(std::string_view value) {
    constexpr std::string_view unit = "bytes ";
    if (value.substr(0, unit.size()) != unit)
        return std::nullopt;
    value.remove_prefix(unit.size());
    ContentRange range;
    std::int64_t last = 0;
    const char* end = value.data() + value.size();
    auto read = std::from_chars(value.data(), end, range.first);
    if (read.ec != std::errc{} || read.ptr == end || *read.ptr != '-')
        return std::nullopt;
    read = std::from_chars(read.ptr + 1, end, last);
    if (read.ec != std::errc{} || read.ptr == end || *read.ptr != '/')
        return std::nullopt;
    read = std::from_chars(read.ptr + 1, end, range.total);
    if (read.ec != std::errc{} || read.ptr != end || last < range.first || last >= range.total)
        return std::nullopt;
    return range;
}

// The answer's validator for If-Range: a strong ETag, else Last-Modified; "" when it has neither.
std::string validatorOf(const ResponseHead& head) {
    if (!head.etag.empty() && head.etag.rfind("W/", 0) != 0)
        return head.etag;
    return head.lastModified;
}

} // namespace

void ResumeCheck::prepare(HttpClient& client) {
    const bool resume = m_kept > 0 && !m_validator.empty() && m_total && !m_restartNext;
    m_askedFrom = resume ? m_kept : 0;
    client.RangeFrom = m_askedFrom;
    client.IfRange = resume ? m_validator : std::string();
    m_restartNext = false;
    m_mismatch = false;
}

HttpResult ResumeCheck::check(const ResponseHead& head) {
    if (head.status == 206) {
        const auto range = parseContentRange(head.contentRange);
        if (range && range->first == m_askedFrom && range->first == m_kept && m_total &&
            range->total == *m_total) {
            m_base = m_kept;
            return HttpResult::done();
        }
        m_mismatch = true;
        return HttpResult::failed(Failure::Refused, "Range answer does not fit the kept " +
                                                        std::to_string(m_kept) + " bytes of " +
                                                        std::to_string(m_total.value_or(0)) +
                                                        ": Content-Range \"" + head.contentRange + "\"");
    }
    // The whole file, from its start: the range was ignored, the file changed, or none was asked for.
    if (m_kept > 0)
        if (auto emptied = m_file.truncate(); !emptied.ok) {
            emptied.error = "Could not empty the scratch file: " + emptied.error;
            return emptied;
        }
    m_kept = 0;
    m_base = 0;
    m_validator = validatorOf(head);
    m_total.reset();
    if (head.contentLength)
        m_total = static_cast<std::int64_t>(*head.contentLength);
    return HttpResult::done();
}

HttpResult ResumeCheck::write(const char* data, std::size_t size) {
    HttpResult written = m_file.write(data, size);
    if (!written.ok)
        written.error = "Could not write the body: " + written.error;
    if (written.ok)
        m_kept += static_cast<std::int64_t>(size);
    return written;
}

bool ResumeCheck::restartAfterMismatch() {
    if (m_restarted)
        return false;
    m_restarted = true;
    m_restartNext = true;
    return true;
}

} // namespace vantrel

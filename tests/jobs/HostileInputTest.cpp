// What a page or a drop can carry: CR LF in addresses, separators and ".." in names, over-long names,
// bytes that are not UTF-8. No header is ever injected, no file lands outside "My Videos", nothing crashes.
#include "JobHarness.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace test;

// The header names every request of a job carries, in this order; nothing else may appear.
const std::vector<std::string> kRequestHeaders = {"Content-Type", "Host", "Accept", "User-Agent",
                                                  "Accept-Encoding"};

// The request line and the header names of one raw request head.
struct RequestShape {
    std::string line;
    std::vector<std::string> headerNames;
};

RequestShape ShapeOf(const std::string& raw) {
    RequestShape shape;
    std::size_t end = raw.find("\r\n");
    shape.line = raw.substr(0, end);
    while (end != std::string::npos && end + 2 < raw.size()) {
        const std::size_t next = raw.find("\r\n", end + 2);
        const std::string header = raw.substr(end + 2, next - end - 2);
        if (!header.empty())
            shape.headerNames.push_back(header.substr(0, header.find(':')));
        end = next;
    }
    return shape;
}

struct HostileCase {
    const char* name;
    std::string pageName;  // the name in the page's link ("host/index/<name>.html")
    std::string linkTail;  // appended to the link as dropped
    std::string thumbPath; // the thumbnail's path on the site, before ".jpg"; "" for "/media/v"
    std::string savedAs;   // the file the video lands in inside "My Videos"; "" when the job must fail
    std::string videoTarget = "/media/v.flv"; // the video's request target, when it is asked for
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

// Lies three levels below the temporary folder, so a name that climbed out of "My Videos" would land in view.
class HostileInput : public JobHarness, public testing::WithParamInterface<HostileCase> {
public:
    std::string ProgramSubfolder() const override { return "outer/inner/program"; }
};

TEST_P(HostileInput, NoInjectionNoEscapeNoCrash) {
    const HostileCase& c = GetParam();
    const std::string thumb = site.url(c.thumbPath.empty() ? "/media/v" : c.thumbPath) + ".jpg";
    site.route(PagePath(c.pageName), Response::text(VideoPage(thumb)));
    site.route(c.videoTarget, Response::generated(5000));

    Drop(site.url(PagePath(c.pageName)) + c.linkTail);

    std::vector<std::string> expectedTree{"youtube.0"};
    if (c.savedAs.empty()) {
        EXPECT_EQ(window.shown, std::vector<std::string>{kErrorShown});
    } else {
        const auto saved = VideoFolder() / c.savedAs;
        EXPECT_EQ(window.shown, std::vector<std::string>{Finished(saved.string())});
        EXPECT_EQ(ReadFile(saved), FixtureServer::patternBytes(5000));
        expectedTree.insert(expectedTree.begin(), InVideoFolder(c.savedAs));
    }
    EXPECT_EQ(Tree(), expectedTree) << "only the scratch page and the video, inside \"My Videos\"";
    EXPECT_FALSE(Busy);
    EXPECT_FALSE(StopRequested);

    for (const Request& request : site.requests()) {
        const RequestShape shape = ShapeOf(request.raw);
        SCOPED_TRACE(shape.line);
        EXPECT_EQ(shape.headerNames, kRequestHeaders) << "a header was injected";
        EXPECT_EQ(std::count(shape.line.begin(), shape.line.end(), ' '), 2) << "the request line was split";
        EXPECT_TRUE(request.target == PagePath(c.pageName) || request.target == c.videoTarget);
    }
    const auto requests = site.requests();
    const bool videoAsked = std::any_of(requests.begin(), requests.end(),
                                        [&](const Request& r) { return r.target == c.videoTarget; });
    EXPECT_EQ(videoAsked, !c.savedAs.empty());

    ExpectANormalJobWorks("next");
}

const std::string kTraversal = "../../../escaped";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInput,
    testing::Values(
        // Addresses: a control byte anywhere refuses the fetch before a byte is sent.
        HostileCase{"CrLfAfterTheDroppedLink", "clip", "\r\nX-Injected: 1", "", ""},
        HostileCase{"LfAfterTheDroppedLink", "clip", "\nX-Injected: 1", "", ""},
        HostileCase{"CrLfInsideTheDroppedLink", "cl\r\nX-Injected: 1\r\nip", "", "", ""},
        HostileCase{"NulInTheDroppedLink", "clip", std::string("\0/../../escaped", 15), "", ""},
        // The page's lines are joined, so CR LF in the thumbnail vanish; a space left behind refuses it.
        HostileCase{"CrLfInTheThumbnailLeavingASpace", "clip", "", "/media/v\r\nX-Injected: 1", ""},
        HostileCase{"CrLfInTheThumbnailJoinedAway", "clip", "", "/media/v\r\nX-Injected:1", "clip.flv",
                    "/media/vX-Injected:1.flv"},
        HostileCase{"EncodedCrLfInTheThumbnailIsSentAsWritten", "clip", "", "/media/v%0D%0AX-Injected:%201",
                    "clip.flv", "/media/v%0D%0AX-Injected:%201.flv"},
        HostileCase{"NonUtf8InTheThumbnail", "clip", "", "/media/\xFF\xFEv\xC3\x28", "clip.flv",
                    "/media/\xFF\xFEv\xC3\x28.flv"},
        // Names: a slash is replaced, so no name leads out of the video folder; a backslash is a character of
        // the name like any other.
        HostileCase{"DotDotAndSlashesInTheName", kTraversal, "", "", ".._.._.._escaped.flv"},
        HostileCase{"DotDotAndBackslashesInTheName", "..\\..\\..\\escaped", "", "",
                    "..\\..\\..\\escaped.flv"},
        HostileCase{"NameIsDotDot", "..", "", "", "...flv"},
        HostileCase{"EncodedSlashesStayAsWritten", "..%2F..%2Fescaped", "", "", "..%2F..%2Fescaped.flv"},
        HostileCase{"NonUtf8Name", "caf\xE9-\xFF\xFE-\xC3\x28", "", "", "caf\xE9-\xFF\xFE-\xC3\x28.flv"},
        // A name too long for the file system fails the download before the video is asked for.
        HostileCase{"OverLongName", std::string(300, 'n'), "", "", ""}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantrel

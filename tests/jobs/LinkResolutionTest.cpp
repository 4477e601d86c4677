/*
 * Tests the helpers that turn a dropped link and a fetched page into a video to save.
 * ExtractBetween finds text between markers, JoinLines reads a page file into one line, and
 * ProgramFolder gives the running program's folder. ResolveVideo takes the page text, the link and
 * a folder, and yields the video address and save path. The last test chains JoinLines into
 * ResolveVideo: a tag broken over lines is still found, but a NUL ends the text before it.
 */
#include "jobs/LinkResolution.h"

#include "jobs/SiteHosts.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The marker ResolveVideo looks for; each case appends a thumbnail address and its closing `.jpg"`
// after it.
const std::string kTag = "meta name=\"embed_video_thumb_url\" content=\"";

// The end marker is searched only after the start: in "<a<b>" the first ">" follows "<a", giving
// "<b"; in "]a[x]b" the leading "]" is skipped.
TEST(ExtractBetween, FindsTextBetweenFirstMarkers) {
    struct Case {
        const char* name;
        std::string text, start, end, expected;
    } cases[] = {
        {"plain", "a[x]b", "[", "]", "x"},
        {"end right after start", "a[]b", "[", "]", ""},
        {"start missing", "a x]b", "[", "]", ""},
        {"end missing", "a[x b", "[", "]", ""},
        {"end before start is not used", "]a[x]b", "[", "]", "x"},
        {"first start wins", "[1][2]", "[", "]", "1"},
        {"end searched after start", "<a<b>", "<a", ">", "<b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractBetween(c.text, c.start, c.end), c.expected);
    }
}

class LinkFiles : public testing::Test {
protected:
    std::string write(const std::string& bytes) {
        // Every call rewrites the same "page" file, so one case never sees another's bytes; binary
        // mode keeps each CR as written.
        const auto path = dir.filePath("page").toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Lives as long as the fixture, so each test gets a fresh folder that QTemporaryDir removes
    // afterwards.
    QTemporaryDir dir;
};

TEST_F(LinkFiles, JoinLinesDropsLineBreaksAndStopsAtNul) {
    struct Case {
        const char* name;
        std::string bytes, expected;
    } cases[] = {
        {"CR LF", "ab\r\ncd\r\n", "abcd"},
        {"LF", "ab\ncd\n", "abcd"},
        {"CR", "ab\rcd", "abcd"},
        {"mixed and empty lines", "a\r\n\n\rb\n\r\nc", "abc"},
        {"NUL ends the text", std::string("ab\ncd\0ef\ngh", 11), "abcd"},
        {"other bytes kept unconverted", "\xe9t\xc3\xa9\t x", "\xe9t\xc3\xa9\t x"},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JoinLines(write(c.bytes)), c.expected);
    }
}

// A file that cannot be opened reads as empty text rather than as an error.
TEST_F(LinkFiles, JoinLinesOfMissingFileIsEmpty) {
    EXPECT_EQ(JoinLines(dir.filePath("none").toStdString()), "");
}

TEST(ProgramFolder, IsTheDirectoryOfTheRunningProgram) {
    const auto folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The trailing '/' lets names be joined by concatenation; the folder must hold the test binary
    // itself.
    EXPECT_TRUE(std::filesystem::exists(folder + "jobs_tests"));
}

TEST(ResolveVideo, TurnsPageAndLinkIntoAddressAndPath) {
    const std::string host = kVideoHost;
    const std::string link = "http://" + host + "/index/cats-on-a-treadmill.html";
    struct Case {
        const char* name;
        std::string page, link;
        // Traced from the cases: the text between the marker and `.jpg"` gets ".flv" in place of
        // ".jpg". The name is what lies between "/index/" and ".html" of the link, or empty
        // without both. Each '/' and NUL in that name becomes '_', so "../..\x/y" gives
        // ".._..\x_y".
        std::optional<ResolvedVideo> expected;
    } cases[] = {
        {"thumbnail beside video", "<" + kTag + "http://media.example/t/A.jpg\">", link,
         ResolvedVideo{"http://media.example/t/A.flv", "/p/My Videos/cats-on-a-treadmill.flv"}},
        {"relative address taken verbatim", kTag + "/t/a&amp;b.jpg\"", link,
         ResolvedVideo{"/t/a&amp;b.flv", "/p/My Videos/cats-on-a-treadmill.flv"}},
        {"first marker only", kTag + "one.png\" " + kTag + "two.jpg\"", link,
         ResolvedVideo{"one.png\" " + kTag + "two.flv", "/p/My Videos/cats-on-a-treadmill.flv"}},
        {"no .jpg quote after marker", kTag + "A.png\">", link, std::nullopt},
        {"marker in other case", "META NAME=\"EMBED_VIDEO_THUMB_URL\" CONTENT=\"A.jpg\"", link, std::nullopt},
        {"no marker", "<html></html>", link, std::nullopt},
        {"empty thumbnail", kTag + ".jpg\"", link, std::nullopt},
        {"link without /index/", kTag + "A.jpg\"", "http://" + host + "/video/x.html",
         ResolvedVideo{"A.flv", "/p/My Videos/.flv"}},
        {"link without .html", kTag + "A.jpg\"", "http://" + host + "/index/x.htm",
         ResolvedVideo{"A.flv", "/p/My Videos/.flv"}},
        {"other host", kTag + "A.jpg\"", "http://other.example/index/x.html",
         ResolvedVideo{"A.flv", "/p/My Videos/.flv"}},
        {"name kept verbatim", kTag + "A.jpg\"", "http://" + host + "/index/a b?*:%.html",
         ResolvedVideo{"A.flv", "/p/My Videos/a b?*:%.flv"}},
        {"slashes cannot leave the folder", kTag + "A.jpg\"", "http://" + host + "/index/../..\\x/y.html",
         ResolvedVideo{"A.flv", "/p/My Videos/.._..\\x_y.flv"}},
        {"backslash kept", kTag + "A.jpg\"", "http://" + host + "/index/a\\b.html",
         ResolvedVideo{"A.flv", "/p/My Videos/a\\b.flv"}},
        {"NUL replaced", kTag + "A.jpg\"", "http://" + host + std::string("/index/a\0b.html", 15),
         ResolvedVideo{"A.flv", "/p/My Videos/a_b.flv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder has no trailing slash; the expected paths show a '/' added before the name.
        const auto got = ResolveVideo(c.page, c.link, "/p/My Videos");
        // An ASSERT failure ends the whole test, so `got->` is only read when a value was expected
        // and came.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->videoUrl, c.expected->videoUrl);
            EXPECT_EQ(got->savePath, c.expected->savePath);
        }
    }
}

TEST_F(LinkFiles, PageFileToVideo) {
    struct Case {
        const char* name;
        std::string bytes;
        bool found;
    } cases[] = {
        {"tag split over lines", "<meta name=\"embed_video_thumb_url\"\r\n content=\"http://m/A.jpg\">",
         true},
        {"tag split inside the address", "<" + kTag + "http://m/\nA.jpg\">", true},
        {"NUL before the tag", std::string("<head>\0", 7) + kTag + "http://m/A.jpg\">", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty link leaves the name empty; only the address is checked here.
        const auto got = ResolveVideo(JoinLines(write(c.bytes)), "", "/p/");
        ASSERT_EQ(got.has_value(), c.found);
        if (got) {
            EXPECT_EQ(got->videoUrl, "http://m/A.flv");
        }
    }
}

} // namespace
} // namespace vantrel

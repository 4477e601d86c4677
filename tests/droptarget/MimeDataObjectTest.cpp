/*
 * Checks that MimeDataObject turns Qt drag data into the single-byte text that a Windows drag of
 * the same content would carry. One table of MIME payloads drives the static PlainText and the
 * object's QueryGetData and GetData, so all three must agree. A case with text yields S_OK and
 * that text plus a NUL, and a case without text yields DV_E_FORMATETC. Further tests pin the
 * answers for null data and for requests other than CF_TEXT in global memory.
 */
#include "droptarget/MimeDataObject.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

// Builds raw UTF-16 bytes from the string's code units in host order, two bytes per unit, and puts
// the two mark bytes in front when withBom is set; "ab" without the mark gives four bytes.
QByteArray Utf16(const QString& text, bool withBom) {
    QByteArray bytes = withBom ? QByteArray("\xff\xfe", 2) : QByteArray();
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

// Matches the first row of the format table below, which expects S_OK, so a failure in the text
// cases comes from the data and not from the request.
FormatEtc TextFormat() {
    return {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

struct TextCase {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> formats;
    std::optional<std::string> text;
};

// Each case lists MIME formats in the order they are set, plus the text expected or nullopt when
// none should be offered; the function-local static builds the table once.
const std::vector<TextCase>& TextCases() {
    static const std::vector<TextCase> cases = {
        {"a link from the embedded browser: caption as text, address as URL",
         {{"text/plain", "Cats on a treadmill"},
          {"text/uri-list", "http://www.break.com/index/cats.html\r\n"}},
         "http://www.break.com/index/cats.html"},
        {"a link from Chromium or Firefox with text/x-moz-url too",
         {{"text/x-moz-url", Utf16("http://www.break.com/index/a.html\nCaption", false)},
          {"text/uri-list", "http://www.break.com/index/a.html"},
          {"text/plain", "Caption"}},
         "http://www.break.com/index/a.html"},
        {"text/x-moz-url alone, UTF-16 with a byte-order mark",
         {{"text/x-moz-url", Utf16("http://h/p.html\nCaption", true)}, {"text/plain", "Caption"}},
         "http://h/p.html"},
        {"text/x-moz-url alone, UTF-8", {{"text/x-moz-url", "http://h/q.html\nCaption"}}, "http://h/q.html"},
        {"the first of several URLs, comments skipped",
         {{"text/uri-list", "# from a test\r\nhttp://a/1.html\r\nhttp://b/2.html\r\n"}},
         "http://a/1.html"},
        {"the address exactly as listed, escapes kept",
         {{"text/uri-list", "http://a/x%20y.html?q=1&r=2\r\n"}},
         "http://a/x%20y.html?q=1&r=2"},
        {"plain selected text", {{"text/plain", "cats on a treadmill"}}, "cats on a treadmill"},
        {"plain text as UTF-8", {{"text/plain", "caf\xc3\xa9"}}, "caf\xc3\xa9"},
        {"an empty URL list falls back to the text",
         {{"text/uri-list", "\r\n"}, {"text/plain", "words"}},
         "words"},
        {"files: no text even with a text/plain path",
         {{"text/uri-list", "file:///tmp/a.txt\r\nfile:///tmp/b.txt\r\n"}, {"text/plain", "/tmp/a.txt"}},
         std::nullopt},
        {"a file dragged as text/x-moz-url", {{"text/x-moz-url", "file:///tmp/a.txt\na.txt"}}, std::nullopt},
        {"files and a link: the link",
         {{"text/uri-list", "file:///tmp/a.txt\r\nhttp://h/v.html\r\n"}},
         "http://h/v.html"},
        {"only a picture", {{"image/png", "\x89PNG"}}, std::nullopt},
        {"nothing at all", {}, std::nullopt},
        // As a native Wayland program's link can reach a program under XWayland: no text, like files.
        {"empty text", {{"text/plain", ""}}, std::nullopt},
        {"only white space", {{"text/plain", " \r\n\t "}}, std::nullopt},
        {"only Unicode spaces", {{"text/plain", "\xc2\xa0\xe3\x80\x80"}}, std::nullopt},
        {"empty text beside an empty URL list",
         {{"text/uri-list", "\r\n"}, {"text/plain", ""}},
         std::nullopt},
        {"an empty link beside a blank caption",
         {{"text/x-moz-url", "\n"}, {"text/plain", " "}},
         std::nullopt},
        {"text with blanks round it is kept as it is", {{"text/plain", " a b "}}, " a b "},
    };
    return cases;
}

TEST(MimeDataObjectTest, PlainTextIsWhatAWindowsDragOfTheSameThingGives) {
    for (const TextCase& c : TextCases()) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        for (const auto& [format, data] : c.formats)
            mime.setData(format, data);
        EXPECT_EQ(MimeDataObject::PlainText(&mime), c.text);

        MimeDataObject object(&mime);
        // QueryGetData only answers whether text exists, so it must match PlainText case by case.
        EXPECT_EQ(object.QueryGetData(TextFormat()), c.text ? S_OK : DV_E_FORMATETC);
        StgMedium medium;
        const HResult result = object.GetData(TextFormat(), medium);
        if (c.text) {
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
            // The handed-out bytes are the expected text with one NUL appended; for "words" that
            // is six bytes.
            EXPECT_EQ(medium.hGlobal, *c.text + '\0') << "single-byte text ends in a NUL";
        } else {
            EXPECT_EQ(result, DV_E_FORMATETC);
        }
        // Released on both paths, also after a failed GetData, and releasing must leave hGlobal
        // empty.
        ReleaseStgMedium(medium);
        EXPECT_TRUE(medium.hGlobal.empty());
    }
}

TEST(MimeDataObjectTest, NoMimeDataOffersNothing) {
    // Both the static helper and the constructor accept a null QMimeData, and neither offers text
    // for it.
    EXPECT_EQ(MimeDataObject::PlainText(nullptr), std::nullopt);
    MimeDataObject object(nullptr);
    EXPECT_EQ(object.QueryGetData(TextFormat()), DV_E_FORMATETC);
}

TEST(MimeDataObjectTest, OnlyTheTextFormatInGlobalMemoryIsOffered) {
    struct Case {
        const char* name;
        FormatEtc format;
        HResult result;
    };
    // Each field is checked on its own: a wrong format, aspect, lindex or storage each gets its
    // own error code, while a storage mask that includes global memory among other bits is still
    // accepted.
    const Case cases[] = {
        {"CF_TEXT in global memory", {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, S_OK},
        {"global memory among other storages",
         {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | 4},
         S_OK},
        {"another format", {13, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
        {"a thumbnail aspect", {CF_TEXT, nullptr, 2, -1, TYMED_HGLOBAL}, DV_E_DVASPECT},
        {"a page index", {CF_TEXT, nullptr, DVASPECT_CONTENT, 0, TYMED_HGLOBAL}, DV_E_LINDEX},
        {"a stream", {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, 4}, DV_E_TYMED},
    };
    QMimeData mime;
    // setText fills text/plain with a link, so only the request varies below.
    mime.setText(QStringLiteral("http://h/v.html"));
    MimeDataObject object(&mime);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(object.QueryGetData(c.format), c.result);
        StgMedium medium;
        // GetData must reject a request with the same code that QueryGetData gives for it.
        EXPECT_EQ(object.GetData(c.format, medium), c.result);
    }
}

} // namespace
} // namespace vantrel

#include "Pages.h"

#include "jobs/LinkResolution.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace vantrel::demosite {
namespace {

constexpr std::string_view kStyle = R"(<style>
body { font-family: Arial, Helvetica, sans-serif; font-size: 14px; margin: 16px 24px; color: #222; }
h1 { color: #004080; font-size: 22px; }
h2 { color: #004080; font-size: 17px; margin-top: 22px; }
li { margin: 5px 0; }
a { color: #0645ad; }
.size { color: #666; }
.note { background: #fff8dc; border: 1px solid #e0d090; padding: 6px 10px; }
code { background: #eee; padding: 1px 4px; }
</style>
)";

// The title is escaped, but extraHead goes in as it is, so callers pass markup that is already
// escaped, as VideoPage does with its thumbnail tag.
std::string Head(std::string_view title, std::string_view extraHead = {}) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    html += HtmlEscape(title);
    html += "</title>\n";
    html += extraHead;
    html += kStyle;
    html += "</head>\n<body>\n";
    return html;
}

constexpr std::string_view kTail = "</body>\n</html>\n";

// The whole address is escaped for use inside an attribute value.
std::string Address(std::string_view host, std::string_view path) {
    return HtmlEscape("http://" + std::string(host) + std::string(path));
}

std::string PageAddress(std::string_view host, const CatalogueEntry& entry) {
    return Address(host, "/index/" + std::string(entry.name) + ".html");
}

// Left unescaped so that callers can append an extension and escape the result once.
std::string ThumbnailBase(std::string_view host, const CatalogueEntry& entry) {
    return "http://" + std::string(host) + "/media/" + std::string(entry.name);
}

// Only Video entries show a size, the others carrying 0; the item always ends in a closing li tag
// and a newline, which StartPage relies on when it inserts an explanation.
std::string VideoLink(std::string_view host, const CatalogueEntry& entry) {
    std::string html = "<li><a href=\"" + PageAddress(host, entry) + "\">" + HtmlEscape(entry.title) + "</a>";
    if (entry.kind == EntryKind::Video)
        html += " <span class=\"size\">(" + FormatSize(entry.size) + ")</span>";
    return html + "</li>\n";
}

// A GET form with a field named q, so a submitted search reaches /breakse.html as a query
// beginning "q="; the previous search text is escaped into the value.
std::string SearchForm(std::string_view host, std::string_view value = {}) {
    return "<form action=\"" + Address(host, "/breakse.html") +
           "\" method=\"get\">Search the demo videos: <input name=\"q\" value=\"" + HtmlEscape(value) +
           "\"> <button type=\"submit\">Search</button></form>\n";
}

// The byte that the escape "%XY" at text[i] stands for, when one starts there.
std::optional<char> EscapedByte(std::string_view text, std::size_t i) {
    // At least two characters must follow the percent sign, and from_chars must consume exactly
    // both as hex digits: "%2B" gives 0x2B, while "%4G" or a trailing "%4" give nothing.
    if (text[i] != '%' || i + 2 >= text.size())
        return std::nullopt;
    const char* digits = text.data() + i + 1;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits, digits + 2, value, 16);
    if (error != std::errc{} || end != digits + 2)
        return std::nullopt;
    return static_cast<char>(value);
}

// Video entries fall through to the general sentence after the switch.
std::string MessageExplanation(const CatalogueEntry& entry) {
    switch (entry.kind) {
    case EntryKind::NoThumbnail:
        return "its page no longer names a video, so Vantrel says the URL is not correct or too old.";
    case EntryKind::FileMissing:
        return "its page is fine but the video file is gone, so the download fails with a download error.";
    case EntryKind::PageMissing:
        return "the page itself is gone, so fetching it fails with a download error.";
    case EntryKind::Video:
        break;
    }
    return "it downloads normally.";
}

} // namespace

// Escapes the five characters that could end a text run or a single- or double-quoted attribute;
// every other byte, UTF-8 included, is copied.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A '+' becomes a blank only when it stands literally, so "a+b%2B%zz" gives "a b+%zz"; after an
// escape, i skips its two digits and the loop step skips the percent sign.
std::string UrlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (const auto byte = EscapedByte(text, i)) {
            out += *byte;
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string SearchText(std::string_view query) {
    // Vantrel puts the typed text into the address unescaped, so an '&' the user typed ends up
    // in the query: everything after "q=" belongs to the search.
    std::size_t start = std::string_view::npos;
    // Only a key that is exactly "q" counts, at the start or after '&'; with the rest taken whole,
    // "q=cats&dogs" searches for "cats&dogs", and a query with no q gives empty text.
    if (query.starts_with("q="))
        start = 2;
    else if (const auto at = query.find("&q="); at != std::string_view::npos)
        start = at + 3;
    if (start == std::string_view::npos)
        return {};
    return UrlDecode(query.substr(start));
}

// Whitespace and '&' both split words, so "Cat cat&DOG" gives cat and dog: lower-cased, duplicates
// dropped, first-seen order kept.
std::vector<std::string> Keywords(std::string_view searchText) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
        word.clear();
    };
    for (char c : searchText) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u) || c == '&')
            flush();
        else
            word += static_cast<char>(std::tolower(u));
    }
    flush();
    return words;
}

// Matching is a plain substring test on the lower-cased title, so "cat" finds "Cats on a
// Treadmill" and "video" also finds entries of the non-video kinds; no keywords find nothing.
std::vector<const CatalogueEntry*> Search(const std::vector<std::string>& keywords) {
    std::vector<const CatalogueEntry*> found;
    for (const auto& entry : Catalogue()) {
        std::string title(entry.title);
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool matches = std::any_of(keywords.begin(), keywords.end(), [&](const std::string& keyword) {
            return title.find(keyword) != std::string::npos;
        });
        if (matches)
            found.push_back(&entry);
    }
    return found;
}

// Only exact multiples take a unit: 2,097,152 gives "2 MiB", 65,536 gives "64 KiB", while 1,536
// and 0 stay in bytes.
std::string FormatSize(std::uint64_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::string StartPage(std::string_view host) {
    std::string html = Head("Vantrel demo site");
    html += "<h1>Welcome to Vantrel</h1>\n"
            "<p>This demo site runs on your own machine and stands in for the sites Vantrel talks to: "
            "this start page, the search page and a small video site with generated videos.</p>\n"
            "<h2>How to use Vantrel</h2>\n<ol>\n"
            "<li>Type keywords into the box above and press Enter or click "
            "&quot;Search Break Video&quot;. The results show up here.</li>\n"
            "<li>Drag a video link from this page or from the results onto the logo at the left.</li>\n"
            "<li>Watch the gauge; Stop ends a download and keeps no file. When the video has arrived, "
            "Vantrel says where it was saved (the folder &quot;My Videos&quot; beside the program) and "
            "offers to open that folder.</li>\n</ol>\n"
            "<h2>Featured videos</h2>\n<ul>\n";
    for (const auto& entry : Catalogue()) {
        if (entry.featured)
            html += VideoLink(host, entry);
    }
    html += "</ul>\n<p>More videos are found by searching, for example for <code>cat</code>, "
            "<code>dog</code>, <code>boat</code> or <code>sunrise</code>.</p>\n";
    html += SearchForm(host);
    html += "<h2>See Vantrel's messages</h2>\n<ul>\n";
    for (const auto& entry : Catalogue()) {
        if (entry.kind == EntryKind::Video)
            continue;
        std::string item = VideoLink(host, entry);
        // The explanation goes in just before the item's closing li tag and newline.
        item.insert(item.size() - std::string_view("</li>\n").size(), ": " + MessageExplanation(entry));
        html += item;
    }
    html += "<li>Select these words and drag them onto the logo: <code>not a link at all</code>. "
            "Vantrel asks you to drag a URL correctly.</li>\n</ul>\n";
    html += kTail;
    return html;
}

std::string SearchPage(std::string_view host, std::string_view query) {
    const std::string text = SearchText(query);
    const auto keywords = Keywords(text);
    const auto found = Search(keywords);

    std::string html = Head("Search results - Vantrel demo site");
    html += "<h1>Search results</h1>\n";
    // Three outcomes: no words at all (an empty query or only separators), words with no match,
    // and the matches in catalogue order.
    if (keywords.empty()) {
        html += "<p class=\"note\">No results: type some keywords to search for.</p>\n";
    } else if (found.empty()) {
        // The typed text is echoed escaped.
        html += "<p class=\"note\">No results for &quot;" + HtmlEscape(text) +
                "&quot;. Try <code>cat</code>, <code>dog</code>, <code>boat</code> or "
                "<code>sunrise</code>.</p>\n";
    } else {
        html += "<p>" + std::to_string(found.size()) + (found.size() == 1 ? " video" : " videos") +
                " found for &quot;" + HtmlEscape(text) +
                "&quot;. Drag a link onto the Vantrel logo to download the video.</p>\n<ul>\n";
        for (const auto* entry : found)
            html += VideoLink(host, *entry);
        html += "</ul>\n";
    }
    html += SearchForm(host, text);
    html += "<p><a href=\"" + Address(host, "/blankbreak.html") + "\">Back to the start page</a></p>\n";
    html += kTail;
    return html;
}

std::string VideoPage(std::string_view host, const CatalogueEntry& entry) {
    // Video and FileMissing pages carry the thumbnail tag; for FileMissing the page still leads to
    // a video address whose .flv request the server answers with 404.
    const bool hasThumbnail = entry.kind == EntryKind::Video || entry.kind == EntryKind::FileMissing;
    const std::string thumbnail = ThumbnailBase(host, entry) + ".jpg";
    std::string tag;
    if (hasThumbnail) {
        // The marker texts are the ones Vantrel searches for, so the two cannot drift apart.
        tag = std::string("<") + kThumbStartMarker + HtmlEscape(ThumbnailBase(host, entry)) +
              kThumbEndMarker + ">\n";
    }
    std::string html = Head(std::string(entry.title) + " - Vantrel demo videos", tag);
    html += "<h1>" + HtmlEscape(entry.title) + "</h1>\n";
    switch (entry.kind) {
    case EntryKind::Video:
        html += "<p><img src=\"" + HtmlEscape(thumbnail) + "\" width=\"160\" height=\"120\" alt=\"" +
                HtmlEscape(entry.title) + "\"></p>\n<p>Video file: " + FormatSize(entry.size) + " (" +
                std::to_string(entry.size) + " bytes)" + (entry.throttled ? ", sent slowly" : "") +
                ".</p>\n<p>Drag the address of this page onto the Vantrel logo to download the video.</p>\n";
        break;
    case EntryKind::FileMissing:
        html += "<p><img src=\"" + HtmlEscape(thumbnail) + "\" width=\"160\" height=\"120\" alt=\"" +
                HtmlEscape(entry.title) + "\"></p>\n<p class=\"note\">This demo video has no file on " +
                "purpose: " + MessageExplanation(entry) + "</p>\n";
        break;
    case EntryKind::NoThumbnail:
    // Route answers a PageMissing page with 404 itself, so this case is reached only when
    // VideoPage is called directly.
    case EntryKind::PageMissing:
        html += "<p class=\"note\">This video has been removed. (On purpose: " + MessageExplanation(entry) +
                ")</p>\n";
        break;
    }
    html += "<p><a href=\"" + Address(host, "/blankbreak.html") + "\">Back to the start page</a></p>\n";
    html += kTail;
    return html;
}

// The requested target is echoed escaped.
std::string NotFoundPage(std::string_view host, std::string_view target) {
    std::string html = Head("Not found - Vantrel demo site");
    html += "<h1>Not found</h1>\n<p>The demo site has nothing at <code>" + HtmlEscape(target) +
            "</code>.</p>\n<p><a href=\"" + Address(host, "/blankbreak.html") +
            "\">Back to the start page</a></p>\n";
    html += kTail;
    return html;
}

} // namespace vantrel::demosite

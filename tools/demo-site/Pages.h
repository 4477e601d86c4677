#pragma once

#include "Catalogue.h"

#include <string>
#include <string_view>
#include <vector>

// The demo site's HTML pages and the search behind them.
namespace vantrel::demosite {

std::string HtmlEscape(std::string_view text);

// Decodes %XX escapes and '+' as a blank; a malformed escape is kept as it is.
std::string UrlDecode(std::string_view text);

// The search text of a query string: the value of q, decoded.
std::string SearchText(std::string_view query);

// The distinct lower-case words of a search text.
std::vector<std::string> Keywords(std::string_view searchText);

// The catalogue entries whose titles contain any of the keywords, in catalogue order.
std::vector<const CatalogueEntry*> Search(const std::vector<std::string>& keywords);

// "64 KiB", "2 MiB", or bytes when neither fits exactly.
std::string FormatSize(std::uint64_t bytes);

// `host` is the host[:port] the pages put into their links.
std::string StartPage(std::string_view host);
std::string SearchPage(std::string_view host, std::string_view query);
std::string VideoPage(std::string_view host, const CatalogueEntry& entry);
std::string NotFoundPage(std::string_view host, std::string_view target);

} // namespace vantrel::demosite

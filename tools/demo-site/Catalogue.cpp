/*
 * Holds the demo site's fixed table of pages and the lookups over it: the table as a span, a
 * search by name, and the word printed for an entry's kind.
 */
#include "Catalogue.h"

namespace vantrel::demosite {
namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// Table order is the order in which the start page lists entries and the search returns them;
// entries of the three non-video kinds have size 0.
constexpr CatalogueEntry kEntries[] = {
    // name, title, size, throttled, featured, kind
    {"cats-on-a-treadmill", "Cats on a Treadmill", 2 * MiB, false, true, EntryKind::Video},
    {"paper-boat-race", "Paper Boat Race in the Rain", 64 * KiB, false, true, EntryKind::Video},
    {"kitten-plays-the-piano", "Kitten Plays the Piano", 512 * KiB, false, false, EntryKind::Video},
    {"dog-on-a-skateboard", "Dog on a Skateboard", 20 * MiB, false, false, EntryKind::Video},
    {"sunrise-over-the-hills", "Sunrise over the Hills (long, sent slowly)", 100 * MiB, true, true,
     EntryKind::Video},
    {"old-removed-video", "Old Removed Video", 0, false, false, EntryKind::NoThumbnail},
    {"missing-file", "Video with a Missing File", 0, false, false, EntryKind::FileMissing},
    {"deleted-page", "Deleted Page", 0, false, false, EntryKind::PageMissing},
};

} // namespace

std::span<const CatalogueEntry> Catalogue() {
    return kEntries;
}

// Linear scan for an exact name; no entry has an empty name, so the empty view that NameIn gives
// for a path of another form finds nothing.
const CatalogueEntry* FindEntry(std::string_view name) {
    for (const auto& entry : kEntries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

std::string_view KindWord(const CatalogueEntry& entry) {
    switch (entry.kind) {
    case EntryKind::Video:
        return entry.throttled ? "slow-video" : "video";
    case EntryKind::NoThumbnail:
        return "no-thumbnail";
    case EntryKind::FileMissing:
        return "file-missing";
    case EntryKind::PageMissing:
        return "page-missing";
    }
    // Reached only for a kind value outside the four enumerators.
    return "video";
}

} // namespace vantrel::demosite

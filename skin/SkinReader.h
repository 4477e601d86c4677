#pragma once

#include "skin/SkinDescription.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace vantrel {

// Reads a skin: the INI description and the pictures it names, into a checked SkinDescription. A key the
// file leaves out keeps SkinDescription's default where it has one. Whatever does not fit (a missing key
// without a default, a number out of range, a picture that the numbers cannot cut) is refused with the
// first reason found.
class SkinReader {
public:
    // The description at `path` (a file or a resource); the pictures are looked up beside it.
    static std::optional<SkinDescription> readFile(const QString& path, QString* error = nullptr);
    // Description text; the pictures are read from `baseDir`.
    static std::optional<SkinDescription> read(const QByteArray& text, const QString& baseDir,
                                               QString* error = nullptr);
};

} // namespace vantrel

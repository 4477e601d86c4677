/*
 * Parses a skin's INI description and its pictures into a SkinDescription. IniReader first splits
 * the text into sections of trimmed key=value pairs. read then fills the skin in a fixed order:
 * name, frame, caption, buttons. Each typed getter records only the first error and returns a
 * zeroed or fallback value, so reading carries on to the end. Only when every key has read cleanly
 * are the pictures checked against the margins and the glyph grid. Any error yields nullopt
 * together with the first message.
 */
#include "skin/SkinReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaEnum>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace vantrel {
namespace {

using Section = QHash<QString, QString>;

// Reads the sections of an INI text and the typed values in them; keeps the first error.
class IniReader {
public:
    // Keys before any [section] go to the section with an empty name. A key written twice keeps
    // its last value, since QHash::insert replaces.
    explicit IniReader(const QByteArray& text) {
        QString section;
        // Counts every line, blank and comment lines too, so the line numbers in errors match the
        // file, starting at 1.
        int number = 0;
        for (const QByteArray& rawLine : text.split('\n')) {
            ++number;
            const QString line = QString::fromUtf8(rawLine).trimmed();
            if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
                continue;
            // The section name is trimmed, so "[ Frame ]" is "Frame".
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                section = line.mid(1, line.size() - 2).trimmed();
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            // equals is -1 when there is no '=' and 0 when the key is empty; both cases are
            // reported and the line is skipped.
            if (equals <= 0) {
                fail(QStringLiteral("line %1: expected key=value").arg(number));
                continue;
            }
            m_sections[section].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }

    bool ok() const { return m_error.isEmpty(); }
    bool given(const QString& section, const QString& key) const {
        // A key written with an empty value counts as left out, so fallbacks apply to it as well.
        return !m_sections.value(section).value(key).isEmpty();
    }
    const QString& error() const { return m_error; }

    // Later errors are dropped, so the message names the first problem found.
    void fail(const QString& message) {
        if (m_error.isEmpty())
            m_error = message;
    }

    // A missing key and an empty value fail alike, and both return an empty string.
    QString text(const QString& section, const QString& key) {
        const auto value = m_sections.value(section).value(key);
        if (value.isEmpty())
            fail(QStringLiteral("[%1] %2: missing").arg(section, key));
        return value;
    }

    // Parsing stops at the first part that is not an integer. The count check fails unless there
    // are exactly `count` parts and all of them parsed: "3, x, 5" for count 3 gives [3] and fails.
    // An empty value was already reported by text.
    std::vector<int> numbers(const QString& section, const QString& key, int count) {
        std::vector<int> result;
        const QString value = text(section, key);
        const QStringList parts = value.split(u',');
        for (const QString& part : parts) {
            bool isNumber = false;
            const int n = part.trimmed().toInt(&isNumber);
            if (!isNumber)
                break;
            result.push_back(n);
        }
        if (!value.isEmpty() && (int(result.size()) != count || parts.size() != count))
            fail(QStringLiteral("[%1] %2: expected %3 numbers").arg(section, key).arg(count));
        // Pads with zeros to `count`, so callers can index the result even after a failure; the
        // example above becomes [3, 0, 0].
        result.resize(count, 0);
        return result;
    }

    int number(const QString& section, const QString& key) { return numbers(section, key, 1)[0]; }
    // The value of `key`, or `fallback` when the file leaves the key out.
    int number(const QString& section, const QString& key, int fallback) {
        return given(section, key) ? number(section, key) : fallback;
    }

    QPoint point(const QString& section, const QString& key) {
        const auto n = numbers(section, key, 2);
        return {n[0], n[1]};
    }

    QSize size(const QString& section, const QString& key, QSize fallback) {
        if (!given(section, key))
            return fallback;
        const auto n = numbers(section, key, 2);
        return {n[0], n[1]};
    }

    // Parts are in QMargins order: left, top, right, bottom. A negative part fails, but the
    // margins are still returned.
    QMargins margins(const QString& section, const QString& key) {
        const auto n = numbers(section, key, 4);
        if (std::any_of(n.begin(), n.end(), [](int v) { return v < 0; }))
            fail(QStringLiteral("[%1] %2: negative margin").arg(section, key));
        return {n[0], n[1], n[2], n[3]};
    }

    QMargins margins(const QString& section, const QString& key, const QMargins& fallback) {
        return given(section, key) ? margins(section, key) : fallback;
    }

    // An out-of-range part fails and is also clamped so the QColor stays valid: 300 becomes 255.
    QColor color(const QString& section, const QString& key) {
        const auto n = numbers(section, key, 3);
        if (std::any_of(n.begin(), n.end(), [](int v) { return v < 0 || v > 255; }))
            fail(QStringLiteral("[%1] %2: colour parts go from 0 to 255").arg(section, key));
        return QColor(std::clamp(n[0], 0, 255), std::clamp(n[1], 0, 255), std::clamp(n[2], 0, 255));
    }

    // Case-insensitive: "TRUE" and "1" are true. A missing key fails in text and reads as false.
    bool flag(const QString& section, const QString& key) {
        const QString value = text(section, key).toLower();
        if (value == u"true" || value == u"1")
            return true;
        if (!value.isEmpty() && value != u"false" && value != u"0")
            fail(QStringLiteral("[%1] %2: expected true or false").arg(section, key));
        return false;
    }

    // The file name is resolved against baseDir. An empty key returns a null image, its failure
    // already recorded by text.
    QImage picture(const QString& section, const QString& key, const QString& baseDir) {
        const QString file = text(section, key);
        if (file.isEmpty())
            return {};
        QImage image(QDir(baseDir).filePath(file));
        if (image.isNull())
            fail(QStringLiteral("[%1] %2: cannot read picture %3").arg(section, key, file));
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // The picture of `key` drawn for sharper screens: FILE@2x and FILE@3x beside FILE, where they are; each
    // exactly that many times the size of `base`.
    std::vector<QImage> sharperPictures(const QString& section, const QString& key, const QString& baseDir,
                                        const QImage& base) {
        std::vector<QImage> sharper;
        // Reads the value directly rather than through text, so a missing key adds no second error
        // here.
        const QString file = m_sections.value(section).value(key);
        if (file.isEmpty() || base.isNull())
            return sharper;
        const QFileInfo info(file);
        const QString stem =
            info.path() == u"." ? info.completeBaseName() : info.path() + u'/' + info.completeBaseName();
        for (const int scale : {2, 3}) {
            const QString name = QStringLiteral("%1@%2x.%3").arg(stem).arg(scale).arg(info.suffix());
            const QString path = QDir(baseDir).filePath(name);
            // A variant that is not there is skipped without an error.
            if (!QFileInfo::exists(path))
                continue;
            QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // A base of 40x20 needs an @2x file of exactly 80x40. A wrong size fails, and the loop
            // still tries the next scale.
            if (image.size() != base.size() * scale) {
                fail(QStringLiteral("[%1] %2: %3 is not %4 times the size of %5")
                         .arg(section, key, name)
                         .arg(scale)
                         .arg(file));
                continue;
            }
            // With this ratio the sharper picture has the same logical size as the base, so
            // drawNineSlice cuts it with the same margins.
            image.setDevicePixelRatio(scale);
            sharper.push_back(std::move(image));
        }
        return sharper;
    }

private:
    QHash<QString, Section> m_sections;
    QString m_error;
};

// A skin file's word for each value of a SkinDescription enum: its name there.
template <class Enum> QString nameOf(Enum value) {
    // Uses the enum's registered key names, so a skin file must spell them exactly as declared.
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

// The sharper pictures are read after their base pictures, because their sizes are checked against
// them. Margins is required, while Client and MinimumSize keep the defaults already in `skin`. The
// mask is converted to ARGB32, the format skinMaskRegion paints into.
void readFrame(IniReader& ini, const QString& baseDir, SkinDescription& skin) {
    skin.activeFrame = ini.picture("Frame", "Active", baseDir);
    skin.inactiveFrame = ini.picture("Frame", "Inactive", baseDir);
    skin.mask = ini.picture("Frame", "Mask", baseDir).convertToFormat(QImage::Format_ARGB32);
    skin.sharperActiveFrames = ini.sharperPictures("Frame", "Active", baseDir, skin.activeFrame);
    skin.sharperInactiveFrames = ini.sharperPictures("Frame", "Inactive", baseDir, skin.inactiveFrame);
    skin.frameMargins = ini.margins("Frame", "Margins");
    skin.clientInsets = ini.margins("Frame", "Client", skin.clientInsets);
    skin.minimumSize = ini.size("Frame", "MinimumSize", skin.minimumSize);
}

// The match is case-sensitive. A missing value fails in text first, so the message below is then
// dropped, and the result is left alignment.
Qt::Alignment captionAlignment(IniReader& ini) {
    const QString alignment = ini.text("Caption", "Alignment");
    if (alignment == u"Left")
        return Qt::AlignLeft;
    if (alignment == u"Center")
        return Qt::AlignHCenter;
    if (alignment == u"Right")
        return Qt::AlignRight;
    ini.fail(QStringLiteral("[Caption] Alignment: expected Left, Center or Right"));
    return Qt::AlignLeft;
}

void readCaption(IniReader& ini, SkinDescription& skin) {
    skin.captionFont = QFont(ini.text("Caption", "Font"));
    // A missing key or 0 reads as 0, raised here to 1 pixel.
    skin.captionFont.setPixelSize(std::max(1, ini.number("Caption", "FontPixelSize")));
    skin.captionFont.setBold(ini.flag("Caption", "FontBold"));
    skin.activeCaptionColor = ini.color("Caption", "Active");
    skin.inactiveCaptionColor = ini.color("Caption", "Inactive");
    skin.captionShadowColor = ini.color("Caption", "Shadow");
    skin.captionShadowOffset = ini.point("Caption", "ShadowOffset");
    skin.captionAlignment = captionAlignment(ini);
    // Left, Gap, Top and Bottom are optional and fall back to the defaults already in `skin`.
    skin.captionLeft = ini.number("Caption", "Left", skin.captionLeft);
    skin.captionGap = ini.number("Caption", "Gap", skin.captionGap);
    skin.captionTop = ini.number("Caption", "Top", skin.captionTop);
    skin.captionBottom = ini.number("Caption", "Bottom", skin.captionBottom);
}

// Glyphs lists the columns of the buttons' picture, left to right, by the glyphs' names.
void readGlyphColumns(IniReader& ini, SkinDescription& skin) {
    using Glyph = SkinDescription::Glyph;
    // A glyph's column is its position in this list: in "A, B", B is column 1.
    const QStringList columns = ini.text("Buttons", "Glyphs").split(u',');
    for (int glyph = 0; glyph < SkinDescription::kGlyphCount; ++glyph) {
        const QString name = nameOf(Glyph(glyph));
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [&](const QString& c) { return c.trimmed() == name; });
        if (column == columns.end())
            ini.fail(QStringLiteral("[Buttons] Glyphs: %1 missing").arg(name));
        // A missing glyph has column equal to the list's size, one past the last entry. Reading
        // goes on, but the error stops read before this value is used.
        skin.glyphColumns[glyph] = int(column - columns.begin());
    }
}

// A button's place: "Left" or "Right", the offset from that edge, the top.
void readButtonPlace(IniReader& ini, const QString& key, SkinDescription::ButtonPlace& place) {
    using Edge = SkinDescription::ButtonPlace::Edge;
    // A button the file leaves out keeps its default place.
    if (!ini.given("Buttons", key))
        return;
    const QStringList parts = ini.text("Buttons", key).split(u',');
    const QString edge = parts.value(0).trimmed();
    bool offsetOk = false, topOk = false;
    // Any word other than Left becomes Right here, but it also fails below. A missing part reads
    // as an empty string, whose toInt fails.
    place.edge = edge == u"Left" ? Edge::Left : Edge::Right;
    place.offset = parts.value(1).trimmed().toInt(&offsetOk);
    place.top = parts.value(2).trimmed().toInt(&topOk);
    if (parts.size() != 3 || (edge != u"Left" && edge != u"Right") || !offsetOk || !topOk)
        ini.fail(QStringLiteral("[Buttons] %1: expected Left or Right, offset, top").arg(key));
}

// The sharper pictures are read after the base picture, whose size they are checked against.
void readButtons(IniReader& ini, const QString& baseDir, SkinDescription& skin) {
    skin.buttons = ini.picture("Buttons", "Picture", baseDir);
    skin.sharperButtons = ini.sharperPictures("Buttons", "Picture", baseDir, skin.buttons);
    skin.buttonSize = ini.size("Buttons", "Size", skin.buttonSize);
    readGlyphColumns(ini, skin);
    for (int button = 0; button < SkinDescription::kButtonCount; ++button)
        readButtonPlace(ini, nameOf(SkinDescription::Button(button)), skin.buttonPlaces[button]);
}

// The pictures must fit the numbers that cut them.
void checkPicturesFitTheNumbers(IniReader& ini, const SkinDescription& skin) {
    const QSize frame = skin.activeFrame.size();
    // The inactive frame and the mask must match the active frame's size, because they are cut
    // with the same margins.
    if (skin.inactiveFrame.size() != frame || skin.mask.size() != frame)
        ini.fail(QStringLiteral("[Frame] the frame pictures and the mask differ in size"));
    const QMargins& m = skin.frameMargins;
    // The margins must leave at least one pixel for the stretched middle: a 40-pixel-wide frame
    // with margins of 20 and 20 fails.
    if (m.left() + m.right() >= frame.width() || m.top() + m.bottom() >= frame.height())
        ini.fail(QStringLiteral("[Frame] Margins: larger than the pictures"));
    // The widest column used decides the width: columns up to 3 with 16-pixel buttons need 64
    // pixels. Three rows of glyphs are needed in height.
    const int needWidth =
        (*std::max_element(skin.glyphColumns.begin(), skin.glyphColumns.end()) + 1) * skin.buttonSize.width();
    if (skin.buttonSize.isEmpty() || skin.buttons.width() < needWidth ||
        skin.buttons.height() < 3 * skin.buttonSize.height())
        ini.fail(QStringLiteral("[Buttons] Picture: smaller than its glyphs"));
    // The minimum size must hold the client insets: its height at least the top inset, its width
    // at least left plus right.
    if (skin.minimumSize.height() < skin.clientInsets.top() ||
        skin.minimumSize.width() < skin.clientInsets.left() + skin.clientInsets.right())
        ini.fail(QStringLiteral("[Frame] MinimumSize: smaller than the frame"));
}

} // namespace

// The pictures are looked up in the description's directory. QFile also opens resource paths.
std::optional<SkinDescription> SkinReader::readFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    return read(file.readAll(), QFileInfo(path).path(), error);
}

std::optional<SkinDescription> SkinReader::read(const QByteArray& text, const QString& baseDir,
                                                QString* error) {
    IniReader ini(text);
    SkinDescription skin;
    skin.name = ini.text("Skin", "Name");
    readFrame(ini, baseDir, skin);
    readCaption(ini, skin);
    readButtons(ini, baseDir, skin);
    // Skipped after a failure, since the values read by then are zeroes or fallbacks and fail
    // keeps only the first message anyway.
    if (ini.ok())
        checkPicturesFitTheNumbers(ini, skin);
    if (!ini.ok()) {
        if (error)
            *error = ini.error();
        return std::nullopt;
    }
    // Set only here, so a skin handed back always passed every check. skinMaskRegion returns
    // nothing for a skin without it.
    skin.loaded = true;
    return skin;
}

} // namespace vantrel

/*
 * Turns a Qt drag's QMimeData into the one CF_TEXT format of the drop target's data-object
 * interface. PlainText picks the text by priority: the URI list, then text/x-moz-url, then plain
 * text. QueryGetData and GetData each run it anew, after CheckFormat has matched the requested
 * format field by field.
 */
#include "droptarget/MimeDataObject.h"

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <algorithm>

namespace vantrel {

namespace {

// The entries of a text/uri-list: one per line, comments and blank lines left out.
QList<QByteArray> UriListEntries(const QByteArray& data) {
    QList<QByteArray> entries;
    for (const QByteArray& line : data.split('\n')) {
        // trimmed() also drops the \r of CRLF lines, so "# note\r\nX\r\n" gives just ["X"].
        const QByteArray entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith('#'))
            entries.append(entry);
    }
    return entries;
}

// text/x-moz-url holds "address\ncaption", as UTF-16 from Firefox and as UTF-8 from some others.
QList<QByteArray> MozUrlEntries(const QByteArray& data) {
    QString text;
    // Read as UTF-16 when the data starts with the two marker bytes, or when its second byte is 0,
    // as a one-byte character's high half would be: "a\0b\0" reads as "ab".
    const bool utf16 = data.size() >= 2 && (data.startsWith("\xff\xfe") || data.at(1) == '\0');
    if (utf16) {
        QByteArray aligned = data.startsWith("\xff\xfe") ? data.mid(2) : data;
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(aligned.constData()), aligned.size() / 2);
    } else {
        text = QString::fromUtf8(data);
    }
    // Only the first line, the address, is kept; the caption is dropped.
    const QString address = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (address.isEmpty())
        return {};
    return {address.toUtf8()};
}

bool IsLocalFile(const QByteArray& entry) {
    return QUrl::fromEncoded(entry).isLocalFile();
}

// The first entry that is not a local file, or nothing when every one is (a drag of files).
std::optional<std::string> FirstAddress(const QList<QByteArray>& entries) {
    const auto it =
        std::find_if(entries.begin(), entries.end(), [](const QByteArray& e) { return !IsLocalFile(e); });
    if (it == entries.end())
        return std::nullopt;
    return it->toStdString();
}

} // namespace

MimeDataObject::MimeDataObject(const QMimeData* mime) : m_mime(mime) {}

std::optional<std::string> MimeDataObject::PlainText(const QMimeData* mime) {
    if (!mime)
        return std::nullopt;
    const QList<QByteArray> uris = UriListEntries(mime->data(QStringLiteral("text/uri-list")));
    // Once a URI list has entries, its answer stands even when it is nothing: dragged files that
    // also carry text/plain still give no text.
    if (!uris.isEmpty())
        return FirstAddress(uris);
    const QList<QByteArray> mozUrls = MozUrlEntries(mime->data(QStringLiteral("text/x-moz-url")));
    if (!mozUrls.isEmpty())
        return FirstAddress(mozUrls);
    // The blank check trims, but the text is returned untrimmed.
    if (mime->hasText() && !mime->text().trimmed().isEmpty())
        return mime->text().toStdString();
    return std::nullopt;
}

bool MimeDataObject::IsBlank(const std::string& text) {
    return QString::fromStdString(text).trimmed().isEmpty();
}

HResult MimeDataObject::CheckFormat(const FormatEtc& format) {
    if (format.cfFormat != CF_TEXT)
        return DV_E_FORMATETC;
    if (format.dwAspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (format.lindex != -1)
        return DV_E_LINDEX;
    // A bit mask: any request that includes HGLOBAL passes.
    if ((format.tymed & TYMED_HGLOBAL) == 0)
        return DV_E_TYMED;
    return S_OK;
}

HResult MimeDataObject::QueryGetData(const FormatEtc& format) {
    if (const HResult result = CheckFormat(format); Failed(result))
        return result;
    // Answers from the current data, so a drag whose data yields no text is refused at DragEnter.
    return PlainText(m_mime) ? S_OK : DV_E_FORMATETC;
}

HResult MimeDataObject::GetData(const FormatEtc& format, StgMedium& medium) {
    if (const HResult result = CheckFormat(format); Failed(result))
        return result;
    const auto text = PlainText(m_mime);
    if (!text)
        return DV_E_FORMATETC;
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = *text;
    // The trailing NUL lets a reader cut the text at its first NUL, as Drop does; a text with an
    // earlier NUL is cut there.
    medium.hGlobal.push_back('\0');
    return S_OK;
}

} // namespace vantrel

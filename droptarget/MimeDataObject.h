#pragma once

#include "droptarget/IDataObject.h"

#include <optional>
#include <string>

class QMimeData;

namespace vantrel {

// The data of a Qt drag, offered as single-byte text the way a Windows drag of the same thing offers it:
// a dragged link gives its address, dragged text gives the text, dragged files give no text, and neither
// does a text that is empty or only white space.
class MimeDataObject : public IDataObject {
public:
    // `mime` must outlive this object; null offers nothing.
    explicit MimeDataObject(const QMimeData* mime);

    HResult QueryGetData(const FormatEtc& format) override;
    // For CF_TEXT the text's UTF-8 bytes followed by a NUL.
    HResult GetData(const FormatEtc& format, StgMedium& medium) override;

    // The first address of the URL list (text/uri-list, then text/x-moz-url), else text/plain as UTF-8;
    // nothing when every URL is a local file or there is no text at all, or only a blank one.
    static std::optional<std::string> PlainText(const QMimeData* mime);
    // Empty or only white space (Unicode's, as QString::trimmed() sees it): no text a link could be in.
    static bool IsBlank(const std::string& text);

private:
    static HResult CheckFormat(const FormatEtc& format);

    const QMimeData* m_mime;
};

} // namespace vantrel

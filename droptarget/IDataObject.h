#pragma once

#include "droptarget/DragDropTypes.h"

namespace vantrel {

// The dragged data, as a drop target sees it: it can ask whether a format is there and get it.
class IDataObject {
public:
    // S_OK when `GetData(format)` would succeed; a failure code saying why not otherwise.
    virtual HResult QueryGetData(const FormatEtc& format) = 0;
    // Fills `medium` with the data in `format`; the caller frees it with ReleaseStgMedium.
    virtual HResult GetData(const FormatEtc& format, StgMedium& medium) = 0;

protected:
    ~IDataObject() = default;
};

} // namespace vantrel

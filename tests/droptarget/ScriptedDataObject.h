#pragma once

#include "droptarget/IDataObject.h"

#include <string>

namespace vantrel::test {

// A data object with canned answers that counts what it was asked.
class ScriptedDataObject : public IDataObject {
public:
    HResult QueryGetData(const FormatEtc& format) override {
        ++queries;
        lastFormat = format;
        return queryResult;
    }
    HResult GetData(const FormatEtc& format, StgMedium& medium) override {
        ++gets;
        lastFormat = format;
        if (Succeeded(getResult)) {
            medium.tymed = TYMED_HGLOBAL;
            medium.hGlobal = bytes;
        }
        return getResult;
    }

    HResult queryResult = S_OK;
    HResult getResult = S_OK;
    std::string bytes; // what GetData hands out, NUL included when wanted
    int queries = 0;
    int gets = 0;
    FormatEtc lastFormat;
};

} // namespace vantrel::test

#pragma once

#include "droptarget/DragDropTypes.h"

#include <cstdint>

namespace vantrel {

// Interface discovery and reference counting, the base of every interface of the drag-and-drop layer.
class IUnknown {
public:
    // S_OK and the interface in `object` when supported (counted as a new reference); else E_NOINTERFACE
    // and null.
    virtual HResult QueryInterface(const InterfaceId& iid, void** object) = 0;
    // The count after the change.
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

} // namespace vantrel

#pragma once

#include "droptarget/IUnknown.h"

#include <cstdint>

namespace vantrel {

class IDataObject;

// What the drag-and-drop service calls, on the UI thread, while something is dragged over a registered
// window. `effect` comes in as what the drag source allows and goes out as what the drop would do.
class IDropTarget : public IUnknown {
public:
    virtual HResult DragEnter(IDataObject* dataObject, std::uint32_t keyState, PointL point,
                              DropEffect* effect) = 0;
    virtual HResult DragOver(std::uint32_t keyState, PointL point, DropEffect* effect) = 0;
    virtual HResult DragLeave() = 0;
    virtual HResult Drop(IDataObject* dataObject, std::uint32_t keyState, PointL point,
                         DropEffect* effect) = 0;

protected:
    ~IDropTarget() = default;
};

} // namespace vantrel

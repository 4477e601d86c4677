#pragma once

#include "droptarget/DragDropTypes.h"
#include "droptarget/IDropTarget.h"

#include <cstdint>
#include <memory>

class QWidget;

namespace vantrel {

class DropTargetAdapter;
class MessageChannel;

// Makes the logo panel a drop target for text: a drop stores the text in DroppedUrl and sends
// WM_LINK_DROPPED to the main window, which starts the job before the drop returns. Refuses drops while
// Busy is set. UI thread only. Owned by the window; reference counting never ends its life.
class TDragAndDropOLE : public IDropTarget {
public:
    // Registers `pnl3` (and the widgets inside it) as the drop window; `window` receives WM_LINK_DROPPED.
    TDragAndDropOLE(QWidget* pnl3, std::shared_ptr<MessageChannel> window);
    // Revokes the registration.
    virtual ~TDragAndDropOLE();
    TDragAndDropOLE(const TDragAndDropOLE&) = delete;
    TDragAndDropOLE& operator=(const TDragAndDropOLE&) = delete;

    HResult QueryInterface(const InterfaceId& iid, void** object) override;
    std::int32_t AddRef() override;
    std::int32_t Release() override;

    HResult DragEnter(IDataObject* dataObject, std::uint32_t keyState, PointL point,
                      DropEffect* effect) override;
    HResult DragOver(std::uint32_t keyState, PointL point, DropEffect* effect) override;
    HResult DragLeave() override;
    HResult Drop(IDataObject* dataObject, std::uint32_t keyState, PointL point, DropEffect* effect) override;

private:
    // The answer of the data object to the format query of the last DragEnter.
    HResult QueryResult = E_FAIL;
    // The format asked of the data object; filled in at each DragEnter.
    FormatEtc DropFormat;
    std::int32_t RefCount = 0;
    std::shared_ptr<MessageChannel> m_window;
    std::unique_ptr<DropTargetAdapter> m_registration;
};

} // namespace vantrel

/*
 * Receives a drag's calls in order: DragEnter, DragOver, then Drop. DragEnter keeps its findings
 * in QueryResult and DropFormat, and Drop fetches that same format only when that query succeeded.
 * A successful drop copies the text into DroppedUrl before it sends WM_LINK_DROPPED.
 */
#include "droptarget/TDragAndDropOLE.h"

#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "droptarget/DropTargetAdapter.h"
#include "droptarget/IDataObject.h"
#include "droptarget/MimeDataObject.h"

#include <string>

namespace vantrel {

TDragAndDropOLE::TDragAndDropOLE(QWidget* pnl3, std::shared_ptr<MessageChannel> window)
    : m_window(std::move(window)) {
    RefCount = 0;
    m_registration = std::make_unique<DropTargetAdapter>(pnl3, this);
}

TDragAndDropOLE::~TDragAndDropOLE() {
    m_registration.reset();
}

HResult TDragAndDropOLE::QueryInterface(const InterfaceId& iid, void** object) {
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
        if (object)
            *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    if (object)
        *object = nullptr;
    return E_NOINTERFACE;
}

std::int32_t TDragAndDropOLE::AddRef() {
    return ++RefCount;
}

std::int32_t TDragAndDropOLE::Release() {
    // Only counts down; the object is never deleted here, since the window owns it.
    return --RefCount;
}

HResult TDragAndDropOLE::DragEnter(IDataObject* dataObject, std::uint32_t, PointL, DropEffect* effect) {
    // Reset first, so a DragEnter without data leaves any later Drop refused.
    QueryResult = E_FAIL;
    if (!dataObject)
        return E_FAIL;
    DropFormat.cfFormat = CF_TEXT;
    DropFormat.ptd = nullptr;
    DropFormat.dwAspect = DVASPECT_CONTENT;
    DropFormat.lindex = -1;
    DropFormat.tymed = TYMED_HGLOBAL;
    QueryResult = dataObject->QueryGetData(DropFormat);
    if (effect)
        *effect = Succeeded(QueryResult) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return QueryResult;
}

HResult TDragAndDropOLE::DragOver(std::uint32_t, PointL, DropEffect* effect) {
    // Only lowers the effect while Busy; otherwise it stays as the caller passed it, so Busy
    // refuses a drag that DragEnter accepted.
    if (Busy.load() && effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}

HResult TDragAndDropOLE::DragLeave() {
    return S_OK;
}

HResult TDragAndDropOLE::Drop(IDataObject* dataObject, std::uint32_t, PointL, DropEffect*) {
    if (Failed(QueryResult) || !dataObject)
        return E_FAIL;
    StgMedium medium;
    const HResult result = dataObject->GetData(DropFormat, medium);
    if (Failed(result))
        return result;
    // The text ends at its first NUL, as in a block of single-byte text. A blank one is refused like data
    // without text: nothing is stored and no job starts.
    const std::string text = medium.hGlobal.substr(0, medium.hGlobal.find('\0'));
    if (MimeDataObject::IsBlank(text)) {
        ReleaseStgMedium(medium);
        return E_FAIL;
    }
    // Stored before the message is sent, so the job it starts finds this text.
    DroppedUrl = text;
    if (m_window)
        m_window->sendMessage(WM_LINK_DROPPED);
    ReleaseStgMedium(medium);
    return result;
}

} // namespace vantrel

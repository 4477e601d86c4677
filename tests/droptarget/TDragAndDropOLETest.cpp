/*
 * Tests TDragAndDropOLE, the drop target on a bare QWidget, by calling its IDropTarget and
 * reference-counting methods by hand with ScriptedDataObject fakes. The fixture's MessageChannel
 * callback records each window message together with DroppedUrl as it is at delivery. That lets
 * the Drop tests prove the URL was stored before a synchronous send. The cases pin the call order
 * the target relies on: DragEnter queries for CF_TEXT in global memory and keeps the answer, and
 * Drop reads the data only when the latest enter succeeded.
 */
#include "droptarget/TDragAndDropOLE.h"

#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "droptarget/ScriptedDataObject.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using test::ScriptedDataObject;

// A drop target on a bare panel whose window messages are recorded with the DroppedUrl they saw.
class TDragAndDropOLETest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shared state is reset before and after each test so that a value one test leaves cannot
        // leak into the next.
        ResetSharedState();
        DroppedUrl = "untouched";
        img1 = new QLabel(&pnl3);
        // Records each message with DroppedUrl as it is at delivery time; the second handler
        // ignores its argument.
        channel = MessageChannel::create(
            [this](unsigned message, std::uint64_t) {
                received.push_back({message, DroppedUrl});
            },
            [](int) {});
        // Constructing the target registers pnl3 for drops, which the first two tests check
        // through acceptDrops.
        target = std::make_unique<TDragAndDropOLE>(&pnl3, channel);
    }
    void TearDown() override {
        // The target is destroyed while the channel it was given is still open, and the channel is
        // closed only afterwards.
        target.reset();
        channel->close();
        ResetSharedState();
    }

    struct Received {
        unsigned message;
        std::string droppedUrl;
    };

    // The count of references, as AddRef answers it.
    int References() {
        // AddRef returns the count after incrementing, so one less is the count before; at zero
        // references AddRef answers 1 and this returns 0, and Release restores the count.
        const int count = target->AddRef();
        target->Release();
        return count - 1;
    }

    QWidget pnl3;
    QLabel* img1 = nullptr;
    std::shared_ptr<MessageChannel> channel;
    std::unique_ptr<TDragAndDropOLE> target;
    std::vector<Received> received;
};

TEST_F(TDragAndDropOLETest, StartsWithNothingQueriedAndNoReferences) {
    // Nothing queried yet: a drop before any enter fails without reading the data.
    ScriptedDataObject data;
    // Nine URL characters plus the NUL make ten bytes, and the explicit length keeps the NUL in
    // the string.
    data.bytes = std::string("http://x/\0", 10);
    DropEffect effect = DROPEFFECT_COPY;
    // No enter has queried the data yet, so Drop refuses outright and never calls GetData.
    EXPECT_EQ(target->Drop(&data, 0, {}, &effect), E_FAIL);
    EXPECT_EQ(data.gets, 0);
    EXPECT_TRUE(received.empty());
    // The count starts at zero, not one, because the fixture holds the object through its
    // unique_ptr rather than through a reference.
    EXPECT_EQ(References(), 0);
    EXPECT_TRUE(pnl3.acceptDrops());
}

TEST_F(TDragAndDropOLETest, DestructionRevokesTheRegistration) {
    target.reset();
    EXPECT_FALSE(pnl3.acceptDrops());
}

TEST_F(TDragAndDropOLETest, QueryInterfaceAnswersForItsTwoInterfacesOnly) {
    struct Case {
        const char* name;
        InterfaceId iid;
        HResult result;
        bool givesObject;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, S_OK, true},
        {"IDropTarget", IID_IDropTarget, S_OK, true},
        {"IDataObject", {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, E_NOINTERFACE, false},
        {"IDropSource", {0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, E_NOINTERFACE, false},
        {"one bit off IDropTarget",
         {0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x47}},
         E_NOINTERFACE,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int countBefore = References();
        // Set to a non-null value first, so a failed query is seen to clear the pointer.
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(target->QueryInterface(c.iid, &object), c.result);
        if (c.givesObject) {
            // IUnknown and IDropTarget both give the same IDropTarget pointer.
            EXPECT_EQ(object, static_cast<IDropTarget*>(target.get()));
            EXPECT_EQ(References(), countBefore + 1) << "a handed-out interface is a new reference";
        } else {
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(References(), countBefore);
        }
    }
}

// Counts go 1, 2, 1, 0, and reaching zero does not delete the object because the fixture's
// unique_ptr owns it.
TEST_F(TDragAndDropOLETest, AddRefAndReleaseCountButNeverDestroy) {
    EXPECT_EQ(target->AddRef(), 1);
    EXPECT_EQ(target->AddRef(), 2);
    EXPECT_EQ(target->Release(), 1);
    EXPECT_EQ(target->Release(), 0);
    EXPECT_EQ(References(), 0);
    // Still alive and registered at a count of 0: only its owner ends it.
    EXPECT_EQ(target->DragLeave(), S_OK);
    EXPECT_TRUE(pnl3.acceptDrops());
    EXPECT_EQ(target->AddRef(), 1);
}

TEST_F(TDragAndDropOLETest, DragEnterAsksForTextAndOffersCopyWhenItIsThere) {
    struct Case {
        const char* name;
        bool withData;
        HResult query;
        HResult result;
        DropEffect effect;
        HResult queryResult;
    };
    // Any success code, 1 included, is passed back and offers copy; a failure code is passed back
    // and sets the effect to none; a null data object returns E_FAIL and leaves the preset 7 as it
    // was.
    const Case cases[] = {
        {"text there", true, S_OK, S_OK, DROPEFFECT_COPY, S_OK},
        {"success code other than S_OK", true, 1, 1, DROPEFFECT_COPY, 1},
        {"no text", true, DV_E_FORMATETC, DV_E_FORMATETC, DROPEFFECT_NONE, DV_E_FORMATETC},
        {"wrong storage", true, DV_E_TYMED, DV_E_TYMED, DROPEFFECT_NONE, DV_E_TYMED},
        {"no data object: effect left alone", false, S_OK, E_FAIL, 7, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each enter starts afresh: the one before found text.
        ScriptedDataObject before;
        DropEffect ignored = 0;
        // A successful enter comes first, so each case shows that a new enter replaces the earlier
        // answer.
        ASSERT_EQ(target->DragEnter(&before, MK_LBUTTON, {}, &ignored), S_OK);
        ScriptedDataObject data;
        data.queryResult = c.query;
        DropEffect effect = 7;
        EXPECT_EQ(target->DragEnter(c.withData ? &data : nullptr, MK_LBUTTON, {10, 20}, &effect), c.result);
        EXPECT_EQ(effect, c.effect);
        EXPECT_EQ(data.queries, c.withData ? 1 : 0);
        // What this enter's query answered decides the drop: it reads the data only after a success.
        ScriptedDataObject dropped;
        dropped.bytes = std::string("http://x/\0", 10);
        DropEffect dropEffect = DROPEFFECT_COPY;
        // The null-data case stores E_FAIL as its answer, so even after the successful earlier
        // enter the drop fails without reading.
        EXPECT_EQ(target->Drop(&dropped, 0, {}, &dropEffect), Succeeded(c.queryResult) ? S_OK : E_FAIL);
        EXPECT_EQ(dropped.gets, Succeeded(c.queryResult) ? 1 : 0);
    }
}

TEST_F(TDragAndDropOLETest, DragEnterFillsTheTextFormat) {
    ScriptedDataObject data;
    DropEffect effect = DROPEFFECT_COPY;
    target->DragEnter(&data, 0, {}, &effect);
    const FormatEtc format = data.lastFormat; // the format the enter asked of the data object
    EXPECT_EQ(format.cfFormat, CF_TEXT);
    // The numbers are pinned as well as the names: format 1, no target device, aspect 1, lindex -1
    // and storage 1.
    EXPECT_EQ(format.cfFormat, 1);
    EXPECT_EQ(format.ptd, nullptr);
    EXPECT_EQ(format.dwAspect, 1u);
    EXPECT_EQ(format.lindex, -1);
    EXPECT_EQ(format.tymed, 1u);
    data.bytes = std::string("http://x/\0", 10);
    EXPECT_EQ(target->Drop(&data, 0, {}, &effect), S_OK);
    EXPECT_EQ(data.lastFormat.cfFormat, format.cfFormat) << "the drop reads the format the enter asked";
    EXPECT_EQ(data.lastFormat.tymed, format.tymed);
}

TEST_F(TDragAndDropOLETest, DragOverRefusesOnlyWhileBusy) {
    struct Case {
        const char* name;
        bool busy;
        DropEffect in;
        DropEffect out;
    };
    const Case cases[] = {
        {"idle, copy", false, DROPEFFECT_COPY, DROPEFFECT_COPY},
        {"idle, all effects left as passed", false, 7, 7},
        {"busy", true, DROPEFFECT_COPY, DROPEFFECT_NONE},
        {"busy, all effects", true, 7, DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // DragOver reads Busy on every call: while it is set the effect becomes none, and
        // otherwise the caller's effect, even the full 7, comes back unchanged.
        Busy = c.busy;
        DropEffect effect = c.in;
        EXPECT_EQ(target->DragOver(MK_LBUTTON, {1, 1}, &effect), S_OK);
        EXPECT_EQ(effect, c.out);
    }
    EXPECT_EQ(target->DragLeave(), S_OK);
}

TEST_F(TDragAndDropOLETest, DropStoresTheTextUpToItsNulAndSendsTheLinkMessageAtOnce) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string dropped;
    };
    const Case cases[] = {
        {"link", std::string("http://www.example.com/index/a.html\0", 36),
         "http://www.example.com/index/a.html"},
        {"bytes after the NUL", std::string("http://a/b\0junk\0", 16), "http://a/b"},
        {"no NUL at all", "plain words", "plain words"},
        {"blanks round words", " words\t", " words\t"},
        {"UTF-8", "caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        ScriptedDataObject data;
        data.bytes = c.bytes;
        DropEffect effect = DROPEFFECT_COPY;
        ASSERT_EQ(target->DragEnter(&data, MK_LBUTTON, {}, &effect), S_OK);
        // Widened after the enter so the check below shows that Drop neither narrows nor rewrites
        // the effect.
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        EXPECT_EQ(target->Drop(&data, 0, {}, &effect), S_OK);
        EXPECT_EQ(effect, DROPEFFECT_COPY | DROPEFFECT_MOVE) << "the effect is left as passed";
        EXPECT_EQ(DroppedUrl, c.dropped);
        // Handled before Drop returned, with no event loop run: the message was sent, not posted.
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].message, WM_LINK_DROPPED);
        // Equality here means DroppedUrl was already set when the message was delivered, so the
        // store comes before the send.
        EXPECT_EQ(received[0].droppedUrl, c.dropped);
    }
}

TEST_F(TDragAndDropOLETest, DropWithoutTextOrWithFailingDataChangesNothing) {
    struct Case {
        const char* name;
        HResult query;
        HResult get;
        HResult result;
        int gets;
    };
    // A failed query at enter stops Drop before GetData and yields E_FAIL; a failing GetData has
    // its own code returned, so DV_E_TYMED comes back as it is.
    const Case cases[] = {
        {"query failed at enter", DV_E_FORMATETC, S_OK, E_FAIL, 0},
        {"data refused at drop", S_OK, DV_E_TYMED, DV_E_TYMED, 1},
        {"data failed at drop", S_OK, E_FAIL, E_FAIL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DroppedUrl = "untouched";
        ScriptedDataObject data;
        data.queryResult = c.query;
        data.getResult = c.get;
        data.bytes = std::string("http://x/\0", 10);
        DropEffect effect = DROPEFFECT_COPY;
        target->DragEnter(&data, 0, {}, &effect);
        effect = DROPEFFECT_COPY;
        EXPECT_EQ(target->Drop(&data, 0, {}, &effect), c.result);
        EXPECT_EQ(data.gets, c.gets);
        EXPECT_EQ(DroppedUrl, "untouched");
        EXPECT_TRUE(received.empty());
    }
}

// A blank text is refused like data without text: no link, no message, no job.
TEST_F(TDragAndDropOLETest, DropOfEmptyOrBlankTextIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Truncation comes before the blank check: "a NUL before the text" cuts to an empty string and
    // is refused even though a URL follows; GetData is still called once in every case.
    const Case cases[] = {
        {"nothing at all", ""},
        {"only a NUL", std::string("\0", 1)},
        {"a NUL before the text", std::string("\0http://a/b", 11)},
        {"blanks and line breaks", std::string(" \r\n\t\0", 5)},
        {"Unicode spaces", "\xc2\xa0\xe3\x80\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        DroppedUrl = "untouched";
        ScriptedDataObject data;
        data.bytes = c.bytes;
        DropEffect effect = DROPEFFECT_COPY;
        ASSERT_EQ(target->DragEnter(&data, MK_LBUTTON, {}, &effect), S_OK);
        effect = DROPEFFECT_COPY;
        EXPECT_EQ(target->Drop(&data, 0, {}, &effect), E_FAIL);
        EXPECT_EQ(data.gets, 1);
        EXPECT_EQ(DroppedUrl, "untouched");
        EXPECT_TRUE(received.empty());
    }
}

TEST_F(TDragAndDropOLETest, DropAfterAnEnterWithoutDataObjectFails) {
    ScriptedDataObject data;
    DropEffect effect = DROPEFFECT_COPY;
    ASSERT_EQ(target->DragEnter(&data, 0, {}, &effect), S_OK);
    // This second enter, with no data object, discards the success of the first.
    target->DragEnter(nullptr, 0, {}, &effect);
    // Drop gets a valid object, but the stored failed answer makes it refuse without calling
    // GetData.
    EXPECT_EQ(target->Drop(&data, 0, {}, &effect), E_FAIL);
    EXPECT_EQ(data.gets, 0);
    EXPECT_TRUE(received.empty());
}

} // namespace
} // namespace vantrel

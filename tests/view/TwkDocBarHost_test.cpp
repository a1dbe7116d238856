/*
 * Wires a document, its controller, a view server and a filter bar together without a frame, then
 * checks that calls on the host reach the right one. Folder and address requests go through the
 * host to the document and its controller. A filter dropped on the bar must come out the other end
 * as an event from the view server, carried there by the relay connected at the start.
 */
#include "view/TwkDocBarHost.h"

#include "bar_test_util.h"
#include "libqz/qzObject.h"
#include "main/CTwkDoc.h"
#include "main/TwkController.h"
#include "platform/clipboard/formats.h"
#include "support/stub_folder.h"
#include "tool/TwkAppFolders.h"
#include "tool/TwkCodes.h"
#include "view/TwkViewFilterBar.h"
#include "view/TwkViewServer.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

class AddressFolder : public libqz::qzObjectRoot<AddressFolder, twk_test::StubFolder> {
public:
    static constexpr libqz::qzGuid kId{0x4F1B2C3D, 0x5E6F, 0x4A1B, {2, 4, 6, 8, 10, 12, 14, 16}};
    bool GetInfo(const std::u16string& name, libqz::qzValue& value) override
    {
        if (name != u"Address") return false;
        value.SetWideString(u"fake:/here");
        return true;
    }
};

// A tab without a frame: the document, its controller's window, the view server relaying the
// controller's events, and the filter bar over the document.
TEST(TwkDocBarHostTest, TheFilterBarReachesTheControllerAndTheViewServer)
{
    twk::CTwkDoc doc;
    ASSERT_TRUE(doc.GetController().CreateMsgWnd(0));
    twk::TwkViewServer server;
    server.Attach();
    doc.SetViewServer(&server);
    const auto relay = doc.GetController().Connect([&](uint32_t code, void* payload) { server.OnFolderEvent(code, payload); });
    std::mutex lock;
    std::vector<uint32_t> serverEvents;
    server.Connect([&](uint32_t code, void*) {
        std::lock_guard g(lock);
        serverEvents.push_back(code);
    });

    auto* folder = QZ_NEW(AddressFolder);
    doc.SetFolder(folder);
    twk::TwkDocBarHost host(doc);
    // GetFolder hands back a counted reference, so the test releases it separately from the one it
    // got on creation.
    twk::TwkXFolder* held = host.GetFolder();
    EXPECT_EQ(held, folder);
    if (held) held->Release();
    EXPECT_EQ(host.GetAddress(), u"fake:/here");
    EXPECT_EQ(host.GetViewServer(), &server);
    host.SetAddress(u"fake:/there");
    EXPECT_EQ(doc.GetController().GetPendingAddress(), u"fake:/there");
    // Frame parts that were not handed in do nothing.
    host.UpdateView();
    host.Broadcast(twk::TwkMsgUpdateFavorites);
    EXPECT_FALSE(host.EditFilter(nullptr, u"", false));

    twk::TwkFilterItemServer store{twk::TwkAppFolders{}};
    store.AddFixedItems();
    twk::TwkFilterItem saved;
    saved.name = u"Big";
    saved.query = u"File.Size > 100";
    store.Add(saved);
    twk_test::FixedTheme theme;
    // Declared after the host, store and theme it is given pointers to, so it is destroyed before
    // them.
    twk::TwkViewFilterBar bar;
    bar.SetHost(&host);
    bar.SetStore(&store);
    bar.SetTheme(&theme);
    bar.OnInitialUpdate();

    QMimeData data;
    QByteArray block;
    // Each word is written low byte first, so 1 becomes the bytes 1, 0, 0, 0. With the id of the
    // filter just stored, the block is eight bytes long.
    for (uint32_t w : {1u, static_cast<uint32_t>(store.Items().back()->id)})
        for (int i = 0; i < 4; ++i) block.append(static_cast<char>((w >> (8 * i)) & 0xFF));
    data.setData(QString::fromLatin1(platform::clipboard::kFilterItemsMimeType), block);
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &enter);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &drop);
    // The dropped filter's query arrives with one space added at its end.
    EXPECT_EQ(bar.GetFilterText(), u"File.Size > 100 ");
    // 615 went through the controller to the view server, which filtered again (613 first).
    {
        std::lock_guard g(lock);
        EXPECT_NE(std::find(serverEvents.begin(), serverEvents.end(), twk::cEventViewClearItems), serverEvents.end());
    }

    // The relay captures the server by reference, and the server is destroyed before the document,
    // so the connection is cut while both still exist.
    doc.GetController().Disconnect(relay);
    doc.SetFolder(nullptr);
    // Gives up the test's own reference, after the document has been told to let go of the folder.
    folder->Release();
}

}  // namespace

/*
 * Tests view factories, reached through a TwkViewFactoryServer or created directly, and the
 * keyboard hook of CTwkView. The scheme tests attach a TwkSys and a property map, write a scheme
 * list through SetConfigString and then ask the factory which addresses it supports. Creators and
 * the hook are registered through static calls and so outlive a single test. Each test that sets
 * one therefore registers an empty function at its end, and each test that attaches the core
 * detaches it there.
 */
#include "ui/view/CTwkView.h"
#include "ui/view/TwkViewFactories.h"

#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/items/TwkModuleServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "libqz/qzRefPtr.h"

#include <QAction>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace twk;

// The part before the colon has to match a list entry as a whole. With the list "fs,itemidlist",
// "fs:/home" is accepted but "fsx:/home" is refused, although it begins with the same two letters.
TEST(TwkDetailViewFactory, AcceptsTheSchemesOfItsConfiguredList)
{
    TwkSys sys;
    TwkPropertyMap state;
    AttachCore(&sys, &state);
    // The factory is reference counted, so the test gives up its reference with Release at the end
    // instead of deleting it.
    auto* factory = QZ_NEW(TwkDetailViewFactory, TwkViewClass{});
    struct Case {
        const char16_t* list;  // null: key unset
        const char16_t* address;
        bool accepted;
    };
    const Case cases[] = {
        {nullptr, u"fs:/home", false},
        {u"fs,itemidlist", u"fs:/home", true},
        {u"fs,itemidlist", u"itemidlist:AAA=", true},
        {u"fs,itemidlist", u"ftp:server/dir", false},
        {u"fs,itemidlist", u"fsx:/home", false},
        {u"", u"fs:/", false},
    };
    for (const Case& c : cases) {
        // A null list writes nothing, and no step here removes the key again. The unset row
        // therefore has to stay first: placed after another row it would run with that row's list.
        if (c.list) util::SetConfigString(TwkDetailViewFactory::kSchemeKey, c.list);
        // On failure the message gives the address's length in place of its char16_t text. The
        // length and the listed/unset word together identify the row, for example "listed 9" for
        // "fsx:/home".
        EXPECT_EQ(factory->SupportsAddress(c.address), c.accepted)
            << (c.list ? "listed" : "unset") << " " << std::u16string(c.address).size();
    }
    factory->Release();
    AttachCore(nullptr, nullptr);
}

TEST(TwkDetailViewFactory, IdentityNameAndRegistration)
{
    // The text form writes each byte of the last groups with its own 0x and no zero padding, so
    // 0x0e appears as 0xe. Comparisons with a conventionally formatted id would fail.
    EXPECT_STREQ(libqz::qzGuidText<TwkXViewFactory::kId>(), "0x8f902f72-0x63db-0x4f88-0xb30xe-0x690x920xc50xe60x3c0x9f");
    bool made = false;
    // The creator holds a reference to the local variable made, so it must be unregistered before
    // this test returns.
    RegisterDetailViewFactory({"TestDetailView", [&made](QWidget* parent) {
                                   made = true;
                                   return new QWidget(parent);
                               }});
    TwkViewFactoryServer server;
    server.Init();
    TwkXViewFactory* f = server.FindFactoryByName(u"Details");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetInterfaceId(), "0x9e8c3b6d-0x50e8-0x490a-0x8e0xfa-0x3b0x4f0x500x340x00xdf");
    // The factory has to answer for its own id and for both interfaces it implements. An id
    // outside that set gives E_NOINTERFACE, as the folder factory's id shows below.
    for (const libqz::qzGuid& id : {TwkDetailViewFactory::kId, TwkXViewFactory::kId, TwkXModule::kId}) {
        void* out = nullptr;
        ASSERT_EQ(f->QueryInterface(id, &out), S_OK);
        static_cast<TwkXModule*>(f)->Release();  // every answer adds one reference to the same object
    }
    void* none = nullptr;
    EXPECT_EQ(f->QueryInterface(TwkXFolderFactory::kId, &none), E_NOINTERFACE);
    EXPECT_STREQ(f->GetViewClass().className, "TestDetailView");
    QWidget parent;
    // The parent widget owns the new view and deletes it, so the test doesn't.
    QWidget* view = f->GetViewClass().CreateObject(&parent);
    EXPECT_TRUE(made);
    EXPECT_EQ(view->parentWidget(), &parent);
    // Gives back the reference that FindFactoryByName returned; those from QueryInterface were
    // already released in the loop.
    f->Release();
    server.Term();
    TwkViewFactoryServer::RegisterCreator(TwkViewFactoryKind::Detail, {});
}

TEST(TwkPictureViewFactories, IdentitiesNamesClassesAndSchemes)
{
    TwkSys sys;
    TwkPropertyMap state;
    AttachCore(&sys, &state);
    RegisterPictureViewFactories();
    TwkViewFactoryServer server;
    server.Init();
    struct Row {
        const char16_t* name;
        const char* textId;
        const char16_t* schemeKey;
        const char* viewClass;
    };
    // clang-format off
    const Row rows[] = {
        {u"Thumbnails", "0xd161242e-0xd74f-0x4381-0x920xc9-0x960xef0xaa0x220x100x4e", u"twk.thumb.view.support.scheme", "TwkThumbView"},
        {u"Mix", "0x8b54c4f5-0xf632-0x4d9d-0x960xb2-0x680x9f0xc40x490xe70xaa", u"twk.mix.view.support.scheme", "TwkMixView"},
        {u"Movie", "0x79516792-0x1f1a-0x4988-0xad0xde-0x440xb90x510xc80xe60xd2", u"twk.movie.view.support.scheme", "TwkMovieView"},
        {u"SmileVideo", "0x982d101c-0xd503-0x43aa-0x8e0x3a-0x930xf90x8c0x770xf60xf7", u"twk.smilevideo.view.support.scheme", "TwkSmileVideoView"},
    };
    // clang-format on
    EXPECT_EQ(server.GetNames(), (std::vector<std::u16string>{u"Thumbnails", u"Mix", u"Movie", u"SmileVideo"}));
    // Every row goes through the same checks on its own factory and its own scheme key, so a list
    // written for one row can't satisfy the next row's check that nothing is supported yet.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.viewClass);
        // qzAdopt takes over the reference the server returns without adding another, so leaving
        // the loop body, even through a failed ASSERT, releases it once.
        auto factory = libqz::qzAdopt(server.FindFactoryByName(row.name));
        ASSERT_NE(factory, nullptr);
        EXPECT_STREQ(factory->GetInterfaceId(), row.textId);
        EXPECT_STREQ(factory->GetViewClass().className, row.viewClass);
        void* none = nullptr;
        EXPECT_EQ(factory->QueryInterface(TwkXFolderFactory::kId, &none), E_NOINTERFACE);
        void* self = nullptr;
        ASSERT_EQ(factory->QueryInterface(TwkXViewFactory::kId, &self), S_OK);
        static_cast<TwkXModule*>(factory.get())->Release();
        // Nothing is supported until the scheme list is set.
        EXPECT_FALSE(factory->SupportsAddress(u"fs:/home"));
        struct Case {
            const char16_t* list;
            const char16_t* address;
            bool supported;
        };
        const Case cases[] = {
            {u"fs", u"fs:/home/me", true},
            {u"fs", u"ftp:host/dir", false},
            {u"fs", u"itemidlist:AAA=", false},
            {u"fs,itemidlist", u"itemidlist:AAA=", true},
            {u"fs,itemidlist", u"fs:/", true},
        };
        for (const Case& c : cases) {
            util::SetConfigString(row.schemeKey, c.list);
            EXPECT_EQ(factory->SupportsAddress(c.address), c.supported);
        }
        util::SetConfigString(row.schemeKey, u"");
        // The class makes a view of its kind.
        QWidget parent;
        QWidget* view = factory->GetViewClass().CreateObject(&parent);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->parentWidget(), &parent);
    }
    server.Term();
    // Registers an empty creator for each of the four kinds, so that a server made by a later test
    // doesn't find these factories.
    for (TwkViewFactoryKind kind : {TwkViewFactoryKind::Thumb, TwkViewFactoryKind::Mix, TwkViewFactoryKind::Movie,
                                    TwkViewFactoryKind::SmileVideo})
        TwkViewFactoryServer::RegisterCreator(kind, {});
    // The attached objects are locals of this test and must be detached before they are destroyed.
    AttachCore(nullptr, nullptr);
}

TEST(CTwkView, KeysReachTheApplicationsKeyHandlingFirst)
{
    struct Stroke {
        uint32_t message, vk, held;
    };
    std::vector<Stroke> strokes;
    bool consume = true;
    // Returning true consumes the key. Modifier strokes return before they are recorded, so Ctrl+W
    // leaves two entries, W down and W up, and not those of Ctrl as well.
    CTwkView::SetKeyboardHook([&](uint32_t message, uint32_t vk, uint32_t held) {
        if (vk == 16 || vk == 17 || vk == 18) return false;  // the modifier keys are never consumed
        strokes.push_back({message, vk, held});
        return consume;
    });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* view = CTwkView::GetRuntimeClass().CreateObject(&window);
    layout->addWidget(view);
    int shortcutFired = 0;
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    window.addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++shortcutFired; });
    window.show();
    window.activateWindow();
    // A window shortcut fires only in the active window. Without this wait, a count of zero below
    // could come from a missing activation and not from the hook.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    ASSERT_TRUE(twk_test::PumpUntil([&] { return view->hasFocus(); }));

    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].message, 256u);
    EXPECT_EQ(strokes[0].vk, 87u);
    EXPECT_EQ(strokes[0].held, platform::kKeyCtrl);
    EXPECT_EQ(strokes[1].message, 257u);
    EXPECT_EQ(shortcutFired, 0);  // consumed before the window's shortcut

    // The same keystroke again, now declined by the hook: it is still recorded, but it goes on to
    // the shortcut, whose count rises from 0 to 1.
    consume = false;
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(shortcutFired, 1);
    // Removes the hook, which refers to locals of this test. The strokes of the second Ctrl+W are
    // cleared next, so that an F5 reaching the old hook would show.
    CTwkView::SetKeyboardHook({});
    strokes.clear();
    QTest::keyClick(view, Qt::Key_F5);
    EXPECT_TRUE(strokes.empty());
}

}  // namespace

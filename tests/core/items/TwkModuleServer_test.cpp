/*
 * Fills the folder, view and item factory servers with fake factories and checks which factory a
 * lookup returns and how references are counted. Creators are registered per kind through static
 * calls, Init runs them, and FindFactory then asks the made factories in slot order until one
 * accepts the address. A returned factory carries a reference that the caller must release.
 * Registrations outlive a server object, so the fixture empties the slots after each test. A last
 * group of checks queries interfaces on a fake item factory without any server.
 */
#include "core/items/TwkModuleServer.h"

#include "libqz/qzObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using namespace twk;

// Counts living fake factories: their constructors add one and their destructors take one off.
// PlainModule does not take part, so it never shows up in this number.
std::atomic<int> g_alive{0};

// A folder or item factory that takes the addresses beginning with one of its prefixes.
template <class I>
class FakeAddressFactory : public libqz::qzObjectRoot<FakeAddressFactory<I>, I> {
public:
    static constexpr libqz::qzGuid kId{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    explicit FakeAddressFactory(std::vector<std::u16string> prefixes) : prefixes_(std::move(prefixes)) { ++g_alive; }
    ~FakeAddressFactory() override { --g_alive; }

    // Counts the call before looking at the address, so refusals are counted too. An empty address
    // matches none of the prefixes used here, because they are all non-empty.
    bool CanHandle(const std::u16string& address) override
    {
        ++asked;
        for (const auto& p : prefixes_)
            if (address.rfind(p, 0) == 0) return true;
        return false;
    }
    // The return type is taken from the interface's own Create, which lets one template override
    // it for both folder and item factories.
    auto Create(const std::u16string&) -> decltype(std::declval<I&>().Create(u"")) override { return nullptr; }

    int asked = 0;

private:
    std::vector<std::u16string> prefixes_;
};
using FakeFolderFactory = FakeAddressFactory<TwkXFolderFactory>;
using FakeItemFactory = FakeAddressFactory<TwkXItemFactory>;

// Pairs a name with one address prefix, so the same fake serves lookups by name and by address.
// Two fakes may share a prefix and still be told apart by name.
class FakeViewFactory : public libqz::qzObjectRoot<FakeViewFactory, TwkXViewFactory> {
public:
    static constexpr libqz::qzGuid kId{0x11111112, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    FakeViewFactory(std::u16string name, std::u16string prefix) : name_(std::move(name)), prefix_(std::move(prefix)) { ++g_alive; }
    ~FakeViewFactory() override { --g_alive; }
    bool SupportsAddress(const std::u16string& address) override { return address.rfind(prefix_, 0) == 0; }
    const TwkViewClass& GetViewClass() override { return class_; }
    std::u16string GetName() override { return name_; }

private:
    std::u16string name_, prefix_;
    // Has to be a member because GetViewClass returns a reference to it.
    TwkViewClass class_;
};

// A module that is no factory at all.
class PlainModule : public libqz::qzObjectRoot<PlainModule, TwkXModule> {
public:
    static constexpr libqz::qzGuid kId{0x11111113, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
};

// Indexed by the numeric value of the folder kind, starting at 0: archive: is 6, niconico: is 8
// and grep: is 11. Changing the order changes the slots the tests expect.
const char16_t* const kFolderPrefixes[] = {u"fs:", u"itemidlist:", u"csidl:", u"ftp:", u"etp:", u"http:", u"archive:",
                                           u"feed:", u"niconico:", u"virtual:", u"search:", u"grep:", u"tag:"};

class FactoryServerTest : public ::testing::Test {
protected:
    void SetUp() override { g_alive = 0; }
    // An empty creator clears a slot. Without this, the next test's Init would also run creators
    // left by this one.
    void TearDown() override
    {
        for (int k = 0; k < static_cast<int>(TwkFolderFactoryKind::Count); ++k)
            TwkFolderFactoryServer::RegisterCreator(static_cast<TwkFolderFactoryKind>(k), {});
        for (int k = 0; k < static_cast<int>(TwkViewFactoryKind::Count); ++k)
            TwkViewFactoryServer::RegisterCreator(static_cast<TwkViewFactoryKind>(k), {});
        for (int k = 0; k < static_cast<int>(TwkItemFactoryKind::Count); ++k)
            TwkItemFactoryServer::RegisterCreator(static_cast<TwkItemFactoryKind>(k), {});
    }

    // Registers the thirteen folder kinds, last slot first, so the asking order cannot come from
    // the registration order. Slot 9 (niconico:) also claims "archive:".
    void RegisterFolderKinds()
    {
        // The creators run later, during Init, so they share ownership of this vector by copying
        // the pointer. The entries themselves are plain pointers without a reference: null until
        // the creator has run, and dangling once the factory is freed.
        auto made = std::make_shared<std::vector<FakeFolderFactory*>>(13, nullptr);
        for (int k = 12; k >= 0; --k) {
            TwkFolderFactoryServer::RegisterCreator(static_cast<TwkFolderFactoryKind>(k), [k, made] {
                std::vector<std::u16string> prefixes{kFolderPrefixes[k]};
                // Slot numbers in the comments count from one, while k counts from zero, so k == 8
                // is slot 9.
                if (k == 8) prefixes.push_back(u"archive:");
                // Records the pointer for the test and returns it in the same step. The server
                // takes over the creation reference, which is why the count is 1 after Init.
                return (*made)[k] = QZ_NEW(FakeFolderFactory, prefixes);
            });
        }
        made_ = made;
    }
    FakeFolderFactory* Made(int k) const { return (*made_)[k]; }

    std::shared_ptr<std::vector<FakeFolderFactory*>> made_;
};

TEST_F(FactoryServerTest, FirstAcceptingFactoryInFixedOrderWins)
{
    RegisterFolderKinds();
    TwkFolderFactoryServer server;
    ASSERT_TRUE(server.Init());
    ASSERT_EQ(server.GetCount(), 13u);

    struct Case {
        std::u16string address;
        int expected;  // slot, -1 for none
    };
    const Case cases[] = {
        {u"archive:/tmp/a.zip:dir", 6},  // slot 9 accepts it too, but slot 7 comes first
        {u"fs:/home", 0},
        {u"tag:red", 12},
        {u"niconico:ranking", 8},
        {u"unknown:x", -1},
        {u"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address.begin(), c.address.end()));
        // Clears the counters so that they show the current lookup alone.
        for (int k = 0; k < 13; ++k) Made(k)->asked = 0;
        TwkXFolderFactory* f = server.FindFactory(c.address);
        // A miss must have asked all thirteen factories, once apiece, before giving up.
        if (c.expected < 0) {
            EXPECT_EQ(f, nullptr);
            for (int k = 0; k < 13; ++k) EXPECT_EQ(Made(k)->asked, 1);
            continue;
        }
        ASSERT_EQ(f, static_cast<TwkXFolderFactory*>(Made(c.expected)));
        // The search has to stop at the first acceptance. For the archive: address, slots 0 to 6
        // are asked once and 7 to 12 not at all, so the second claimant at 8 is not reached.
        for (int k = 0; k < 13; ++k) EXPECT_EQ(Made(k)->asked, k <= c.expected ? 1 : 0) << "slot " << k;
        f->Release();
    }
}

TEST_F(FactoryServerTest, ReferencesBalanceAndHeldFactoriesOutliveTerm)
{
    RegisterFolderKinds();
    // A slot whose creator fails is left out; the others keep their order.
    TwkFolderFactoryServer::RegisterCreator(TwkFolderFactoryKind::Ftp, [] { return static_cast<TwkXFolderFactory*>(nullptr); });
    // Held by pointer so the test can run the destructor at a chosen point, after Term has already
    // been called.
    auto server = std::make_unique<TwkFolderFactoryServer>();
    server->Init();
    ASSERT_EQ(server->GetCount(), 12u);
    PlainModule* plain = QZ_NEW(PlainModule);
    server->Add(plain);  // a module that is no folder factory is passed over
    plain->Release();    // the registry holds its own reference
    // Index 3 is left out because its replaced creator made no fake, so Made(3) is still null and
    // must not be dereferenced.
    for (int k : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}) EXPECT_EQ(Made(k)->RefCount(), 1) << "slot " << k;

    // The lookup adds one reference to the factory it returns, taking it from 1 to 2, and leaves
    // the others at 1.
    TwkXFolderFactory* held = server->FindFactory(u"grep:x");
    ASSERT_EQ(held, static_cast<TwkXFolderFactory*>(Made(11)));
    EXPECT_EQ(Made(11)->RefCount(), 2);
    for (int k : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 12}) EXPECT_EQ(Made(k)->RefCount(), 1) << "slot " << k;

    // Term gives up the server's references. The eleven factories at count 1 are destroyed, while
    // the held one drops from 2 to 1 and stays usable until the release below.
    server->Term();
    EXPECT_EQ(server->GetCount(), 0u);
    EXPECT_EQ(server->FindFactory(u"fs:/"), nullptr);
    EXPECT_EQ(g_alive, 1) << "only the factory the caller holds is left";
    EXPECT_TRUE(held->CanHandle(u"grep:y"));
    held->Release();
    EXPECT_EQ(g_alive, 0);
    server.reset();  // a second Term through the destructor does nothing
}

TEST_F(FactoryServerTest, ViewFactoriesByAddressAndByExactName)
{
    // clang-format off
    const std::pair<const char16_t*, const char16_t*> views[] = {{u"Details", u"fs:"}, {u"Thumbnails", u"fs:"},
                                                                {u"Html", u"http:"}, {u"Mix", u"mix:"},
                                                                {u"Movie", u"movie:"}, {u"SmileVideo", u"niconico:"}};
    // clang-format on
    for (int k = 0; k < 6; ++k)
        TwkViewFactoryServer::RegisterCreator(static_cast<TwkViewFactoryKind>(k), [v = views[k]] {
            return QZ_NEW(FakeViewFactory, v.first, v.second);
        });
    TwkViewFactoryServer server;
    server.Init();

    struct Case {
        const char16_t* name;
        const char16_t* found;  // null: none
    };
    // Names must match in full and in case: a lower-case first letter, a missing last letter and
    // an empty name all find nothing.
    for (const Case& c : {Case{u"Thumbnails", u"Thumbnails"}, Case{u"thumbnails", nullptr}, Case{u"Thumbnail", nullptr},
                          Case{u"SmileVideo", u"SmileVideo"}, Case{u"", nullptr}}) {
        TwkXViewFactory* f = server.FindFactoryByName(c.name);
        if (!c.found) {
            EXPECT_EQ(f, nullptr) << std::u16string(c.name).size();
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetName(), c.found);
        f->Release();
    }
    // Details and Thumbnails both accept fs:, so the lower slot decides the result.
    TwkXViewFactory* f = server.FindFactory(u"fs:/home");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetName(), u"Details");
    f->Release();

    // Every name in registration order; a module that is no view factory is left out.
    auto* plain = QZ_NEW(PlainModule);
    server.Add(plain);
    plain->Release();
    EXPECT_EQ(server.GetNames(),
              (std::vector<std::u16string>{u"Details", u"Thumbnails", u"Html", u"Mix", u"Movie", u"SmileVideo"}));
}

// Runs outside the fixture, so it resets the live count itself. The ids of the interfaces that the
// fake derives from are answered, and those of the sibling folder and view interfaces are refused.
TEST(TwkXUnknown, QueryInterfaceWalksTheInterfaceChain)
{
    g_alive = 0;
    auto* factory = QZ_NEW(FakeItemFactory, std::vector<std::u16string>{u"fs:"});
    TwkXItemFactory* face = factory;
    struct Case {
        libqz::qzGuid id;
        HRESULT result;
    };
    const Case cases[] = {
        {TwkXItemFactory::kId, S_OK},
        {TwkXModule::kId, S_OK},
        {TwkXUnknown::kId, S_OK},
        {libqz::qzXUnknown::kId, S_OK},
        {libqz::qzObject::kId, S_OK},
        {TwkXFolderFactory::kId, E_NOINTERFACE},
        {TwkXViewFactory::kId, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        // A recognisable non-null start value shows whether a failed query writes to the out
        // pointer, even if it were to write null.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(face->QueryInterface(c.id, &out), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(factory->RefCount(), 2);
            // The result comes back as a void pointer and must be cast to a fitting type before
            // use. The qzObject id yields a qzObject pointer, which is then converted; the other
            // accepted ids are read as qzXUnknown directly.
            static_cast<libqz::qzXUnknown*>(c.id == libqz::qzObject::kId ? static_cast<libqz::qzObject*>(out)
                                                                         : static_cast<libqz::qzXUnknown*>(out))
                ->Release();
        } else {
            EXPECT_EQ(out, reinterpret_cast<void*>(0x1)) << "failure leaves the out pointer";
        }
        // Holds on both paths: a success went from 1 to 2 and was released, and a failure must not
        // have added a reference.
        EXPECT_EQ(factory->RefCount(), 1);
    }
    face->Close();  // the fifth operation does nothing by default
    face->Release();
    EXPECT_EQ(g_alive, 0);
}

TEST_F(FactoryServerTest, ItemFactoriesAskedInTheirOwnOrder)
{
    const char16_t* prefixes[] = {u"fs:", u"itemidlist:", u"csidl:", u"ftp:", u"archive:"};
    for (int k = 0; k < 5; ++k)
        TwkItemFactoryServer::RegisterCreator(static_cast<TwkItemFactoryKind>(k), [p = prefixes[k]] {
            // Every fake also accepts any:, so for that prefix the slot order alone picks the
            // winner.
            return QZ_NEW(FakeItemFactory, std::vector<std::u16string>{p, u"any:"});
        });
    TwkItemFactoryServer server;
    server.Init();
    TwkXItemFactory* first = server.FindFactory(u"any:x");
    TwkXItemFactory* archive = server.FindFactory(u"archive:/a.zip");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(archive, nullptr);
    // The fakes carry no name, so they are told apart by what they accept: taking fs: identifies
    // slot 0, the expected winner for any:x.
    EXPECT_TRUE(first->CanHandle(u"fs:/"));
    EXPECT_TRUE(archive->CanHandle(u"archive:") && !archive->CanHandle(u"fs:/"));
    first->Release();
    archive->Release();
}

}  // namespace

/*
 * Checks how TwkColumnProviderServer picks the provider for a column key and how
 * TwkXColumnProvider orders values of unlike kinds. The server asks its providers in the order
 * they were added or, after Init, in slot order, and the first one with the key wins. References
 * are counted along the way: the server holds one on each provider, and GetSupportProvider hands
 * out another that the caller must release.
 */
#include "core/items/TwkColumnProviderServer.h"

#include "libqz/qzObject.h"
#include "libqz/qzRefPtr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using twk::TwkColumnInfo;
using twk::TwkColumnProviderKind;
using twk::TwkColumnProviderServer;
using twk::TwkXColumnProvider;

// A provider over a list of keys; it formats every value as its own name.
class KeyProvider : public libqz::qzObjectRoot<KeyProvider, TwkXColumnProvider> {
public:
    static constexpr libqz::qzGuid kId{0x2F61D0A4, 0x7B3E, 0x4C19, {0x8E, 0x5A, 0x61, 0x0D, 0x92, 0xC4, 0x3B, 0x77}};
    KeyProvider(std::u16string name, std::vector<const char16_t*> keys) : name_(std::move(name)), keys_(std::move(keys)) {}
    static KeyProvider* Make(std::u16string name, std::vector<const char16_t*> keys)
    {
        return QZ_NEW(KeyProvider, std::move(name), std::move(keys));
    }

    std::u16string GetName() override { return name_; }
    int32_t GetColumnCount() override { return static_cast<int32_t>(keys_.size()); }
    // Refuses a null target or an index outside the list before anything is written.
    bool GetColumn(int32_t index, TwkColumnInfo* info) override
    {
        if (!info || index < 0 || index >= GetColumnCount()) return false;
        info->key = keys_[index];
        info->title = keys_[index];
        return true;
    }
    std::u16string& FormatValue(std::u16string& text, int32_t column, const libqz::qzValue&, twk::TwkXItem*) override
    {
        // The column is written as a single digit, so column 1 of "Standard" reads "Standard:1".
        // This holds for columns 0 to 9.
        text = name_ + u":" + std::u16string(1, static_cast<char16_t>(u'0' + column));
        return text;
    }
    int Compare(int32_t, const libqz::qzValue& a, const libqz::qzValue& b) override
    {
        int order = 0;
        // CompareUnlike goes first and settles pairs that have no common kind; CompareValues sees
        // only what it leaves undecided.
        return CompareUnlike(a, b, order) ? order : CompareValues(a, b);
    }

private:
    std::u16string name_;
    // Only the pointers are kept, so the key texts must outlive the provider; the tests pass
    // literals.
    std::vector<const char16_t*> keys_;
};

TEST(TwkColumnProviderServer, FirstProviderWithTheKeyWinsAndHandsOutAReference)
{
    TwkColumnProviderServer server;
    // "File.Size" is column 1 here and column 0 in the other provider, so the formatted text below
    // shows which provider answered and with which index.
    libqz::qzRefPtr<KeyProvider> first(KeyProvider::Make(u"Standard", {u"Name", u"File.Size"}));
    libqz::qzRefPtr<KeyProvider> last(KeyProvider::Make(u"Default", {u"File.Size", u"File.Hash.Md5"}));
    server.AddProvider(first.get());
    server.AddProvider(last.get());
    // One reference belongs to the smart pointer and one to the server.
    EXPECT_EQ(first->RefCount(), 2);

    TwkXColumnProvider* provider = server.GetSupportProvider(u"File.Size");
    ASSERT_EQ(provider, first.get());
    EXPECT_EQ(first->RefCount(), 3);
    std::u16string text;
    EXPECT_EQ(provider->GetText(text, u"File.Size", {}, nullptr), u"Standard:1");
    provider->Release();

    provider = server.GetSupportProvider(u"File.Hash.Md5");
    EXPECT_EQ(provider, last.get());
    provider->Release();
    // Keys are exact and case-sensitive; a key nobody has gets no provider.
    EXPECT_EQ(server.GetSupportProvider(u"file.size"), nullptr);
    EXPECT_EQ(server.GetSupportProvider(u"File.Unknown"), nullptr);
    EXPECT_EQ(first->FindColumn(u"File.Size"), 1);
    EXPECT_FALSE(first->HasColumn(u""));

    // Term gives back the server's references, so the count falls to the smart pointer's own and
    // lookups find nothing.
    EXPECT_TRUE(server.Term());
    EXPECT_EQ(server.Count(), 0u);
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(server.GetSupportProvider(u"Name"), nullptr);
}

TEST(TwkColumnProviderServer, InitMakesTheRegisteredProvidersInSlotOrder)
{
    // Registered last-slot first: the slot decides the order.
    TwkColumnProviderServer::RegisterCreator(TwkColumnProviderKind::Default, [] {
        return static_cast<TwkXColumnProvider*>(KeyProvider::Make(u"Default", {u"Name"}));
    });
    TwkColumnProviderServer::RegisterCreator(TwkColumnProviderKind::Standard, [] {
        return static_cast<TwkXColumnProvider*>(KeyProvider::Make(u"Standard", {u"Name"}));
    });
    // A creator may return null. Its slot is then skipped, which is why two providers are counted
    // below and not three.
    TwkColumnProviderServer::RegisterCreator(TwkColumnProviderKind::Hash, [] { return nullptr; });
    {
        TwkColumnProviderServer server;
        ASSERT_TRUE(server.Init());
        EXPECT_EQ(server.Count(), 2u);
        TwkXColumnProvider* provider = server.GetSupportProvider(u"Name");
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(provider->GetName(), u"Standard");
        provider->Release();
    }
    // Creators are registered with the class and not with a server, so they would reach the Init
    // of later servers in this process. An empty function takes each one out again.
    for (auto kind : {TwkColumnProviderKind::Default, TwkColumnProviderKind::Standard, TwkColumnProviderKind::Hash})
        TwkColumnProviderServer::RegisterCreator(kind, {});
}

TEST(TwkXColumnProvider, SharedOrderOfValuesTheColumnCannotCompare)
{
    libqz::qzValue empty, number, text, flag, nan;
    number.SetInt32(-5);
    text.SetWideString(u"a");
    flag.SetBool(false);
    nan.SetDouble(std::numeric_limits<double>::quiet_NaN());
    struct Case {
        // The expected order is numbers, then text, then bools, with empty values last. Two empty
        // values are equal. Two numbers are left undecided, because CompareValues can order them
        // itself.
        const libqz::qzValue* a;
        const libqz::qzValue* b;
        bool decided;
        int order;
    } cases[] = {
        {&empty, &empty, true, 0},
        {&number, &empty, true, -1},
        {&empty, &text, true, 1},
        {&number, &text, true, -1},
        {&text, &number, true, 1},
        {&text, &flag, true, -1},
        {&flag, &text, true, 1},
        {&number, &number, false, 0},
    };
    for (const Case& c : cases) {
        // The preset 99 is no valid order, so a decided pair that failed to set the output would
        // show.
        int order = 99;
        EXPECT_EQ(TwkXColumnProvider::CompareUnlike(*c.a, *c.b, order), c.decided);
        if (c.decided) {
            EXPECT_EQ(order, c.order);
        }
    }
    // NaN is one value after every number, never equal to all of them.
    EXPECT_EQ(TwkXColumnProvider::CompareValues(nan, number), 1);
    EXPECT_EQ(TwkXColumnProvider::CompareValues(number, nan), -1);
    EXPECT_EQ(TwkXColumnProvider::CompareValues(nan, nan), 0);
}

}  // namespace

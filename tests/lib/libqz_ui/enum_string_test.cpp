/*
 * Exercises a reference-counted string enumerator through its COM-style interface. The first test
 * walks one list of three strings with the enumerator and two clones, so each expectation depends
 * on the position left by the calls before it. The second follows reference counts on a parent
 * object through creation, interface queries, cloning and release. Strings handed out by Next
 * belong to the caller and go back through Take.
 */
#include "libqz_ui/qzEnumString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using libqz::qzEnumString;

// Frees what Next handed out and returns it as texts.
std::vector<std::u16string> Take(char16_t** strings, uint32_t n)
{
    // Each string may be taken once: the slots keep their old pointers after the free, so the
    // array is read again only after another Next has filled it.
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < n; ++i) {
        out.emplace_back(strings[i] ? strings[i] : u"(null)");
        std::free(strings[i]);
    }
    return out;
}

// Lives on the stack, so Release only counts down and deletes nothing. That keeps refs readable
// after the enumerator has let go.
struct Parent : platform::IUnknown {
    int refs = 1;
    HRESULT QueryInterface(const platform::GUID&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
};

TEST(QzEnumString, PositionsOfNextSkipAndClone)
{
    qzEnumString* e = qzEnumString::Create();
    EXPECT_EQ(e->Add(u"alpha"), 1u);
    EXPECT_EQ(e->Add(u""), 1u);  // empty texts are not added
    e->Add(u"beta");
    e->Add(u"gamma");
    char16_t* got[4] = {};
    // Nonzero, so the 0 expected below must have been written by Next.
    uint32_t fetched = 99;

    // No position until Reset.
    EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->Skip(1), S_FALSE);
    platform::IEnumString* neverReset = nullptr;
    ASSERT_EQ(e->Clone(&neverReset), S_OK);
    EXPECT_EQ(neverReset->Next(1, got, &fetched), S_FALSE);

    e->Reset();
    ASSERT_EQ(e->Next(1, got, nullptr), S_OK);  // a null count is allowed for one string
    EXPECT_EQ(Take(got, 1), std::vector<std::u16string>{u"alpha"});
    platform::IEnumString* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    // The refused call moves nothing: the next one still gets both remaining strings.
    EXPECT_EQ(e->Next(2, got, nullptr), E_POINTER);
    EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);  // two remain
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(Take(got, fetched), (std::vector<std::u16string>{u"beta", u"gamma"}));
    EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // The clone starts at the second string; the never-reset clone works after Reset.
    ASSERT_EQ(clone->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(Take(got, 1), std::vector<std::u16string>{u"beta"});
    EXPECT_EQ(clone->Skip(2), S_FALSE);
    neverReset->Reset();
    EXPECT_EQ(neverReset->Skip(2), S_OK);
    ASSERT_EQ(neverReset->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(Take(got, 1), std::vector<std::u16string>{u"gamma"});

    e->Clear();
    EXPECT_EQ(e->GetCount(), 0u);
    e->Add(u"again");
    EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);  // Clear drops the position too
    clone->Release();
    neverReset->Release();
    e->Release();
}

TEST(QzEnumString, InterfacesAndParentReferences)
{
    Parent parent;
    qzEnumString* e = qzEnumString::Create(&parent);
    EXPECT_EQ(parent.refs, 2);
    void* out = nullptr;
    ASSERT_EQ(e->QueryInterface(platform::IID_IEnumString, &out), S_OK);
    EXPECT_EQ(out, static_cast<platform::IEnumString*>(e));
    EXPECT_EQ(parent.refs, 3);
    ASSERT_EQ(e->QueryInterface(platform::IID_IUnknown, &out), S_OK);
    const platform::GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    out = &parent;
    EXPECT_EQ(e->QueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, &parent);  // untouched on failure
    platform::IEnumString* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    // 2 after Create, one more for each of the two successful queries, and one for the clone.
    EXPECT_EQ(parent.refs, 5);
    clone->Release();
    e->Release();
    e->Release();
    EXPECT_EQ(e->Release(), 0u);
    EXPECT_EQ(parent.refs, 1);
}

}  // namespace

/*
 * Tests the reference-counted object base: interface queries, creation through QZ_NEW, destruction
 * on the last release and where the memory comes from. A small interface chain with a concrete
 * class shows that queries answer alike from either side of the object. Global logs record the
 * order of destructors and memory calls, so tests that compare them clear them first. A second
 * class supplies its own memory functions, which then replace the hook for both creation and
 * destruction.
 */
#include "libqz/qzObject.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counting_hook.h"

namespace libqz {
namespace {

// A two-level interface chain and a concrete class rooted on it.
class IBase : public qzXUnknown {
public:
    static constexpr qzGuid kId{0x01234567, 0x89AB, 0x0CDE, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
    virtual int Value() = 0;
    // Names the interface and its base, so that a query for an id can continue up the chain to
    // qzXUnknown.
    QZ_INTERFACE_QUERY(IBase, qzXUnknown)
};

class IDerived : public IBase {
public:
    static constexpr qzGuid kId{0x76543210, 0x0000, 0xBA98, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    virtual int Twice() = 0;
    QZ_INTERFACE_QUERY(IDerived, IBase)
};

std::vector<std::string> g_destroyed;

// Its log entry proves that members are destroyed too, not just that the class's destructor body
// ran.
struct Member {
    ~Member() { g_destroyed.push_back("member"); }
};

class Thing : public qzObjectRoot<Thing, IDerived> {
public:
    static constexpr qzGuid kId{0xAF6638DD, 0x0E5E, 0x4EE4, {0xB8, 0xBC, 0x0A, 0xAA, 0x8D, 0xAD, 0xAA, 0x3C}};
    // The optional failure comes after the members are built, so throwing destroys them but does
    // not run the destructor of Thing.
    explicit Thing(int v, bool fail = false) : v_(v)
    {
        if (fail)
            throw std::runtime_error("constructor failed");
    }
    ~Thing() override { g_destroyed.push_back("thing"); }
    int Value() override { return v_; }
    int Twice() override { return 2 * v_; }

private:
    Member member_;
    int v_;
};

TEST(GuidTest, TextFormWritesEachNumberWithoutLeadingZeros)
{
    // Each number is written in hex with its own 0x. The last eight bytes stand without separators
    // except for a dash after the second, so 0x0E comes out as 0xe.
    EXPECT_STREQ(qzGuidText<qzObject::kId>(), "0xb8506554-0xc57e-0x4bbd-0xb70x23-0x3e0x940xd20xc60xf10x24");
    EXPECT_EQ(qzGuidToText(Thing::kId), "0xaf6638dd-0xe5e-0x4ee4-0xb80xbc-0xa0xaa0x8d0xad0xaa0x3c");
    EXPECT_EQ(qzGuidToText(qzGuid{0, 0, 0, {}}), "0x0-0x0-0x0-0x00x0-0x00x00x00x00x00x0");
    EXPECT_TRUE(qzIsEqualGuid(IBase::kId, IBase::kId));
    qzGuid other = IBase::kId;
    // Flips one bit of the last byte, so a comparison that stopped short of the end would be
    // caught.
    other.Data4[7] ^= 1;
    EXPECT_FALSE(qzIsEqualGuid(IBase::kId, other));
}

using ObjectTest = test::HookedTest;

TEST_F(ObjectTest, QueryInterfaceAnswersInTheDesignedOrderWithOneReferenceEach)
{
    Thing* t = QZ_NEW(Thing, 21);
    ASSERT_NE(t, nullptr);
    IDerived* asDerived = t;
    // The class id and the qzObject id both lead to the qzObject part. The intermediate casts pick
    // the path to qzXUnknown, which can be reached through IBase as well as through qzObject.
    struct Case {
        const char* name;
        qzGuid id;
        void* expected;
    } cases[] = {
        {"class", Thing::kId, static_cast<qzObject*>(t)},
        {"most derived interface", IDerived::kId, static_cast<IDerived*>(t)},
        {"base interface", IBase::kId, static_cast<IBase*>(t)},
        {"root interface", qzXUnknown::kId, static_cast<qzXUnknown*>(static_cast<IBase*>(t))},
        {"implementation base", qzObject::kId, static_cast<qzObject*>(t)},
    };
    // Runs the same queries from the interface side and from the implementation side, since both
    // must give identical addresses and share one count.
    for (qzXUnknown* through : {static_cast<qzXUnknown*>(asDerived), static_cast<qzXUnknown*>(static_cast<qzObject*>(t))}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            void* out = nullptr;
            ASSERT_EQ(through->QueryInterface(c.id, &out), S_OK);
            EXPECT_EQ(out, c.expected);
            EXPECT_EQ(t->RefCount(), 2);
            EXPECT_EQ(through->Release(), 1);
        }
        void* untouched = &cases;
        EXPECT_EQ(through->QueryInterface(qzXMalloc::kId, &untouched), E_NOINTERFACE);
        EXPECT_EQ(untouched, &cases);
        // A null result pointer is reported as an error, and the count stays at 1.
        EXPECT_EQ(through->QueryInterface(qzXMalloc::kId, nullptr), E_POINTER);
        EXPECT_EQ(t->RefCount(), 1);
        EXPECT_STREQ(through->GetInterfaceId(), "0xaf6638dd-0xe5e-0x4ee4-0xb80xbc-0xa0xaa0x8d0xad0xaa0x3c");
    }
    IBase* base = nullptr;
    ASSERT_EQ(asDerived->QueryInterface(IBase::kId, reinterpret_cast<void**>(&base)), S_OK);
    EXPECT_EQ(base->Value(), 21);
    qzSafeRelease(base);
    EXPECT_EQ(base, nullptr);
    // Gives up the creation reference, which t and asDerived share, so t must not be used after
    // this.
    qzSafeRelease(asDerived);
}

TEST_F(ObjectTest, LastReleaseThroughAnInterfaceDestroysAndFreesThroughTheHook)
{
    g_destroyed.clear();
    Thing* t = QZ_NEW(Thing, 1);
    // Names the line of the QZ_NEW call, so the two statements must stay next to each other.
    const int line = __LINE__ - 1;
    EXPECT_EQ(hook->lastSize, sizeof(Thing));
    EXPECT_EQ(hook->lastLine, line);
    EXPECT_NE(hook->lastFile.find("qzObject_test.cpp"), std::string::npos);
    IDerived* i = t;
    EXPECT_EQ(i->AddRef(), 2);
    EXPECT_EQ(i->Release(), 1);
    EXPECT_TRUE(g_destroyed.empty());
    // Returns the count that remains, here 0, after which the object no longer exists.
    EXPECT_EQ(qzSafeReleaseCount(i), 0);
    // The destructor body runs before the members are destroyed, hence this order.
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"thing", "member"}));
    EXPECT_EQ(hook->Outstanding(), 0);
}

TEST_F(ObjectTest, CreationFailuresGiveNullOrReturnTheMemory)
{
    hook->failAllocations = true;
    EXPECT_EQ(QZ_NEW(Thing, 1), nullptr);
    hook->failAllocations = false;
    // The exception reaches the caller, but the memory already taken is handed back to the hook
    // first.
    EXPECT_THROW(QZ_NEW(Thing, 1, true), std::runtime_error);
    EXPECT_EQ(hook->Outstanding(), 0);
    // Taken before the null calls, which must not reach the hook at all.
    const long frees = hook->frees;
    qzFree(nullptr);
    IBase* none = nullptr;
    qzSafeRelease(none);
    qzReleaseInterfaceThunk(none);
    EXPECT_EQ(qzSafeReleaseCount(none), 0);
    EXPECT_EQ(hook->frees, frees);
}

// A kind of object that keeps its memory itself: it is asked for the memory at creation, and given
// it back after the last release has run every destructor (or when the constructor throws).
struct KeptMemory {
    static inline std::vector<std::string> log;
    static void* qzAllocObject(size_t size, const char* file, int line)
    {
        // Notes the size, and adds " sited" when a source file and line were passed along.
        log.push_back("alloc " + std::to_string(size) + (file && line > 0 ? " sited" : ""));
        return std::malloc(size);
    }
    static void qzFreeObject(void* mem)
    {
        log.push_back("free");
        std::free(mem);
    }
};

// Inheriting the two static functions here gives them to classes built on the interface, which is
// how creation and release find them.
class IKeeper : public IBase, public KeptMemory {
public:
    static constexpr qzGuid kId{0x5A5A5A5A, 0x0101, 0x0202, {0x03, 0x03, 0x04, 0x04, 0x05, 0x05, 0x06, 0x06}};
    QZ_INTERFACE_QUERY(IKeeper, IBase)
};

class Keeper : public qzObjectRootHelper<IKeeper> {
public:
    explicit Keeper(bool fail = false)
    {
        if (fail)
            throw std::runtime_error("constructor failed");
    }
    ~Keeper() override { KeptMemory::log.push_back("destroyed"); }
    // Keeper declares no id of its own, so it reports that of its interface.
    const char* GetInterfaceId() override { return qzGuidText<IKeeper::kId>(); }
    int Value() override { return 7; }
};

TEST_F(ObjectTest, AClassThatKeepsItsMemoryIsAskedForItInsteadOfTheHook)
{
    KeptMemory::log.clear();
    Keeper* k = QZ_NEW(Keeper);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->AddRef(), 2);
    EXPECT_EQ(k->Release(), 1);
    // Released through a base interface, the object must still return its memory to qzFreeObject.
    EXPECT_EQ(static_cast<IBase*>(k)->Release(), 0);
    EXPECT_THROW(QZ_NEW(Keeper, true), std::runtime_error);
    const std::string alloc = "alloc " + std::to_string(sizeof(Keeper)) + " sited";
    // The first object logs its destructor between the two memory calls. The second throws while
    // being built, so its memory is freed without a "destroyed" entry.
    EXPECT_EQ(KeptMemory::log, (std::vector<std::string>{alloc, "destroyed", "free", alloc, "free"}));
    EXPECT_EQ(hook->allocs.load(), 0);
    EXPECT_EQ(hook->Outstanding(), 0);
}

TEST(AllocatorHookTest, WithoutAHookAllocationIsThePlainHeap)
{
    // Earlier tests must have removed their hook, or the calls below would not use the plain heap.
    ASSERT_EQ(qzGetAllocatorHook(), nullptr);
    void* p = qzAlloc(24, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    qzFree(p);
    // The source position may be left out.
    qzFree(qzAlloc(8));
}

}  // namespace
}  // namespace libqz

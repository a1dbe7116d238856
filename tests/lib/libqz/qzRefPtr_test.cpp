#include "libqz/qzRefPtr.h"

#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "counting_hook.h"

namespace libqz {
namespace {

// A counted fake that records every AddRef and Release and whether it was destroyed. The count
// starts at 1 like a component object's; the last Release marks it gone instead of freeing it, so a
// release too many shows as a negative count rather than a crash.
struct Counted {
    int32_t AddRef()
    {
        ++addRefs;
        return ++count;
    }
    int32_t Release()
    {
        ++releases;
        if (--count == 0) {
            ++destroyed;
            if (onLast) onLast();
        }
        return count;
    }
    std::function<void()> onLast;  // what the object's destruction does (may reach its holder)
    int32_t count = 1;
    int addRefs = 0;
    int releases = 0;
    int destroyed = 0;
};

struct DerivedCounted : Counted {};

TEST(RefPtrTest, AdoptingSharingAndCopyingCountOneReferencePerHolder)
{
    struct Case {
        const char* name;
        int32_t countWhileHeld;  // with the caller's own reference still counted
        int32_t countAfter;
    };
    Counted adopted, shared, copied;
    {
        qzRefPtr<Counted> a(&adopted);  // the creator's reference goes to the holder
        EXPECT_EQ(a.get(), &adopted);
        EXPECT_EQ(adopted.count, 1);
        EXPECT_EQ(adopted.addRefs, 0);

        auto s = qzShare(&shared);  // the caller keeps its own
        EXPECT_EQ(shared.count, 2);

        qzRefPtr<Counted> c(&copied);
        qzRefPtr<Counted> c2 = c.Copy();
        EXPECT_EQ(c2.get(), &copied);
        EXPECT_EQ(copied.count, 2);
    }
    const Case cases[] = {{"adopted", 1, 0}, {"shared", 2, 1}, {"copied", 2, 0}};
    const Counted* objects[] = {&adopted, &shared, &copied};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(objects[i]->count, cases[i].countAfter);
        EXPECT_EQ(objects[i]->destroyed, cases[i].countAfter == 0 ? 1 : 0);
        EXPECT_EQ(objects[i]->releases, objects[i]->addRefs + (cases[i].countAfter == 0 ? 1 : 0));
    }
    EXPECT_FALSE(qzShare<Counted>(nullptr));
    EXPECT_FALSE(qzAdopt<Counted>(nullptr));
    EXPECT_FALSE(qzRefPtr<Counted>().Copy());
}

TEST(RefPtrTest, MovesHandTheReferenceOnWithoutCounting)
{
    DerivedCounted object;
    {
        qzRefPtr<DerivedCounted> a(&object);
        qzRefPtr<DerivedCounted> b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), &object);
        qzRefPtr<Counted> base(std::move(b));  // to the interface it derives from
        EXPECT_FALSE(b);
        qzRefPtr<Counted> other;
        other = std::move(base);
        EXPECT_FALSE(base);
        EXPECT_EQ(other.get(), &object);
        EXPECT_EQ(object.count, 1);
        EXPECT_EQ(object.addRefs + object.releases, 0);
    }
    EXPECT_EQ(object.destroyed, 1);
    EXPECT_EQ(object.count, 0);
}

TEST(RefPtrTest, MoveAssignmentReleasesWhatTheTargetHeldAndSelfMoveKeepsTheObject)
{
    Counted first, second;
    qzRefPtr<Counted> a(&first);
    qzRefPtr<Counted> b(&second);
    a = std::move(b);
    EXPECT_EQ(first.destroyed, 1);
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(a.get(), &second);

    qzRefPtr<Counted>& alias = a;
    a = std::move(alias);
    EXPECT_EQ(a.get(), &second);
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(second.releases, 0);

    a = nullptr;
    EXPECT_FALSE(a);
    EXPECT_EQ(second.destroyed, 1);
}

TEST(RefPtrTest, ResetAdoptsTheNewReferenceBeforeReleasingTheOld)
{
    Counted first, second;
    qzRefPtr<Counted> a(&first);
    // A destructor that reaches the holder sees the new object, never the one going away.
    Counted* seen = &first;
    first.onLast = [&] { seen = a.get(); };
    a.Reset(&second);
    EXPECT_EQ(first.destroyed, 1);
    EXPECT_EQ(seen, &second);
    EXPECT_EQ(a.get(), &second);

    // Reset to the held object with a second reference: one of the two goes, the object stays.
    second.AddRef();
    a.Reset(a.get());
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(second.destroyed, 0);

    a.Reset();
    EXPECT_EQ(second.destroyed, 1);
    a.Reset();  // nothing to release
    EXPECT_EQ(second.releases, 2);
}

TEST(RefPtrTest, DetachHandsTheReferenceOnAndReceiveFillsAnOutParameter)
{
    Counted object, replaced;
    qzRefPtr<Counted> a(&object);
    Counted* raw = a.Detach();
    EXPECT_FALSE(a);
    EXPECT_EQ(raw, &object);
    EXPECT_EQ(object.count, 1);  // not released: the reference is the caller's now
    EXPECT_EQ(object.releases, 0);

    // A getter that stores an added reference through an out parameter.
    auto getter = [&](Counted** out) {
        object.AddRef();
        *out = &object;
    };
    qzRefPtr<Counted> b(&replaced);
    getter(b.Receive());
    EXPECT_EQ(replaced.destroyed, 1);  // what the holder had is released first
    EXPECT_EQ(b.get(), &object);
    EXPECT_EQ(object.count, 2);
    b.Reset();
    object.Release();
    EXPECT_EQ(object.destroyed, 1);
}

TEST(RefPtrTest, LockedExchangeAndCopyKeepOneReferencePerHolderAcrossThreads)
{
    std::mutex lock;
    Counted first, second;
    qzRefPtr<Counted> slot(&first);

    qzRefPtr<Counted> old = qzExchangeLocked(lock, slot, qzShare(&second));
    EXPECT_EQ(old.get(), &first);
    EXPECT_EQ(first.destroyed, 0);  // released by the caller, after the lock
    old.Reset();
    EXPECT_EQ(first.destroyed, 1);
    EXPECT_EQ(second.count, 2);

    {
        qzRefPtr<Counted> copy = qzCopyLocked(lock, slot);
        EXPECT_EQ(copy.get(), &second);
        EXPECT_EQ(second.count, 3);
    }
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(qzExchangeLocked(lock, slot, nullptr).get(), &second);
    EXPECT_EQ(second.count, 1);
    EXPECT_FALSE(qzCopyLocked(lock, slot));
    second.Release();
    EXPECT_EQ(second.destroyed, 1);
}

// Real component objects: readers copy the slot while a writer replaces it; every object made is
// freed once and nothing more (the counting hook sees every block come back).
using RefPtrObjectTest = test::HookedTest;

class IPlain : public qzXUnknown {
public:
    static constexpr qzGuid kId{0x5B0E2C11, 0x7A3D, 0x4C62, {0x8E, 0x15, 0x0F, 0x6A, 0x93, 0x27, 0xD4, 0x58}};
    QZ_INTERFACE_QUERY(IPlain, qzXUnknown)
};

class Plain : public qzObjectRoot<Plain, IPlain> {
public:
    static constexpr qzGuid kId{0x3C1D0A57, 0x6E0B, 0x4F4E, {0x9A, 0x1B, 0x52, 0x77, 0x0C, 0xD1, 0x2E, 0x64}};
};

TEST_F(RefPtrObjectTest, ReadersAndAWriterOfALockedSlotFreeEveryObjectOnce)
{
    std::mutex lock;
    qzRefPtr<Plain> slot(QZ_NEW(Plain));
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                qzRefPtr<Plain> mine = qzCopyLocked(lock, slot);
                ASSERT_TRUE(mine);
                EXPECT_GE(mine->RefCount(), 1);
            }
        });
    for (int i = 0; i < 2000; ++i) qzExchangeLocked(lock, slot, qzAdopt(QZ_NEW(Plain))).Reset();
    for (auto& t : readers) t.join();
    slot.Reset();
    EXPECT_EQ(hook->Outstanding(), 0);
}

TEST_F(RefPtrObjectTest, QueryInterfaceGivesAHolderOfItsOwnReferenceOrNull)
{
    qzRefPtr<Plain> plain(QZ_NEW(Plain));
    {
        qzRefPtr<IPlain> face = qzQueryInterface<IPlain>(plain.get());
        ASSERT_TRUE(face);
        EXPECT_EQ(face.get(), static_cast<IPlain*>(plain.get()));
        EXPECT_EQ(plain->RefCount(), 2);
        EXPECT_FALSE(qzQueryInterface<IPlain>(plain.get(), qzXMalloc::kId));  // not answered
        EXPECT_FALSE(qzQueryInterface<IPlain>(static_cast<Plain*>(nullptr)));
        EXPECT_EQ(plain->RefCount(), 2);
    }
    EXPECT_EQ(plain->RefCount(), 1);
    plain.Reset();
    EXPECT_EQ(hook->Outstanding(), 0);
}

}  // namespace
}  // namespace libqz

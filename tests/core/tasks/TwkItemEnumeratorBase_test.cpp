/*
 * Drives an item enumerator that finds nothing and checks what it reports, in which order and on
 * which thread. The folder's receiver and the handler connected to the enumerator append to one
 * shared log, so the order across both can be compared. One test runs the job through the task
 * manager, another calls Run directly on the test's thread. The fixture also checks by reference
 * counts that the enumerator holds its folder for exactly its own lifetime.
 */
#include "core/tasks/TwkItemEnumeratorBase.h"

#include "core/base/TwkCodes.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/tasks/job_test_util.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using twk::TwkItemEnumeratorBase;

struct Seen {
    uint32_t code;
    std::thread::id thread;
};

// A folder stand-in: a component that records what its receiver face gets.
class FakeFolder : public libqz::qzObjectRootHelper<twk::TwkXUnknown>, public twk::trait::TwkEventReceiver {
public:
    const char* GetInterfaceId() override { return "FakeFolder"; }
    std::vector<Seen>* log = nullptr;

protected:
    // log must be set before the first event comes in, which SetUp does right after creating the
    // folder.
    void OnEvent(uint32_t code, void* payload) override
    {
        EXPECT_EQ(payload, nullptr);
        log->push_back({code, std::this_thread::get_id()});
    }
};

class Enumerator : public libqz::qzObjectRootHelper<TwkItemEnumeratorBase> {
public:
    std::vector<Seen>* log = nullptr;
    bool sawCancel = false;
    bool eventWasSet = false;

protected:
    // Records the cancel state in both forms, the flag and the event, but does not act on it: the
    // work returns 0 either way.
    int OnExecMain() override
    {
        sawCancel = IsCancelled();
        eventWasSet = GetCancelEvent()->IsSet();
        return 0;
    }
};

class EnumeratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = QZ_NEW(FakeFolder);
        folder_->log = &log_;
        enumerator_ = QZ_NEW(Enumerator);
        enumerator_->log = &log_;
        enumerator_->SetFolder(folder_);
        // The handler takes no lock and may run on the job's thread, so the tests read log_ only
        // once the run has ended.
        enumerator_->Connect([this](uint32_t code, void*) { log_.push_back({code, std::this_thread::get_id()}); });
    }
    // The count can fall from 2 to 1 only if this Release drops the enumerator's last reference. A
    // reference to the job left behind elsewhere would keep the folder at 2.
    void TearDown() override
    {
        EXPECT_EQ(folder_->RefCount(), 2);  // the enumerator's reference
        enumerator_->Release();
        EXPECT_EQ(folder_->RefCount(), 1);  // given back with the enumerator
        folder_->Release();
    }
    // Runs the enumerator as folders do: an on-demand job of its own.
    void RunOnItsOwnThread()
    {
        manager_.Start(0);
        manager_.PushJobToQueue(enumerator_, twk::TwkTaskManager::kPushOndemand);
        // Wait with 0 as its first argument returns once the run is over, here within five
        // seconds.
        ASSERT_EQ(enumerator_->Wait(0, 5000), S_OK);
        manager_.Term();  // the manager's reference to the job is given back
    }

    twk::TwkTaskManager manager_;
    FakeFolder* folder_ = nullptr;
    Enumerator* enumerator_ = nullptr;
    std::vector<Seen> log_;
};

TEST_F(EnumeratorTest, EmptyEnumerationTellsTheFolderBothEnds)
{
    RunOnItsOwnThread();
    ASSERT_EQ(log_.size(), 4u);
    const uint32_t want[] = {twk::cEventJobStart, twk::cEventFolderBeginEnum, twk::cEventFolderEndEnum,
                             twk::cEventJobFinish};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log_[i].code, want[i]);
        EXPECT_EQ(log_[i].thread, log_[0].thread);
    }
    EXPECT_NE(log_[0].thread, std::this_thread::get_id());
    EXPECT_EQ(enumerator_->GetResult(), 0);
    EXPECT_FALSE(enumerator_->sawCancel);
}

TEST_F(EnumeratorTest, CancelBeforeTheRunIsSeenAtTheFirstTest)
{
    // A cancel ahead of the run does not suppress it: the work is still entered and the folder
    // still gets its begin and end events.
    enumerator_->Cancel();
    enumerator_->Run();
    EXPECT_TRUE(enumerator_->sawCancel);
    EXPECT_TRUE(enumerator_->eventWasSet);
    ASSERT_EQ(log_.size(), 4u);
    EXPECT_EQ(log_[1].code, twk::cEventFolderBeginEnum);
    EXPECT_EQ(log_[2].code, twk::cEventFolderEndEnum);
    EXPECT_EQ(enumerator_->GetResult(), 0);
}

TEST_F(EnumeratorTest, IdentityAndInterfaces)
{
    twk::TwkXJob* face = enumerator_;
    EXPECT_STREQ(face->GetInterfaceId(), "0x501d1852-0x7c4c-0x40ea-0xad0x15-0xf30x670x270x2f0xce0xd2");
    for (const auto& id : {twk::TwkXItemEnumerator::kId, twk::TwkJobBase::kId, twk::TwkXJob::kId}) {
        void* out = nullptr;
        ASSERT_EQ(face->QueryInterface(id, &out), S_OK);
        // Each successful query adds a reference; giving it back must leave 1, the fixture's own.
        EXPECT_EQ(static_cast<libqz::qzXUnknown*>(out)->Release(), 1);
    }
}

}  // namespace

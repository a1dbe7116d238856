#pragma once
// A headless stand-in for a progress dialog: a message window that the job's channel posts to. It
// answers question and error boxes and name requests from queues (or leaves them unanswered),
// records what was asked and counts the progress and close messages, so job tests need no widget.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/job/TwkSimpleProgressJob.h"
#include "platform/window/window.h"
#include "core/base/TwkCodes.h"

namespace twk_test {

class AnswerTarget : public platform::Window {
public:
    AnswerTarget() : channel_(std::make_shared<twk::TwkProgressChannel>(GetHandle())) {}

    const std::shared_ptr<twk::TwkProgressChannel>& Channel() const { return channel_; }

    // Answers for the next question boxes, in order; without one a question is answered with
    // `fallback` ("キャンセル" unless set; std::nullopt: left open).
    void QueueAnswers(std::vector<int> answers)
    {
        std::lock_guard guard(lock_);
        answers_.insert(answers_.end(), answers.begin(), answers.end());
    }
    void SetFallback(std::optional<int> answer)
    {
        std::lock_guard guard(lock_);
        fallback_ = answer;
    }
    // Names typed into the next name dialogs; an empty optional cancels that dialog.
    void QueueNames(std::vector<std::optional<std::u16string>> names)
    {
        std::lock_guard guard(lock_);
        names_.insert(names_.end(), names.begin(), names.end());
    }
    // Error boxes are answered with OK unless this is false (then left open).
    void SetAnswerErrors(bool answer) { answerErrors_ = answer; }

    std::vector<twk::TwkProgressChannel::Box> Asked() const
    {
        std::lock_guard guard(lock_);
        return asked_;
    }
    std::vector<int32_t> Percents() const
    {
        std::lock_guard guard(lock_);
        return percents_;
    }
    int Closes() const { return closes_.load(); }
    int Received() const { return received_.load(); }

    LRESULT WindowProc(UINT msg, WPARAM, LPARAM) override
    {
        ++received_;
        const twk::TwkProgressChannel::Box box = channel_->GetBox();
        std::unique_lock guard(lock_);
        switch (msg) {
        case twk::cMsgDlgUpdateProgress:
            percents_.push_back(channel_->GetPercent());
            break;
        case twk::cMsgDlgClose:
            ++closes_;
            break;
        case twk::cMsgDlgShowQuestionMsgBox:
        case twk::cMsgDlgShowAlertMsgBox: {
            asked_.push_back(box);
            std::optional<int> answer = fallback_;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            guard.unlock();
            if (answer) channel_->SetAnswer(*answer);
            break;
        }
        case twk::cMsgDlgShowErrorMsgBox:
            asked_.push_back(box);
            guard.unlock();
            if (answerErrors_) channel_->SetAnswer(twk::kBoxOk);
            break;
        case twk::cMsgDlgAskName: {
            asked_.push_back(box);
            std::optional<std::u16string> name;
            if (!names_.empty()) {
                name = names_.front();
                names_.pop_front();
            }
            guard.unlock();
            if (name) channel_->SetAnswer(twk::kBoxOk, *name);
            else channel_->SetAnswer(twk::kBoxCancel);
            break;
        }
        default:
            break;
        }
        return 0;
    }

private:
    std::shared_ptr<twk::TwkProgressChannel> channel_;
    mutable std::mutex lock_;
    std::deque<int> answers_;
    std::optional<int> fallback_ = twk::kBoxCancel;  // a forgotten question ends the job, never hangs it
    std::deque<std::optional<std::u16string>> names_;
    std::atomic<bool> answerErrors_{true};
    std::vector<twk::TwkProgressChannel::Box> asked_;
    std::vector<int32_t> percents_;
    std::atomic<int> closes_{0};
    std::atomic<int> received_{0};
};

}  // namespace twk_test

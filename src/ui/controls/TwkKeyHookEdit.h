#pragma once
// A one-line edit that hands its key strokes to the owner before it handles them itself: a key-down
// hook and a key-up hook, each given the stroke's virtual-key code and answering non-zero when the
// key was consumed (the edit then never sees it). A hook that is not bound is not called; every
// key the hooks leave is the edit's as usual.

#include <QLineEdit>

#include <cstdint>
#include <functional>

namespace twk {

class TwkKeyHookEdit : public QLineEdit {
    Q_OBJECT

public:
    using Hook = std::function<uint32_t(uint32_t virtualKey)>;

    explicit TwkKeyHookEdit(QWidget* parent = nullptr);

    void SetKeyDownHook(Hook hook) { keyDown_ = std::move(hook); }
    void SetKeyUpHook(Hook hook) { keyUp_ = std::move(hook); }
    // The modifier bits (platform::kKeyCtrl ...) of the stroke a hook is being called for.
    uint32_t HookModifiers() const { return hookModifiers_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool Offer(const Hook& hook, QKeyEvent* event);

    Hook keyDown_;
    Hook keyUp_;
    uint32_t hookModifiers_ = 0;
};

}  // namespace twk

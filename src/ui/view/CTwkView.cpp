#include "ui/view/CTwkView.h"

namespace twk {

namespace {
CTwkView::KeyboardHook& Hook()
{
    static CTwkView::KeyboardHook hook;
    return hook;
}
}  // namespace

CTwkView::CTwkView(QWidget* parent) : platform::ui::View(parent)
{
    setFocusPolicy(Qt::StrongFocus);  // so that it can hold the focus the keys arrive with
}

void CTwkView::SetKeyboardHook(KeyboardHook hook)
{
    Hook() = std::move(hook);
}

platform::RuntimeClass CTwkView::GetRuntimeClass()
{
    return platform::MakeRuntimeClass<CTwkView>("CTwkView");
}

bool CTwkView::PreTranslateKey(const platform::KeyMessage& key)
{
    const KeyboardHook& hook = Hook();
    return hook && hook(key.message, key.vk, key.modifiers);
}

}  // namespace twk

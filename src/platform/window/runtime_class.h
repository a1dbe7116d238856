#pragma once
// What a view factory hands out so that a frame can make a view it does not know: the view's
// class name and the function that makes one under a parent widget. The frame creates the view
// and then runs its initial update itself.

#include <functional>

class QWidget;

namespace platform {

struct RuntimeClass {
    const char* className = "";
    std::function<QWidget*(QWidget* parent)> create;

    QWidget* CreateObject(QWidget* parent) const { return create ? create(parent) : nullptr; }
};

// The run-time class of T (constructible from a parent widget).
template <class T>
RuntimeClass MakeRuntimeClass(const char* className)
{
    return {className, [](QWidget* parent) -> QWidget* { return new T(parent); }};
}

}  // namespace platform

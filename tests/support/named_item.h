#pragma once
// The base of the tests' own item kinds: an item that compares by a name fixed at creation, which
// is also its compare key. Each kind closes it with qzObjectRoot and answers its own information:
//
//   class MyItem : public libqz::qzObjectRoot<MyItem, twk_test::NamedItem> { ... };
//
// Header-only, like the other fakes.

#include <string>
#include <utility>

#include "core/items/TwkItemBase.h"

namespace twk_test {

class NamedItem : public twk::TwkItemBase {
public:
    explicit NamedItem(std::u16string name = {}) : name_(std::move(name)) {}

    const std::u16string& Name() const { return name_; }

    int Compare(twk::TwkXItem* other) override
    {
        std::u16string theirs;
        if (!other || !other->GetCompareKey(theirs)) return 1;
        const int c = name_.compare(theirs);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    bool GetCompareKey(std::u16string& key) override
    {
        key = name_;
        return true;
    }

protected:
    std::u16string name_;
};

}  // namespace twk_test

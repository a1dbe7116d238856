#pragma once
// A real property store attached as the program's, in a private data folder, for the options
// dialog's tests; and the store's contents as (key -> kind, value as text).

#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "platform/ui/ui_seam.h"
#include "support/test_util.h"

#include <map>
#include <string>
#include <utility>

namespace twk_test {

class OptionStoreTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        sys_ = std::make_unique<twk::TwkSys>(twk::TwkAppFolders{dir().u16string(), {}});
        twk::AttachCore(sys_.get(), &state_);
    }
    void TearDown() override
    {
        platform::ui::SetDialogRunner({});
        platform::ui::SetFolderPicker({});
        twk::AttachCore(nullptr, nullptr);
        sys_.reset();
        TempDirTest::TearDown();
    }

    // (kind, value): numbers in decimal, wide strings as they are.
    using Entry = std::pair<int32_t, std::u16string>;
    std::map<std::u16string, Entry> Dump() const
    {
        std::map<std::u16string, Entry> out;
        for (const auto& [key, value] : sys_->Properties().Snapshot()) {
            std::u16string text;
            switch (value.GetKind()) {
            case libqz::qzValue::kInt32: text = Decimal(value.ToInt32()); break;
            case libqz::qzValue::kUInt32: text = Decimal(value.ToUInt32()); break;
            case libqz::qzValue::kWideString: text = value.WideStringView(); break;
            default: text = u"?"; break;
            }
            out[key] = {value.GetKind(), text};
        }
        return out;
    }
    // The store as its file holds it.
    std::string SavedBytes()
    {
        EXPECT_TRUE(sys_->SaveProperties());
        return ReadFile(dir() / "tarnwick.properties.xml");
    }
    void Store(const std::u16string& key, const libqz::qzValue& value) { twk::TwkSys::StoreProperty(key, sys_->Properties(), value); }
    static libqz::qzValue Int(int32_t v)
    {
        libqz::qzValue value;
        value.SetInt32(v);
        return value;
    }
    static libqz::qzValue UInt(uint32_t v)
    {
        libqz::qzValue value;
        value.SetUInt32(v);
        return value;
    }
    static libqz::qzValue Text(std::u16string_view v)
    {
        libqz::qzValue value;
        value.SetWideString(v);
        return value;
    }
    template <class N>
    static std::u16string Decimal(N n)
    {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }

    std::unique_ptr<twk::TwkSys> sys_;
    twk::TwkPropertyMap state_;
};

}  // namespace twk_test

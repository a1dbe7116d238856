#pragma once
// The checks every provider whose job reads an item's file shares: it needs "Private.LocalName.Temp"
// or else "File.FullItemIdList". The installed server must hold a FakeProvider for
// "Private.LocalName.Temp" (its state property tells whether the copy is being made) besides the
// provider under test.

#include "libqz/qzRefPtr.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/test_item.h"

#include <gtest/gtest.h>

#include <string>

namespace twk_test {

inline void ExpectNeedsLocalFileOrItemIdList(const std::u16string& name, const std::u16string& stateName)
{
    // Neither a local file nor an item-id list: the item-id list's failure, and no job.
    libqz::qzRefPtr<TestItem> nowhere(TestItem::Make(1));
    nowhere->SetProperty(u"Private.LocalName.Temp", 1);
    twk::TwkQueryInfo ids;
    ids.QueryInfo(u"File.FullItemIdList", nowhere.get());
    ASSERT_LT(ids.result, 0);
    twk::TwkQueryInfo q;
    q.QueryInfo(name, nowhere.get());
    EXPECT_EQ(q.result, ids.result);
    EXPECT_FALSE(nowhere->HasProperty(stateName));

    // A local copy still being made: pending, and no job yet.
    libqz::qzRefPtr<TestItem> copying(TestItem::Make(2));
    copying->SetProperty(u"Private.LocalName.Temp", 0);
    twk::TwkQueryInfo pending;
    pending.QueryInfo(name, copying.get());
    EXPECT_EQ(pending.result, TWK_E_QUERYINFO_INCOMPLETE);
    EXPECT_FALSE(copying->HasProperty(stateName));
}

}  // namespace twk_test

/*
 * Checks that the operator menu of the search query holds 19 actions in table order, each with its
 * row number as data and, where sampled, the operator, a tab and its Japanese name as text.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <memory>

#include "core/items/TwkSearchQuery.h"

namespace {

TEST(SearchQueryMenuTest, OffersTheNineteenOperatorRowsInTableOrder)
{
    std::unique_ptr<QMenu> menu(twk::TwkSearchQuery::CreateOperatorMenu());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 19);
    // Missing data would read as 0, so numbers that start at 1 also prove that each action carries
    // one.
    for (int i = 0; i < actions.size(); ++i) EXPECT_EQ(actions[i]->data().toInt(), i + 1);
    EXPECT_EQ(actions[0]->text(), QString::fromUtf8("=\t等価"));
    EXPECT_EQ(actions[12]->text(), QString::fromUtf8("LIKE\t文字列ワイルドカード"));
    EXPECT_EQ(actions[18]->text(), QString::fromUtf8("OR\t論理和"));
}

}  // namespace

// The settings helpers on real widgets: history combo boxes and window rectangles.
#include "core/sys/TwkUtil_Config.h"

#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"

#include <QComboBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using namespace twk;
using namespace twk::util;

// Attaches a core and a property map that are made new for each test, so no setting carries over
// to the next one.
class ConfigUiTest : public ::testing::Test {
protected:
    void SetUp() override { AttachCore(&sys_, &state_); }
    void TearDown() override { AttachCore(nullptr, nullptr); }
    std::u16string Text(const std::u16string& key) { return GetConfigString(key, u"<none>"); }

    TwkSys sys_;
    TwkPropertyMap state_;
};

TEST_F(ConfigUiTest, HistoryCombos)
{
    QComboBox combo;
    combo.setEditable(true);
    for (const char* t : {"A", "B", "A"}) combo.addItem(t);
    combo.setEditText("B");
    // The items A, B, A and the typed "B" are stored with each text once, so the count is 2 and
    // they load back as A, then B.
    SaveHistoryCombo(&combo, u"twk.combo", 10);
    EXPECT_EQ(GetConfigInt(u"twk.combo.count", -1), 2);
    SaveHistoryCombo(static_cast<QComboBox*>(nullptr), u"twk.none", 10);
    EXPECT_FALSE(TwkSys::HasProperty(u"twk.none.count", sys_.Properties())) << "a missing control writes nothing";

    QComboBox loaded;
    LoadHistoryCombo(u"twk.combo", &loaded);
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.itemText(0), "A");
    EXPECT_EQ(loaded.itemText(1), "B");
}

TEST_F(ConfigUiTest, WindowsKeepTheirRectangle)
{
    QWidget window;
    window.setGeometry(40, 50, 320, 240);
    SaveWindowRect(&window, u"twk.window");
    // The stored form is x, y, width and height, separated by commas.
    EXPECT_EQ(Text(u"twk.window"), u"40,50,320,240");
    QWidget other;
    LoadWindowRect(u"twk.window", &other);
    EXPECT_EQ(other.geometry().size(), QSize(320, 240));
    // Three numbers make no rectangle, so loading this value must leave the window where it is.
    SetConfigString(u"twk.short", u"1,2,3");
    other.setGeometry(5, 6, 70, 80);
    LoadWindowRect(u"twk.short", &other);
    EXPECT_EQ(other.geometry(), QRect(5, 6, 70, 80));
}

}  // namespace

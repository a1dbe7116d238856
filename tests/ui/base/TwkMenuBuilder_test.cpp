/*
 * Checks the path from menu entries to a QMenu and back to a command id. The first test builds the
 * entry tree from the property schema and compares the resulting menu with the schema's rows; the
 * second uses a small hand-made tree and simulates the user's choice. The helpers reduce a menu to
 * comparable strings and find sub-menus by title.
 */
#include "ui/base/TwkMenuBuilder.h"

#include "platform/ui/ui_seam.h"
#include "core/base/TwkPropertySchema.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

using twk::TwkPropertySchema;

std::u16string U(const QString& s) { return s.toStdU16String(); }

// The visible shape of a menu: "[popup]" for sub-menus, "id" for commands.
std::vector<std::string> Shape(const QMenu& menu)
{
    std::vector<std::string> shape;
    for (QAction* a : menu.actions())
        shape.push_back(a->menu() ? "[" + a->text().toStdString() + "]" : std::to_string(twk::MenuCommandId(a)));
    return shape;
}

// Looks at direct children only and returns null when none matches, so callers assert before using
// the result.
QMenu* Sub(const QMenu& menu, const char* title)
{
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == QLatin1String(title)) return a->menu();
    return nullptr;
}

TEST(TwkMenuBuilder, SchemaKeyMenuAsQMenu)
{
    TwkPropertySchema schema;
    ASSERT_TRUE(schema.BuildTree());
    twk::TwkMenuEntry root;
    TwkPropertySchema::BuildMenu(schema.GetRoot(), root);
    QMenu menu;
    twk::FillMenu(menu, root);

    EXPECT_EQ(Shape(menu), (std::vector<std::string>{"1", "2", "[File]", "[Feed]", "[SmileVideo]"}));
    QMenu* file = Sub(menu, "File");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Shape(*file), (std::vector<std::string>{"11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21",
                                                      "22", "23", "24", "[Hash]", "[Thumb]", "[Exif]", "[ID3]"}));
    QMenu* exif = Sub(*file, "Exif");
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(Shape(*exif).back(), "[GPS]");
    QMenu* smile = Sub(menu, "SmileVideo");
    ASSERT_NE(smile, nullptr);
    const auto smileShape = Shape(*smile);
    ASSERT_GE(smileShape.size(), 5u);
    // The expected ids are out of numeric order, so this pins the order of the entries, not just
    // their presence. Only the first five are compared.
    EXPECT_EQ((std::vector<std::string>(smileShape.begin(), smileShape.begin() + 5)),
              (std::vector<std::string>{"82", "83", "84", "81", "85"}));

    // Every command's text is the row's "title\tshort : type" and its id leads back to the row.
    int commands = 0;
    // Walks all menu levels with an explicit stack. Sub-menus are visited last-in first-out, which
    // does not matter because each command is checked on its own and then counted.
    std::vector<const QMenu*> pending{&menu};
    while (!pending.empty()) {
        const QMenu* m = pending.back();
        pending.pop_back();
        for (QAction* a : m->actions()) {
            if (a->menu()) {
                pending.push_back(a->menu());
                continue;
            }
            ++commands;
            const auto* def = TwkPropertySchema::GetAt(twk::MenuCommandId(a));
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(U(a->text()), std::u16string(def->title) + u"\t" + std::u16string(def->shortName) + u" : " +
                                        std::u16string(def->type));
        }
    }
    // The sum comes to 92; the -2 and +2 cancel out.
    EXPECT_EQ(commands, 101 - 1 - 8 - 2 + 2);  // typed rows: all but row 0 and the eight groups
}

TEST(TwkMenuBuilder, ChosenActionGivesTheCommandId)
{
    twk::TwkMenuEntry root;
    root.entries.push_back({u"A & B\tx : string", 7, false, {}});
    twk::TwkMenuEntry group{u"G", 0, true, {}};
    // Added before group goes into root, because push_back copies group and later changes would
    // not reach the copy.
    group.entries.push_back({u"inner", 42, false, {}});
    root.entries.push_back(group);
    QMenu menu;
    twk::FillMenu(menu, root);
    ASSERT_EQ(menu.actions().size(), 2);
    // Qt takes a single ampersand in an action's text as a mnemonic marker, so the builder has to
    // double it to show one.
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("A && B\tx : string"));  // no mnemonic
    // Stands in for the user: it picks the first entry of the sub-menu without showing anything,
    // so RunMenu returns the action with id 42.
    platform::ui::SetMenuRunner([](QMenu& m, const QPoint&) -> QAction* { return m.actions()[1]->menu()->actions()[0]; });
    EXPECT_EQ(twk::MenuCommandId(platform::ui::RunMenu(menu, QPoint(0, 0))), 42);
    platform::ui::SetMenuRunner(nullptr);
    // No choice and an action not made by the builder both give 0, so 0 cannot serve as the id of
    // a real command.
    EXPECT_EQ(twk::MenuCommandId(nullptr), 0);
    QAction plain(QStringLiteral("plain"));
    EXPECT_EQ(twk::MenuCommandId(&plain), 0);
}

}  // namespace

/*
 * Checks how key strokes become commands, and how the bindings behind them are looked up, edited
 * and stored. A key message, given directly or made from a Qt event, adds a stroke to the
 * handler's pending sequence, which is then looked up in the key map. A full match posts a user
 * tool's id or else runs the registered command, a partial match keeps the strokes pending, and a
 * sequence without a match is dropped. The later tests use the map without a handler: the order of
 * matches, the rules for changing bindings, and loading and saving through the settings folders.
 */
#include "core/settings/TwkKeyHandler.h"
#include "core/settings/TwkKeyMap.h"

#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/settings/store_test_fixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using libqz::qzKeySequence;
using twk::TwkKeyHandler;
using twk::TwkKeyMap;

constexpr uint32_t kCtrl = qzKeySequence::kCtrl;

// Turns key text such as "C-x C-s" into a sequence. A text that can't be parsed fails the test but
// doesn't stop it, so the caller still gets a sequence back.
qzKeySequence Seq(const char16_t* text)
{
    qzKeySequence s;
    EXPECT_TRUE(qzKeySequence::Parse(text, s)) << platform::Utf16ToUtf8(text);
    return s;
}

class FakeUserTools : public twk::TwkUserToolList {
public:
    std::vector<std::u16string> commands;
    // The position in the list is the tool's number, which the handler adds to
    // kUserToolCommandFirst; -1 means no tool has the name and the normal command runs.
    int FindUserTool(const std::u16string& name) const override
    {
        for (size_t i = 0; i < commands.size(); ++i)
            if (commands[i] == name) return static_cast<int>(i);
        return -1;
    }
};

// A global map with two- and four-stroke bindings, a command map that records what ran, and the
// commands posted to the main frame.
class KeyHandlingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        map.Insert(u"save", Seq(u"C-x C-s"));
        map.Insert(u"four", Seq(u"C-x a b c"));
        map.Insert(u"refresh", Seq(u"F5"));
        map.Insert(u"tool", Seq(u"C-t"));
        // The name is captured by value because the loop variable is gone when the command runs;
        // the pointer itself stays valid, as it points to a string literal.
        for (const char16_t* name : {u"save", u"four", u"refresh", u"tool"})
            commands.Register(name, [this, name] { ran.push_back(name); });
        // "tool" stands second so that its id differs from the bare kUserToolCommandFirst, which
        // shows that the index is really added.
        tools.commands = {u"other", u"tool"};
        handler.SetUserTools(&tools, [this](uint32_t id) { posted.push_back(id); });
        // Until this is set the handler consumes no keys, and every Down would return false.
        handler.SetInitialised(true);
    }
    // Returns whether the handler consumed the key, which is also true for a stroke that is bound
    // to nothing.
    bool Down(uint32_t vk, uint32_t held = 0) { return handler.HandleKeyboardMsg(vk, twk::kWmKeyDown, held); }
    bool Up(uint32_t vk) { return handler.HandleKeyboardMsg(vk, twk::kWmKeyUp, 0); }
    uint32_t Pending() const { return handler.Pending().sequence.count_; }

    TwkKeyMap map;
    twk::TwkCommandMap commands;
    FakeUserTools tools;
    // Declared after the map and the commands it works on, so it is built after them and destroyed
    // before them. SetUp fills both later, and the handler sees those entries.
    TwkKeyHandler handler{map, commands};
    std::vector<std::u16string> ran;
    std::vector<uint32_t> posted;
};

TEST_F(KeyHandlingTest, TwoStrokeBindingRunsAndAnUnboundSecondStrokeIsDropped)
{
    EXPECT_TRUE(Down('X', kCtrl));
    // C-x alone is only the start of "save" and "four", so the stroke waits and nothing runs yet.
    EXPECT_EQ(Pending(), 1u);
    EXPECT_TRUE(Down('S', kCtrl));
    EXPECT_EQ(ran, std::vector<std::u16string>{u"save"});
    EXPECT_EQ(Pending(), 0u);

    EXPECT_TRUE(Down('X', kCtrl));
    EXPECT_TRUE(Down('D', kCtrl));  // consumed, bound or not
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(ran.size(), 1u);
    // The next stroke starts afresh: Ctrl+S alone is bound to nothing.
    EXPECT_TRUE(Down('S', kCtrl));
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(KeyHandlingTest, FourStrokeBindingAndTheFifthStrokeStartsANewSequence)
{
    Down('X', kCtrl);
    Down('A');
    Down('B');
    EXPECT_EQ(Pending(), 3u);
    Down('C');
    EXPECT_EQ(ran, std::vector<std::u16string>{u"four"});

    // Four pending strokes without a match are impossible through lookups (a non-match clears),
    // so fill the pending sequence directly through the stroke collection.
    twk::TwkPendingKeys p;
    // OnKeyDown only collects strokes and looks nothing up, so A to D pile up to the limit of
    // four. The fifth stroke then empties the sequence and becomes its first entry, bringing the
    // count back to 1.
    for (uint32_t vk : {'A', 'B', 'C', 'D'}) TwkKeyMap::OnKeyDown(p, vk, 0);
    EXPECT_EQ(p.sequence.count_, 4u);
    TwkKeyMap::OnKeyDown(p, 'E', kCtrl);
    EXPECT_EQ(p.sequence.count_, 1u);
    EXPECT_EQ(p.sequence.strokes_[0], (libqz::qzKeyStroke{'E', kCtrl}));
}

TEST_F(KeyHandlingTest, ModifierKeysAreNotConsumedAndReleasesRepeatTheLookup)
{
    // Modifiers are kept as flags instead of strokes, and are left unconsumed so that others can
    // still handle them.
    EXPECT_FALSE(Down(TwkKeyMap::kVkShift));
    EXPECT_TRUE(handler.Pending().shift);
    EXPECT_FALSE(Up(TwkKeyMap::kVkShift));
    EXPECT_FALSE(handler.Pending().shift);
    EXPECT_FALSE(Down(TwkKeyMap::kVkCtrl));
    EXPECT_EQ(Pending(), 0u);

    EXPECT_TRUE(Down('X', kCtrl));
    // A release adds no stroke but looks up the pending C-x again, which still matches partially.
    // If it counted as a stroke, the C-s below would no longer complete "save".
    EXPECT_TRUE(Up('X'));  // partial match again: still pending
    EXPECT_EQ(Pending(), 1u);
    EXPECT_TRUE(Down('S', kCtrl));
    EXPECT_TRUE(ran.size() == 1 && ran[0] == u"save");

    handler.SetInitialised(false);
    EXPECT_FALSE(Down('S', kCtrl));
}

TEST_F(KeyHandlingTest, AnExternalProgramBoundToTheCommandNameRunsInsteadOfTheCommand)
{
    EXPECT_TRUE(Down('T', kCtrl));
    // Tools are asked before the command map: "tool" has index 1, so the first id plus 1 is posted
    // and the command of that name stays unrun.
    EXPECT_EQ(posted, std::vector<uint32_t>{twk::kUserToolCommandFirst + 1});
    EXPECT_TRUE(ran.empty());
    // The handler asks the list at each key press, so emptying it takes effect at once and the
    // same key now runs the command.
    tools.commands.clear();
    EXPECT_TRUE(Down('T', kCtrl));
    EXPECT_EQ(ran, std::vector<std::u16string>{u"tool"});
}

TEST_F(KeyHandlingTest, QtKeyEventsThroughTheApplicationFilter)
{
    QObject target, textField;
    // The predicate decides which objects have their keys handled: all but the text field, which
    // keeps its own.
    twk::TwkKeyEventFilter filter(handler, [&](QObject* o) { return o != &textField; });
    // The filter sits on the application, so it sees events for every object in the thread. It
    // needs an application object to exist before the test starts.
    QCoreApplication::instance()->installEventFilter(&filter);
    // sendEvent delivers directly, not through the event queue, so the handler's state can be
    // checked as soon as this returns.
    const auto send = [](QObject& to, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        QKeyEvent event(type, key, mods, text);
        QCoreApplication::sendEvent(&to, &event);
        return event.isAccepted();
    };
    send(target, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    send(target, QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
    send(target, QEvent::KeyRelease, Qt::Key_X, Qt::ControlModifier);
    send(textField, QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier);  // not served: ignored
    // Had Ctrl+D reached the handler, C-x C-d would have matched nothing and cleared the sequence;
    // the count of 1 shows that it didn't.
    EXPECT_EQ(Pending(), 1u);
    send(target, QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    send(target, QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    EXPECT_EQ(ran, (std::vector<std::u16string>{u"save", u"refresh"}));
    QCoreApplication::instance()->removeEventFilter(&filter);
}

TEST(TwkKeyHandlerMessages, AltAndF10GiveSysMessages)
{
    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
        uint32_t vk, message, held;
    };
    // Alt turns a press or release into its system message, and F10 does so even with no modifier
    // held. Ctrl and Meta together stay a normal message with both bits set in held.
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 'A', twk::kWmKeyDown, 0},
        {QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, 'A', twk::kWmSysKeyDown, qzKeySequence::kAlt},
        {QEvent::KeyRelease, Qt::Key_A, Qt::AltModifier, 'A', twk::kWmSysKeyUp, qzKeySequence::kAlt},
        {QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier, 121, twk::kWmSysKeyDown, 0},
        {QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier, 18, twk::kWmSysKeyDown, qzKeySequence::kAlt},  // the key itself counts as held
        {QEvent::KeyRelease, Qt::Key_B, Qt::ControlModifier | Qt::MetaModifier, 'B', twk::kWmKeyUp,
         qzKeySequence::kCtrl | qzKeySequence::kWin},
    };
    for (const Case& c : cases) {
        QKeyEvent e(c.type, c.key, c.mods);
        uint32_t vk = 0, message = 0, held = 0;
        ASSERT_TRUE(TwkKeyHandler::KeyMessageFromEvent(e, vk, message, held)) << c.key;
        EXPECT_EQ(vk, c.vk);
        EXPECT_EQ(message, c.message) << c.key;
        EXPECT_EQ(held, c.held) << c.key;
    }
}

// The three outcomes of a lookup: true with a name is a full match, true with an empty name a
// partial one, and false means no binding starts with these strokes.
TEST(TwkKeyMapLookup, FullMatchFirstInMapOrderPartialMatchAndNoMatch)
{
    TwkKeyMap map;
    map.Insert(u"b-cmd", Seq(u"C-x C-s"));
    map.Insert(u"a-cmd", Seq(u"C-x C-s"));
    map.Insert(u"long", Seq(u"C-x C-s C-a"));
    // Starts with a wrong value so that the partial match below must clear it, not merely leave it
    // alone.
    std::u16string name = u"stale";
    EXPECT_TRUE(map.FindCommand(Seq(u"C-x C-s"), name));
    // "a-cmd" wins although it was inserted second, so the order is that of the names. "long" also
    // begins with these strokes, but a full match goes before a partial one.
    EXPECT_EQ(name, u"a-cmd");
    EXPECT_TRUE(map.FindCommand(Seq(u"C-x"), name));
    EXPECT_EQ(name, u"");
    EXPECT_FALSE(map.FindCommand(Seq(u"C-x C-d"), name));
    EXPECT_FALSE(map.FindCommand(Seq(u"x"), name));
}

TEST(TwkKeyMapEdit, InsertKeepsSetKeyReplacesOnlyBoundCommands)
{
    TwkKeyMap map, other;
    map.Insert(u"copy", Seq(u"C-c"));
    // Insert never replaces: "copy" keeps C-c. SetKey is the opposite, changing a bound command
    // but adding nothing for the unbound "paste".
    map.Insert(u"copy", Seq(u"C-v"));
    map.SetKey(u"paste", Seq(u"C-v"));
    qzKeySequence out;
    EXPECT_FALSE(map.GetKey(u"paste", out));
    ASSERT_TRUE(map.GetKey(u"copy", out));
    EXPECT_EQ(TwkKeyMap::KeyToString(out), u"C-c");
    map.SetKey(u"copy", Seq(u"C-y"));
    other.Insert(u"copy", Seq(u"C-z"));
    other.Insert(u"cut", Seq(u"C-w"));
    // Merging follows the rule of Insert: "copy" keeps its C-y over the other map's C-z, and only
    // "cut" is new.
    map.InsertRange(other);
    ASSERT_TRUE(map.GetKey(u"copy", out));
    EXPECT_EQ(TwkKeyMap::KeyToString(out), u"C-y");
    EXPECT_TRUE(map.GetKey(u"cut", out));
    map.Remove(u"cut");
    EXPECT_FALSE(map.GetKey(u"cut", out));
}

class TwkKeyMapFileTest : public twk_test::StoreFolderTest {};

TEST_F(TwkKeyMapFileTest, LoadKeepsFirstBindingSkipsUnreadableKeysAndSaveReloadsTheSame)
{
    // Five entries of which two survive: the second "save" loses to the first, the empty key can't
    // be read, and the element named other is not an item.
    const std::string xml = std::string(twk_test::kXmlDeclaration) +
                            "<tarnwick>\r\n"
                            "<item><command>save</command><key>C-x C-s</key></item>\r\n"
                            "<item><command>save</command><key>C-s</key></item>\r\n"
                            "<item><command>bad</command><key></key></item>\r\n"
                            "<other><command>x</command><key>C-q</key></other>\r\n"
                            "<item><command>four</command><key>C-x a b M-!</key></item>\r\n"
                            "</tarnwick>\r\n";
    WriteFile("prog/tarnwick.keymap.xml", xml);
    TwkKeyMap map;
    ASSERT_TRUE(map.LoadAtStartUp(folders_, u"tarnwick.keymap.xml", false));
    EXPECT_TRUE(Logged(u"debug: Load keymap. file[" + folders_.ProgramPath(u"tarnwick.keymap.xml") + u"]"));
    // Collected as text in a sorted map, so that both loads can be compared by content.
    std::map<std::u16string, std::u16string> texts;
    for (const auto& [c, s] : map.Bindings()) texts[c] = TwkKeyMap::KeyToString(s);
    EXPECT_EQ(texts, (std::map<std::u16string, std::u16string>{{u"save", u"C-x C-s"}, {u"four", u"C-x a b M-!"}}));

    map.SetDirty();
    map.SaveAtShutDown(folders_, u"tarnwick.keymap.xml");
    EXPECT_FALSE(map.IsDirty());
    TwkKeyMap reread;
    // Nothing but the save above has written to the data folder, so this reads what was saved and
    // not the original in the program folder.
    ASSERT_TRUE(reread.Load(folders_.DataPath(u"tarnwick.keymap.xml")));
    std::map<std::u16string, std::u16string> again;
    for (const auto& [c, s] : reread.Bindings()) again[c] = TwkKeyMap::KeyToString(s);
    EXPECT_EQ(again, texts);
}

TEST_F(TwkKeyMapFileTest, MissingOrInvalidFilesLeaveTheMapAndLogTheFailure)
{
    TwkKeyMap map;
    map.Insert(u"keep", Seq(u"C-k"));
    // Neither folder holds the file yet. The true argument selects the "view keymap" wording, and
    // the logged path is the one in the program folder.
    EXPECT_FALSE(map.LoadAtStartUp(folders_, u"tarnwick.view.keymap.xml", true));
    EXPECT_TRUE(Logged(u"error:log: Failed to load view keymap. file[" + folders_.ProgramPath(u"tarnwick.view.keymap.xml") + u"]"));
    // Well-formed XML with the wrong root element, so Load rejects it for its content and not for
    // a syntax error.
    const auto bad = WriteFile("data/tarnwick.view.keymap.xml", std::string(twk_test::kXmlDeclaration) + "<other/>\r\n");
    EXPECT_FALSE(map.Load(platform::Utf8ToUtf16(bad.string())));
    EXPECT_TRUE(Logged(u"debug:TwkKeyMap.Load: Invalid keymap. file[" + platform::Utf8ToUtf16(bad.string()) + u"]"));
    // Neither failed load may touch the map: "keep" is still its one binding.
    EXPECT_EQ(map.Bindings().size(), 1u);
}

}  // namespace

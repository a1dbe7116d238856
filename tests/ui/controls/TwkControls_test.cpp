// The small controls by their behaviour: the chord edit's rules, the key hooks, the buttons'
// highlight pixels and the dark slider's range and colours.

#include "platform/window/keys.h"
#include "ui/controls/TwkCustomSliderCtrl.h"
#include "ui/controls/TwkIconButton.h"
#include "ui/controls/TwkKeyEquivalentEdit.h"
#include "ui/controls/TwkKeyHookEdit.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using platform::kKeyAlt;
using platform::kKeyCtrl;
using platform::kKeyShift;
using platform::kKeyWin;

// Sends the key straight to the widget, so it needs neither focus nor a visible window. sendEvent
// returns after the event is handled and does not take ownership, so the event is freed here.
void Press(QWidget& w, uint32_t vk, uint32_t modifiers, int type = QEvent::KeyPress)
{
    const std::unique_ptr<QKeyEvent> event = platform::SynthesizeKey(vk, modifiers, type);
    QApplication::sendEvent(&w, event.get());
}

struct Stroke {
    uint32_t vk;
    uint32_t modifiers;
};

TEST(KeyEquivalentEditTest, CapturesOneChordAndOnlyEscapeStartsOver)
{
    constexpr uint32_t kF5 = 116, kEscape = 27, kCtrl = 17, kLeftWin = 91, kRightWin = 92, kA = 65, kTab = 9;
    const struct {
        const char* what;
        std::vector<Stroke> strokes;
        QString text;
        uint32_t count;
        // Compared only when a chord was captured; with a count of 0 the pair is just a filler.
        Stroke chord;
        bool modified;
    } kCases[] = {
        {"Ctrl+Shift+F5 in the long form", {{kF5, kKeyCtrl | kKeyShift}}, "Shift-Ctrl-F5", 1, {kF5, kKeyCtrl | kKeyShift}, true},
        {"Alt and the Windows key as modifiers", {{kA, kKeyAlt | kKeyWin}}, "Alt-Win-a", 1, {kA, kKeyAlt | kKeyWin}, true},
        {"a second key is ignored", {{kF5, kKeyCtrl}, {kA, 0}}, "Ctrl-F5", 1, {kF5, kKeyCtrl}, true},
        {"Escape empties and marks modified", {{kF5, kKeyCtrl}, {kEscape, 0}}, "", 0, {0, 0}, true},
        {"Escape, then a new chord", {{kF5, kKeyCtrl}, {kEscape, 0}, {kA, kKeyShift}}, "Shift-a", 1, {kA, kKeyShift}, true},
        {"Ctrl alone changes nothing", {{kCtrl, kKeyCtrl}}, "", 0, {0, 0}, false},
        {"a Windows key alone changes nothing", {{kLeftWin, kKeyWin}, {kRightWin, kKeyWin}}, "", 0, {0, 0}, false},
        {"Tab is a key like any other", {{kTab, 0}}, "Tab", 1, {kTab, 0}, true},
    };
    for (const auto& c : kCases) {
        // A new edit for each case, so that the modified flag starts out false.
        twk::TwkKeyEquivalentEdit edit;
        for (const Stroke& s : c.strokes) Press(edit, s.vk, s.modifiers);
        EXPECT_EQ(edit.text(), c.text) << c.what;
        EXPECT_EQ(edit.Chord().count_, c.count) << c.what;
        if (c.count) {
            EXPECT_EQ(edit.Chord().strokes_[0].key, c.chord.vk) << c.what;
            EXPECT_EQ(edit.Chord().strokes_[0].modifiers, c.chord.modifiers) << c.what;
        }
        // The flag separates two states that look alike: a modifier pressed alone leaves the edit
        // empty and unmodified, while Escape leaves it empty but modified.
        EXPECT_EQ(edit.IsModified(), c.modified) << c.what;
    }
}

TEST(KeyEquivalentEditTest, TakesEveryKeyBeforeShortcutsAndTypesNoCharacters)
{
    twk::TwkKeyEquivalentEdit edit;
    // A window shortcut never sees the edit's keys.
    QKeyEvent overrideEvent(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    // A new key event counts as accepted, so the flag is cleared first; only then does it prove
    // that the edit claimed the key. Accepting a ShortcutOverride makes Qt deliver the key as a
    // normal press instead of triggering a shortcut.
    overrideEvent.ignore();
    QApplication::sendEvent(&edit, &overrideEvent);
    EXPECT_TRUE(overrideEvent.isAccepted());
    // Characters typed enter nothing but the chord's own text.
    QTest::keyClicks(&edit, QStringLiteral("xyz"));
    // "x" becomes the chord, and "y" and "z" are ignored as second keys. An ordinary line edit
    // would hold "xyz".
    EXPECT_EQ(edit.text(), QStringLiteral("x"));
}

TEST(KeyHookEditTest, HooksSeeVirtualKeysFirstAndConsumeWhatTheyAnswer)
{
    twk::TwkKeyHookEdit edit;
    // No hooks: an ordinary edit.
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    EXPECT_EQ(edit.text(), QStringLiteral("ab"));

    std::vector<uint32_t> downs, ups;
    std::vector<uint32_t> modifiers;
    // The hook gets virtual key codes, so a typed "c" arrives as 'C'. A result other than 0
    // consumes the key and the edit does not insert it; 0 lets it through. The modifiers are read
    // inside the hook, while the key is being handled.
    edit.SetKeyDownHook([&](uint32_t vk) -> uint32_t {
        downs.push_back(vk);
        modifiers.push_back(edit.HookModifiers());
        return vk == 'C' ? 1 : 0;  // the hook takes "c" only
    });
    edit.SetKeyUpHook([&](uint32_t vk) -> uint32_t {
        ups.push_back(vk);
        return 0;
    });
    QTest::keyClicks(&edit, QStringLiteral("cd"));
    // "ab" was typed before the hooks were set; "c" was consumed and "d" passed through.
    EXPECT_EQ(edit.text(), QStringLiteral("abd"));
    EXPECT_EQ(downs, (std::vector<uint32_t>{'C', 'D'}));
    // The release of "c" is reported even though its press was consumed.
    EXPECT_EQ(ups, (std::vector<uint32_t>{'C', 'D'}));
    Press(edit, 116, kKeyCtrl | kKeyShift);
    ASSERT_EQ(downs.back(), 116u);
    EXPECT_EQ(modifiers.back(), kKeyCtrl | kKeyShift);
}

// The colour of the pixel in the middle of the widget and on its edge.
struct Pixels {
    QColor inside;
    QColor edge;
};
// grab() paints the widget into an image without showing it. The middle stands for the face and
// the top left corner for the border.
Pixels Grab(QWidget& w)
{
    const QImage image = w.grab().toImage();
    return {image.pixelColor(image.width() / 2, image.height() / 2), image.pixelColor(0, 0)};
}

TEST(IconButtonTest, FaceHoverAndPressedColoursAndTheFitSize)
{
    twk::TwkIconButton button;  // image index -1: no picture over the colours
    button.FitSize();
    EXPECT_EQ(button.size(), QSize(26, 26));
    const QColor face = button.palette().color(QPalette::Button);
    const QColor highlight = button.palette().color(QPalette::Highlight);

    Pixels p = Grab(button);
    EXPECT_EQ(p.inside.rgb(), (face).rgb());
    EXPECT_EQ(p.edge.rgb(), (face).rgb());

    // Hover is simulated by sending the enter event directly, as no real pointer is involved.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    ASSERT_TRUE(button.IsHovered());
    p = Grab(button);
    EXPECT_EQ(p.inside.rgb(), (twk::TwkIconButton::Lighten(highlight, 70, 43)).rgb());
    EXPECT_EQ(p.edge.rgb(), (highlight).rgb());

    // The button is still hovered here, so this also shows that the pressed colour wins over the
    // hover colour.
    button.setDown(true);
    p = Grab(button);
    EXPECT_EQ(p.inside.rgb(), (twk::TwkIconButton::Lighten(highlight, 50, 50)).rgb());
    EXPECT_EQ(p.edge.rgb(), (highlight).rgb());

    // Released before the pointer leaves, so that neither state remains and the plain face colour
    // must return.
    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(Grab(button).inside.rgb(), (face).rgb());
}

TEST(IconButtonTest, LightenMovesLightnessTowardsWhiteAndScalesSaturation)
{
    const QColor blue = QColor::fromHsl(200, 200, 100);
    const QColor light = twk::TwkIconButton::Lighten(blue, 50, 50).toHsl();
    // Half of the way from 100 to 255 is 77 in whole numbers, so 177 is expected; the saturation
    // of 200 is halved to 100. The tolerances allow for rounding between HSL and RGB.
    EXPECT_NEAR(light.lightness(), 100 + (255 - 100) / 2, 1);
    EXPECT_NEAR(light.hslSaturation(), 100, 2);
    EXPECT_NEAR(light.hslHue(), 200, 2);
}

TEST(AddressPartButtonTest, TheCurrentPartIsShadedAndFramed)
{
    twk::TwkAddressPartButton button;
    button.resize(60, 24);
    const QColor face = button.palette().color(QPalette::Button);
    button.SetCurrent(true);
    const Pixels p = Grab(button);
    // The current part has a slightly darkened face and a darker edge, both derived from the
    // palette, so the check holds under any colour scheme.
    EXPECT_EQ(p.inside.rgb(), (twk::TwkIconButton::Scale(face, 95)).rgb());
    EXPECT_EQ(p.edge.rgb(), (twk::TwkIconButton::Scale(face, 80)).rgb());
    // Must leave the size alone, unlike the plain icon button, which becomes 26 by 26.
    button.FitSize();  // the address bar sizes its part buttons itself
    EXPECT_EQ(button.size(), QSize(60, 24));
}

TEST(CustomSliderTest, ReportsItsRangeAndDrawsItsFaceChannelAndDots)
{
    twk::TwkCustomSliderCtrl slider;
    slider.resize(200, 24);
    slider.setRange(0, 32);
    slider.setValue(16);
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 32);
    EXPECT_EQ(slider.value(), 16);
    // A value beyond the range is pulled back to the maximum, so 40 becomes 32.
    slider.setValue(40);
    EXPECT_EQ(slider.value(), 32);

    // Called without arguments, this must give the base grey that is checked next, with a lighter
    // and a darker shade around it for the channel's edges.
    slider.SetColors();
    EXPECT_EQ(slider.BaseColor(), QColor(95, 95, 95));
    EXPECT_GT(slider.LightColor().lightness(), slider.BaseColor().lightness());
    EXPECT_LT(slider.DarkColor().lightness(), slider.BaseColor().lightness());

    slider.setValue(16);  // the thumb in the middle, clear of the channel's ends
    const QImage image = slider.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(86, 100, 110)) << "the face's frame";
    EXPECT_EQ(image.pixelColor(image.width() - 2, 1), QColor(165, 165, 165)) << "the face";
    // The channel looks sunken: dark along its top and left, light along its bottom. QRect's
    // right() and bottom() are the last pixels inside, so both samples lie within the channel.
    const QRect channel = slider.ChannelRect();
    EXPECT_EQ(image.pixelColor(channel.left(), channel.top()), slider.DarkColor());
    EXPECT_EQ(image.pixelColor(channel.right() - 1, channel.bottom()), slider.LightColor());
    // One dot per step along the top; the last step has none.
    for (int i : {1, 4, 28, 31}) EXPECT_EQ(image.pixelColor(slider.TickX(i), 3), slider.BaseColor()) << i;
}

}  // namespace

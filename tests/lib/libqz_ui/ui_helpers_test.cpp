/*
 * Tests the Qt user interface helpers against real widgets and images. Drawing is compared pixel
 * by pixel, and layout by exact geometry after a resize. Drag events and edits are produced by
 * hand, because no user is there to make them. The font tests depend on the fonts installed on the
 * machine and on substitutions registered for the whole process. Widgets need a running
 * QApplication, which has to exist before these tests start.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QUrl>
#include <QPainter>
#include <QSplitter>
#include <QStringListModel>

#include <set>

#include "libqz_ui/qzAutoComplete.h"
#include "libqz_ui/qzDialogAnchor.h"
#include "libqz_ui/qzDropTarget.h"
#include "libqz_ui/qzFlatSplitter.h"
#include "libqz_ui/qzUiHelpers.h"

namespace {

using namespace libqz;

using Pixels = std::set<std::pair<int, int>>;

// Runs the drawing code on a white 16 x 16 image and returns the coordinates of every pixel that
// is no longer white. A pixel's colour is not recorded, and anything drawn outside the image is
// lost, so shapes have to fit within 0..15.
Pixels Draw(const std::function<void(QPainter&)>& draw)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&image);
        // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
        p.setPen(QPen(Qt::black, 0));
        draw(p);
    }
    Pixels set;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (image.pixel(x, y) != QColor(Qt::white).rgb()) set.insert({x, y});
    return set;
}

TEST(QzDrawing, ExpandBoxPlusAndMinusWithExcludedEndPoints)
{
    Pixels box;
    // The outline runs from (1, 2) to (10, 11). The calls below pass 2, 1, so the top comes before
    // the left.
    for (int i = 0; i <= 9; ++i) box.insert({{1 + i, 2}, {1 + i, 11}, {1, 2 + i}, {10, 2 + i}});
    Pixels minus = box, plus;
    for (int x = 3; x <= 9; ++x) minus.insert({x, 7});  // (x+2 .. x+8, y+5)
    plus = minus;
    for (int y = 4; y <= 10; ++y) plus.insert({6, y});  // (x+5, y+2 .. y+8)
    EXPECT_EQ(Draw([](QPainter& p) { qzDrawExpandBox(2, 1, p, false); }), minus);
    EXPECT_EQ(Draw([](QPainter& p) { qzDrawExpandBox(2, 1, p, true); }), plus);
}

TEST(QzDrawing, Arrows)
{
    // size 10, x 0, width 10: centre 5, top 2; stem 2..7, tip at 8 with strokes up to 3 pixels.
    const Pixels down = {{5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}, {5, 8}, {4, 7}, {3, 6}, {6, 7}, {7, 6}};
    EXPECT_EQ(Draw([](QPainter& p) { qzDrawArrowDown(10, p, 0, 0, 10); }), down);
    // The down arrow with x and y swapped: (4, 7) becomes (7, 4).
    const Pixels right = {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {7, 4}, {6, 3}, {7, 6}, {6, 7}};
    EXPECT_EQ(Draw([](QPainter& p) { qzDrawArrowRight(10, p, 0, 0, 10); }), right);
}

TEST(QzDialogAnchorTest, MovesStretchesAndNeverShrinksBelowTheDesign)
{
    QWidget dialog;
    dialog.resize(200, 100);
    // The dialog grows from 200 x 100 to 260 x 130, so by 60 and 30. 0x4 adds 60 to the left edge,
    // 0x8 adds 30 to the top, 0x10 adds 60 to the width and 0x20 adds 30 to the height. Control 6
    // with 0x30 thus goes from 190 x 90 to 250 x 120.
    struct Case {
        int id;
        uint32_t flags;
        QRect design;
        QRect grown;  // dialog at 260 x 130
    } cases[] = {
        {1, 0x0, {10, 10, 50, 20}, {10, 10, 50, 20}},
        {2, 0x4, {150, 10, 40, 20}, {210, 10, 40, 20}},
        {3, 0x8, {10, 70, 40, 20}, {10, 100, 40, 20}},
        {4, 0x10, {10, 40, 100, 20}, {10, 40, 160, 20}},
        {5, 0x20, {120, 10, 20, 50}, {120, 10, 20, 80}},
        {6, 0x30, {5, 5, 190, 90}, {5, 5, 250, 120}},
        {7, 0x14, {100, 40, 50, 20}, {160, 40, 50, 20}},  // moving wins: the width stays
    };
    std::vector<QWidget*> controls;
    for (const auto& c : cases) {
        auto* w = new QWidget(&dialog);
        w->setGeometry(c.design);
        // The anchor is given only ids, and this property is what ties an id to its widget.
        w->setProperty("controlId", c.id);
        controls.push_back(w);
    }
    qzDialogAnchor anchor;
    // The design size that growth is measured from. The order is dialog, then controls, then Init,
    // then Resize.
    anchor.SetDialog(&dialog, QRect(0, 0, 200, 100));
    for (const auto& c : cases) anchor.Add(c.id, c.flags);
    anchor.Add(99, 0x30);  // no such control: skipped
    anchor.Init();

    anchor.Resize(260, 130);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(controls[i]->geometry(), cases[i].grown) << cases[i].id;
    // Growth would be -50 and -20 here, and negative growth counts as none. Coming back from the
    // larger size also shows that rectangles are worked out from the design and not from the last
    // resize.
    anchor.Resize(150, 80);  // below the design: back to the design rectangles
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(controls[i]->geometry(), cases[i].design) << cases[i].id;
    // Each direction is limited on its own: the width grows by 60 while the height, 10 below the
    // design, counts as 0. Control 6, at index 5, becomes 190 + 60 = 250 wide and stays 90 high.
    anchor.Resize(260, 90);  // only wider: vertical stays as designed
    EXPECT_EQ(controls[5]->geometry(), QRect(5, 5, 250, 90));
}

TEST(QzSplitter, SizesFixedAndFrozen)
{
    qzMfcFlatSplitterWnd splitter(Qt::Horizontal);
    EXPECT_EQ(splitter.SetSplitterSize(0), 1);
    EXPECT_EQ(splitter.GetBarSize(), 0);
    EXPECT_EQ(splitter.handleWidth(), 1);
    EXPECT_EQ(splitter.SetSplitterSize(4), 6);
    EXPECT_EQ(splitter.GetBarSize(), 6);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    // 100 + 200 for the panes plus 6 for the bar, so setSizes can be met exactly.
    splitter.resize(306, 100);
    splitter.show();
    splitter.setSizes({100, 200});
    QApplication::processEvents();

    splitter.SetFixed(true);
    EXPECT_FALSE(splitter.handle(1)->isEnabled());
    splitter.addWidget(new QWidget);  // new bars are fixed too
    EXPECT_FALSE(splitter.handle(2)->isEnabled());
    splitter.SetFixed(false);
    EXPECT_TRUE(splitter.handle(1)->isEnabled());
    // Back to two panes, so that the sizes set next describe the whole splitter again.
    delete splitter.widget(2);
    QApplication::processEvents();

    splitter.setSizes({100, 200});
    splitter.SetFrozen(true);
    // 100 pixels more. The frozen first pane keeps its 100 and the second takes all the growth:
    // 406 - 6 - 100 = 300.
    splitter.resize(406, 100);
    QApplication::processEvents();
    EXPECT_EQ(splitter.sizes().at(0), 100);
    EXPECT_EQ(splitter.sizes().at(1), 300);

    // The bar is flat, bordered in the button-shadow colour.
    const QImage bar = splitter.handle(1)->grab().toImage();
    ASSERT_FALSE(bar.isNull());
    EXPECT_EQ(bar.pixel(0, bar.height() / 2), splitter.palette().color(QPalette::Dark).rgb());
}

// Accepts every drag event and counts the calls, so a test can tell which events were forwarded.
// Q_OBJECT gives the class a meta-object of its own, distinct from that of QLineEdit, and is the
// reason for the .moc include at the end.
class DropEdit : public QLineEdit {
    Q_OBJECT
public:
    bool OnDragEnter(QDragEnterEvent* e)
    {
        e->acceptProposedAction();
        ++enters;
        return true;
    }
    bool OnDragMove(QDragMoveEvent* e)
    {
        e->acceptProposedAction();
        ++moves;
        return true;
    }
    bool OnDrop(QDropEvent* e)
    {
        dropped = e->mimeData()->text();
        return true;
    }
    bool OnDragLeave(QDragLeaveEvent*)
    {
        ++leaves;
        return true;
    }

    int enters = 0, moves = 0, leaves = 0;
    QString dropped;
};

TEST(QzDropTargetTest, ForwardsDragEventsToItsWindowClass)
{
    DropEdit edit;
    QLineEdit other;
    // Qt hands drag-leave only to the window's current drag target, which a test cannot become,
    // so that event is given to the filter directly.
    struct Target : qzMfcDropTarget<DropEdit> {
        using qzMfcDropTarget<DropEdit>::eventFilter;
    } target;
    ASSERT_TRUE(target.Register(&edit));
    ASSERT_TRUE(target.Register(&other));
    EXPECT_TRUE(edit.acceptDrops());
    // The events hold only a pointer to this data, so it has to outlive them. sendEvent delivers
    // at once, before the next line runs.
    QMimeData data;
    data.setText("dropped text");
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    QDragMoveEvent move(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &move);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &drop);
    QDragLeaveEvent leave;
    // True means the filter consumed the event and the widget's own handler does not see it.
    EXPECT_TRUE(target.eventFilter(&edit, &leave));
    EXPECT_EQ(edit.enters, 1);
    EXPECT_EQ(edit.moves, 1);
    EXPECT_EQ(edit.leaves, 1);
    EXPECT_EQ(edit.dropped, "dropped text");
    EXPECT_TRUE(enter.isAccepted());
    // Another class gets the default handling: the filter lets its events through.
    QDragLeaveEvent leaveOther;
    EXPECT_FALSE(target.eventFilter(&other, &leaveOther));
    QDragEnterEvent enterOther(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(target.eventFilter(&other, &enterOther));
    // Still 1: the events for the plain line edit did not reach the handlers of the first one.
    EXPECT_EQ(edit.enters, 1);
    EXPECT_EQ(edit.leaves, 1);
}

TEST(QzAutoCompleteTest, SuggestsFromTheSourceAndAppendsInline)
{
    QLineEdit edit;
    qzAutoComplete complete;
    complete.GetSource()->Add(u"/home/user/資料");
    complete.GetSource()->Add(u"/home/user/music");
    complete.GetSource()->Add(u"/tmp");
    ASSERT_TRUE(complete.Init(&edit));
    EXPECT_EQ(complete.SetOptions(), S_OK);
    EXPECT_EQ(edit.completer(), complete.GetCompleter());
    EXPECT_EQ(complete.GetCompleter()->model()->rowCount(), 3);
    EXPECT_EQ(complete.GetCompleter()->completionMode(), QCompleter::PopupCompletion);

    edit.setFocus();
    Q_EMIT edit.textEdited("/t");
    // setText does not emit textEdited, which Qt keeps for changes made by the user, so typing is
    // imitated by setting the text and cursor and then emitting the signal.
    edit.setText("/t");
    edit.setCursorPosition(2);
    Q_EMIT edit.textEdited("/t");
    EXPECT_EQ(edit.text(), "/tmp");
    // The appended part is left selected, so the next typed character replaces it.
    EXPECT_EQ(edit.selectedText(), "mp");

    complete.GetSource()->Add(u"/var");
    // The string was added after Init, and Refresh brings the completer's model up to date with
    // the source.
    complete.Refresh();
    EXPECT_EQ(complete.GetCompleter()->model()->rowCount(), 4);
}

TEST(QzUiHelpersTest, DefaultFontAndSubstitution)
{
    qzLogFont font;
    qzGetDefaultLogFont(font);
    // 9 * 96 / 72 = 12. The negative sign marks a character height, as in a Windows LOGFONT, and
    // turns into a pixel size of 12 below.
    EXPECT_EQ(font.lfHeight, -12);  // 9 pt at 96 dpi, the offscreen screen
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfCharSet, 1);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"ＭＳ Ｐゴシック");
    const QFont qfont = qzFontFromLogFont(font);
    EXPECT_EQ(qfont.family(), QStringLiteral(u"ＭＳ Ｐゴシック"));  // the stored face stays as written
    EXPECT_EQ(qfont.pixelSize(), 12);
    EXPECT_EQ(QFont::substitutes(QStringLiteral(u"ＭＳ Ｐゴシック")).value(0).toLower(), "ipapgothic");
    // QFont::family gives the name asked for, while QFontInfo gives the font actually used, so
    // only this line shows that the substitution took effect.
    EXPECT_EQ(QFontInfo(qfont).family(), "IPAPGothic");
}

TEST(QzUiHelpersTest, EveryWindowsFaceResolvesToAnInstalledJapaneseFace)
{
    // fonts-ipafont and fonts-noto-cjk come with the program's packages; fontconfig alone maps
    // these names to a Latin fallback.
    qzRegisterFontSubstitutions();
    const QStringList installed = QFontDatabase::families();
    for (const qzFontSubstitution& s : qzFontSubstitutionTable()) {
        const QString face = QString::fromUtf16(s.face);
        SCOPED_TRACE(face.toStdString());
        for (const char* substitute : s.substitutes) EXPECT_TRUE(installed.contains(substitute)) << substitute;
        const QFont font(face, 12);
        // The first substitute in the table has to win, not just any of them. The glyph checks
        // then cover both kanji and katakana.
        EXPECT_EQ(QFontInfo(font).family(), s.substitutes[0]);
        EXPECT_TRUE(QFontMetrics(font).inFont(QChar(u'漢')));
        EXPECT_TRUE(QFontMetrics(font).inFont(QChar(u'ア')));
    }
}

TEST(QzUiHelpersTest, PointFontRecords)
{
    qzLogFont record;
    const std::u16string_view face = u"ＭＳ ゴシック";
    std::copy(face.begin(), face.end(), record.lfFaceName);
    // In these records the height is in tenths of a point: 105 gives 10.5. It is positive, unlike
    // the pixel height of the default font above.
    record.lfHeight = 105;
    record.lfWeight = 700;
    record.lfItalic = 1;
    QFont font = qzFontFromPointLogFont(record);
    EXPECT_EQ(font.family(), QString::fromUtf16(face.data(), face.size()));
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 10.5);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_EQ(QFontInfo(font).family(), "IPAGothic");

    record.lfHeight = 0;  // the system's size
    record.lfWeight = 0;  // the default weight
    font = qzFontFromPointLogFont(record);
    EXPECT_DOUBLE_EQ(font.pointSizeF(), QFont().pointSizeF());
    EXPECT_EQ(font.weight(), QFont::Normal);
}

TEST(QzUiHelpersTest, ClipboardText)
{
    ASSERT_TRUE(libqz::qzSetClipboardText(u"クリップ"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdU16String(), u"クリップ");
}

TEST(QzUiHelpersTest, ListHelpers)
{
    QStringListModel model({"a", "b", "c"});
    QListView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Selects the first and third rows, a selection with a gap.
    view.selectionModel()->select(model.index(0), QItemSelectionModel::Select);
    view.selectionModel()->select(model.index(2), QItemSelectionModel::Select);
    EXPECT_EQ(qzListCtrlDeselectAll(&view), -1);
    EXPECT_FALSE(view.selectionModel()->hasSelection());
    // Nothing is returned to compare. The test asks only that both calls come back, with a view
    // and with null.
    qzSendWindowPosChanged(&view);
    qzSendWindowPosChanged(nullptr);
    EXPECT_EQ(qzListCtrlDeselectAll(nullptr), -1);
}

}  // namespace

#include "ui_helpers_test.moc"

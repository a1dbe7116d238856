// The options dialog over a real property store: the default table an untouched OK writes, changes
// that survive leaving their page, Cancel, group nodes, the anchors and the entry the options
// command runs.

#include "ui/options/TwkOptionDlg.h"

#include "core/base/TwkCodes.h"
#include "option_test_fixture.h"
#include "ui/options/TwkOptionPage.h"

#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace twk;
using K = libqz::qzValue::Kind;

// Each test builds a real dialog and drives it through its own methods: Create makes the tree and
// the pages, Select changes the current node, Type edits a box on a page, and OnOK, OnCancel,
// reject or a key ends it. The outcome is read from EndCode and from the fixture's Dump, which
// gives the kind and the text of each stored key. One slot number addresses both a tree node and
// its page. What a dialog stores outlives it within a test, so loops that open several dialogs
// depend on the order of their cases.
class OptionDlgTest : public twk_test::OptionStoreTest {
protected:
    // Makes the node of the slot current, as a click on it does.
    static void Select(TwkOptionDlg& dlg, int slot) { dlg.GetDlgItemAs<QTreeWidget>(TwkOptionDlg::kTreeId)->setCurrentItem(dlg.Node(slot)); }
    // The slot must have a page, because the result of Page is dereferenced at once and group
    // nodes have none. setText replaces the whole text without key events.
    static void Type(TwkOptionDlg& dlg, int slot, int id, const QString& text) { dlg.Page(slot)->GetDlgItemAs<QLineEdit>(id)->setText(text); }
};

// Slots count group nodes too: slot 4 is the parent of slot 5. Selecting kFtpGroup, kViewGroup or
// kPaneGroup leaves CurrentPage null, so these three must not be passed to Type.
constexpr int kGeneral = 0, kTab = 1, kFtpGroup = 4, kViewGroup = 8, kViewer = 15, kPaneGroup = 22, kPath = 28;

// The kind is compared along with the text, so 500000 stored as kInt32 instead of kUInt32 fails.
// No "twk.path." key is expected because an empty path list writes nothing, and a column-set count
// of 0 comes without any pairs.
TEST_F(OptionDlgTest, AnUntouchedOkOnAnEmptyStoreWritesExactlyTheDefaultTableWithItsKinds)
{
    // clang-format off
    const std::map<std::u16string, Entry> expected = {
        {u"twk.check_update",                    {K::kInt32, u"1"}},
        {u"twk.home_on_newtab",                  {K::kInt32, u"1"}},
        {u"twk.tab_width_max",                   {K::kInt32, u"120"}},
        {u"twk.tab_auto_color",                  {K::kInt32, u"1"}},
        {u"twk.addressbar.part_width_max",       {K::kInt32, u"120"}},
        {u"twk.temp.limitsize",                  {K::kUInt32, u"500000"}},
        {u"twk.cache.enable",                    {K::kInt32, u"1"}},
        {u"twk.cache.thumb",                     {K::kInt32, u"1"}},
        {u"twk.cache.exif",                      {K::kInt32, u"1"}},
        {u"twk.cache.id3",                       {K::kInt32, u"1"}},
        {u"twk.cache.hash",                      {K::kInt32, u"1"}},
        {u"twk.cache.videocodec",                {K::kInt32, u"1"}},
        {u"twk.thumb.size",                      {K::kInt32, u"120"}},
        {u"twk.thumb.count",                     {K::kInt32, u"3"}},
        {u"twk.thumb.interval",                  {K::kInt32, u"0"}},
        {u"twk.thumb.movie.enable",              {K::kInt32, u"1"}},
        {u"twk.thumb.movie.ext.enable",          {K::kInt32, u"1"}},
        {u"twk.thumb.movie.ext",                 {K::kWideString, u"avi;flv;mpg;mpeg;wmv;mp4;mov;divx"}},
        {u"twk.thumb.image.enable",              {K::kInt32, u"1"}},
        {u"twk.thumb.image.ext.enable",          {K::kInt32, u"0"}},
        {u"twk.thumb.image.ext",                 {K::kWideString, u""}},
        {u"twk.detail.view.support.scheme",      {K::kWideString, u"fs,csidl,itemidlist,archive,ftp,etp,feed,virtual,search,tag,grep"}},
        {u"twk.detail.view.save_column_width",   {K::kInt32, u"1"}},
        {u"twk.detail.view.columnset.map.count", {K::kInt32, u"0"}},
        {u"twk.thumb.view.support.scheme",       {K::kWideString, u""}},
        {u"twk.thumb.view.thumb.size",           {K::kInt32, u"120"}},
        {u"twk.mix.view.support.scheme",         {K::kWideString, u""}},
        {u"twk.mix.view.thumbnail.size",         {K::kInt32, u"80"}},
        {u"twk.mix.view.disp.line",              {K::kInt32, u"2"}},
        {u"twk.mix.view.disp.title",             {K::kWideString, u"File.DisplayName"}},
        {u"twk.mix.view.disp.info",              {K::kWideString, u"File.Size File.LastWriteTime <br> File.Tag"}},
        {u"twk.movie.view.support.scheme",       {K::kWideString, u""}},
        {u"twk.movie.view.thumbnail.size",       {K::kInt32, u"80"}},
        {u"twk.movie.view.thumbnail.count",      {K::kInt32, u"3"}},
        {u"twk.movie.view.disp.line",            {K::kInt32, u"2"}},
        {u"twk.movie.view.disp.title",           {K::kWideString, u"File.DisplayName"}},
        {u"twk.movie.view.disp.info",            {K::kWideString, u"File.Size File.LastWriteTime <br> File.Tag"}},
        {u"twk.smilevideo.view.support.scheme",  {K::kWideString, u"niconico"}},
        {u"twk.smilevideo.view.thumbnail.size",  {K::kInt32, u"80"}},
        {u"twk.smilevideo.view.disp.line",       {K::kInt32, u"6"}},
        {u"twk.smilevideo.view.disp.title",      {K::kWideString, u"SmileVideo.Title"}},
        {u"twk.smilevideo.view.disp.info",       {K::kWideString, u"SmileVideo.Thumb.description"}},
        {u"twk.smilevideo.view.disp.header",     {K::kWideString, u"SmileVideo.Thumb.first_retrieve"}},
        {u"twk.smilevideo.view.disp.footer",     {K::kWideString, u"SmileVideo.Thumb.view_counter SmileVideo.Thumb.comment_num SmileVideo.Thumb.mylist_counter"}},
        {u"twk.viewer.position",                 {K::kInt32, u"0"}},
        {u"twk.text.viewer.ext",                 {K::kWideString, u"txt;ini;inf;cvs"}},
        {u"twk.text.viewer.limitsize",           {K::kUInt32, u"1000000"}},
        {u"twk.binary.viewer.ext",               {K::kWideString, u""}},
        {u"twk.image.viewer.ext",                {K::kWideString, u"bmp;png;jpg;jpeg;gif"}},
        {u"twk.web.viewer.ext",                  {K::kWideString, u"html;xhtml;shtml;php;swf;xml"}},
        {u"twk.wmp.viewer.ext",                  {K::kWideString, u"mp1;mp2;mp3;mp4;mpg;mpeg;ogg;wma;wmv;flv;avi;divx;xvid"}},
        {u"twk.pdf.viewer.ext",                  {K::kWideString, u"pdf"}},
    };
    // clang-format on
    TwkOptionDlg dlg;
    dlg.Create();
    dlg.OnOK();
    EXPECT_EQ(dlg.EndCode(), IDOK);
    const auto stored = Dump();
    // This pass finds keys that are absent or differ; the one below finds keys nobody expected.
    // Together they make the comparison exact while naming each offending key.
    for (const auto& [key, entry] : expected) {
        const auto it = stored.find(key);
        // A missing key is reported here because the iterator must not be dereferenced at the end
        // of the map.
        if (it == stored.end()) ADD_FAILURE() << "missing " << QString::fromStdU16String(key).toStdString();
        else EXPECT_EQ(it->second, entry) << QString::fromStdU16String(key).toStdString();
    }
    for (const auto& [key, entry] : stored)
        EXPECT_TRUE(expected.count(key)) << "unexpected " << QString::fromStdU16String(key).toStdString();
}

TEST_F(OptionDlgTest, AChangeSurvivesLeavingItsPageOkStoresItAndCancelLeavesTheFileByteIdentical)
{
    // 150 differs from the default of 120, so the box check below proves that the page read the
    // store.
    Store(u"twk.tab_width_max", Int(150));
    Store(u"twk.cache.exif", Int(0));
    Store(u"twk.path.temp", Text(u"/var/tmp"));
    // The snapshot has to follow the three writes above, or the cancelled run would differ from it
    // even when the dialog wrote nothing.
    const std::string before = SavedBytes();
    // The cancelled run goes first. After an OK the store would hold 200, and the check for 150 in
    // the next dialog would fail.
    for (const bool ok : {false, true}) {
        TwkOptionDlg dlg;
        dlg.Create();
        Select(dlg, kTab);
        EXPECT_EQ(dlg.Page(kTab)->GetDlgItemText(1278), QStringLiteral("150"));
        Type(dlg, kTab, 1278, QStringLiteral("200"));
        Select(dlg, kPath);  // leaving the page collects it
        // A second move, so that the edited page is well out of view when the dialog ends and its
        // change can come only from what was collected.
        Select(dlg, kViewer);
        if (ok) dlg.OnOK();
        else dlg.reject();
        if (!ok) {
            EXPECT_EQ(dlg.EndCode(), IDCANCEL);
            // Comparing bytes is stricter than comparing Dump: it also catches a file that was
            // rewritten with the same values in another form.
            EXPECT_EQ(SavedBytes(), before);
            continue;
        }
        EXPECT_EQ(Dump()[u"twk.tab_width_max"], (Entry{K::kInt32, u"200"}));
        // The path page stores on OK as well, and an entry nobody edited has to come through that
        // unchanged.
        EXPECT_EQ(Dump()[u"twk.path.temp"], (Entry{K::kWideString, u"/var/tmp"}));
        // The cached switches follow the store at once.
        EXPECT_FALSE(sys_->cacheExif);
    }
}

TEST_F(OptionDlgTest, GroupNodesEmptyThePageAreaAndOkStillStoresTheShownPagesChange)
{
    TwkOptionDlg dlg;
    dlg.Create();
    EXPECT_EQ(dlg.CurrentPage(), dlg.Page(kGeneral)) << "the first node is current from the start";
    Select(dlg, kTab);
    TwkOptionPage* tab = dlg.Page(kTab);
    EXPECT_EQ(dlg.CurrentPage(), tab);
    // The dialog is never shown in this test, so isVisible would be false for every page.
    // isVisibleTo asks whether the page would appear if the dialog did.
    EXPECT_TRUE(tab->isVisibleTo(&dlg));
    // Page and page area can be compared directly because both rectangles are in the dialog's
    // coordinates; the page is a child of the dialog, not of the area.
    EXPECT_EQ(tab->geometry(), dlg.GetDlgItem(TwkOptionDlg::kPageAreaId)->geometry());
    Type(dlg, kTab, 1278, QStringLiteral("77"));
    // Selecting the first group leaves the tab page with 77 typed in it; the later ones start from
    // an area that is already empty.
    for (const int group : {kFtpGroup, kViewGroup, kPaneGroup}) {
        Select(dlg, group);
        EXPECT_EQ(dlg.CurrentPage(), nullptr);
        for (int slot = 0; slot < TwkOptionDlg::kSlotCount; ++slot)
            if (dlg.Page(slot)) {
                EXPECT_FALSE(dlg.Page(slot)->isVisibleTo(&dlg)) << slot;
            }
    }
    // A node that is not one of the dialog's shows the General page.
    dlg.OnTreeSelChanged(nullptr);
    EXPECT_EQ(dlg.CurrentPage(), dlg.Page(kGeneral));
    Select(dlg, kViewGroup);
    // OK is pressed with no current page. The 77 must come from what was collected on leaving the
    // tab page, and the pdf list from a page that was never selected.
    dlg.OnOK();
    EXPECT_EQ(Dump()[u"twk.tab_width_max"], (Entry{K::kInt32, u"77"}));
    EXPECT_EQ(Dump()[u"twk.pdf.viewer.ext"], (Entry{K::kWideString, u"pdf"})) << "every page stores";
}

TEST_F(OptionDlgTest, GrowingMovesAndStretchesTheControlsAndTheShownPageShrinkingRestoresThem)
{
    TwkOptionDlg dlg;
    dlg.Create();
    // Qt holds back resize events while a widget is hidden, so without this the anchors would not
    // be applied at the time of the checks.
    dlg.show();
    Select(dlg, kTab);
    const auto rect = [&](int id) { return dlg.GetDlgItem(id)->geometry(); };
    const QSize start = dlg.size();
    const QRect tree = rect(TwkOptionDlg::kTreeId), area = rect(TwkOptionDlg::kPageAreaId), line = rect(TwkOptionDlg::kLineId);
    const QRect ok = rect(IDOK), cancel = rect(IDCANCEL);
    const int dx = 60, dy = 40;
    dlg.resize(start + QSize(dx, dy));
    // Only the bottom edge moves: the tree gets 40 taller and keeps its place and width, while the
    // page area also takes the 60 in width.
    EXPECT_EQ(rect(TwkOptionDlg::kTreeId), tree.adjusted(0, 0, 0, dy));
    EXPECT_EQ(rect(TwkOptionDlg::kPageAreaId), area.adjusted(0, 0, dx, dy));
    EXPECT_EQ(dlg.CurrentPage()->geometry(), area.adjusted(0, 0, dx, dy));
    // The line moves down by 40 and its right edge goes out by 60; its thickness stays.
    EXPECT_EQ(rect(TwkOptionDlg::kLineId), line.translated(0, dy).adjusted(0, 0, dx, 0));
    EXPECT_EQ(rect(IDOK), ok.translated(dx, dy));
    EXPECT_EQ(rect(IDCANCEL), cancel.translated(dx, dy));
    // This goes straight from the grown size to one below the start. The excess counts as 0 there,
    // not as -30 and -20, so the controls return to their first rectangles instead of moving past
    // them.
    dlg.resize(start - QSize(30, 20));
    EXPECT_EQ(rect(TwkOptionDlg::kTreeId), tree);
    EXPECT_EQ(rect(TwkOptionDlg::kPageAreaId), area);
    EXPECT_EQ(dlg.CurrentPage()->geometry(), area);
    EXPECT_EQ(rect(TwkOptionDlg::kLineId), line);
    EXPECT_EQ(rect(IDOK), ok);
    EXPECT_EQ(rect(IDCANCEL), cancel);
}

TEST_F(OptionDlgTest, TheTreeHoldsEveryNodeUnderItsParentAndEveryBuiltPageExistsHidden)
{
    TwkOptionDlg dlg;
    dlg.Create();
    auto* tree = dlg.GetDlgItemAs<QTreeWidget>(TwkOptionDlg::kTreeId);
    QStringList top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) top << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(top, (QStringList{"一般", "タブ", "フォルダ", "アドレスバー", "ビュー", "ビューア", "ペイン", "サムネイル", "キャッシュ", "一時ファイル", "パス"}));
    EXPECT_EQ(dlg.Node(10)->parent(), dlg.Node(9)) << "カラムセット under 詳細";
    EXPECT_EQ(dlg.Node(10)->text(0), QStringLiteral("カラムセット"));
    EXPECT_EQ(dlg.Node(5)->parent(), dlg.Node(4));
    int pages = 0;
    for (int slot = 0; slot < TwkOptionDlg::kSlotCount; ++slot) {
        EXPECT_FALSE(dlg.Node(slot)->isExpanded()) << slot;
        if (TwkOptionPage* page = dlg.Page(slot)) {
            ++pages;
            EXPECT_EQ(page->parentWidget(), &dlg);
            // A widget with a parent can still be a window of its own if its flags say so, hence
            // the separate check.
            EXPECT_FALSE(page->isWindow()) << slot;
            // General is left out because its node is current from the start and its page is
            // therefore shown.
            if (slot != kGeneral) {
                EXPECT_FALSE(page->isVisibleTo(&dlg)) << slot;
            }
        }
    }
    EXPECT_EQ(pages, 20);  // 8.105's six pages are not built: their nodes show an empty area
}

TEST_F(OptionDlgTest, EnterInAPageIsTheDialogsOkAndEscapeItsCancel)
{
    struct Case {
        Qt::Key key;
        QString typed;
        int end;
        std::u16string stored;
    };
    // The order matters: the first case stores 64, and the second types 32 and expects that 64 to
    // be still there after Escape.
    const Case cases[] = {{Qt::Key_Return, "64", IDOK, u"64"}, {Qt::Key_Escape, "32", IDCANCEL, u"64"}};
    for (const Case& c : cases) {
        TwkOptionDlg dlg;
        dlg.Create();
        dlg.show();  // Enter presses the default button only while it is shown
        Select(dlg, kTab);
        Type(dlg, kTab, 1278, c.typed);
        // The key goes to the edit box itself and has to travel up through the page to the dialog.
        QTest::keyClick(dlg.Page(kTab)->GetDlgItem(1278), c.key);
        EXPECT_EQ(dlg.EndCode(), c.end);
        EXPECT_EQ(Dump()[u"twk.tab_width_max"], (Entry{K::kInt32, c.stored}));
    }
}

TEST_F(OptionDlgTest, TheEntryRunsTheDialogThroughTheSeamAndAnswersWhetherItEndedWithOk)
{
    for (const bool ok : {false, true}) {
        // The runner takes the place of the modal loop: it receives the finished dialog, plays the
        // user and returns the end code, from which RunOptionDialog derives its bool.
        platform::ui::SetDialogRunner([&](QDialog& shown) {
            // A cast to a reference throws if some other dialog is passed, so the test cannot go
            // on with the wrong type.
            auto& dlg = dynamic_cast<TwkOptionDlg&>(shown);
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("オプション"));
            EXPECT_TRUE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
            Select(dlg, kTab);
            Type(dlg, kTab, 1278, QStringLiteral("90"));
            if (ok) dlg.OnOK();
            else dlg.OnCancel();
            return dlg.EndCode();
        });
        EXPECT_EQ(RunOptionDialog(nullptr), ok);
        // Cancel runs first, while the key does not exist yet; a count of 0 then shows that
        // nothing was written.
        EXPECT_EQ(Dump().count(u"twk.tab_width_max"), ok ? 1u : 0u);
    }
    EXPECT_EQ(Dump()[u"twk.tab_width_max"], (Entry{K::kInt32, u"90"}));
}

}  // namespace

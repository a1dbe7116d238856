/*
 * Hosts a query edit and a floating filter palette, and turns menu choices into text inserted at
 * the caret. The constructor builds the palette, and OnInitDialog then swaps the edit in for the
 * template's control and links the two. Each menu runs at the mouse cursor and returns a number;
 * the insert step checks its range and maps it to a word, so a number that matches no item changes
 * nothing.
 */
#include "ui/dialog/TwkQueryDialog.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkPropertySchema.h"
#include "core/items/TwkSearchQuery.h"
#include "core/sys/TwkSys.h"
#include "platform/text/qstring.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"
#include "ui/base/TwkMenuBuilder.h"
#include "ui/filter/TwkFilterEdit.h"
#include "ui/filter/TwkSelectFilterWnd.h"

#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace twk {

namespace util {

// Ownership passes to the old control's parent. If the dialog has no control with the id, the
// replacement comes back unchanged, without being parented or placed.
QWidget* ReplaceDlgItem(platform::ui::Dialog& dialog, int id, QWidget* replacement)
{
    QWidget* old = dialog.GetDlgItem(id);
    if (!old) return replacement;
    replacement->setParent(old->parentWidget());
    replacement->setGeometry(old->geometry());
    replacement->setFont(old->font());
    platform::ui::SetControlId(replacement, id);
    // The neighbours must be read before the delete, which takes the old control out of the focus
    // chain.
    QWidget* before = old->previousInFocusChain();
    QWidget* after = old->nextInFocusChain();
    delete old;
    if (before && before != &dialog) QWidget::setTabOrder(before, replacement);
    else if (after && after != &dialog) QWidget::setTabOrder(replacement, after);
    // Qt hides a widget when its parent changes, so it has to be shown explicitly.
    replacement->show();
    return replacement;
}

}  // namespace util

namespace {

// The schema's key tree: the core's, or one of our own while no core is started.
const TwkPropertySchema& Schema()
{
    if (CoreSys() && CoreSys()->propertySchema.GetRoot()->firstChild) return CoreSys()->propertySchema;
    static TwkPropertySchema own;
    // A static initialiser runs once, so the fallback tree is built on the first call that needs
    // it and then reused.
    static const bool built = own.BuildTree();
    (void)built;
    return own;
}

}  // namespace

TwkQueryDialog::TwkQueryDialog(platform::ui::DialogTemplate tpl, int queryId, QWidget* parent)
    : TwkAnchoredDialog(std::move(tpl), parent), queryId_(queryId)
{
    // As a child of the dialog the tool window is deleted with it, and Qt::Tool still makes it a
    // window of its own.
    tool_ = new QWidget(this, Qt::Tool);
    tool_->setObjectName(QStringLiteral("SelectFilterTool"));
    tool_->setWindowTitle(QStringLiteral("Filter"));
    tool_->setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    auto* layout = new QVBoxLayout(tool_);
    layout->setContentsMargins(0, 0, 0, 0);
    palette_ = new TwkSelectFilterWnd(tool_);
    layout->addWidget(palette_);
}

TwkQueryDialog::~TwkQueryDialog() = default;

TwkFilterEdit* TwkQueryDialog::QueryEdit() const { return GetDlgItemAs<TwkFilterEdit>(queryId_); }

bool TwkQueryDialog::OnInitDialog()
{
    auto* edit = new TwkFilterEdit;
    edit->SetPalette(palette_);
    util::ReplaceDlgItem(*this, queryId_, edit);
    return true;
}

void TwkQueryDialog::OnDestroy()
{
    // The tool window ends with the dialog, whatever closing it did before.
    tool_->close();
}

std::u16string TwkQueryDialog::EditText(int id) const { return platform::FromQString(GetDlgItemText(id)); }

void TwkQueryDialog::SetEditText(int id, const std::u16string& text) { SetDlgItemText(id, platform::ToQString(text)); }

void TwkQueryDialog::ShowPalette()
{
    // Only the first call sets position and size. Closing the window just hides it, so later calls
    // bring it back where the user left it.
    if (!paletteShown_) {
        paletteShown_ = true;
        tool_->setGeometry(QRect(QCursor::pos(), QSize(320, 240)));
    }
    if (refreshPaletteOnShow_) palette_->Refresh();
    tool_->show();
    tool_->raise();
    tool_->update();
}

void TwkQueryDialog::ShowOperatorMenu()
{
    const std::unique_ptr<QMenu> menu(TwkSearchQuery::CreateOperatorMenu());
    InsertOperator(MenuCommandId(platform::ui::RunMenu(*menu, QCursor::pos())));
}

void TwkQueryDialog::InsertOperator(int id)
{
    if (id < 1 || static_cast<size_t>(id) > kSearchQueryOperatorRows) return;
    // Ids count from 1 and the table from 0, so id 1 takes row 0. QLineEdit's insert also replaces
    // any selected text.
    if (TwkFilterEdit* edit = QueryEdit()) edit->insert(QString::fromUtf16(SearchQueryOperatorTable()[id - 1].word));
}

void TwkQueryDialog::ShowVariableMenu()
{
    TwkMenuEntry root;
    root.popup = true;
    TwkPropertySchema::BuildMenu(Schema().GetRoot(), root);
    QMenu menu(this);
    FillMenu(menu, root);
    InsertVariable(MenuCommandId(platform::ui::RunMenu(menu, QCursor::pos())));
}

// A definition with the key abc would go in as $.abc. Rows outside 1 to 100, and rows without a
// definition, insert nothing.
void TwkQueryDialog::InsertVariable(int row)
{
    if (row < 1 || row > 100) return;
    const TwkPropertyDefinition* definition = TwkPropertySchema::GetAt(row);
    TwkFilterEdit* edit = QueryEdit();
    if (!definition || !edit) return;
    edit->insert(QStringLiteral("$.") + platform::ToQString(definition->key));
}

// Empty categories are skipped and repeats dropped. Items with the categories B, A, B give a menu
// of B as 1 and A as 2, and choosing 2 reads categories[1], which is A.
void TwkQueryDialog::ShowCategoryMenu(int categoryEditId)
{
    std::vector<std::u16string> categories;
    for (const TwkViewFilterItemList::Item& item : palette_->List().Items())
        if (!item->category.empty() && std::find(categories.begin(), categories.end(), item->category) == categories.end())
            categories.push_back(item->category);
    QMenu menu(this);
    for (size_t i = 0; i < categories.size(); ++i)
        menu.addAction(platform::ToQString(categories[i]))->setData(static_cast<int>(i + 1));
    const int chosen = MenuCommandId(platform::ui::RunMenu(menu, QCursor::pos()));
    if (chosen < 1 || static_cast<size_t>(chosen) > categories.size()) return;
    if (auto* edit = GetDlgItemAs<QLineEdit>(categoryEditId)) {
        // Selecting and inserting replaces the whole text but keeps the edit's undo history, which
        // setText would clear.
        edit->selectAll();
        edit->insert(platform::ToQString(categories[chosen - 1]));
    }
}

}  // namespace twk

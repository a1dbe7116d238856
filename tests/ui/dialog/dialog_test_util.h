#pragma once
// The manage dialogs' tests share a core with real stores (filters with their four fixed entries,
// smart tags, themes) and answer the dialogs' message boxes and menus through the seam.

#include "core/base/TwkAppLink.h"
#include "core/settings/TwkSmartTagServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkThemeServer.h"
#include "platform/clipboard/formats.h"
#include "platform/ui/ui_seam.h"
#include "support/test_util.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace twk_test {

struct ShownBox {
    std::u16string text;
    std::u16string caption;
    UINT style = 0;
};

class ManageDialogTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        sys_.filters.AddFixedItems();
        sys_.themes = std::make_unique<twk::TwkThemeServer>(sys_.Folders());
        twk::AttachCore(&sys_, &state_);
        platform::ui::SetMessageBoxRunner([this](QWidget*, const QString& text, const QString& caption, UINT style) {
            boxes_.push_back({text.toStdU16String(), caption.toStdU16String(), style});
            return IDOK;
        });
    }
    void TearDown() override
    {
        platform::ui::SetMessageBoxRunner({});
        platform::ui::SetMenuRunner({});
        platform::ui::SetDialogRunner({});
        platform::ui::SetColorPicker({});
        twk::AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }

    void AddFilter(const std::u16string& name, const std::u16string& query, const std::u16string& category = {},
                   const std::u16string& theme = {})
    {
        twk::TwkFilterItem filter;
        filter.name = name;
        filter.query = query;
        filter.category = category;
        filter.theme = theme;
        sys_.filters.Add(filter);
    }
    void AddSmartTag(const std::u16string& name, const std::u16string& query, const std::u16string& theme = {})
    {
        auto tag = std::make_shared<twk::TwkSmartTag>();
        ASSERT_TRUE(tag->Set(name, query));
        tag->SetTheme(theme);
        sys_.smartTags.Append(std::move(tag));
    }

    // The next menu shown answers with the entry carrying the command id (0: nothing chosen); the
    // entries' texts are kept in menuTexts_.
    void AnswerMenusWith(int id)
    {
        platform::ui::SetMenuRunner([this, id](QMenu& menu, const QPoint&) -> QAction* {
            menuTexts_.clear();
            QAction* chosen = nullptr;
            Walk(menu, id, chosen);
            return chosen;
        });
    }

    // The filter-drag data of the ids alone, as a palette of another run would give it.
    static std::unique_ptr<QMimeData> FilterIds(const std::vector<int32_t>& ids)
    {
        QByteArray block;
        const auto put = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) block.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        put(static_cast<uint32_t>(ids.size()));
        for (int32_t id : ids) put(static_cast<uint32_t>(id));
        auto data = std::make_unique<QMimeData>();
        data->setData(QString::fromLatin1(platform::clipboard::kFilterItemsMimeType), block);
        return data;
    }
    // A drag entering the widget and dropped there; true when the drop was taken.
    static bool Drop(QWidget& target, const QMimeData& data)
    {
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
        return drop.isAccepted();
    }

    twk::TwkSys sys_;
    twk::TwkPropertyMap state_;
    std::vector<ShownBox> boxes_;
    std::vector<QString> menuTexts_;

private:
    void Walk(QMenu& menu, int id, QAction*& chosen)
    {
        for (QAction* action : menu.actions()) {
            if (QMenu* sub = action->menu()) {
                Walk(*sub, id, chosen);
                continue;
            }
            if (action->isSeparator()) continue;
            menuTexts_.push_back(action->text());
            bool ok = false;
            if (!chosen && id != 0 && action->data().toInt(&ok) == id && ok) chosen = action;
        }
    }
};

}  // namespace twk_test

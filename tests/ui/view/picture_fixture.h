#pragma once
// The picture views' test fixture: items whose thumbnails the test gives, a core with the standard
// columns and a theme store, and a tab of the test's own (a fake folder in a real view server, a
// document and a view of the kind given).

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <climits>
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkUtil_Color.h"
#include "core/base/TwkUtil_Image.h"
#include "core/items/TwkItemBase.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/tab/CTwkDoc.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "libqz/qzFormat.h"
#include "support/fake_folder.h"
#include "support/named_item.h"
#include "support/test_util.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/view/TwkDetailDraw.h"
#include "ui/view/TwkMixView.h"
#include "ui/view/TwkThumbCache.h"
#include "ui/view/TwkThumbView.h"
#include "ui/view/TwkViewHelper.h"
#include "ui/view/TwkViewServer.h"

using namespace std::chrono_literals;

namespace twk_picture_test {

constexpr COLORREF Rgb(int r, int g, int b) { return twk::util::MakeColor(r, g, b); }

inline QByteArray Jpeg(QSize size, QColor color)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    picture.save(&out, "JPG", 95);
    return bytes;
}

inline libqz::qzValue Blob(QSize size, QColor color)
{
    return twk::util::MakeThumbBlob(Jpeg(size, color), static_cast<uint16_t>(size.width()), static_cast<uint16_t>(size.height()));
}

// Whether the pixel is near the colour (JPEG leaves a little noise).
inline bool Near(const QImage& image, QPoint at, QColor color)
{
    if (!image.rect().contains(at)) return false;
    const QColor c = image.pixelColor(at);
    return std::abs(c.red() - color.red()) < 24 && std::abs(c.green() - color.green()) < 24 && std::abs(c.blue() - color.blue()) < 24;
}

// The bounding box of the pixels near the colour inside the area.
inline QRect Extent(const QImage& image, QColor color, QRect area = {})
{
    if (area.isNull()) area = image.rect();
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = area.y(); y < area.y() + area.height(); ++y)
        for (int x = area.x(); x < area.x() + area.width(); ++x)
            if (Near(image, QPoint(x, y), color)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

inline int CountColor(const QImage& image, QRect area, COLORREF color)
{
    int n = 0;
    for (int y = std::max(0, area.y()); y < std::min(image.height(), area.y() + area.height()); ++y)
        for (int x = std::max(0, area.x()); x < std::min(image.width(), area.x() + area.width()); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += Rgb(c.red(), c.green(), c.blue()) == color;
        }
    return n;
}

// An item with a name and a size whose thumbnails are being made until the test gives them.
class PictureItem : public libqz::qzObjectRoot<PictureItem, twk_test::NamedItem> {
public:
    static constexpr libqz::qzGuid kId{0x6B1C2E90, 0x3D47, 0x4A5B, {0x91, 0x0C, 0x5E, 0x27, 0xA3, 0x48, 0xD1, 0x6F}};
    static PictureItem* Make(std::u16string name, uint64_t size = 1234)
    {
        PictureItem* item = QZ_NEW(PictureItem);
        item->name_ = std::move(name);
        libqz::qzValue value;
        value.SetWideString(item->name_);
        for (const char16_t* key : {u"Name", u"File.Name", u"File.DisplayName"}) item->SetInfo(key, value);
        value.SetUInt64(size);
        item->SetInfo(u"File.Size", value);
        return item;
    }
    void SetThumb(const libqz::qzValue& blob)
    {
        SetInfo(u"File.Thumb.0", blob);
        libqz::qzValue count;
        count.SetUInt32(1);
        SetInfo(u"File.Thumb.Count", count);
    }
    void SetNoThumb()
    {
        libqz::qzValue count;
        count.SetUInt32(0);
        SetInfo(u"File.Thumb.Count", count);
    }
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        ++queries;
        if (GetInfo(args.name, args.value)) return S_OK;
        if (args.name == u"File.Thumb.Count") return TWK_E_QUERYINFO_JOBRUNNING;
        return TWK_E_QUERYINFO_NOTFOUND;
    }
    int queries = 0;
};

// The program core as the views read it: the standard columns, a theme store and the settings.
class PictureCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        twk::AttachCore(&sys, nullptr);
        twk::TwkStandardColumnProvider* provider = twk::TwkStandardColumnProvider::Make();
        sys.columnProviders.AddProvider(provider);
        provider->Release();
        sys.themes = std::make_unique<twk::TwkThemeServer>(sys.Folders());
        Theme(u"base", Rgb(0, 0, 0), Rgb(255, 255, 255));
    }
    void TearDown() override
    {
        for (PictureItem* item : owned) item->Release();
        twk::AttachCore(nullptr, nullptr);
    }
    void Theme(const std::u16string& name, COLORREF fore, COLORREF back, int32_t mode = twk::TwkThemeEntry::Replace,
               int32_t transparent = 0)
    {
        twk::TwkThemeEntry entry;
        entry.name = name;
        entry.fore = fore;
        entry.back = back;
        entry.mode = mode;
        entry.transparent = transparent;
        sys.themes->SetEntry(entry);
    }

public:
    PictureItem* Item(std::u16string name, uint64_t size = 1234)
    {
        owned.push_back(PictureItem::Make(std::move(name), size));
        return owned.back();
    }

protected:
    static QImage White(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }

    twk::TwkSys sys;
    std::vector<PictureItem*> owned;
};

// A tab of the test's own: a folder of PictureItems in a view server, a document, and a view of
// the kind given.
template <class View>
class PictureTab {
public:
    PictureTab()
    {
        folder = twk_test::FakeFolder::Make(u"fake:pictures");
        server = std::make_unique<twk::TwkViewServer>();
        server->Attach();
        server->SetSortMix(false);
        server->SetCompare([](const std::u16string&, const libqz::qzValue& a, const libqz::qzValue& b) {
            return libqz::qzValue::Compare(a, b);
        });
        server->SetFolder(folder);
        connection = folder->GetConnectable()->Connect([this](uint32_t c, void* d) { server->OnFolderEvent(c, d); });
        doc.SetFolder(folder);
        doc.SetViewServer(server.get());
        view = std::make_unique<View>();
        view->SetDocument(&doc);
    }
    ~PictureTab()
    {
        view.reset();
        folder->GetConnectable()->Disconnect(connection);
        server.reset();
        doc.SetFolder(nullptr);
        folder->Release();
    }
    void Show(QSize size)
    {
        view->resize(size);
        view->show();
        view->OnInitialUpdate();
    }
    bool Enumerate(const std::vector<PictureItem*>& items)
    {
        server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
        for (PictureItem* item : items) folder->AddItem(item);
        server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
        const bool shown =
            twk_test::PumpUntil([&] { return !server->HasPendingItem() && server->GetItemCount() == items.size(); }, 30s);
        // The announcements already posted reach the view now, not in the middle of a check.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return shown;
    }
    // Paints at once and answers the client area as the window shows it.
    QImage Paint() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The cells drawn by what runs in f.
    template <class F>
    std::vector<int> Drawn(F&& f)
    {
        std::vector<int> drawn;
        view->cellDrawn = [&](int p) { drawn.push_back(p); };
        f();
        view->cellDrawn = {};
        return drawn;
    }
    int Position(PictureItem* item) { return static_cast<int>(server->ItemIdToIndex(item->GetItemId())); }

    twk_test::FakeFolder* folder = nullptr;
    std::unique_ptr<twk::TwkViewServer> server;
    libqz::qzSignal::Handle connection = nullptr;
    twk::CTwkDoc doc;
    std::unique_ptr<View> view;
};

}  // namespace twk_picture_test

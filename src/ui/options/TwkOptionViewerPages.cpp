/*
 * Builds the pages for the viewer pane's position and for the file extensions of each viewer. The
 * extension pages are tables handled by the table page base, and five of them differ only in key
 * and default text. The position page does the same steps by hand, since a pair of radio buttons
 * is no table kind: position_ is read on creation, updated on collect and written on store.
 */
#include "ui/options/TwkOptionViewerPages.h"

#include "core/sys/TwkUtil_Config.h"
#include "ui/base/TwkUtil_Dialog.h"
#include "ui/options/TwkOptionTemplates.h"

namespace twk {

using namespace option_layout;
using K = TwkOptionKind;

namespace {

// The one template of the extension pages.
DialogTemplate ExtensionTemplate()
{
    // Each page that calls this gets a template of its own, so the box can have the id 1268 in all
    // of them. The line has the id -1 because no field or anchor refers to it.
    return Page(574, {Label(u"拡張子 :", 7, 9, 60), Edit(1268, 70, 7, 225), Line(-1, 7, 27, 288)});
}

}  // namespace

// clang-format off
TwkOptionViewerPage::TwkOptionViewerPage(QWidget* parent)
    : TwkOptionPage(Page(kTemplateId, {
          Label(u"表示位置 :", 7, 9, 60),
          {util::kRadioViewerRight, ControlKind::RadioButton, QStringLiteral("右"), 70, 9, 50, 10, platform::ui::kGroupStart},
          {util::kRadioViewerBottom, ControlKind::RadioButton, QStringLiteral("下"), 125, 9, 50, 10, 0},
      }), parent)
{
}

// The read size is a UInt, so its 32 bits are stored unsigned: -1 in the box would be stored as
// 4294967295.
TwkOptionTextViewerPage::TwkOptionTextViewerPage(QWidget* parent)
    : TwkOptionTablePage(Page(573, {
          Label(u"拡張子 :", 7, 9, 80), Edit(1268, 90, 7, 205),
          Label(u"読み込みサイズ :", 7, 27, 80), Number(1269, 90, 25, 70),
      }),
      {{u"twk.text.viewer.ext", K::Text, 1268, 0, u"txt;ini;inf;cvs"},
       {u"twk.text.viewer.limitsize", K::UInt, 1269, 1000000}}, {}, parent)
{
}

TwkOptionBinaryViewerPage::TwkOptionBinaryViewerPage(QWidget* parent)
    : TwkOptionTablePage(ExtensionTemplate(), {{u"twk.binary.viewer.ext", K::Text, 1268, 0, u""}}, {}, parent) {}

TwkOptionImageViewerPage::TwkOptionImageViewerPage(QWidget* parent)
    : TwkOptionTablePage(ExtensionTemplate(), {{u"twk.image.viewer.ext", K::Text, 1268, 0, u"bmp;png;jpg;jpeg;gif"}}, {}, parent) {}

TwkOptionWebBrowserPage::TwkOptionWebBrowserPage(QWidget* parent)
    : TwkOptionTablePage(ExtensionTemplate(), {{u"twk.web.viewer.ext", K::Text, 1268, 0, u"html;xhtml;shtml;php;swf;xml"}}, {}, parent) {}

TwkOptionMediaPlayerPage::TwkOptionMediaPlayerPage(QWidget* parent)
    : TwkOptionTablePage(ExtensionTemplate(), {{u"twk.wmp.viewer.ext", K::Text, 1268, 0, u"mp1;mp2;mp3;mp4;mpg;mpeg;ogg;wma;wmv;flv;avi;divx;xvid"}}, {}, parent) {}

TwkOptionPdfViewerPage::TwkOptionPdfViewerPage(QWidget* parent)
    : TwkOptionTablePage(ExtensionTemplate(), {{u"twk.pdf.viewer.ext", K::Text, 1268, 0, u"pdf"}}, {}, parent) {}
// clang-format on

bool TwkOptionViewerPage::OnInitDialog()
{
    position_ = util::GetConfigInt(kKey, 0);
    util::SetRadioIndex(position_, this);
    return false;
}

void TwkOptionViewerPage::OnPageCollect()
{
    // With neither button ticked the user chose nothing: the value read stays.
    const int index = util::GetRadioIndex(this);
    if (index >= 0) position_ = index;
}

// Writes the field and not the buttons, so a new choice is stored only if OnPageCollect ran first.
void TwkOptionViewerPage::OnPageStore() { util::SetConfigInt(kKey, position_); }

}  // namespace twk

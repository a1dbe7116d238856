/*
 * Fills a tree with places to browse and opens the chosen one in a tab. Rebuild makes the whole
 * tree, while RebuildBranch refills one branch below its existing header after a change. An
 * entry's tree item carries the address of its Item in items_ as a key, and ItemOf turns that key
 * back into the entry for opening and for the menus. Opening is driven by the change of the
 * current item, so code that refills the tree or moves the current item sets building_ to keep
 * OpenItem quiet. Icons are kept in images_, the fixed ones first and system icons added behind
 * them when needed.
 */
#include "ui/pane/TwkLibraryPane.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkIconServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkThemeServer.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Config.h"
#include "libqz/qzProfiler.h"
#include "libqz_ui/qzContextMenu.h"
#include "platform/fs/change_notify.h"
#include "platform/shell/drives.h"
#include "platform/shell/namespace.h"
#include "platform/text/qstring.h"
#include "platform/text/utf.h"
#include "platform/ui/ui_seam.h"
#include "ui/base/TwkSysIcons.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/base/TwkUtil_Tabs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace twk {

namespace sh = platform::shell;

namespace {

// Holds the entry's address as a number. Headers made by AddHeader never set it, so ItemOf reads 0
// for them and answers null.
constexpr int kItemRole = Qt::UserRole;

// Pairs an icon name of the desktop theme with the style's standard icon, which is used when the
// theme has nothing to offer.
struct FixedImage {
    const char* theme;
    QStyle::StandardPixmap fallback;
};
// clang-format off
constexpr FixedImage kFixedImageLooks[TwkLibraryPane::kFixedImages] = {
    {"user-desktop",        QStyle::SP_DesktopIcon},              // 0 the desktop
    {"drive-harddisk",      QStyle::SP_DriveHDIcon},              // 1 drives
    {"user-home",           QStyle::SP_DirHomeIcon},              // 2 home
    {"folder",              QStyle::SP_DirIcon},                  // 3 folders
    {"folder-saved-search", QStyle::SP_DirLinkIcon},              // 4 virtual folders
    {"system-search",       QStyle::SP_FileDialogContentsView},   // 5 file-name search
    {"edit-find",           QStyle::SP_FileDialogContentsView},   // 6 Everything search
    {"edit-find-replace",   QStyle::SP_FileDialogDetailedView},   // 7 grep
    {"text-html",           QStyle::SP_FileLinkIcon},             // 8 web addresses
    {"folder-remote",       QStyle::SP_DriveNetIcon},             // 9 FTP
    {"application-rss+xml", QStyle::SP_FileIcon},                 // 10 feeds
    {"video-x-generic",     QStyle::SP_MediaPlay},                // 11 SmileVideo
    {"folder",              QStyle::SP_DirIcon},                  // 12 (not used by the pane)
    {"user-bookmarks",      QStyle::SP_DialogYesButton},          // 13 favorites
    {"folder-open",         QStyle::SP_DirOpenIcon},              // 14 the root
};
// clang-format on

QIcon MakeFixedImage(const FixedImage& image)
{
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(image.theme));
    // A theme icon can be non-null and still have no sizes, which would paint nothing, so both are
    // tested.
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
    return QApplication::style()->standardIcon(image.fallback);
}

// Every row of the tree the same height.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the pane's height, not a copy: UpdateItemHeight changes the number and
    // the next layout uses it without a new delegate. The number has to stay alive as long as the
    // delegate is asked for sizes.
    RowHeightDelegate(const int& height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

private:
    const int& height_;
};

// A text shorter than the word simply compares unequal, as "ft" does with "ftp". It is a plain
// prefix test, so "https" also begins with "http".
bool BeginsWith(std::u16string_view text, std::u16string_view word) { return text.substr(0, word.size()) == word; }

// The branches' visibility keys, in branch order.
constexpr const char16_t* kVisibleKeys[TwkLibraryPane::kBranches] = {
    u"twk.library.desktop.visible",
    u"twk.library.drives.visible",
    u"twk.library.home.visible",
    u"twk.library.favorite.visible",
    u"twk.library.ftp.visible",
    u"twk.library.virtual.visible",
};

// A branch without a setting is shown, as 1 is the default; every value other than 1 hides it.
bool Visible(TwkLibraryPane::Branch branch) { return util::GetConfigInt(kVisibleKeys[static_cast<size_t>(branch)], 1) == 1; }

// Stores the place by name; ShellList looks the name up again when a menu needs the real location.
std::u16string CsidlAddress(std::u16string_view name) { return util::MakeAddress(u"csidl", name); }

// The item-id list (no terminator) of a shell place's address; nothing when it has none.
std::optional<std::string> ShellList(const std::u16string& address)
{
    std::u16string scheme, field, second;
    util::SplitAddress3(address, scheme, field, second);
    if (scheme == u"itemidlist") {
        // This list belongs to the function, so its bytes are copied into a string before it is
        // freed, and the caller has nothing to free.
        const sh::PIDL list = util::StringToItemIdList(field);
        if (!list) return std::nullopt;
        std::string bytes(sh::ListBytes(list));
        sh::FreeList(list);
        return bytes;
    }
    if (scheme == u"csidl") {
        std::string list;
        const int32_t csidl = util::CsidlFromName(field);
        // An unknown name gives a negative number and stops here, before the shell is asked for
        // the folder.
        if (csidl < 0 || FAILED(sh::GetSpecialFolderLocation(csidl, list))) return std::nullopt;
        return list;
    }
    if (scheme == u"fs") return sh::ListFromPath(platform::Utf16ToUtf8(field));
    return std::nullopt;
}

}  // namespace

// The order matters: the signals are connected first but stay without effect until ready_ is set
// at the end, and the images are loaded before the tree that uses them is built.
TwkLibraryPane::TwkLibraryPane(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QString::number(kTreeId));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A chosen entry opens at once and the root becomes current again: nothing stays selected.
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    tree_->setDragEnabled(false);
    tree_->setAcceptDrops(false);
    tree_->setIconSize(QSize(16, 16));
    tree_->setUniformRowHeights(true);
    tree_->setItemDelegate(new RowHeightDelegate(itemHeight_, tree_));
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(tree_);
    setFocusProxy(tree_);

    // Follows the current item, not a click, so moving with the keys opens an entry as well. The
    // previous item is not needed.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) { OpenItem(current); });
    connect(tree_, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowContextMenu(tree_->itemAt(at), tree_->viewport()->mapToGlobal(at)); });

    // Drive arrivals and removals come from the mount table's change notification.
    driveNotify_ = platform::ChangeNotifyRegister(GetSafeHwnd(), TwkMsgLibraryChangeNotify, {},
                                                  platform::SHCNE_MEDIAINSERTED | platform::SHCNE_MEDIAREMOVED |
                                                      platform::SHCNE_DRIVEREMOVED | platform::SHCNE_DRIVEADD,
                                                  platform::kChangeNotifyDrives);
    // The pane goes on without the notification; the drives are then listed again only by a
    // rebuild.
    if (!driveNotify_) LogMsg(u"error:SHChangeNotifyRegister failed.");
    UpdateFont();
    // Loaded before Rebuild, since Image answers an empty icon for an index that is not there yet.
    // Their table order makes each position match its image number.
    for (const FixedImage& image : kFixedImageLooks) images_.push_back(MakeFixedImage(image));
    Rebuild();
    // Last, so that setting the current item during construction opens nothing.
    ready_ = true;
}

TwkLibraryPane::~TwkLibraryPane()
{
    // First, so that a change of the current item while the tree is taken down no longer reaches
    // OpenItem's work.
    ready_ = false;
    if (driveNotify_) platform::ChangeNotifyDeregister(driveNotify_);
    DestroyWindow();
}

// The stored key is only compared with the entries the pane owns and is not followed, so a key
// whose entry has been erased gives null instead of a dangling pointer.
const TwkLibraryPane::Item* TwkLibraryPane::ItemOf(const QTreeWidgetItem* treeItem) const
{
    if (!treeItem) return nullptr;
    const auto* key = reinterpret_cast<const Item*>(treeItem->data(0, kItemRole).value<quintptr>());
    if (!key) return nullptr;
    const auto it = std::find_if(items_.begin(), items_.end(), [key](const std::unique_ptr<Item>& item) { return item.get() == key; });
    return it == items_.end() ? nullptr : it->get();
}

QIcon TwkLibraryPane::Image(int index) const
{
    return index >= 0 && index < ImageCount() ? images_[static_cast<size_t>(index)] : QIcon();
}

// No prefix in the table is the start of another, so the order of the rules does not affect the
// result. An "https" address matches the "http" rule.
int TwkLibraryPane::FavoriteImage(std::u16string_view address)
{
    struct Rule {
        std::u16string_view prefix;
        int image;
    };
    // clang-format off
    static constexpr Rule kRules[] = {
        {u"fs", kImageFolder}, {u"itemidlist", kImageFolder}, {u"archive", kImageFolder},
        {u"virtual", kImageVirtual}, {u"http", kImageHttp}, {u"ftp", kImageFtp}, {u"feed", kImageFeed},
        {u"niconico", kImageNiconico}, {u"search", kImageSearch}, {u"etp", kImageEtp}, {u"grep", kImageGrep},
    };
    // clang-format on
    for (const Rule& rule : kRules)
        if (BeginsWith(address, rule.prefix)) return rule.image;
    // Schemes without a rule, such as "csidl", look like folders.
    return kImageFolder;
}

std::optional<QUrl> TwkLibraryPane::WebUrl(const std::u16string& address)
{
    // The program writes a web address as its scheme and the escaped rest ("http://host\:8080/");
    // joining the fields again gives the web address for that form and for one typed as it is.
    std::u16string scheme, first;
    std::vector<std::u16string> rest;
    util::SplitAddress(address, scheme, first, rest);
    std::u16string text = scheme + u":" + first;
    for (const std::u16string& field : rest) text += u":" + field;
    // Strict mode makes a malformed address invalid instead of quietly correcting it.
    const QUrl url(platform::ToQString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    // Keeps other schemes from being handed to the desktop, which would start whatever program
    // handles them. QUrl stores the scheme in lower case, so "HTTP" passes too.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return std::nullopt;
    return url;
}

// False means either that the address was refused here, which is logged, or that the desktop could
// not open it.
bool TwkLibraryPane::OpenInBrowser(const std::u16string& address)
{
    const std::optional<QUrl> url = WebUrl(address);
    if (!url) {
        LogMsg(u"error:log:TwkLibraryPane.OpenInBrowser: not a web address [%s]", address);
        return false;
    }
    return QDesktopServices::openUrl(*url);
}

// ---- Building

QTreeWidgetItem* TwkLibraryPane::AddEntry(QTreeWidgetItem* parent, Branch branch, const std::u16string& name,
                                          const std::u16string& address, int image)
{
    // Each entry has its own allocation, so its address, the key in the tree, stays the same when
    // items_ grows.
    auto item = std::make_unique<Item>(Item{name, address, image, branch});
    auto* treeItem = new QTreeWidgetItem(parent, QStringList(platform::ToQString(name)));
    treeItem->setIcon(0, Image(image));
    // The address has to be read before the entry is moved into items_ below, because item is null
    // afterwards.
    treeItem->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item.get())));
    items_.push_back(std::move(item));
    return treeItem;
}

// Makes a header without an entry, so choosing it opens nothing and it has no context menu. The
// desktop and home branches use AddEntry for their top item instead and can be opened.
QTreeWidgetItem* TwkLibraryPane::AddHeader(Branch branch, const QString& text, int image)
{
    auto* header = new QTreeWidgetItem(root_, QStringList(text));
    header->setIcon(0, Image(image));
    headers_[static_cast<size_t>(branch)] = header;
    return header;
}

// Expects building_ to be set: taking out the current item can make Qt choose another one, which
// would otherwise be opened.
void TwkLibraryPane::ClearBranch(Branch branch)
{
    QTreeWidgetItem* header = Header(branch);
    if (!header) return;
    const QList<QTreeWidgetItem*> children = header->takeChildren();
    // Deleting a tree item also deletes the items below it, such as the pictures entry below the
    // documents.
    qDeleteAll(children);
    // The branch's old entries go with their tree items; the header's own entry (the desktop's) stays.
    const QTreeWidgetItem* headerItem = header;
    // Null for a header without an entry, and then every entry of the branch is erased below.
    const Item* keep = ItemOf(headerItem);
    std::erase_if(items_, [branch, keep](const std::unique_ptr<Item>& item) { return item->branch == branch && item.get() != keep; });
}

// Maps a system icon number to a place in images_, adding the icon on first use. With the 15 fixed
// images loaded, the first system icon gets 15, and asking for the same number again finds it in
// systemImages_.
int TwkLibraryPane::SystemImage(int32_t systemIndex, int fallback)
{
    if (systemIndex < 0) return fallback;
    if (const auto it = systemImages_.find(systemIndex); it != systemImages_.end()) return it->second;
    const QIcon icon = TwkSysIcons::Instance().Icon(systemIndex);
    // A failure is not remembered, so the same number is tried again next time.
    if (icon.isNull()) return fallback;
    images_.push_back(icon);
    const int index = ImageCount() - 1;
    systemImages_.emplace(systemIndex, index);
    return index;
}

// Starts from nothing, so branches come back collapsed; only a branch refilled under its old
// header keeps its state. The order of the Build calls is the order in the tree, because new items
// go to the end.
void TwkLibraryPane::Rebuild()
{
    building_ = true;
    tree_->clear();
    items_.clear();
    // Clearing the tree has deleted the headers, and the Build methods take a non-null pointer to
    // mean that a header can be used again.
    headers_.fill(nullptr);
    root_ = new QTreeWidgetItem(tree_, QStringList(QStringLiteral("ライブラリ")));
    root_->setIcon(0, Image(kImageRoot));
    if (Visible(Branch::Desktop)) BuildDesktop();
    if (Visible(Branch::Drives)) BuildDrives();
    if (Visible(Branch::Home)) BuildHome();
    if (Visible(Branch::Favorites)) BuildFavorites();
    if (Visible(Branch::Ftp)) BuildFtpHosts();
    if (Visible(Branch::Virtual)) BuildVirtualFolders();
    root_->setExpanded(true);
    // With the root current, the first entry the user picks counts as a change and opens.
    tree_->setCurrentItem(root_);
    building_ = false;
}

// Serves both the first build and a refill. The top item is an entry of its own, which ClearBranch
// leaves in place when the rest goes.
void TwkLibraryPane::BuildDesktop()
{
    QTreeWidgetItem* desktop = Header(Branch::Desktop);
    if (!desktop) {
        desktop = AddEntry(root_, Branch::Desktop, u"デスクトップ", CsidlAddress(u"CSIDL_DESKTOP"), kImageDesktop);
        headers_[static_cast<size_t>(Branch::Desktop)] = desktop;
    }
    // Read before the children are taken out and set again once the new ones are in; a new header
    // starts collapsed.
    const bool expanded = desktop->isExpanded();
    ClearBranch(Branch::Desktop);
    struct Place {
        const char16_t* text;
        const char16_t* name;
        int csidl;
        bool belowDocuments;
    };
    // clang-format off
    static constexpr Place kPlaces[] = {
        {u"マイ ドキュメント", u"CSIDL_PERSONAL",   sh::CSIDL_PERSONAL,   false},
        {u"マイ ピクチャ",     u"CSIDL_MYPICTURES", sh::CSIDL_MYPICTURES, true},
        {u"マイ ビデオ",       u"CSIDL_MYVIDEO",    sh::CSIDL_MYVIDEO,    true},
        {u"マイ ミュージック", u"CSIDL_MYMUSIC",    sh::CSIDL_MYMUSIC,    true},
        {u"マイ コンピュータ", u"CSIDL_DRIVES",     sh::CSIDL_DRIVES,     false},
        {u"マイ ネットワーク", u"CSIDL_NETWORK",    sh::CSIDL_NETWORK,    false},
    };
    // clang-format on
    QTreeWidgetItem* documents = nullptr;
    // The documents entry must come before those marked belowDocuments, since documents is filled
    // in on the way.
    for (const Place& place : kPlaces) {
        int image = kImageFolder;
        std::string list;
        // A place the shell cannot find is still listed, with the plain folder image.
        if (SUCCEEDED(sh::GetSpecialFolderLocation(place.csidl, list))) {
            // The shell's answer lacks the terminator, so a terminated copy is made for the icon
            // lookup and freed right after it.
            const sh::PIDL terminated = sh::AllocList(list);
            image = SystemImage(util::GetItemIdListSmallIcon(terminated), kImageFolder);
            sh::FreeList(terminated);
        }
        // Falls back to the desktop item when no documents entry has been added yet.
        QTreeWidgetItem* parent = place.belowDocuments && documents ? documents : desktop;
        QTreeWidgetItem* added = AddEntry(parent, Branch::Desktop, place.text, CsidlAddress(place.name), image);
        if (place.csidl == sh::CSIDL_PERSONAL) documents = added;
    }
    desktop->setExpanded(expanded);
}

void TwkLibraryPane::BuildDrives()
{
    QTreeWidgetItem* header = Header(Branch::Drives);
    if (!header) header = AddHeader(Branch::Drives, QStringLiteral("ドライブ"), kImageDrives);
    const bool expanded = header->isExpanded();
    ClearBranch(Branch::Drives);
    for (const sh::Drive& drive : sh::ListDrives()) {
        const std::u16string root = platform::Utf8ToUtf16(drive.mountPoint);
        std::u16string address;
        int image = kImageDrives;
        // A mount point that has an item-id list gets its address and icon from it; one without is
        // addressed by its path and keeps the drive image.
        if (const std::optional<std::string> list = sh::ListFromPath(drive.mountPoint)) {
            const sh::PIDL terminated = sh::AllocList(*list);
            address = util::MakeAddress(u"itemidlist", util::ItemIdListToString(terminated));
            image = SystemImage(util::GetItemIdListSmallIcon(terminated), kImageDrives);
            sh::FreeList(terminated);
        } else {
            address = util::MakeAddress(u"fs", root);
        }
        // The mount point's own name; the root is "/".
        const size_t slash = root.find_last_of(u'/');
        // For "/media/usb" the last slash is at 6, so the name is "usb". For "/" nothing follows
        // the slash and the whole path is used.
        const std::u16string name = slash == std::u16string::npos || slash + 1 == root.size() ? root : root.substr(slash + 1);
        AddEntry(header, Branch::Drives, name, address, image);
    }
    header->setExpanded(expanded);
}

// The entry is its own header and has no children, so there is nothing to clear or to expand.
void TwkLibraryPane::BuildHome()
{
    headers_[static_cast<size_t>(Branch::Home)] = AddEntry(root_, Branch::Home, u"ホーム", CsidlAddress(u"CSIDL_PERSONAL"), kImageHome);
}

void TwkLibraryPane::BuildFavorites()
{
    QTreeWidgetItem* header = Header(Branch::Favorites);
    if (!header) header = AddHeader(Branch::Favorites, QStringLiteral("お気に入り"), kImageFavorites);
    const bool expanded = header->isExpanded();
    ClearBranch(Branch::Favorites);
    // Without a system object the header still appears, only empty. Null records are skipped.
    if (TwkSys* sys = CoreSys())
        for (const auto& favorite : sys->favorites.Records())
            if (favorite) AddEntry(header, Branch::Favorites, favorite->name, favorite->address, FavoriteImage(favorite->address));
    header->setExpanded(expanded);
}

// The server name serves both as the text and as the address field, so an entry stores nothing
// else of the host record.
void TwkLibraryPane::BuildFtpHosts()
{
    QTreeWidgetItem* header = Header(Branch::Ftp);
    if (!header) header = AddHeader(Branch::Ftp, QStringLiteral("Ftp"), kImageFtp);
    const bool expanded = header->isExpanded();
    ClearBranch(Branch::Ftp);
    if (TwkSys* sys = CoreSys())
        for (const auto& host : sys->ftpHosts.Records())
            if (host) AddEntry(header, Branch::Ftp, host->server, util::MakeAddress(u"ftp", host->server), kImageFtp);
    header->setExpanded(expanded);
}

// A folder is addressed by its name, so a renamed folder can be opened from here only after the
// branch is refilled.
void TwkLibraryPane::BuildVirtualFolders()
{
    QTreeWidgetItem* header = Header(Branch::Virtual);
    if (!header) header = AddHeader(Branch::Virtual, QStringLiteral("仮想フォルダ"), kImageVirtual);
    const bool expanded = header->isExpanded();
    ClearBranch(Branch::Virtual);
    if (TwkSys* sys = CoreSys())
        for (const auto& folder : sys->virtualFolders.Records())
            if (folder) AddEntry(header, Branch::Virtual, folder->name, util::MakeAddress(u"virtual", folder->name), kImageFolder);
    header->setExpanded(expanded);
}

void TwkLibraryPane::RebuildBranch(Branch branch)
{
    // A hidden branch has no header. Without this test the Build method would add one at the end
    // of the tree in spite of the setting.
    if (!Header(branch)) return;  // not shown
    building_ = true;
    switch (branch) {
    case Branch::Desktop: BuildDesktop(); break;
    case Branch::Drives: BuildDrives(); break;
    // Home is a single fixed entry with nothing below it to refill.
    case Branch::Home: break;
    case Branch::Favorites: BuildFavorites(); break;
    case Branch::Ftp: BuildFtpHosts(); break;
    case Branch::Virtual: BuildVirtualFolders(); break;
    }
    // A chosen entry that went with its branch leaves the selection on the root.
    if (!tree_->currentItem()) tree_->setCurrentItem(root_);
    building_ = false;
}

// ---- Opening

void TwkLibraryPane::SelectRoot()
{
    // The flag is a plain bool, not a counter: calling this during a rebuild would clear it too
    // early, so Rebuild and RebuildBranch set the current item themselves.
    building_ = true;
    tree_->setCurrentItem(root_);
    building_ = false;
}

void TwkLibraryPane::OpenItem(QTreeWidgetItem* chosen)
{
    // Lets through only changes made after construction and outside a rebuild.
    if (!ready_ || building_) return;
    const Item* item = ItemOf(chosen);
    if (!item) return;
    // Copied because opening may lead to a rebuild that frees the entry.
    const std::u16string address = item->address;
    util::TwkXTabHost* host = util::TabHost();
    bool opened = false;
    // The active tab is tried unless the setting is 1. If it does not take the address, opened
    // stays false and a new tab is used.
    if (host && util::GetConfigInt(u"twk.library.open_newtab_always", 0) != 1) opened = host->OpenAddressInActiveTab(address);
    if (!opened) OpenInNewTab(address);
    // Choosing the same entry again is then again a change of the selection.
    SelectRoot();
}

void TwkLibraryPane::OpenInNewTab(const std::u16string& address)
{
    // Does nothing as long as there is no tab host.
    if (util::TwkXTabHost* host = util::TabHost()) host->OpenAddressInNewTab(address);
}

// ---- Menus

void TwkLibraryPane::ShowContextMenu(QTreeWidgetItem* at, const QPoint& screenPoint)
{
    // Null for an empty spot in the tree, for the root and for headers without an entry; none of
    // these gets a menu.
    const Item* found = ItemOf(at);
    if (!found) return;
    const Item item = *found;  // the menu's commands may rebuild the tree
    // Each method answers true when the entry is its concern, even if no menu could be shown, and
    // that ends the search. The plain menu takes what is left.
    if (ShowShellMenu(item, screenPoint)) return;
    if (ShowWebMenu(item, screenPoint)) return;
    ShowPlainMenu(item, screenPoint);
}

// Shows the shell's own menu for the place, with the new-tab command put on top. The shell builds
// such a menu from a parent folder and a child in it, so the place's list is split into these two.
bool TwkLibraryPane::ShowShellMenu(const Item& item, const QPoint& screenPoint)
{
    const std::u16string& address = item.address;
    if (!BeginsWith(address, u"itemidlist") && !BeginsWith(address, u"csidl") && !BeginsWith(address, u"fs")) return false;
    const std::optional<std::string> list = ShellList(address);
    if (!list) return true;  // a place without a list gets no menu
    const std::optional<std::vector<sh::IdView>> ids = sh::SplitIds(*list);
    // The desktop itself is no child of a folder: it gets the plain menu.
    if (!ids || ids->empty()) return false;
    const std::string last(ids->back().bytes);
    // Everything but the last id: with ids of 20, 30 and 14 bytes, the parent is the first 50 of
    // 64 bytes.
    const std::string parent = list->substr(0, list->size() - last.size());
    libqz::qzShellFolderPtr folder = sh::Folder::Desktop();
    // An empty parent means that the place lies directly on the desktop, whose folder is already
    // in hand, so there is nothing to bind.
    if (!parent.empty() && FAILED(sh::Folder::Desktop()->BindToObject(parent, folder))) return true;
    const sh::PIDL child = sh::AllocList(last);
    if (!child) return true;
    libqz::qzContextMenu menu;
    const sh::PCIDL children[] = {child};
    int answer = 0;
    if (menu.Create(folder, this, children, 1)) {
        QMenu* popup = menu.GetMenu();
        const QList<QAction*> actions = popup->actions();
        QAction* first = actions.isEmpty() ? nullptr : actions.front();
        auto* own = new QAction(QStringLiteral("新しいタブで開く"), popup);
        // Placed above the shell's command range so that it cannot clash with one of the shell's
        // commands. The answer tested after the menu is the bare command number again.
        own->setData(libqz::qzContextMenu::kLastCommand + kCmdOpenInNewTab);
        // Both insertions go in front of the old first action, which gives the own command, the
        // separator, then the shell's commands. If the menu was empty, first is null and Qt
        // appends.
        popup->insertAction(first, own);
        popup->insertSeparator(first);
        answer = menu.Track(screenPoint, this);
        menu.Destroy();
    }
    // The menu was built on this child, so it is freed only after tracking has ended, on the path
    // where Create failed as well.
    sh::FreeList(child);
    // Opening waits until the menu is destroyed, as it may rebuild the tree.
    if (answer == kCmdOpenInNewTab) OpenInNewTab(item.address);
    return true;
}

bool TwkLibraryPane::ShowWebMenu(const Item& item, const QPoint& screenPoint)
{
    if (!BeginsWith(item.address, u"http")) return false;
    QMenu menu(this);
    menu.addAction(QStringLiteral("新しいタブで開く"))->setData(kCmdOpenInNewTab);
    menu.addAction(QStringLiteral("ブラウザで開く"))->setData(kCmdOpenInBrowser);
    const int answer = platform::ui::TrackPopupMenu(menu, screenPoint);
    if (answer == kCmdOpenInNewTab) OpenInNewTab(item.address);
    else if (answer == kCmdOpenInBrowser) OpenInBrowser(item.address);
    // True even when the menu was dismissed, or the plain menu would open right after it.
    return true;
}

// Last in line: for the desktop itself and for schemes the other two menus turn down, such as
// "ftp" and "virtual".
void TwkLibraryPane::ShowPlainMenu(const Item& item, const QPoint& screenPoint)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("新しいタブで開く"))->setData(kCmdOpenInNewTab);
    if (platform::ui::TrackPopupMenu(menu, screenPoint) == kCmdOpenInNewTab) OpenInNewTab(item.address);
}

// ---- Looks

void TwkLibraryPane::UpdateColors()
{
    const TwkThemeServer* themes = CoreSys() ? CoreSys()->themes.get() : nullptr;
    // Without a theme the tree keeps its present palette.
    if (!themes) return;
    TwkThemeColor window(themes);
    window.Resolve(u"window.pane.library");
    QPalette palette = tree_->palette();
    palette.setColor(QPalette::Base, util::ToQColor(window.back));
    palette.setColor(QPalette::Text, util::ToQColor(window.fore));
    tree_->setPalette(palette);
}

void TwkLibraryPane::UpdateFont()
{
    tree_->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void TwkLibraryPane::UpdateItemHeight()
{
    // Measures the tree's font, so UpdateFont has to run first. A font 20 high, if above the
    // minimum, with a space setting of 4 gives rows of 24.
    itemHeight_ = std::max(kMinItemHeight, QFontMetrics(tree_->font()).height()) + util::GetConfigInt(u"twk.library.pane.tree.space", 0);
    // The delegate sees the new height through its reference, but sizes already laid out change
    // only with a new layout.
    tree_->doItemsLayout();
}

bool TwkLibraryPane::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case TwkMsgLibraryChangeNotify: {
        // What changed does not matter: the drives are listed again.
        platform::ChangeNotification taken;
        platform::ChangeNotifyTake(driveNotify_, wParam, taken);
        RebuildBranch(Branch::Drives);
        break;
    }
    case TwkMsgUpdateVirtualFolders: {
        // Measures until the end of this block, so the scope covers the refill below.
        libqz::qzProfileScope scope("TwkLibraryPane.OnTwkMsgUpdateVirtualFolders");
        RebuildBranch(Branch::Virtual);
        break;
    }
    case TwkMsgUpdateFavorites: {
        libqz::qzProfileScope scope("TwkLibraryPane.OnTwkMsgUpdateFavorites");
        RebuildBranch(Branch::Favorites);
        break;
    }
    case TwkMsgUpdateOptions:
        UpdateFont();
        UpdateItemHeight();
        // A full rebuild, because the options decide which branches are shown and RebuildBranch
        // cannot add or remove a header.
        Rebuild();
        break;
    case TwkMsgUpdateTheme: UpdateColors(); break;
    case TwkMsgUpdateFonts:
        UpdateFont();
        UpdateItemHeight();
        break;
    // Other messages take their result from the base and skip the 0 set below.
    default: return platform::Wnd::OnMessage(msg, wParam, lParam, result);
    }
    result = 0;
    return true;
}

}  // namespace twk

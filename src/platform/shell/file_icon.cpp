/*
 * Picks the icon name and the overlay of a file-system object, as two separate questions.
 * IconNameForPath follows links and sends folders through SpecialFolderIconName, with "folder" as
 * the fallback; files, and paths that stat cannot examine, are named by their last component.
 * OverlayForPath uses lstat instead, so it judges a link itself and not its target.
 */
#include "platform/shell/file_icon.h"

#include "platform/fs/path_parts.h"
#include "platform/shell/mime.h"
#include "platform/shell/shortcut.h"
#include "platform/shell/xdg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace platform::shell {

namespace {

std::string_view LastComponent(std::string_view path)
{
    path = WithoutTrailingSlashes(path);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::u16string SpecialFolderIconName(const std::string& path)
{
    const std::string_view p = WithoutTrailingSlashes(path);
    const std::string home = HomeDir();
    if (p.empty() || home.empty()) return {};
    if (p == WithoutTrailingSlashes(home)) return u"user-home";
    // Has to precede the parent test below, which turns away whatever does not lie directly in the
    // home folder.
    if (p == WithoutTrailingSlashes(DataHome() + "/Trash/files")) return u"user-trash";
    // The user's folders live in the home folder; nothing else needs their table read.
    if (ParentFolder(p) != WithoutTrailingSlashes(home)) return {};
    static constexpr struct {
        UserDir dir;
        const char16_t* icon;
    } kUserDirs[] = {
        {UserDir::Desktop, u"user-desktop"},
        {UserDir::Documents, u"folder-documents"},
        {UserDir::Download, u"folder-download"},
        {UserDir::Music, u"folder-music"},
        {UserDir::Pictures, u"folder-pictures"},
        {UserDir::PublicShare, u"folder-publicshare"},
        {UserDir::Templates, u"folder-templates"},
        {UserDir::Videos, u"folder-videos"},
    };
    for (const auto& entry : kUserDirs) {
        const auto dir = UserDirPath(entry.dir);
        if (dir && WithoutTrailingSlashes(*dir) == p) return entry.icon;
    }
    return {};
}

std::u16string IconNameForPath(const std::string& path)
{
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::u16string special = SpecialFolderIconName(path);
        return special.empty() ? std::u16string(u"folder") : special;
    }
    const std::string_view name = LastComponent(path);
    if (name.empty()) return {};
    return MimeInfoForName(std::string(name)).iconName;
}

IconOverlay OverlayForPath(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return IconOverlay::kNone;
    // Decided before the access calls, which follow links: a link whose target is gone is still
    // kLink, not kUnreadable.
    if (S_ISLNK(st.st_mode)) return IconOverlay::kLink;
    if (S_ISREG(st.st_mode) && std::string_view(path).ends_with(".desktop") && ResolveShortcut(path))
        return IconOverlay::kLink;
    // Reading is tested before writing, so an object that allows neither is kUnreadable. For an
    // ordinary owner, mode 0444 gives kReadOnly and mode 0200 kUnreadable.
    if (::access(path.c_str(), R_OK) != 0) return IconOverlay::kUnreadable;
    if (::access(path.c_str(), W_OK) != 0) return IconOverlay::kReadOnly;
    return IconOverlay::kNone;
}

}  // namespace platform::shell

#pragma once
// The shell namespace: the desktop, its virtual roots and the file system below them, addressed by
// item-id lists (item_id.h). This is the one interface that the folder kinds, the folder tree and
// the library pane build on.
//
// Structure of an absolute list (checked by Locate on every use):
//   []                                  the desktop
//   [computer] / [network]              the computer (drives) / the mounted network shares
//   [computer][mount root][names...]    a file-system item (the canonical form of a path)
//   [network][mount root][names...]     the same, reached through the network root
//   [home][names...]                    the home folder and what lies below it
//   [trash][names...]                   the home Trash and the items in its "files" folder
// In [names...] every id but the last is a directory.
//
// The desktop's children are its places (home, computer, network, Trash, in that order), then the
// entries of the desktop folder ($XDG_DESKTOP_DIR), each by its own canonical list (more than one
// id). The computer's children are the drives (drives.h), the network's the mounted shares. An
// item of the Trash is shown by the name it had; its parsing name is its path inside the Trash.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_error.h"
#include "platform/base/win_types.h"
#include "platform/shell/item_id.h"

namespace platform::shell {

// Attribute bits of an item (the design's SFGAO values).
inline constexpr uint32_t SFGAO_CANCOPY = 0x1;
inline constexpr uint32_t SFGAO_CANMOVE = 0x2;
inline constexpr uint32_t SFGAO_CANLINK = 0x4;
inline constexpr uint32_t SFGAO_CANRENAME = 0x10;
inline constexpr uint32_t SFGAO_CANDELETE = 0x20;
inline constexpr uint32_t SFGAO_LINK = 0x10000;
inline constexpr uint32_t SFGAO_READONLY = 0x40000;
inline constexpr uint32_t SFGAO_HIDDEN = 0x80000;
inline constexpr uint32_t SFGAO_STREAM = 0x400000;  // never set here: no file is browsed as a folder
inline constexpr uint32_t SFGAO_REMOVABLE = 0x2000000;
inline constexpr uint32_t SFGAO_FILESYSANCESTOR = 0x10000000;
inline constexpr uint32_t SFGAO_FOLDER = 0x20000000;
inline constexpr uint32_t SFGAO_FILESYSTEM = 0x40000000;
inline constexpr uint32_t SFGAO_HASSUBFOLDER = 0x80000000;

// Display-name flags.
inline constexpr uint32_t SHGDN_NORMAL = 0;
inline constexpr uint32_t SHGDN_INFOLDER = 0x1;
inline constexpr uint32_t SHGDN_FOREDITING = 0x1000;
inline constexpr uint32_t SHGDN_FORADDRESSBAR = 0x4000;  // a place with a path: the whole path
inline constexpr uint32_t SHGDN_FORPARSING = 0x8000;

// Special-folder numbers with a counterpart here (others are "not found").
inline constexpr int CSIDL_DESKTOP = 0x00;
inline constexpr int CSIDL_PERSONAL = 0x05;
inline constexpr int CSIDL_BITBUCKET = 0x0A;
inline constexpr int CSIDL_MYMUSIC = 0x0D;
inline constexpr int CSIDL_MYVIDEO = 0x0E;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x10;
inline constexpr int CSIDL_DRIVES = 0x11;
inline constexpr int CSIDL_NETWORK = 0x12;
inline constexpr int CSIDL_FONTS = 0x14;
inline constexpr int CSIDL_TEMPLATES = 0x15;
inline constexpr int CSIDL_APPDATA = 0x1A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x1C;
inline constexpr int CSIDL_INTERNET_CACHE = 0x20;
inline constexpr int CSIDL_MYPICTURES = 0x27;
inline constexpr int CSIDL_PROFILE = 0x28;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x2E;

// Structural view of a valid absolute list.
struct Location {
    std::optional<VirtualRoot> root;  // none: the desktop
    std::string mount;                // mount root below computer/network, empty when none
    std::vector<std::string> names;   // path components below the root or mount
    bool lastIsFile = false;
};

// Validates framing and structure of absolute list bytes (terminator excluded).
std::optional<Location> Locate(std::string_view list);
// The POSIX path of a file-system item; nothing for virtual items and invalid lists.
std::optional<std::string> FileSystemPath(std::string_view list);
// The canonical list of an existing absolute path; nothing when it does not exist.
std::optional<std::string> ListFromPath(std::string_view path);
std::string RootList(VirtualRoot root);

// A folder of the namespace, named by its absolute list. Relative lists passed to it are one or
// more ids below it; result codes follow the design (E_INVALIDARG for malformed lists, E_FAIL when
// the item does not exist or is no folder).
class Folder {
public:
    explicit Folder(std::string list) : list_(std::move(list)) {}
    static std::shared_ptr<const Folder> Desktop();

    const std::string& List() const { return list_; }
    HRESULT BindToObject(std::string_view relative, std::shared_ptr<const Folder>& out) const;
    HRESULT GetDisplayNameOf(std::string_view relative, uint32_t flags, std::u16string& out) const;
    HRESULT ParseDisplayName(std::u16string_view name, std::string& relative) const;
    HRESULT GetAttributesOf(std::string_view relative, uint32_t& attributes) const;
    // The child ids, one per item, sorted by bytes (the desktop's roots in their fixed order).
    HRESULT EnumObjects(std::vector<std::string>& children) const;
    // The same, with each child's attributes (as GetAttributesOf gives them) in `attributes`: one
    // status per entry instead of a listing followed by a look-up per child.
    HRESULT EnumObjects(std::vector<std::string>& children, std::vector<uint32_t>* attributes) const;

private:
    std::string list_;
};

// Display name and attributes of an absolute list.
std::optional<std::u16string> DisplayNameOf(std::string_view list, uint32_t flags);
std::optional<uint32_t> AttributesOf(std::string_view list);

// Special folders: the list (S_OK), or HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a number with
// no counterpart here and for a folder that does not exist. The desktop, the computer, the network
// and the Trash are the places above; the documents, music, videos, pictures, desktop, templates
// and public (common documents) folders are the XDG user folders; the profile is the home folder;
// application data, local application data and the internet cache are the XDG configuration,
// data and cache folders; the fonts are $XDG_DATA_HOME/fonts.
HRESULT GetSpecialFolderLocation(int csidl, std::string& list);
std::optional<std::string> GetSpecialFolderPath(int csidl);

}  // namespace platform::shell

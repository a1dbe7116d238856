#pragma once
// The "open address" menu and the address dialog behind each of its commands.
//
// Commands: 33548 "フォルダ...", the special folders 33549-33554 (listed with 33554 right after
// 33550), then 33555 "ファイル検索..." up to 33564 "直接入力...". A special folder needs no dialog;
// the one-line questions are asked here; the search, Everything search, grep, SmileVideo ranking and
// tag dialogs belong to their folder kinds, which register them (SetAddressDialog). Every dialog is
// modal and anything but OK gives no address. UI thread only.

#include <functional>
#include <string>

class QMenu;
class QWidget;

namespace twk::util {

inline constexpr int cCmdOpenFolder = 33548;
inline constexpr int cCmdOpenDesktop = 33549;
inline constexpr int cCmdOpenDrives = 33550;
inline constexpr int cCmdOpenPictures = 33551;
inline constexpr int cCmdOpenMusic = 33552;
inline constexpr int cCmdOpenVideo = 33553;
inline constexpr int cCmdOpenDocuments = 33554;
inline constexpr int cCmdOpenSearch = 33555;
inline constexpr int cCmdOpenEverything = 33556;
inline constexpr int cCmdOpenFtp = 33557;
inline constexpr int cCmdOpenGrep = 33558;
inline constexpr int cCmdOpenWeb = 33559;
inline constexpr int cCmdOpenFeed = 33560;
inline constexpr int cCmdOpenSmileVideo = 33561;
inline constexpr int cCmdOpenTag = 33562;
inline constexpr int cCmdOpenVirtual = 33563;
inline constexpr int cCmdOpenDirect = 33564;

// A folder kind's address dialog: the address built from what the user entered, "" when cancelled.
using AddressDialog = std::function<std::u16string(QWidget* owner)>;
// Registers (or with an empty function removes) the dialog of 33555, 33556, 33558, 33561 or 33562.
void SetAddressDialog(int command, AddressDialog dialog);

// Fills the menu with the commands in menu order; each action carries its command id as data.
void FillOpenAddressMenu(QMenu& menu);
// Shows the menu at the cursor and posts the chosen command to the main frame (WM_COMMAND); returns
// the command, 0 when nothing was chosen.
int ShowOpenAddressMenu();
// The address for a command of the menu; "" when cancelled, when nothing was entered and for other
// commands. A path typed into "フォルダ..." or "直接入力..." (a text that begins with no address
// scheme) becomes the address of that folder: "~" stands for the home folder, and a relative path
// is taken below base (the folder the tab shows) when base is an absolute path.
std::u16string AskAddress(int command, QWidget* owner = nullptr, const std::u16string& base = {});
// The path a typed text names: "~" and "~/..." below the home folder, a relative path below base
// when base is absolute; anything else unchanged.
std::u16string ExpandPath(const std::u16string& text, const std::u16string& base);

}  // namespace twk::util

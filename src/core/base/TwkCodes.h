/*
 * Constants shared by code that raises events, posts messages or returns results. Event codes are
 * grouped in blocks with gaps between them, and messages are offsets from WM_APP, so the two
 * number ranges do not overlap and one 32-bit value can carry either. GetEventName turns such a
 * value into text from a separate sorted table, so a new constant stays "(null)" there until it
 * gets a row. The result codes stand apart: they are outside the namespace, and their sign tells
 * failure from success.
 */
#pragma once
// The program's three numbered vocabularies: event codes (raised on signals), window messages
// (WM_APP + n, posted to message windows) and result codes. The numbers are part of the program's
// contract with every subsystem and never change.

#include <cstdint>

#include "platform/base/win_types.h"

namespace twk {

// ---- Event codes. Codes ending in "E" close a block and are never raised.
inline constexpr uint32_t cEventUnknown = 0;

inline constexpr uint32_t cEventJobStart = 100;
inline constexpr uint32_t cEventJobFinish = 101;
// Has no row in the name table, so GetEventName(102) gives "(null)".
inline constexpr uint32_t cEventJobProgress = 102;
// One past the last job event (102). A code added to the block has to come before it, yet the
// numbers already given out must stay, so the block is full as it stands.
inline constexpr uint32_t cEventJobE = 103;

inline constexpr uint32_t cEventItemQueryInfoBegin = 200;
inline constexpr uint32_t cEventItemQueryInfoFinish = 201;
inline constexpr uint32_t cEventItemQueryInfoNewJob = 202;
inline constexpr uint32_t cEventItemUpdate = 203;  // payload: the item id itself

inline constexpr uint32_t cEventFolderBeginEnum = 300;
inline constexpr uint32_t cEventFolderEndEnum = 301;
// The six item and folder changes from here to 307 recur in the same order as view events 607 to
// 612, each 305 higher, and as the cMsgDoc messages WM_APP + 49 to + 54.
inline constexpr uint32_t cEventFolderCreateItem = 302;
inline constexpr uint32_t cEventFolderDeleteItem = 303;
inline constexpr uint32_t cEventFolderRenameItem = 304;
inline constexpr uint32_t cEventFolderUpdateItem = 305;
inline constexpr uint32_t cEventFolderUpdateItems = 306;
inline constexpr uint32_t cEventFolderUpdateFolder = 307;
inline constexpr uint32_t cEventFolderE = 308;

inline constexpr uint32_t cEventTaskStart = 400;
inline constexpr uint32_t cEventTaskFinish = 401;
inline constexpr uint32_t cEventTaskReady = 402;  // named only; nothing raises it
inline constexpr uint32_t cEventTaskStartJob = 403;
inline constexpr uint32_t cEventTaskFinishJob = 404;
inline constexpr uint32_t cEventTaskNewJob = 405;
inline constexpr uint32_t cEventTaskRemoveJob = 406;  // named only; nothing raises it
inline constexpr uint32_t cEventTaskE = 407;

// These lie in the four hundreds but beyond cEventTaskE (407), so a range test that ends at
// cEventTaskE leaves them out. The block has no closing code of its own.
inline constexpr uint32_t cEventTaskManagerPushJob = 450;
inline constexpr uint32_t cEventTaskManagerRemoveJob = 451;
inline constexpr uint32_t cEventTaskManagerSuspendJob = 452;
inline constexpr uint32_t cEventTaskManagerResumeJob = 453;

inline constexpr uint32_t cEventViewServerFilterResult = 500;
inline constexpr uint32_t cEventViewServerFiltering = 501;
inline constexpr uint32_t cEventViewServerFilterSorting = 502;
// This code and the next two have no names in the diagnostics, though the closing code after them
// has one.
inline constexpr uint32_t cEventViewServerPending = 503;
inline constexpr uint32_t cEventViewServerComplete = 504;
inline constexpr uint32_t cEventViewServerUpdate = 505;
inline constexpr uint32_t cEventViewServerE = 506;

inline constexpr uint32_t cEventViewUnknown = 600;
inline constexpr uint32_t cEventViewBeginEnumItem = 601;
inline constexpr uint32_t cEventViewEndEnumItem = 602;
// The numbers 603 to 606 are not used here; the sequence resumes at 607.
inline constexpr uint32_t cEventViewCreateItem = 607;
inline constexpr uint32_t cEventViewDeleteItem = 608;
inline constexpr uint32_t cEventViewRenameItem = 609;
inline constexpr uint32_t cEventViewUpdateItem = 610;
inline constexpr uint32_t cEventViewUpdateItems = 611;
inline constexpr uint32_t cEventViewUpdateFolder = 612;
inline constexpr uint32_t cEventViewClearItems = 613;
inline constexpr uint32_t cEventViewCommand = 614;
inline constexpr uint32_t cEventViewUpdateFilter = 615;
// Unnamed in the diagnostics, unlike the codes on either side of it.
inline constexpr uint32_t cEventViewSortChanged = 616;
inline constexpr uint32_t cEventViewE = 617;

inline constexpr uint32_t cEventControllerWndMsg = 700;
inline constexpr uint32_t cEventControllerPreSetFolder = 701;
inline constexpr uint32_t cEventControllerSetFolder = 702;
inline constexpr uint32_t cEventControllerPreClearFolder = 703;
inline constexpr uint32_t cEventControllerClearFolder = 704;
// This one and cEventControllerRefreshFolder are the two controller events without a name in the
// table.
inline constexpr uint32_t cEventControllerPreRefreshFolder = 705;
inline constexpr uint32_t cEventControllerRefreshFolder = 706;
inline constexpr uint32_t cEventControllerE = 707;

inline constexpr uint32_t cEventWorkerThreadFinishJob = 800;
inline constexpr uint32_t cEventWorkerThreadE = 801;

// The block starts at 901, not 900, and has no closing code. None of its events is named, so a log
// shows "(null)" for them.
inline constexpr uint32_t cEventViewHelperDropRedraw = 901;
inline constexpr uint32_t cEventViewHelperDropItemRedraw = 902;  // payload: the shown position
inline constexpr uint32_t cEventViewHelperHitTest = 903;
inline constexpr uint32_t cEventViewHelperDropHighlight = 904;
inline constexpr uint32_t cEventViewHelperQuerySelected = 905;
inline constexpr uint32_t cEventViewHelperQueryFocus = 906;

inline constexpr uint32_t cEventMainFrameMenuPopup = 1001;
inline constexpr uint32_t cEventMainFrameMenuImage = 1002;

// ---- Window messages (WM_APP + n). 32775, 32804 and 32844 are unused.
inline constexpr UINT cMsgUnknown = WM_APP + 0;
inline constexpr UINT cMsgNotify = WM_APP + 1;
inline constexpr UINT cMsgSetAddress = WM_APP + 2;
// The constants that start with TwkMsg have no rows in the name table, so GetEventName gives
// "(null)" for each of them; the cMsg ones are mostly named.
inline constexpr UINT TwkMsgCloseCmdBar = WM_APP + 3;
inline constexpr UINT TwkMsgExecCmdBarCommand = WM_APP + 4;
inline constexpr UINT TwkMsgQSearch = WM_APP + 5;
inline constexpr UINT TwkMsgQSearchSetting = WM_APP + 6;
// The offset jumps from 6 to 8: WM_APP is 32768, so the skipped 7 is the unused 32775. In the same
// way the skipped 36 is 32804 and the skipped 76 is 32844.
inline constexpr UINT TwkMsgISearchSetting = WM_APP + 8;
inline constexpr UINT TwkMsgISearchChange = WM_APP + 9;
inline constexpr UINT TwkMsgFindNext = WM_APP + 10;
inline constexpr UINT TwkMsgInputDone = WM_APP + 11;  // raised on the main frame's signal, never posted
inline constexpr UINT TwkMsgUpdateTheme = WM_APP + 12;
inline constexpr UINT TwkMsgUpdateFilters = WM_APP + 13;
inline constexpr UINT TwkMsgUpdateSmartTags = WM_APP + 14;
inline constexpr UINT TwkMsgUpdateExternalPrograms = WM_APP + 15;
inline constexpr UINT TwkMsgExecExternalProgram = WM_APP + 16;
inline constexpr UINT TwkMsgUpdateKeyMap = WM_APP + 17;
inline constexpr UINT TwkMsgUpdateVirtualFolders = WM_APP + 18;
inline constexpr UINT TwkMsgUpdateFavorites = WM_APP + 19;
inline constexpr UINT TwkMsgSetViewFocus = WM_APP + 20;
inline constexpr UINT TwkMsgFocusItemChanged = WM_APP + 21;
inline constexpr UINT TwkMsgNotifyFocus = WM_APP + 22;
inline constexpr UINT TwkMsgGetFocusItem = WM_APP + 23;
inline constexpr UINT TwkMsgUpdateLog = WM_APP + 24;
inline constexpr UINT TwkMsgUpdateLogFind = WM_APP + 25;
inline constexpr UINT TwkMsgUpdateLogClear = WM_APP + 26;
inline constexpr UINT TwkMsgOptionPageShow = WM_APP + 27;
inline constexpr UINT TwkMsgOptionPageCollect = WM_APP + 28;
inline constexpr UINT TwkMsgOptionPageStore = WM_APP + 29;
inline constexpr UINT TwkMsgCloseView = WM_APP + 30;
inline constexpr UINT TwkMsgClose = WM_APP + 31;
inline constexpr UINT TwkMsgSlide = WM_APP + 32;  // raised on the main frame's signal, never posted
inline constexpr UINT TwkMsgUpdateOptions = WM_APP + 33;
inline constexpr UINT TwkMsgUpdateFonts = WM_APP + 34;
inline constexpr UINT TwkMsgOpenFile = WM_APP + 35;
// Follows TwkMsgOpenFile at + 35, leaving + 36 out.
inline constexpr UINT cMsgFolderTreeFileChangeInfoDesktop = WM_APP + 37;
inline constexpr UINT cMsgFolderTreeFileChangeInfoMyCom = WM_APP + 38;
inline constexpr UINT TwkMsgLibraryChangeNotify = WM_APP + 39;
inline constexpr UINT cMsgTaskFinish = WM_APP + 40;  // wParam = the ended task's thread id
inline constexpr UINT cMsgDlgUpdateProgress = WM_APP + 41;
inline constexpr UINT cMsgDlgUpdateMsg = WM_APP + 42;
inline constexpr UINT cMsgDlgUpdateSubMsg = WM_APP + 43;
inline constexpr UINT cMsgDlgShowQuestionMsgBox = WM_APP + 44;
inline constexpr UINT cMsgDlgShowAlertMsgBox = WM_APP + 45;
inline constexpr UINT cMsgDlgShowErrorMsgBox = WM_APP + 46;
inline constexpr UINT cMsgDlgClose = WM_APP + 47;
inline constexpr UINT cMsgDocUnknown = WM_APP + 48;
inline constexpr UINT cMsgDocCreateItem = WM_APP + 49;
inline constexpr UINT cMsgDocDeleteItem = WM_APP + 50;
inline constexpr UINT cMsgDocRenameItem = WM_APP + 51;
inline constexpr UINT cMsgDocUpdateItem = WM_APP + 52;
inline constexpr UINT cMsgDocUpdateItems = WM_APP + 53;
inline constexpr UINT cMsgDocUpdateFolder = WM_APP + 54;
inline constexpr UINT cMsgDocQueryInfo = WM_APP + 55;
inline constexpr UINT cMsgDocSetServer = WM_APP + 56;
// One past the last document message (+ 56), and itself a number in use, so the notification range
// can only begin at + 58.
inline constexpr UINT cMsgDocNum = WM_APP + 57;
// The file-system folder's 17 change-notification messages share one name.
inline constexpr UINT cMsgFolderChangeNotifyFirst = WM_APP + 58;
// Inclusive: 74 - 58 + 1 gives the 17 messages. GetEventName tests against both ends, so widening
// the range here also widens what it names, and must not reach cMsgFolderUpdateItem at + 75.
inline constexpr UINT cMsgFolderChangeNotifyLast = WM_APP + 74;
inline constexpr UINT cMsgFolderUpdateItem = WM_APP + 75;
// The last real message. It has no row in the name table, so it shows as "(null)" although cMsgNum
// after it is named.
inline constexpr UINT cMsgFolderAddFodler = WM_APP + 77;
// One past the last message, so it moves up if a message is added at the end.
inline constexpr UINT cMsgNum = WM_APP + 78;

// The block a message window raises as events.
inline constexpr UINT cMsgRaisedFirst = cMsgUnknown;
// Inclusive, so a range test needs <=. It names the last message rather than cMsgNum; a message
// added after + 77 is outside the raised block until this is changed too.
inline constexpr UINT cMsgRaisedLast = cMsgFolderAddFodler;

// Name of an event code or window message for diagnostics; "(null)" for codes without a name.
const char16_t* GetEventName(uint32_t code);

}  // namespace twk

// ---- Result codes (negative = failure).
inline constexpr HRESULT TWK_QUERYINFO_CANCELLED = 0x1800;
// Positive, like the codes on either side of it, so a test of the sign alone counts a timed-out
// wait as success. A caller that must tell them apart has to compare with the code itself.
inline constexpr HRESULT TWK_JOB_WAIT_TIMEOUT = 0x1801;
inline constexpr HRESULT TWK_JOB_NO_ITEM = 0x1802;
// The literal has its top bit set and is unsigned; the cast makes it negative in a 32-bit HRESULT:
// 0x80001001 becomes -2147479551. Without the sign these codes would not read as failures.
inline constexpr HRESULT TWK_E_QUERYINFO_JOB = static_cast<HRESULT>(0x80001001u);
inline constexpr HRESULT TWK_E_QUERYINFO_JOBRUNNING = static_cast<HRESULT>(0x80001002u);
inline constexpr HRESULT TWK_E_QUERYINFO_NOTFOUND = static_cast<HRESULT>(0x80001003u);
inline constexpr HRESULT TWK_E_QUERYINFO_INCOMPLETE = static_cast<HRESULT>(0x80001004u);
inline constexpr HRESULT TWK_E_QUERYINFO_NOTHANDLED = static_cast<HRESULT>(0x80001005u);
inline constexpr HRESULT TWK_E_TASK_CANCELLED = static_cast<HRESULT>(0x80001100u);
inline constexpr HRESULT TWK_E_TASK_TIMEOUT = static_cast<HRESULT>(0x80001101u);
inline constexpr HRESULT TWK_E_JOB_DEPENDS = static_cast<HRESULT>(0x80001200u);
inline constexpr HRESULT TWK_E_NEED_ITEMINFO = static_cast<HRESULT>(0x80001300u);
// Negative as well, so an item that already exists is reported as a failure, not as a kind of
// success.
inline constexpr HRESULT TWK_E_EXISTS = static_cast<HRESULT>(0x80001700u);
inline constexpr HRESULT TWK_E_NO_SUCH_INFO = static_cast<HRESULT>(0x80001701u);

/*
 * Turns an event code or window message into a name for diagnostics. Both kinds share one table,
 * which works because the events end at 1002 while the messages start at WM_APP (32768). The
 * table's order is checked at compile time, since GetEventName finds its row by binary search. The
 * change-notification messages are a range with one common name and are answered before the
 * search.
 */
#include "core/base/TwkCodes.h"

#include <algorithm>
#include <iterator>

namespace twk {

namespace {

// One row of the table. The name points to a string literal, so it stays valid for the whole run
// and is never freed.
struct NamedCode {
    uint32_t code;
    const char16_t* name;
};

// Sorted by code. Rows missing here (102, 450-453, 503-505, 616, 705-706, 901-906, 1001-1002 and
// most of the WM_APP block) are deliberately unnamed in the diagnostics.
constexpr NamedCode kNames[] = {
    {cEventUnknown, u"cEventUnknown"},
    {cEventJobStart, u"cEventJobStart"},
    {cEventJobFinish, u"cEventJobFinish"},
    {cEventJobE, u"cEventJobE"},
    {cEventItemQueryInfoBegin, u"cEventItemQueryInfoBegin"},
    {cEventItemQueryInfoFinish, u"cEventItemQueryInfoFinish"},
    {cEventItemQueryInfoNewJob, u"cEventItemQueryInfoNewJob"},
    {cEventItemUpdate, u"cEventItemUpdate"},
    {cEventFolderBeginEnum, u"cEventFolderBeginEnum"},
    {cEventFolderEndEnum, u"cEventFolderEndEnum"},
    {cEventFolderCreateItem, u"cEventFolderCreateItem"},
    {cEventFolderDeleteItem, u"cEventFolderDeleteItem"},
    {cEventFolderRenameItem, u"cEventFolderRenameItem"},
    {cEventFolderUpdateItem, u"cEventFolderUpdateItem"},
    {cEventFolderUpdateItems, u"cEventFolderUpdateItems"},
    {cEventFolderUpdateFolder, u"cEventFolderUpdateFolder"},
    {cEventFolderE, u"cEventFolderE"},
    {cEventTaskStart, u"cEventTaskStart"},
    {cEventTaskFinish, u"cEventTaskFinish"},
    {cEventTaskReady, u"cEventTaskReady"},
    {cEventTaskStartJob, u"cEventTaskStartJob"},
    {cEventTaskFinishJob, u"cEventTaskFinishJob"},
    {cEventTaskNewJob, u"cEventTaskNewJob"},
    {cEventTaskRemoveJob, u"cEventTaskRemoveJob"},
    {cEventTaskE, u"cEventTaskE"},
    {cEventViewServerFilterResult, u"cEventViewServerFilterResult"},
    {cEventViewServerFiltering, u"cEventViewServerFiltering"},
    {cEventViewServerFilterSorting, u"cEventViewServerFilterSorting"},
    {cEventViewServerE, u"cEventViewServerE"},
    {cEventViewUnknown, u"cEventViewUnknown"},
    {cEventViewBeginEnumItem, u"cEventViewBeginEnumItem"},
    {cEventViewEndEnumItem, u"cEventViewEndEnumItem"},
    {cEventViewCreateItem, u"cEventViewCreateItem"},
    {cEventViewDeleteItem, u"cEventViewDeleteItem"},
    {cEventViewRenameItem, u"cEventViewRenameItem"},
    {cEventViewUpdateItem, u"cEventViewUpdateItem"},
    {cEventViewUpdateItems, u"cEventViewUpdateItems"},
    {cEventViewUpdateFolder, u"cEventViewUpdateFolder"},
    {cEventViewClearItems, u"cEventViewClearItems"},
    {cEventViewCommand, u"cEventViewCommand"},
    {cEventViewUpdateFilter, u"cEventViewUpdateFilter"},
    {cEventViewE, u"cEventViewE"},
    {cEventControllerWndMsg, u"cEventControllerWndMsg"},
    {cEventControllerPreSetFolder, u"cEventControllerPreSetFolder"},
    {cEventControllerSetFolder, u"cEventControllerSetFolder"},
    {cEventControllerPreClearFolder, u"cEventControllerPreClearFolder"},
    {cEventControllerClearFolder, u"cEventControllerClearFolder"},
    {cEventControllerE, u"cEventControllerE"},
    {cEventWorkerThreadFinishJob, u"cEventWorkerThreadFinishJob"},
    {cEventWorkerThreadE, u"cEventWorkerThreadE"},
    {cMsgUnknown, u"cMsgUnknown"},
    {cMsgNotify, u"cMsgNotify"},
    {cMsgSetAddress, u"cMsgSetAddress"},
    {cMsgFolderTreeFileChangeInfoDesktop, u"cMsgFolderTreeFileChangeInfoDesktop"},
    {cMsgFolderTreeFileChangeInfoMyCom, u"cMsgFolderTreeFileChangeInfoMyCom"},
    {cMsgTaskFinish, u"cMsgTaskFinish"},
    {cMsgDlgUpdateProgress, u"cMsgDlgUpdateProgress"},
    {cMsgDlgUpdateMsg, u"cMsgDlgUpdateMsg"},
    {cMsgDlgUpdateSubMsg, u"cMsgDlgUpdateSubMsg"},
    {cMsgDlgShowQuestionMsgBox, u"cMsgDlgShowQuestionMsgBox"},
    {cMsgDlgShowAlertMsgBox, u"cMsgDlgShowAlertMsgBox"},
    {cMsgDlgShowErrorMsgBox, u"cMsgDlgShowErrorMsgBox"},
    {cMsgDlgClose, u"cMsgDlgClose"},
    {cMsgDocUnknown, u"cMsgDocUnknown"},
    {cMsgDocCreateItem, u"cMsgDocCreateItem"},
    {cMsgDocDeleteItem, u"cMsgDocDeleteItem"},
    {cMsgDocRenameItem, u"cMsgDocRenameItem"},
    {cMsgDocUpdateItem, u"cMsgDocUpdateItem"},
    {cMsgDocUpdateItems, u"cMsgDocUpdateItems"},
    {cMsgDocUpdateFolder, u"cMsgDocUpdateFolder"},
    {cMsgDocQueryInfo, u"cMsgDocQueryInfo"},
    {cMsgDocSetServer, u"cMsgDocSetServer"},
    {cMsgDocNum, u"cMsgDocNum"},
    {cMsgFolderUpdateItem, u"cMsgFolderUpdateItem"},
    {cMsgNum, u"cMsgNum"},
};

// Compares each row with the one before it. Equal codes fail as well as falling ones, so a code
// cannot be given two names. The loop starts at 1 because the first row has no predecessor.
constexpr bool IsSorted()
{
    for (size_t i = 1; i < std::size(kNames); ++i)
        if (kNames[i - 1].code >= kNames[i].code) return false;
    return true;
}
// A new row put in the wrong place stops the build here; otherwise the binary search could miss
// rows that are present.
static_assert(IsSorted(), "the name table must stay sorted by code");

}  // namespace

// Returns a printable literal for any number, never a null pointer, so the result can go straight
// into a log text.
const char16_t* GetEventName(uint32_t code)
{
    // Both ends belong to the range: WM_APP + 58, + 60 and + 74 all give this one name. None of
    // them has a row of its own in the table.
    if (code >= cMsgFolderChangeNotifyFirst && code <= cMsgFolderChangeNotifyLast) return u"cMsgFolderChangeNotify";
    // Finds the first row whose code is not below the one asked for, which is not necessarily a
    // match.
    auto it = std::lower_bound(std::begin(kNames), std::end(kNames), code,
                               [](const NamedCode& n, uint32_t c) { return n.code < c; });
    // Both tests are needed. For 102 the search stops at cEventJobE (103), which differs, so the
    // answer is "(null)". For a number above cMsgNum it stops at the end, where there is no row to
    // read.
    if (it != std::end(kNames) && it->code == code) return it->name;
    return u"(null)";
}

}  // namespace twk

/*
 * Pins the public numbers of the event and message codes from both sides: which name a code is
 * turned into, and which number a constant stands for. One table lists codes with the text
 * expected for each, a second lists codes that must yield the placeholder text, and the last test
 * compares constants with literal values. The first two go through one small helper. The tests
 * share no state and can run in any order.
 */
#include "core/base/TwkCodes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Holding the result as a std::u16string makes EXPECT_EQ compare the characters of the name.
std::u16string Name(uint32_t code) { return twk::GetEventName(code); }

TEST(TwkCodes, EveryNamedRowHasItsName)
{
    // Literal numbers on purpose: they are the contract, not the constants.
    const std::pair<uint32_t, std::u16string> named[] = {
        {0, u"cEventUnknown"},
        {100, u"cEventJobStart"},
        {101, u"cEventJobFinish"},
        {103, u"cEventJobE"},
        {200, u"cEventItemQueryInfoBegin"},
        {201, u"cEventItemQueryInfoFinish"},
        {202, u"cEventItemQueryInfoNewJob"},
        {203, u"cEventItemUpdate"},
        {300, u"cEventFolderBeginEnum"},
        {301, u"cEventFolderEndEnum"},
        {302, u"cEventFolderCreateItem"},
        {303, u"cEventFolderDeleteItem"},
        {304, u"cEventFolderRenameItem"},
        {305, u"cEventFolderUpdateItem"},
        {306, u"cEventFolderUpdateItems"},
        {307, u"cEventFolderUpdateFolder"},
        {308, u"cEventFolderE"},
        {400, u"cEventTaskStart"},
        {401, u"cEventTaskFinish"},
        {402, u"cEventTaskReady"},
        {403, u"cEventTaskStartJob"},
        {404, u"cEventTaskFinishJob"},
        {405, u"cEventTaskNewJob"},
        {406, u"cEventTaskRemoveJob"},
        {407, u"cEventTaskE"},
        {500, u"cEventViewServerFilterResult"},
        {501, u"cEventViewServerFiltering"},
        {502, u"cEventViewServerFilterSorting"},
        {506, u"cEventViewServerE"},
        {600, u"cEventViewUnknown"},
        {601, u"cEventViewBeginEnumItem"},
        {602, u"cEventViewEndEnumItem"},
        {607, u"cEventViewCreateItem"},
        {608, u"cEventViewDeleteItem"},
        {609, u"cEventViewRenameItem"},
        {610, u"cEventViewUpdateItem"},
        {611, u"cEventViewUpdateItems"},
        {612, u"cEventViewUpdateFolder"},
        {613, u"cEventViewClearItems"},
        {614, u"cEventViewCommand"},
        {615, u"cEventViewUpdateFilter"},
        {617, u"cEventViewE"},
        {700, u"cEventControllerWndMsg"},
        {701, u"cEventControllerPreSetFolder"},
        {702, u"cEventControllerSetFolder"},
        {703, u"cEventControllerPreClearFolder"},
        {704, u"cEventControllerClearFolder"},
        {707, u"cEventControllerE"},
        {800, u"cEventWorkerThreadFinishJob"},
        {801, u"cEventWorkerThreadE"},
        {32768, u"cMsgUnknown"},
        {32769, u"cMsgNotify"},
        {32770, u"cMsgSetAddress"},
        {32805, u"cMsgFolderTreeFileChangeInfoDesktop"},
        {32806, u"cMsgFolderTreeFileChangeInfoMyCom"},
        {32808, u"cMsgTaskFinish"},
        {32809, u"cMsgDlgUpdateProgress"},
        {32810, u"cMsgDlgUpdateMsg"},
        {32811, u"cMsgDlgUpdateSubMsg"},
        {32812, u"cMsgDlgShowQuestionMsgBox"},
        {32813, u"cMsgDlgShowAlertMsgBox"},
        {32814, u"cMsgDlgShowErrorMsgBox"},
        {32815, u"cMsgDlgClose"},
        {32816, u"cMsgDocUnknown"},
        {32817, u"cMsgDocCreateItem"},
        {32818, u"cMsgDocDeleteItem"},
        {32819, u"cMsgDocRenameItem"},
        {32820, u"cMsgDocUpdateItem"},
        {32821, u"cMsgDocUpdateItems"},
        {32822, u"cMsgDocUpdateFolder"},
        {32823, u"cMsgDocQueryInfo"},
        {32824, u"cMsgDocSetServer"},
        {32825, u"cMsgDocNum"},
        {32826, u"cMsgFolderChangeNotify"},
        {32830, u"cMsgFolderChangeNotify"},
        {32842, u"cMsgFolderChangeNotify"},
        {32843, u"cMsgFolderUpdateItem"},
        {32846, u"cMsgNum"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the streamed code tells
    // which row failed. A name does not lead back to one code: 32826, 32830 and 32842 all give
    // cMsgFolderChangeNotify.
    for (const auto& [code, name] : named) EXPECT_EQ(Name(code), name) << code;
}

// Null here means the text "(null)", not a null pointer.
TEST(TwkCodes, UnnamedRowsAndGapsGiveNull)
{
    // Many of these sit right beside a named row: 99 is just below 100, 102 lies between 101 and
    // 103, 32767 ends just before 32768 and 32847 follows 32846. The last is the largest uint32_t,
    // so a lookup has to cope with codes far beyond its rows.
    const uint32_t unnamed[] = {1, 99, 102, 104, 450, 451, 452, 453, 503, 504, 505, 603, 616, 705, 706, 904, 905,
                                906, 1001, 1002, 32767, 32771, 32779, 32800, 32803, 32804, 32807, 32844, 32845,
                                32847, 0xFFFFFFFFu};
    for (uint32_t code : unnamed) EXPECT_EQ(Name(code), u"(null)") << code;
}

TEST(TwkCodes, MessageAndResultNumbersKeepTheirValues)
{
    // A constant need not have a name: 32803 here and 32845 below are also in the list of unnamed
    // codes above.
    EXPECT_EQ(twk::TwkMsgOpenFile, 32803u);
    EXPECT_EQ(twk::TwkMsgExecExternalProgram, 32784u);
    EXPECT_EQ(twk::cMsgFolderAddFodler, 32845u);
    // The same number as the constant before it, and one less than 32846, the row named cMsgNum. A
    // message added at the end therefore touches this line as well as the name table.
    EXPECT_EQ(twk::cMsgRaisedLast, 32845u);
    // HRESULT is a signed 32-bit type, so 0x80001200 is negative as a result code; the cast lets
    // it be compared with the unsigned literal.
    EXPECT_EQ(static_cast<uint32_t>(TWK_E_JOB_DEPENDS), 0x80001200u);
    EXPECT_EQ(static_cast<uint32_t>(TWK_E_TASK_CANCELLED), 0x80001100u);
    EXPECT_EQ(static_cast<uint32_t>(E_PENDING), 0x8000000Au);
    EXPECT_TRUE(FAILED(TWK_E_NO_SUCH_INFO));
    // The wait time-out counts as a success code, so a caller that only tests FAILED does not
    // notice it.
    EXPECT_FALSE(FAILED(TWK_JOB_WAIT_TIMEOUT));
}

}  // namespace

// The command, session, favorite and virtual-folder stores over real files.

#include "core/settings/TwkCommandServer.h"
#include "core/settings/TwkFavoriteServer.h"
#include "core/settings/TwkSessionServer.h"
#include "core/settings/TwkVirtualFolderServer.h"

#include "support/test_util.h"
#include "core/settings/store_test_fixture.h"

#include <QCoreApplication>

namespace {

using namespace twk;
namespace fs = std::filesystem;

// Wraps rows in the XML declaration and the root element, with CRLF line ends. The rows go in as
// they are, without escaping, so a caller must pass well-formed markup.
std::string Doc(const std::string& rows)
{
    return std::string(twk_test::kXmlDeclaration) + "<tarnwick>\r\n" + rows + "</tarnwick>\r\n";
}

using AddressStoresTest = twk_test::StoreFolderTest;

TEST_F(AddressStoresTest, CommandFileComesOnlyFromTheProgramFolder)
{
    // The repeated "copy" and the bare "paste" let one document check duplicates as well as
    // missing fields.
    const std::string rows = Doc(
        "<command><name>copy</name><description>コピー</description><category>編集</category></command>"
        "<command><name>paste</name></command>"
        "<command><name>copy</name><description>second</description></command>");
    // Only in the data folder: not read, start-up cannot go on.
    WriteFile("data/tarnwick.command.xml", rows);
    TwkCommandServer missing(folders_);
    EXPECT_FALSE(missing.Load());
    EXPECT_TRUE(missing.Records().empty());

    WriteFile("prog/tarnwick.command.xml", rows);
    TwkCommandServer store(folders_);
    ASSERT_TRUE(store.Load());
    ASSERT_EQ(store.Records().size(), 3u);
    EXPECT_EQ(store.Records()[1]->description, u"");  // missing fields are empty
    // Two rows are named "copy". Getting コピー back and not "second" shows that Find answers with
    // the first in file order; the check for "Copy" below shows that case counts.
    const auto copy = store.Find(u"copy");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->description, u"コピー");
    EXPECT_EQ(copy->category, u"編集");
    EXPECT_FALSE(store.Find(u"Copy"));
    // Loading again replaces the list instead of doubling it; saving never writes.
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.Records().size(), 3u);
    // Marked dirty first, so the refusal to save holds even with a change pending.
    store.SetDirty();
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(twk_test::ReadFile(dir() / "data/tarnwick.command.xml"), rows);
    EXPECT_TRUE(log_.empty());

    // A file without the root gives no commands, and start-up goes on.
    WriteFile("prog/tarnwick.command.xml", std::string(twk_test::kXmlDeclaration) + "<other><command><name>x</name></command></other>");
    TwkCommandServer empty(folders_);
    EXPECT_TRUE(empty.Load());
    EXPECT_TRUE(empty.Records().empty());
}

TEST_F(AddressStoresTest, TheShippedCommandFileLoadsFromBesideTheProgram)
{
    // Only the program folder is swapped, for the directory of the running test executable, so the
    // shipped file has to lie there. The data folder stays the temporary one.
    const TwkAppFolders beside{folders_.data, QCoreApplication::applicationDirPath().toStdU16String() + u"/"};
    TwkCommandServer store(beside);
    ASSERT_TRUE(store.Load());
    EXPECT_FALSE(store.Records().empty());
    EXPECT_TRUE(store.Find(u"copy"));
}

TEST_F(AddressStoresTest, SessionAndVirtualFolderDropRules)
{
    struct Case {
        const char* row;
        bool session, vfolder;  // whether each store keeps it
    };
    // A session needs a name that is not empty; a virtual folder needs an address as well. That is
    // why the third row, a name alone, is kept by one store and dropped by the other.
    const Case cases[] = {
        {"<item><address>fs:/a</address></item>", false, false},
        {"<item><name></name><address>fs:/a</address></item>", false, false},
        {"<item><name>n</name></item>", true, false},
        {"<item><name>n</name><address>fs:/a</address></item>", true, true},
        {"<item><name>old</name><address>fs:/a</address><name>n</name></item>", true, true},  // the later name wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        WriteFile("data/tarnwick.session.xml", Doc(c.row));
        WriteFile("data/tarnwick.vfolder.xml", Doc(c.row));
        TwkSessionServer sessions(folders_);
        sessions.Load();
        // A failed ASSERT ends the whole test, so the index below is never used on an empty list,
        // but the remaining rows are not tried either.
        ASSERT_EQ(sessions.Records().size(), c.session ? 1u : 0u);
        if (c.session) {
            EXPECT_EQ(sessions.Records()[0]->name, u"n");
        }
        TwkVirtualFolderServer vfolders(folders_);
        vfolders.Load();
        ASSERT_EQ(vfolders.Records().size(), c.vfolder ? 1u : 0u);
        if (c.vfolder) {
            EXPECT_EQ(vfolders.Records()[0]->name, u"n");
        }
    }
}

TEST_F(AddressStoresTest, RepeatedAddressesRoundTripInOrder)
{
    // The second address holds characters that XML must escape, the others hold text outside
    // ASCII; all have to come back unchanged and in this order.
    const std::vector<std::u16string> addresses = {u"fs:/home/u/写真", u"fs:/tmp/a & <b>", u"ftp://host/ディレクトリ"};
    TwkSessionServer sessions(folders_);
    auto session = std::make_shared<TwkSession>();
    session->name = u"作業 1";
    session->addresses = addresses;
    sessions.Append(session);
    ASSERT_TRUE(sessions.Save());
    TwkVirtualFolderServer vfolders(folders_);
    vfolders.Add(u"写真集", addresses);
    // The same name again must add a second record, not merge its address into the first.
    vfolders.Add(u"写真集", {u"fs:/second"});
    ASSERT_TRUE(vfolders.Save());

    TwkSessionServer sessionsIn(folders_);
    ASSERT_EQ(sessionsIn.Load(), TwkStoreLoad::Loaded);
    ASSERT_EQ(sessionsIn.Records().size(), 1u);
    EXPECT_EQ(sessionsIn.Records()[0]->name, u"作業 1");
    EXPECT_EQ(sessionsIn.Records()[0]->addresses, addresses);
    EXPECT_NE(sessionsIn.Records()[0]->identity, 0u);

    TwkVirtualFolderServer vfoldersIn(folders_);
    ASSERT_EQ(vfoldersIn.Load(), TwkStoreLoad::Loaded);
    ASSERT_EQ(vfoldersIn.Records().size(), 2u);
    // The pointer belongs to the store and is the first of the two records with this name. Term
    // empties the list further down, so it must not be used after that.
    const TwkVirtualFolderItem* found = vfoldersIn.Find(u"写真集");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, vfoldersIn.Records()[0].get());
    EXPECT_EQ(found->addresses, addresses);
    // 写真 is only the beginning of the stored name; Find matches whole names.
    EXPECT_EQ(vfoldersIn.Find(u"写真"), nullptr);
    vfoldersIn.SetDirty();
    EXPECT_TRUE(vfoldersIn.Term());
    EXPECT_TRUE(vfoldersIn.Records().empty());
}

TEST_F(AddressStoresTest, SessionFileIsNeverReadFromTheProgramFolder)
{
    // This row has a name and so would be kept by the drop rule. The empty result can therefore
    // only come from the folder it lies in.
    WriteFile("prog/tarnwick.session.xml", Doc("<item><name>n</name></item>"));
    TwkSessionServer sessions(folders_);
    EXPECT_EQ(sessions.Load(), TwkStoreLoad::NotFound);
    EXPECT_TRUE(sessions.Records().empty());
}

TEST_F(AddressStoresTest, FavoritesKeepEveryRowAndFallBackToTheProgramFolder)
{
    WriteFile("prog/tarnwick.favorite.xml", Doc("<item><name>ホーム</name><address>fs:/home/u</address></item><item><address>fs:/x</address></item>"));
    TwkFavoriteServer favorites(folders_);
    ASSERT_EQ(favorites.Load(), TwkStoreLoad::Loaded);
    favorites.Add(u"新規", u"fs:/tmp/新規");
    ASSERT_TRUE(favorites.Save());

    TwkFavoriteServer in(folders_);
    ASSERT_EQ(in.Load(), TwkStoreLoad::Loaded);
    // The two rows from the program folder come first, carried over by the save, then the added
    // one. The row without a name stays, with an empty name.
    ASSERT_EQ(in.Records().size(), 3u);
    EXPECT_EQ(in.Records()[0]->name, u"ホーム");
    EXPECT_EQ(in.Records()[1]->name, u"");
    EXPECT_EQ(in.Records()[1]->address, u"fs:/x");
    EXPECT_EQ(in.Records()[2]->address, u"fs:/tmp/新規");
}

}  // namespace

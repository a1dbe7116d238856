// The FTP-host, column-set and external-program stores over real files.

#include "core/settings/TwkColumnSetServer.h"

#include <cstdint>
#include "core/settings/TwkExternalProgramServer.h"
#include "core/settings/TwkFtpHostServer.h"

#include "support/test_util.h"
#include "core/settings/store_test_fixture.h"

namespace {

using namespace twk;

// Builds both the input files and the expected output, so the byte comparisons after each Save
// also fix the declaration, the root element and the CRLF line endings. Rows must bring their own
// line breaks.
std::string Doc(const std::string& rows)
{
    return std::string(twk_test::kXmlDeclaration) + "<tarnwick>\r\n" + rows + "</tarnwick>\r\n";
}

using HostProgramStoresTest = twk_test::StoreFolderTest;

TEST_F(HostProgramStoresTest, FtpHostFieldsReadAndWriteBack)
{
    struct Case {
        const char* passive;
        const char* port;  // null: no port element
        bool expectPassive;
        int32_t expectPort;
    };
    // Only "yes", "t" and "true" turn passive on; the match is case-sensitive, so "TRUE" gives
    // false, as do "1" and an empty element. A missing or empty port reads as 0, a negative one is
    // kept, and 99999999999, too large for int32_t, is clamped to INT32_MAX.
    const Case cases[] = {
        {"yes", "21", true, 21},
        {"t", "2121", true, 2121},
        {"true", nullptr, true, 0},
        {"TRUE", "", false, 0},
        {"1", "-5", false, -5},
        {"", "99999999999", false, INT32_MAX},
    };
    std::string rows;
    for (const Case& c : cases) {
        rows += std::string("<item><server>ftp.example.jp</server><passive>") + c.passive + "</passive>";
        // A null port leaves the element out while "" writes an empty one, so the two ways of
        // having no number are tested apart.
        if (c.port) rows += std::string("<port>") + c.port + "</port>";
        rows += "</item>";
    }
    WriteFile("data/tarnwick.ftphost.xml", Doc(rows));
    TwkFtpHostServer hosts(folders_);
    ASSERT_EQ(hosts.Load(), TwkStoreLoad::Loaded);
    // All six rows share one server name and each must stay a record of its own. The assertion
    // also guards the indexing below.
    ASSERT_EQ(hosts.Records().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hosts.Records()[i]->passive, cases[i].expectPassive);
        EXPECT_EQ(hosts.Records()[i]->port, cases[i].expectPort);
    }

    // Every field written in its order, the password text kept exactly as given.
    hosts.Clear();
    auto host = std::make_shared<TwkFtpHost>();
    *host = {u"ftp.例え.jp", u"ユーザー", u"QUJDREVGR0g=", u"/公開", 21, true, u"Shift_JIS"};
    hosts.Append(host);
    ASSERT_TRUE(hosts.Save());
    // Passive goes out as "true" whichever accepted spelling it was read from.
    EXPECT_EQ(twk_test::ReadFile(dir() / "data/tarnwick.ftphost.xml"),
              Doc("  <item>\r\n    <server>ftp.例え.jp</server>\r\n    <username>ユーザー</username>\r\n"
                  "    <password>QUJDREVGR0g=</password>\r\n    <dir>/公開</dir>\r\n    <port>21</port>\r\n"
                  "    <passive>true</passive>\r\n    <encoding>Shift_JIS</encoding>\r\n  </item>\r\n"));
    // A second server starts empty, so the values found below can only come from the saved file.
    TwkFtpHostServer in(folders_);
    ASSERT_EQ(in.Load(), TwkStoreLoad::Loaded);
    const auto found = in.Find(u"ftp.例え.jp");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->username, u"ユーザー");
    EXPECT_EQ(found->password, u"QUJDREVGR0g=");
    EXPECT_EQ(found->dir, u"/公開");
    EXPECT_EQ(found->encoding, u"Shift_JIS");
    // Find compares letter case too: "FTP" does not match the stored "ftp".
    EXPECT_FALSE(in.Find(u"FTP.例え.jp"));
}

TEST_F(HostProgramStoresTest, ColumnSetsFindTheFirstOfAName)
{
    // The file exists only in the program folder, so Load has to take it from there, while Save
    // below writes to the data folder.
    WriteFile("prog/tarnwick.columnset.xml",
              Doc("<columnset><name>写真</name><columns>name size</columns></columnset>"
                  "<columnset><name>写真</name><columns>name</columns></columnset>"
                  "<item><name>ignored</name></item>"));
    TwkColumnSetServer sets(folders_);
    ASSERT_EQ(sets.Load(), TwkStoreLoad::Loaded);
    // Both entries named 写真 are kept, and the item element is passed over because this store reads
    // columnset elements.
    ASSERT_EQ(sets.Records().size(), 2u);
    ASSERT_NE(sets.Find(u"写真"), nullptr);
    EXPECT_EQ(sets.Find(u"写真")->columns, u"name size");
    EXPECT_EQ(sets.Find(u"ignored"), nullptr);
    EXPECT_TRUE(Logged(u"debug:ColumnSet: name[写真] columns[name size]"));

    ASSERT_TRUE(sets.Save());
    // Saving keeps the duplicates in their order, so the entry that Find returns stays the same
    // after a reload.
    EXPECT_EQ(twk_test::ReadFile(dir() / "data/tarnwick.columnset.xml"),
              Doc("  <columnset>\r\n    <name>写真</name>\r\n    <columns>name size</columns>\r\n  </columnset>\r\n"
                  "  <columnset>\r\n    <name>写真</name>\r\n    <columns>name</columns>\r\n  </columnset>\r\n"));
}

TEST_F(HostProgramStoresTest, ExternalProgramsKeepMissingPathsAndNeverSaveTheIcon)
{
    // This program must really exist on disk, because the icon lookup is made only for paths that
    // do.
    const auto existing = WriteFile("tool.sh", "#!/bin/sh\n").string();
    std::vector<std::u16string> asked;
    // Records each path asked for and answers 7, which can't be confused with the -1 of a program
    // without an icon.
    auto lookup = [&](const std::u16string& path) {
        asked.push_back(path);
        return 7;
    };
    const std::u16string existing16 = platform::Utf8ToUtf16(existing);
    // clang-format off
    WriteFile("data/tarnwick.external_program.xml",
              Doc("<item><name>エディタ</name><path>" + existing + "</path><args>\"%s\"</args><workdir>/tmp</workdir>"
                  "<command>edit</command></item>"
                  "<item><name>gone</name><path>/nonexistent/tool</path></item>"));
    // clang-format on
    TwkExternalProgramServer programs(folders_, lookup);
    ASSERT_EQ(programs.Load(), TwkStoreLoad::Loaded);
    ASSERT_EQ(programs.Records().size(), 2u);
    EXPECT_EQ(programs.Records()[0]->iconIndex, 7);
    EXPECT_EQ(programs.Records()[0]->args, u"\"%s\"");
    EXPECT_EQ(programs.Records()[0]->command, u"edit");
    // A missing program keeps its record but gets -1, and the list below shows that the lookup was
    // never called for it.
    EXPECT_EQ(programs.Records()[1]->iconIndex, -1);
    EXPECT_EQ(asked, std::vector<std::u16string>{existing16});

    ASSERT_TRUE(programs.Save());
    const std::string saved = twk_test::ReadFile(dir() / "data/tarnwick.external_program.xml");
    // The search covers the whole file, so no name, path or argument in the test data may contain
    // this text.
    EXPECT_EQ(saved.find("icon"), std::string::npos);
    EXPECT_NE(saved.find("<workdir>/tmp</workdir>"), std::string::npos);
    EXPECT_NE(saved.find("<command>edit</command>"), std::string::npos);
}

}  // namespace

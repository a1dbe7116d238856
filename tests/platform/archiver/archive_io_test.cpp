/*
 * Checks listing, extracting and creating archives with real files in a temporary folder. Source
 * files of known content, time and permissions are packed by command-line tools or by
 * CreateArchive, while archives with odd entry names or links are written straight through
 * libarchive. They are then read with ReadListing or unpacked with ExtractEntries, and the outcome
 * on disk is compared with what went in, including places where nothing may appear. Callbacks
 * passed with a request are checked for when they are asked and what their answer causes. A final
 * table tests the wildcard rules without any files.
 */
#include "platform/archiver/archive_io.h"
#include "platform/archiver/archiver_api.h"
#include "platform/archiver/module.h"

#include "support/test_util.h"
#include "support/tool_util.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <thread>

using namespace platform::archiver;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kStamp = 1588748890;  // 2020-05-06 07:08:10 UTC, an even second for DOS times

// The bytes depend on the index alone, so a test can build the expected content again. Without the
// i / 7 term they would repeat every 256 bytes; with it, index 256 gives 36 where index 0 gave 0.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return s;
}

struct SourceFile {
    std::string name;
    std::string content;
    bool readOnly;
};

// Tests also pick files by position: [0] is a.txt and [1] is sub/b.bin, so new files belong at the
// end.
const std::vector<SourceFile>& SourceFiles()
{
    static const std::vector<SourceFile> files = {
        {"a.txt", "hello archive\n", false},
        {"sub/b.bin", Pattern(70000), false},
        {"ro.txt", "read only", true},
        {"日本語.txt", "utf-8 name", false},
    };
    return files;
}

// Sets access and modification time alike, on a link itself rather than its target. The ASSERT
// leaves only this helper when it fails; the calling test carries on.
void SetTime(const fs::path& p, int64_t t)
{
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Writes an archive entry by entry with libarchive, for names no tool would store.
struct RawEntry {
    std::string name;
    std::string content;
    std::string symlink;  // non-empty: a symbolic link to this target
};

// Despite the name it writes a zip when asked, so the same entries can be tried in both formats.
// Names and link targets go in exactly as given.
void WriteTar(const fs::path& path, const std::vector<RawEntry>& entries, bool zip = false)
{
    archive* w = archive_write_new();
    if (zip)
        archive_write_set_format_zip(w);
    else
        archive_write_set_format_pax_restricted(w);
    ASSERT_EQ(archive_write_open_filename(w, path.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        archive_entry* ae = archive_entry_new();
        archive_entry_set_pathname(ae, e.name.c_str());
        archive_entry_set_mtime(ae, kStamp, 0);
        if (!e.symlink.empty()) {
            archive_entry_set_filetype(ae, AE_IFLNK);
            archive_entry_set_perm(ae, 0777);
            archive_entry_set_symlink(ae, e.symlink.c_str());
        } else {
            archive_entry_set_filetype(ae, AE_IFREG);
            archive_entry_set_perm(ae, 0644);
            // The size has to be known before the header is written, because tar stores it there,
            // ahead of the data.
            archive_entry_set_size(ae, static_cast<la_int64_t>(e.content.size()));
        }
        ASSERT_EQ(archive_write_header(w, ae), ARCHIVE_OK) << e.name;
        if (e.symlink.empty()) archive_write_data(w, e.content.data(), e.content.size());
        archive_entry_free(ae);
    }
    // Closing writes the end of the archive, so it must come before anyone reads the file.
    archive_write_close(w);
    archive_write_free(w);
}

}  // namespace

// Builds the source tree under src afresh for each test. Archives and output folders go beside it
// in dir(), so packing src never picks them up.
class ArchiveIoTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        src_ = dir() / "src";
        for (const auto& f : SourceFiles()) {
            const fs::path p = WriteFile("src/" + f.name, f.content);
            // Write permission is taken away only after the content is written, and the time is
            // set last because writing would change it.
            if (f.readOnly) fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            SetTime(p, kStamp);
        }
        // Creating b.bin changed the folder's own modification time, so this waits until all files
        // exist.
        SetTime(src_ / "sub", kStamp);
    }

    // Makes an archive of the source files with a Debian tool, run inside the source folder.
    fs::path MakeWithTool(const std::string& archiveName, std::vector<std::string> argv)
    {
        const fs::path out = dir() / archiveName;
        // The placeholder is replaced only when it is a whole argument. The tool runs inside src_,
        // so the stored names are relative, while the archive is written outside that folder.
        for (auto& a : argv)
            if (a == "@ARCHIVE") a = out.string();
        // A missing tool counts as a failure, not a skip; the path returned then names a file that
        // was not made.
        if (!twk_test::HaveTool(argv[0])) {
            ADD_FAILURE() << argv[0] << " is missing (scripts/packages.txt)";
            return out;
        }
        const auto r = twk_test::RunTool(argv, src_);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return out;
    }

    fs::path src_;
};

TEST_F(ArchiveIoTest, ToolMadeArchivesListAndExtractEntryByEntry)
{
    struct Case {
        const char* archiveName;
        std::vector<std::string> argv;
        FormatSet formats;
        bool hasFolders;         // the tool stores folder entries
        bool keepsPerms;         // the format keeps the read-only bit
        int64_t timeSlack;       // DOS times are local and 2-second
        bool asciiOnly = false;  // the tool cannot store the UTF-8 name
    };
    const std::vector<std::string> names = {"a.txt", "sub/b.bin", "ro.txt", "日本語.txt"};
    // gcab and lha are given sub/b.bin itself instead of the folder sub, so no folder entry is
    // expected from them. The lha command also leaves out the Japanese name, and the last flag
    // makes the loop below pass over that file.
    const Case cases[] = {
        {"t.zip", {"zip", "-q", "-r", "@ARCHIVE", "a.txt", "sub", "ro.txt", "日本語.txt"}, FormatSet::Zip, true, true, 0},
        {"t.7z", {"7zz", "a", "-bd", "@ARCHIVE", "a.txt", "sub", "ro.txt", "日本語.txt"}, FormatSet::SevenZip, true, true, 0},
        {"t.tar.gz", {"tar", "czf", "@ARCHIVE", "a.txt", "sub", "ro.txt", "日本語.txt"}, FormatSet::Tar, true, true, 0},
        {"t.cab", {"gcab", "-c", "@ARCHIVE", "a.txt", "sub/b.bin", "ro.txt", "日本語.txt"}, FormatSet::Cab, false, false, 2},
        {"t.lzh", {"lha", "aq", "@ARCHIVE", "a.txt", "sub/b.bin", "ro.txt"}, FormatSet::Lha, false, false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archiveName);
        const fs::path arc = MakeWithTool(c.archiveName, c.argv);
        ASSERT_TRUE(CanRead(arc, c.formats));
        Listing listing;
        ASSERT_EQ(ReadListing(arc, c.formats, listing), ARC_OK);
        // Looking entries up by name keeps the checks free of the order in which a tool stored
        // them.
        std::map<std::string, ListedEntry> byName;
        for (const auto& e : listing.entries) byName[e.name] = e;
        if (c.hasFolders) {
            // The folder may be listed with or without its slash. Count is asked first because
            // operator[] would add an empty entry for a name that is not there.
            ASSERT_TRUE(byName.count("sub") || byName.count("sub/"));
            EXPECT_TRUE((byName.count("sub") ? byName["sub"] : byName["sub/"]).isDirectory);
        }
        size_t expected = 0;
        for (const auto& f : SourceFiles()) {
            SCOPED_TRACE(f.name);
            // A first byte of 0x80 or more marks a name that does not start in ASCII. The cast
            // matters where char is signed, since such a byte would then be negative and never
            // reach 0x80.
            if (c.asciiOnly && static_cast<unsigned char>(f.name[0]) >= 0x80) continue;
            ++expected;
            ASSERT_EQ(byName.count(f.name), 1u);
            const ListedEntry& e = byName[f.name];
            EXPECT_EQ(e.size, f.content.size());
            EXPECT_FALSE(e.isDirectory);
            EXPECT_NEAR(static_cast<double>(e.modified), static_cast<double>(kStamp), static_cast<double>(c.timeSlack));
            if (c.keepsPerms) {
                // 0200 is the owner's write bit. The read-only file has mode 0444, so the bit is
                // clear exactly for ro.txt.
                EXPECT_EQ((e.mode & 0200) == 0, f.readOnly);
            }

            // Flat extraction of this one entry: it lands directly in the output folder.
            const fs::path out = dir() / (std::string("out-") + c.archiveName);
            // All files of one case share this folder, so the call must accept that it exists from
            // the second file on. The count after the loop relies on them gathering here.
            fs::create_directories(out);
            ASSERT_EQ(ExtractEntries({arc, out, {f.name}, false}, c.formats), ARC_OK);
            const fs::path leaf = out / fs::path(f.name).filename();
            EXPECT_EQ(twk_test::ReadFile(leaf), f.content);
        }
        // Nothing but the files themselves was written by the flat extractions.
        const fs::path out = dir() / (std::string("out-") + c.archiveName);
        // A default-made iterator marks the end, so this counts the entries directly in the
        // folder: four files, or three for the lzh case. A stray sub folder would raise the
        // number.
        EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(out), fs::directory_iterator())), expected);

        // Extraction with folders rebuilds the tree.
        const fs::path tree = dir() / (std::string("tree-") + c.archiveName);
        fs::create_directories(tree);
        ASSERT_EQ(ExtractEntries({arc, tree, {"*"}, true}, c.formats), ARC_OK);
        EXPECT_EQ(twk_test::ReadFile(tree / "sub/b.bin"), SourceFiles()[1].content);
    }
}

TEST_F(ArchiveIoTest, LegacyZipNamesAreCp932)
{
    // Info-ZIP in the C locale stores the name bytes as they are, without a UTF-8 mark.
    const std::string cp932Name = "\x93\xfa\x96\x7b.txt";  // 日本.txt
    WriteFile("legacy/" + cp932Name, "x");
    // Packing the current folder avoids putting the raw name bytes on the command line, and
    // running inside legacy keeps that folder out of the stored name. The archive goes one level
    // up, so it does not pack itself.
    const auto r = twk_test::RunTool({"env", "LC_ALL=C", "zip", "-q", "-r", (dir() / "l.zip").string(), "."},
                                     dir() / "legacy");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Listing listing;
    ASSERT_EQ(ReadListing(dir() / "l.zip", FormatSet::Zip, listing), ARC_OK);
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].name, "日本.txt");
}

TEST_F(ArchiveIoTest, HostileNamesNeverWriteOutsideTheOutputFolder)
{
    const fs::path outside = dir() / "outside";
    fs::create_directories(outside);
    // The order matters: link comes before link/evil, so if the link were created and followed,
    // evil would land in outside. good.txt comes last to show that extraction goes on after an
    // entry is refused.
    const std::vector<RawEntry> entries = {
        {"../x", "dotdot", ""},
        {"a/../../y", "dotdot in the middle", ""},
        {(dir() / "abs.txt").string(), "absolute", ""},
        {"link", "", outside.string()},
        {"link/evil", "through the link", ""},
        {"good.txt", "good", ""},
    };
    for (bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "zip" : "tar");
        const fs::path arc = dir() / (zip ? "h.zip" : "h.tar");
        WriteTar(arc, entries, zip);
        const FormatSet formats = zip ? FormatSet::Zip : FormatSet::Tar;

        Listing listing;
        ASSERT_EQ(ReadListing(arc, formats, listing), ARC_OK);
        // Listing leaves nothing out: all six entries appear, even those that extraction will
        // refuse.
        ASSERT_EQ(listing.entries.size(), entries.size());
        EXPECT_EQ(listing.entries[0].name, "../x");  // listed as stored

        for (bool keepFolders : {true, false}) {
            SCOPED_TRACE(keepFolders ? "with folders" : "flat");
            const fs::path dest = dir() / "nest" / (keepFolders ? "tree" : "flat");
            fs::create_directories(dest);
            const int r = ExtractEntries({arc, dest, {"*"}, keepFolders}, formats);
            // With folders the refused entries are reported; flat, every last name is safe.
            EXPECT_EQ(r != ARC_OK, keepFolders);
            EXPECT_EQ(twk_test::ReadFile(dest / "good.txt"), "good");
            // The output folder is nest/tree or nest/flat, so ../x followed literally would end up
            // at nest/x.
            EXPECT_FALSE(fs::exists(dir() / "nest" / "x"));
            EXPECT_FALSE(fs::exists(dir() / "y"));
            EXPECT_FALSE(fs::exists(outside / "evil"));
            EXPECT_FALSE(fs::exists(dir() / "abs.txt"));
            if (keepFolders) {
                // The absolute name is kept inside, below the output folder.
                EXPECT_EQ(twk_test::ReadFile(dest / fs::path(dir() / "abs.txt").relative_path()), "absolute");
            } else {
                // Flat extraction keeps only the last part of a name, so ../x becomes x and
                // link/evil becomes evil, both directly in the output folder.
                EXPECT_EQ(twk_test::ReadFile(dest / "x"), "dotdot");
                EXPECT_EQ(twk_test::ReadFile(dest / "evil"), "through the link");
            }
            // Clearing the folder after each round keeps files from one mode or format from
            // satisfying the checks of the next.
            fs::remove_all(dir() / "nest");
        }
    }
}

TEST_F(ArchiveIoTest, ExtractionReplacesALinkInsteadOfWritingThroughIt)
{
    const fs::path victim = WriteFile("victim.txt", "keep me");
    const fs::path dest = dir() / "dest";
    fs::create_directories(dest);
    // The link is in place before extraction, and simply opening a.txt for writing would follow it
    // to the victim.
    fs::create_symlink(victim, dest / "a.txt");
    WriteTar(dir() / "t.tar", {{"a.txt", "new", ""}});
    ASSERT_EQ(ExtractEntries({dir() / "t.tar", dest, {"a.txt"}, true}, FormatSet::Tar), ARC_OK);
    // Reading a.txt alone would prove little, since a link left in place would show "new" as well.
    // Hence the checks that the victim is unchanged and the link is gone.
    EXPECT_EQ(twk_test::ReadFile(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(dest / "a.txt"));
    EXPECT_EQ(twk_test::ReadFile(dest / "a.txt"), "new");
}

TEST_F(ArchiveIoTest, WritesWhatLibarchiveCanAndRefusesAPasswordItCannotKeep)
{
    struct Case {
        const char* name;
        WriteFormat format;
        FormatSet reads;
    };
    const Case cases[] = {
        {"w.zip", WriteFormat::Zip, FormatSet::Zip},
        {"w.7z", WriteFormat::SevenZip, FormatSet::SevenZip},
        {"w.tar", WriteFormat::Tar, FormatSet::Tar},
        {"w.tgz", WriteFormat::TarGz, FormatSet::Tar},
        {"w.tar.bz2", WriteFormat::TarBz2, FormatSet::Tar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path arc = dir() / c.name;
        // One source is a folder and one a file. Names are stored relative to where each source
        // lies, so the entries are sub/b.bin and a.txt rather than full paths.
        ASSERT_EQ(CreateArchive({arc, {src_ / "sub", src_ / "a.txt"}, c.format, false, ""}), ARC_OK);
        Listing listing;
        ASSERT_EQ(ReadListing(arc, c.reads, listing), ARC_OK);
        std::map<std::string, uint64_t> sizes;
        for (const auto& e : listing.entries) sizes[e.name] = e.size;
        // at() throws when the name is not in the listing, which fails the test too, so a missing
        // entry cannot pass as size 0.
        EXPECT_EQ(sizes.at("sub/b.bin"), 70000u);
        EXPECT_EQ(sizes.at("a.txt"), SourceFiles()[0].content.size());
    }
    // zip keeps a password (AES); 7z cannot, so it is refused and no archive is left behind.
    ASSERT_EQ(CreateArchive({dir() / "p.zip", {src_ / "a.txt"}, WriteFormat::Zip, false, "secret"}), ARC_OK);
    Listing listing;
    // No password is given here: the entries of the protected zip can still be listed, and each is
    // marked as encrypted.
    ASSERT_EQ(ReadListing(dir() / "p.zip", FormatSet::Zip, listing), ARC_OK);
    EXPECT_TRUE(listing.entries.at(0).encrypted);
    EXPECT_EQ(CreateArchive({dir() / "p.7z", {src_ / "a.txt"}, WriteFormat::SevenZip, false, "secret"}), ERROR_NOT_SUPPORT);
    EXPECT_FALSE(fs::exists(dir() / "p.7z"));
    // A missing source fails and leaves nothing under the archive's name.
    EXPECT_NE(CreateArchive({dir() / "m.zip", {dir() / "missing"}, WriteFormat::Zip, false, ""}), ARC_OK);
    EXPECT_FALSE(fs::exists(dir() / "m.zip"));
}

TEST_F(ArchiveIoTest, ACancelStopsBetweenEntriesAndAnExistingArchiveIsKept)
{
    WriteTar(dir() / "many.tar", {{"one", "1", ""}, {"two", "2", ""}, {"three", "3", ""}, {"four", "4", ""}});
    const fs::path dest = dir() / "dest";
    fs::create_directories(dest);
    // An empty pattern list selects every entry, just as "*" does in the other tests.
    ExtractRequest extract{dir() / "many.tar", dest, {}, true};
    std::vector<std::string> asked;
    // The callback is asked before an entry is written. Its third answer is the first false one,
    // so one and two are on disk, three is not, and four is never asked about.
    extract.proceed = [&](const std::string& entry) {
        asked.push_back(entry);
        return asked.size() < 3;
    };
    EXPECT_EQ(ExtractEntries(extract, FormatSet::Tar), ERROR_USER_CANCEL);
    EXPECT_EQ(asked, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(fs::exists(dest / "two"));
    EXPECT_FALSE(fs::exists(dest / "three"));

    // Packing stops at the entry it was asked about and leaves nothing, not even a partial file.
    CreateRequest create{dir() / "c.zip", {src_}, WriteFormat::Zip, false, ""};
    int entries = 0;
    // The third call answers no. The count staying at 3 shows that packing does not ask again
    // after a refusal.
    create.proceed = [&](const std::string&) { return ++entries < 3; };
    EXPECT_EQ(CreateArchive(create), ERROR_USER_CANCEL);
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 3) << "src, many.tar, dest";

    // An existing file of the archive's name stays as it was.
    const fs::path kept = WriteFile("kept.zip", "mine");
    CreateRequest again{kept, {src_ / "a.txt"}, WriteFormat::Zip, false, ""};
    again.keepExisting = true;
    EXPECT_EQ(CreateArchive(again), ERROR_CANNOT_WRITE);
    EXPECT_EQ(twk_test::ReadFile(kept), "mine");
    // keepExisting is still set, so this shows that it blocks only a name already taken.
    again.archive = (dir() / "new.zip").string();
    EXPECT_EQ(CreateArchive(again), ARC_OK);
}

TEST_F(ArchiveIoTest, UnsafeEntriesAreRefusedAndNamedWhenAsked)
{
    // A link target is judged from the folder the link lies in: ../../x from sub leaves the output
    // folder, while ../inside.txt from sub stays within it. sub/ok is stored before inside.txt, so
    // its target does not exist yet when the link is made.
    WriteTar(dir() / "u.tar", {{"abs", "", "/etc"},
                               {"sub/up", "", "../../x"},
                               {"sub/ok", "", "../inside.txt"},
                               {(dir() / "a.txt").string(), "absolute", ""},
                               {"inside.txt", "in", ""}});
    const fs::path dest = dir() / "dest";
    fs::create_directories(dest);
    ExtractRequest extract{dir() / "u.tar", dest, {}, true};
    // With this set, an absolute file name is refused. The test of hostile names leaves it unset,
    // and there the same kind of name is kept below the output folder.
    extract.refuseUnsafe = true;
    std::vector<std::pair<std::string, int>> refused;
    extract.refused = [&](const std::string& entry, int result) { refused.emplace_back(entry, result); };
    // The call reports the refusal in its result, yet the two acceptable entries are still
    // extracted, as the checks below show.
    EXPECT_EQ(ExtractEntries(extract, FormatSet::Tar), ERROR_NOT_FILENAME);
    // Refusals arrive in archive order and carry the names as stored, so the absolute path is
    // expected in full.
    const std::vector<std::pair<std::string, int>> expected = {
        {"abs", ERROR_NOT_FILENAME}, {"sub/up", ERROR_NOT_FILENAME}, {(dir() / "a.txt").string(), ERROR_NOT_FILENAME}};
    EXPECT_EQ(refused, expected);
    EXPECT_EQ(fs::read_symlink(dest / "sub" / "ok"), "../inside.txt");
    EXPECT_EQ(twk_test::ReadFile(dest / "inside.txt"), "in");
    // Plain exists would follow a link and answer for /etc; symlink_status asks about abs itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "abs")));
    EXPECT_FALSE(fs::exists(dest / fs::path(dir() / "a.txt").relative_path()));
}

TEST(ArchiveIoMatch, Wildcards)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool want;
    };
    // A star also crosses slashes, so *.txt matches a/b.txt. A pattern naming a folder takes
    // everything below it, with or without a final slash, but must end at a path boundary: a does
    // not match ab.txt. Matching starts at the front of the full name, so b.txt does not find
    // a/b.txt. Brackets form no character set, and two stars in a row are allowed.
    const Case cases[] = {
        {"*", "a/b.txt", true},
        {"a/b.txt", "a/b.txt", true},
        {"*.txt", "a/b.txt", true},
        {"?.txt", "b.txt", true},
        {"?.txt", "bb.txt", false},
        {"a", "a/b.txt", true},
        {"a/", "a/b.txt", true},
        {"a", "ab.txt", false},
        {"b.txt", "a/b.txt", false},
        {"[a].txt", "a.txt", false},
        {"**x", "yyyyx", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchEntry(c.pattern, c.name), c.want) << c.pattern << " " << c.name;
}

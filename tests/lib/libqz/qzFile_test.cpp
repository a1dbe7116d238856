/*
 * Exercises file streams, file mappings, wildcard search, folder deletion, colour blending, drive
 * enumeration and module unloading against the real file system and loader. Tests built on the
 * fixture work in a temporary folder and pass its UTF-16 paths to the library, then often check
 * the outcome through std::filesystem, independently of the code under test. The reference-counted
 * objects start with one reference, and a Release that returns 0 ends them. Drive enumeration and
 * module unloading instead keep their progress in a record the caller owns and passes again on
 * each call.
 */
#include "libqz/qzFile.h"

#include "platform/text/utf.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>

using namespace libqz;

namespace {

class QzFileTest : public twk_test::TempDirTest {
protected:
    // Joins the name to the temporary folder and converts the path to UTF-16, since the library's
    // functions take wide paths.
    std::u16string W(const std::string& name) const { return platform::Utf8ToUtf16((dir() / name).string()); }
};

}  // namespace

TEST(QzFile, QueryInterfaceAnswersEachPart)
{
    qzFile* f = QZ_NEW(qzFile);
    ASSERT_NE(f, nullptr);
    struct Case {
        qzGuid id;
        void* part;
    };
    // The casts give the address of each base part, which can differ within one object, so a query
    // that returned the wrong part would show. The class's own id is answered with the qzObject
    // part.
    const Case cases[] = {
        {qzFile::kId, static_cast<qzObject*>(f)},
        {qzXInputStream::kId, static_cast<qzXInputStream*>(f)},
        {qzXIOState::kId, static_cast<qzXIOState*>(static_cast<qzXInputStream*>(f))},
        {qzXOutputStream::kId, static_cast<qzXOutputStream*>(f)},
        {qzXSeekable::kId, static_cast<qzXSeekable*>(f)},
        {qzObject::kId, static_cast<qzObject*>(f)},
    };
    // Starts at the creation reference and rises with each successful query, so six cases leave it
    // at 7. The release loop then runs six times, and the final Release drops the last reference.
    int32_t count = 1;
    for (const auto& c : cases) {
        void* out = nullptr;
        EXPECT_EQ(f->QueryInterface(c.id, &out), S_OK);
        EXPECT_EQ(out, c.part);
        EXPECT_EQ(f->RefCount(), ++count);
    }
    // A refused query has to leave the caller's pointer as it was, so a recognisable address is
    // put there first.
    void* untouched = &count;
    EXPECT_EQ(f->QueryInterface(qzFileMap::kId, &untouched), E_NOINTERFACE);
    EXPECT_EQ(untouched, &count);
    // Asked through an interface part, the object still names its concrete class.
    EXPECT_STREQ(static_cast<qzXSeekable*>(f)->GetInterfaceId(), qzGuidText<qzFile::kId>());
    while (count-- > 1) static_cast<qzXOutputStream*>(f)->Release();
    EXPECT_EQ(f->Release(), 0);
}

TEST_F(QzFileTest, StreamsUse64BitPositions)
{
    qzFile* f = qzCreateFile(__LINE__, __FILE__);
    EXPECT_EQ(f->Seek(0, 0), -1);  // no file
    EXPECT_EQ(f->Read(nullptr, 0), 0u);
    EXPECT_EQ(f->Write("x", 1), 0u);
    ASSERT_TRUE(f->Create(W("sparse")));
    // 3 << 30 is 3221225472, above the 32-bit signed limit of 2147483647, so a position cut to 32
    // bits would fail the checks below. The cast comes before the shift because the shift would
    // overflow an int.
    const int64_t size = int64_t{3} << 30;
    // Four bytes written at size - 4 end exactly at size, which gives the file its full length
    // without writing the gap.
    ASSERT_EQ(f->Seek(size - 4, 0), size - 4);
    ASSERT_EQ(f->Write("tail", 4), 4u);
    EXPECT_EQ(f->LastWritten(), 4u);
    EXPECT_EQ(f->GetState(), 1);
    EXPECT_EQ(f->Seek(1, 0), 1);
    EXPECT_EQ(f->Available(), size - 1);
    EXPECT_EQ(f->GetState(), 0);
    EXPECT_EQ(f->Tell(), 1);  // Available leaves the position
    // Origins 0 and 2 count from the start and from the end. Origin 3 is refused with 0, a value
    // that is also a valid position, so Tell is needed to show that nothing moved.
    EXPECT_EQ(f->Seek(7, 3), 0);
    EXPECT_EQ(f->Tell(), 1);
    EXPECT_EQ(f->Seek(-2, 2), size - 2);
    // The length is read after the release, so by then the written data must have reached the
    // file.
    f->Release();
    EXPECT_EQ(std::filesystem::file_size(dir() / "sparse"), static_cast<uintmax_t>(size));
}

TEST_F(QzFileTest, CreateEmptiesExistingFiles)
{
    WriteFile("ten", "0123456789");
    EXPECT_TRUE(qzCreateEmptyFile(W("ten")));
    EXPECT_EQ(std::filesystem::file_size(dir() / "ten"), 0u);
    EXPECT_TRUE(qzCreateEmptyFile(W("new")));
    // The parent folder does not exist, and it is not created on the way.
    EXPECT_FALSE(qzCreateEmptyFile(W("missing/new")));
}

TEST_F(QzFileTest, FileMapViews)
{
    std::string bytes;
    for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
    WriteFile("text", bytes);
    WriteFile("empty", "");

    qzFileMap* m = qzCreateFileMap(__LINE__, __FILE__);
    // On an object with no file, closing and unmapping succeed as no-ops, while creating a mapping
    // fails.
    EXPECT_TRUE(m->Close());
    EXPECT_FALSE(m->CreateMapping());
    EXPECT_TRUE(m->UnmapView());
    ASSERT_TRUE(m->Open(W("text")));
    EXPECT_EQ(m->MapView(0, 0), nullptr);  // no mapping yet
    ASSERT_TRUE(m->CreateMapping(0, 0));
    // Offset 4099 lies 3 bytes past 4096, so with 4096-byte pages the view cannot start on a page
    // boundary, yet the pointer must address exactly the requested byte.
    const auto* p = static_cast<const char*>(m->MapView(4099, 30));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 30), bytes.substr(4099, 30));
    EXPECT_TRUE(m->UnmapView());
    EXPECT_FALSE(m->Open(W("missing")));
    // The same object is opened again after a failed Open. An empty file accepts a mapping but has
    // no bytes to view, so MapView gives null.
    ASSERT_TRUE(m->Open(W("empty")));
    ASSERT_TRUE(m->CreateMapping());
    EXPECT_EQ(m->MapView(0, 0), nullptr);
    EXPECT_EQ(m->Release(), 0);
}

TEST_F(QzFileTest, FindIgnoresCaseAndKnowsDots)
{
    WriteFile("A.SPI", "");
    WriteFile("b.txt", "");
    qzFileFind find;
    std::set<std::u16string> names;
    int dots = 0;
    // One find object serves both searches, and the second FindFirst starts afresh without a Close
    // between them.
    for (bool more = find.FindFirst(W("*.spi")); more; more = find.FindNext()) names.insert(find.Name());
    EXPECT_EQ(names, std::set<std::u16string>{u"A.SPI"});
    // IsDots adds 1 for each of the entries "." and "..", which the plain wildcard also lists.
    for (bool more = find.FindFirst(W("*")); more; more = find.FindNext()) dots += find.IsDots();
    EXPECT_EQ(dots, 2);
    find.Close();
}

TEST_F(QzFileTest, DeleteDirectoryTakesFilesOnly)
{
    // A link to a folder outside is removed as itself; the folder's files survive.
    WriteFile("outside/keep", "k");
    WriteFile("plain/one", "1");
    WriteFile("plain/.two", "2");
    std::filesystem::create_directory_symlink(dir() / "outside", dir() / "plain" / "link");
    EXPECT_TRUE(qzDeleteDirectory(W("plain")));
    EXPECT_FALSE(std::filesystem::exists(dir() / "plain"));
    EXPECT_EQ(twk_test::ReadFile(dir() / "outside" / "keep"), "k");

    WriteFile("nested/file", "f");
    WriteFile("nested/sub/inner", "i");
    // Deletion does not descend: the file directly inside goes, the subfolder and its content
    // stay, and the result is false although part of the work was done.
    EXPECT_FALSE(qzDeleteDirectory(W("nested")));
    EXPECT_FALSE(std::filesystem::exists(dir() / "nested" / "file"));
    EXPECT_TRUE(std::filesystem::exists(dir() / "nested" / "sub" / "inner"));
    EXPECT_FALSE(qzDeleteDirectory(W("missing")));
}

TEST(QzBlendColor, MixesEachChannel)
{
    struct Case {
        uint32_t a;
        int p;
        uint32_t c, want;
    };
    // p is the percentage of the first colour. At 50, 0xC8 mixes with 0 to 200 * 50 / 100 = 100,
    // or 0x64. At 33, 0xFF gives 84.15, which is cut to 84, or 0x54.
    const Case cases[] = {
        {0x00102030, 100, 0x00FFFFFF, 0x00102030},
        {0x00102030, 0, 0x00FFFFFF, 0x00FFFFFF},
        {0xFF000000, 50, 0x00C86432, 0x00643219},  // the top byte never passes
        {0x000000FF, 33, 0x00000000, 0x00000054},
    };
    for (const auto& c : cases) EXPECT_EQ(qzBlendColor(c.a, c.p, c.c), c.want);
}

TEST(QzEnumDrives, StepsThroughTheMountTable)
{
    qzDriveEnumState state;
    qzDriveInfo info;
    int count = 0;
    bool sawRoot = false;
    int r;
    // A result of 1 means an entry was delivered and 0 means the table is exhausted. The position
    // lives in state, so the same state must be passed each time.
    while ((r = qzEnumDrives(&info, state, 0)) == 1) {
        ++count;
        sawRoot |= info.root == u"/";
        EXPECT_EQ(info.driveType, 0u);  // flags 0: only the root
        EXPECT_EQ(info.totalBytes, 0u);
        EXPECT_TRUE(info.fileSystemName.empty());
    }
    EXPECT_EQ(r, 0);
    EXPECT_GT(count, 0);
    EXPECT_TRUE(sawRoot);
    EXPECT_EQ(qzEnumDrives(&info, state, 0), 0);  // stays at the end

    qzDriveEnumState full;
    // The record pointer may be null; the entry is then read from the state itself.
    ASSERT_EQ(qzEnumDrives(nullptr, full, qzDriveType | qzDriveFreeSpace | qzDriveVolumeInfo), 1);
    EXPECT_NE(full.info.driveType, 0u);  // the state is the result record
    EXPECT_GT(full.info.totalBytes, 0u);
    EXPECT_GE(full.info.totalFreeBytes, full.info.freeBytesAvailable);
    EXPECT_FALSE(full.info.fileSystemName.empty());
}

TEST(QzUnloadModule, ReleasesUserDataOnceThenTheModule)
{
    // Static, so that the lambda below can count its calls without a capture.
    static int released;
    released = 0;  // also when the test is repeated in one process
    int data = 0;
    qzLoadedModule record;
    record.module = ::dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(record.module, nullptr);
    record.release = [](void* p) {
        ++released;
        *static_cast<int*>(p) = 7;
    };
    record.userData = &data;
    EXPECT_NE(qzUnloadModule(record), 0);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(data, 7);
    EXPECT_EQ(record.module, nullptr);
    EXPECT_EQ(record.userData, nullptr);
    // The first call cleared the record, so a second one returns 0 and does not run the callback
    // again.
    EXPECT_EQ(qzUnloadModule(record), 0);
    EXPECT_EQ(released, 1);
}

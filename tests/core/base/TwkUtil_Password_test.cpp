/*
 * Passes passwords through EncryptStoredPassword and DecryptStoredPassword, which rewrite a string
 * in place and report success as a bool. The key path is shared state set beside those calls, so
 * the fixture points it into its own directory before each test, and a test may switch it with
 * UseKey or FixedKey. The cases cover stored lengths, failures that must leave the text alone, the
 * rules on the key file's mode, and use from eight threads at once.
 */
#include "core/base/TwkUtil_Password.h"

#include "platform/crypto/key_file.h"
#include "platform/text/utf.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace {

using twk::util::DecryptStoredPassword;
using twk::util::EncryptStoredPassword;
namespace fs = std::filesystem;

class StoredPasswordTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        UseKey("tarnwick.key");
    }
    void TearDown() override
    {
        // The path outlives the fixture, so it is moved off dir() before the base class tears
        // down.
        twk::util::SetStoredPasswordKeyPath(u"/nonexistent/tarnwick.key");
        TempDirTest::TearDown();
    }
    fs::path UseKey(const std::string& name)
    {
        const fs::path p = dir() / name;
        twk::util::SetStoredPasswordKeyPath(platform::Utf8ToUtf16(p.string()));
        return p;
    }
    // A key file of fixed bytes, so that wrong-key results do not depend on chance.
    fs::path FixedKey(const std::string& name, uint8_t seed)
    {
        std::string bytes;
        // Seed 1 gives 1, 8, 15 and so on up to 218. Sums above 255 wrap in the cast, so two seeds
        // differ at every position.
        for (int i = 0; i < 32; ++i) bytes.push_back(char(seed + i * 7));
        const fs::path p = WriteFile(name, bytes);
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
        return UseKey(name);
    }
};

TEST_F(StoredPasswordTest, RoundTripsAndHasTheDesignedLength)
{
    struct Case {
        std::u16string plain;
        size_t storedLength;
    };
    // The lengths follow from UTF-16 bytes padded to whole 16-byte blocks and written as Base64.
    // Seven units are 14 bytes, one block, 24 characters; eight units fill 16 bytes, so padding
    // adds a second block and 44 characters result. For 100 units, 200 bytes pad to 208, which
    // gives 280.
    const Case cases[] = {
        {u"a", 24},
        {u"abcdefg", 24},
        {u"abcdefgh", 44},
        {u"パスワード", 24},
        {u"\xD800"
         u"lone",
         24},
        {std::u16string(100, u'x'), 4 * ((16 * (200 / 16 + 1) + 2) / 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.plain));
        std::u16string text = c.plain;
        ASSERT_TRUE(EncryptStoredPassword(text));
        EXPECT_EQ(text.size(), c.storedLength);
        EXPECT_NE(text, c.plain);
        ASSERT_TRUE(DecryptStoredPassword(text));
        EXPECT_EQ(text, c.plain);
    }
}

TEST_F(StoredPasswordTest, FailuresLeaveTheTextUnchanged)
{
    FixedKey("other.key", 1);
    std::u16string otherKeyText = u"secret-パス";
    ASSERT_TRUE(EncryptStoredPassword(otherKeyText));
    std::u16string good = u"secret-パス";
    FixedKey("mine.key", 99);
    ASSERT_TRUE(EncryptStoredPassword(good));
    // The nine units of the password are stored as 44 characters. The first 20 of them carry 15
    // bytes, less than one block.
    std::u16string truncated = good.substr(0, 20);

    for (std::u16string text : {std::u16string(), std::u16string(u"    "), std::u16string(u"!!!!"), otherKeyText, truncated}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(text));
        const std::u16string before = text;
        EXPECT_FALSE(DecryptStoredPassword(text));
        EXPECT_EQ(text, before);
    }
    std::u16string empty;
    EXPECT_FALSE(EncryptStoredPassword(empty));
    EXPECT_TRUE(empty.empty());
}

TEST_F(StoredPasswordTest, KeyFileIsMadePrivatelyAndCheckedWhenRead)
{
    const fs::path key = UseKey("fresh.key");
    // No key yet: decrypting makes none and fails.
    std::u16string old = u"QUJDREVGR0hJSktMTU5PUA==";
    EXPECT_FALSE(DecryptStoredPassword(old));
    EXPECT_EQ(old, u"QUJDREVGR0hJSktMTU5PUA==");
    EXPECT_FALSE(fs::exists(key));

    ::umask(0);  // the file must still come out 0600
    std::u16string text = u"pw";
    // The result is only checked after the umask is restored, because a failing ASSERT_TRUE
    // returns from the test at once.
    const bool made = EncryptStoredPassword(text);
    ::umask(022);
    ASSERT_TRUE(made);
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    for (const auto& e : fs::directory_iterator(dir())) EXPECT_EQ(e.path().filename(), "fresh.key");  // no temporary left

    // A wider mode or a link is refused, even for a key that worked before.
    std::u16string stored = text;
    std::vector<uint8_t> bytes;
    // Each mode is 0600 plus read or write bits for the group, for others or for both.
    for (const mode_t mode : {0640, 0604, 0602, 0620, 0660, 0606}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(key.c_str(), mode), 0);
        UseKey("fresh.key");
        EXPECT_FALSE(DecryptStoredPassword(stored));
        EXPECT_EQ(stored, text);
        std::u16string plain = u"pw";
        EXPECT_FALSE(EncryptStoredPassword(plain));
        EXPECT_EQ(plain, u"pw");
        EXPECT_EQ(platform::crypto::ReadKeyFile(key.string(), 32, bytes), platform::crypto::KeyFileResult::Refused);
        EXPECT_TRUE(bytes.empty());
    }
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    fs::create_symlink(key, dir() / "link.key");
    // The target is back at 0600 here, so the refusal is due to the link alone.
    EXPECT_EQ(platform::crypto::ReadKeyFile((dir() / "link.key").string(), 32, bytes), platform::crypto::KeyFileResult::Refused);
    UseKey("fresh.key");
    ASSERT_TRUE(DecryptStoredPassword(stored));
    EXPECT_EQ(stored, u"pw");

    // A second creator reads the first one's key instead of replacing it.
    std::vector<uint8_t> first, second;
    ASSERT_EQ(platform::crypto::ReadKeyFile(key.string(), 32, first), platform::crypto::KeyFileResult::Ok);
    // Replacing the key would make every password stored under the first one unreadable.
    ASSERT_EQ(platform::crypto::CreateKeyFile(key.string(), 32, second), platform::crypto::KeyFileResult::Ok);
    EXPECT_EQ(first, second);
}

TEST_F(StoredPasswordTest, ThreadsShareTheCipherSafely)
{
    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so the counters need no lock.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 50; ++i) {
                // Plain texts run from 4 to 15 units, 8 to 30 bytes, so the threads mix results of
                // one and two cipher blocks.
                const std::u16string plain = u"スレッド" + std::u16string(size_t(t + i % 5), u'p');
                std::u16string text = plain;
                if (!EncryptStoredPassword(text) || !DecryptStoredPassword(text) || text != plain) ++failures[size_t(t)];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace

/*
 * Checks the XML writer from Open through nested BeginTag and EndTag calls to Close, comparing the
 * finished file byte by byte. Output becomes visible when Close renames it into place, so the
 * failure tests stop at that rename, drop the writer early or kill the process, and then expect
 * the previous file. The escaping tests pair EscapeText with RestoreText, which must undo it
 * exactly once the parser has resolved the references.
 */
#include "core/settings/TwkXmlWriter.h"

#include "platform/fs/atomic_file.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

using twk::TwkXmlWriter;

class TwkXmlWriterTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The sink holds a pointer to this fixture and outlives it unless cleared, which is why
        // TearDown removes it before anything else.
        twk::SetLogSink([this](const std::u16string& t) { log_.push_back(t); });
    }
    void TearDown() override
    {
        twk::SetLogSink({});
        // The hook is process-wide. Left set by a test that stopped early, it would make the saves
        // of later tests fail.
        platform::AtomicFile::SetBeforeRenameHook({});
        TempDirTest::TearDown();
    }
    std::u16string Path(const char* name = "out.xml") const { return platform::Utf8ToUtf16((dir() / name).string()); }
    std::string Read(const char* name = "out.xml") const { return twk_test::ReadFile(dir() / name); }

    std::vector<std::u16string> log_;
};

TEST_F(TwkXmlWriterTest, WritesTheDesignedBytes)
{
    TwkXmlWriter w;
    ASSERT_TRUE(w.Open(Path()));
    w.BeginTag(u"tarnwick");
    w.BeginTag(u"item");
    w.WriteTextElement(u"name", u"写真 & <旅行>");
    // Empty text still gives an opening and a closing tag, not the short form.
    w.WriteTextElement(u"address", u"");
    w.EndTag();
    w.BeginTag(u"item");
    // The ampersand is escaped again, to &amp;amp;, so that reading gives back the seven
    // characters a &amp; b stood for in memory.
    w.WriteTextElement(u"name", u"a &amp; b");
    // Close ends what is still open.
    ASSERT_TRUE(w.Close());

    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<tarnwick>\r\n"
        "  <item>\r\n"
        "    <name>\xE5\x86\x99\xE7\x9C\x9F &amp; &lt;\xE6\x97\x85\xE8\xA1\x8C&gt;</name>\r\n"
        "    <address></address>\r\n"
        "  </item>\r\n"
        "  <item>\r\n"
        "    <name>a &amp;amp; b</name>\r\n"
        "  </item>\r\n"
        "</tarnwick>\r\n";
    EXPECT_EQ(Read(), expected);
    EXPECT_EQ(Read().substr(0, 40).size(), 40u);
    EXPECT_EQ(Read().find("<tarnwick>"), 40u) << "declaration is 38 bytes plus CR LF, no BOM";
}

TEST_F(TwkXmlWriterTest, EmptyStoreAndRepeatedSavesAreIdentical)
{
    // Two files written the same way must match, so nothing that varies between runs, such as a
    // time or a file name, may enter the output.
    for (const char* name : {"a.xml", "b.xml"}) {
        TwkXmlWriter w;
        ASSERT_TRUE(w.Open(Path(name)));
        w.BeginTag(u"tarnwick");
        w.EndTag();
        w.EndTag();  // nothing left to close: ignored
        ASSERT_TRUE(w.Close());
    }
    EXPECT_EQ(Read("a.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<tarnwick>\r\n</tarnwick>\r\n");
    EXPECT_EQ(Read("a.xml"), Read("b.xml"));
}

TEST_F(TwkXmlWriterTest, EscapesEveryTextIntoWellFormedReversibleForm)
{
    const std::u16string bad = platform::Utf8ToUtf16("caf\xE9\xFF");  // two undecodable bytes
    // An undecodable byte b becomes the lone surrogate U+DC00 + b: 0xE9 gives U+DCE9 and 0xFF
    // gives U+DCFF.
    ASSERT_EQ(bad.substr(3), u"\xDCE9\xDCFF");
    struct Case {
        std::u16string in;
        std::u16string escaped;
    };
    // What XML cannot hold is written as U+FDD0 and four uppercase hex digits, so U+0001 becomes
    // U+FDD0 0001. U+FDD0 itself needs the same treatment, or a text with U+FDD0 0041 would be
    // restored as the letter A. The literals are split because a C++ \x escape would swallow the
    // hex digits that follow.
    const Case cases[] = {
        {u"plain 日本語", u"plain 日本語"},
        {u"a&b<c>d\"e'f", u"a&amp;b&lt;c&gt;d\"e'f"},
        {u"line1\r\nline2\tx", u"line1&#13;&#10;line2&#9;x"},
        {bad,
         u"caf\xFDD0"
         u"DCE9\xFDD0"
         u"DCFF"},
        {std::u16string(u"\x01x\x1F", 3),
         u"\xFDD0"
         u"0001x\xFDD0"
         u"001F"},
        {std::u16string(1, u'\0'),
         u"\xFDD0"
         u"0000"},
        {u"\xD800z\xFFFE\xFFFF",
         u"\xFDD0"
         u"D800z\xFDD0"
         u"FFFE\xFDD0"
         u"FFFF"},
        {u"\xFDD0"
         u"0041",
         u"\xFDD0"
         u"FDD00041"},
        {u"\U0001F600", u"\U0001F600"},  // a valid pair stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.escaped));
        EXPECT_EQ(TwkXmlWriter::EscapeText(c.in), c.escaped);
        // What the parser hands back (references resolved) restores to the original.
        std::u16string parsed = c.escaped;
        // clang-format off
        for (auto [ref, ch] : {std::pair<std::u16string, std::u16string>{u"&lt;", u"<"}, {u"&gt;", u">"},
                               {u"&#13;", u"\r"}, {u"&#10;", u"\n"}, {u"&#9;", u"\t"}, {u"&amp;", u"&"}}) {
            for (size_t p; (p = parsed.find(ref)) != std::u16string::npos;) parsed.replace(p, ref.size(), ch);
            // clang-format on
        }
        EXPECT_EQ(TwkXmlWriter::RestoreText(parsed), c.in);
        // Nothing XML 1.0 forbids reaches the file.
        const std::string utf8 = platform::Utf16ToUtf8(c.escaped);
        EXPECT_EQ(platform::Utf8ToUtf16(utf8), c.escaped);
    }
    // Restoring takes exactly four hex digits after U+FDD0. Two digits, or letters that are not
    // hex, leave the text as it was.
    EXPECT_EQ(TwkXmlWriter::RestoreText(u"\xFDD0"
                                        u"12"),
              u"\xFDD0"
              u"12")
        << "a cut escape stays as it is";
    EXPECT_EQ(TwkXmlWriter::RestoreText(u"\xFDD0"
                                        u"zz00x"),
              u"\xFDD0"
              u"zz00x");
}

TEST_F(TwkXmlWriterTest, FailuresKeepThePreviousFileAndAreReported)
{
    WriteFile("out.xml", "previous");
    {
        TwkXmlWriter w;
        ASSERT_TRUE(w.Open(Path()));
        w.BeginTag(u"tarnwick");
        // The refusal comes after the content has been written, so it shows that writing goes to a
        // separate file and not into out.xml.
        platform::AtomicFile::SetBeforeRenameHook([](const std::string&) { return false; });
        EXPECT_FALSE(w.Close());
        platform::AtomicFile::SetBeforeRenameHook({});
    }
    {
        // The destructor must discard the output, not finish it, since a half-built document would
        // otherwise replace a good file.
        TwkXmlWriter w;  // dropped without Close
        ASSERT_TRUE(w.Open(Path()));
        w.BeginTag(u"tarnwick");
    }
    EXPECT_EQ(Read(), "previous");

    TwkXmlWriter w;
    const std::u16string missing = Path("no/such/folder.xml");
    EXPECT_FALSE(w.Open(missing));
    // Close after a failed Open answers false too, so a caller that checks just Close still
    // notices.
    EXPECT_FALSE(w.Close());
    // The refused rename and the dropped writer log nothing here; the one line is from Open.
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], u"error:log:TwkXmlWriter.Open: Could not open file. file[" + missing + u"].");
}

TEST_F(TwkXmlWriterTest, KillBetweenWriteAndRenameKeepsPreviousFile)
{
    WriteFile("out.xml", "previous");
    const std::u16string path = Path();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit runs no destructors, so the child gets no chance to clean up, much like a kill.
        // The hook is set in the child's own copy of the process and does not touch the parent.
        platform::AtomicFile::SetBeforeRenameHook([](const std::string&) -> bool { _exit(9); });
        TwkXmlWriter w;
        if (w.Open(path)) {
            w.BeginTag(u"tarnwick");
            (void)w.Close();
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Status 9 proves that the hook was reached; a child that got past Close or failed to open
    // would end with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    EXPECT_EQ(Read(), "previous");
}

}  // namespace

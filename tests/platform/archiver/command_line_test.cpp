/*
 * Checks the two steps that turn an archiver command line into a request. SplitCommandLine cuts
 * the text into arguments that remember whether they were quoted, and ParseArchiverCommand reads
 * mode, switches, archive, target folder and names from that list. The quoted flag is what links
 * the steps, because it lets the parser tell a switch from a name that looks like one. Both return
 * an optional that is empty when the input is refused. ParseListFile is checked on its own.
 */
#include "platform/archiver/command_line.h"

#include <gtest/gtest.h>

using namespace platform::archiver;

TEST(ArchiverCommandLine, SplitsQuotedAndPlainArguments)
{
    struct Case {
        const char* line;
        std::vector<CommandArg> want;
    };
    // A quote after a leading @ still marks the whole argument as quoted, so @"/tmp/l" becomes
    // @/tmp/l with true. A backslash is an ordinary character, and "" is one empty argument while
    // an empty line gives none.
    const Case cases[] = {
        {"e -n1 \"/a b/x.lzh\"  \"/out/\" \"n.txt\"",
         {{"e", false}, {"-n1", false}, {"/a b/x.lzh", true}, {"/out/", true}, {"n.txt", true}}},
        {"a \"@/tmp/Twk 1\" @\"/tmp/l\"", {{"a", false}, {"@/tmp/Twk 1", true}, {"@/tmp/l", true}}},
        {"  x\ta\\b  ", {{"x", false}, {"a\\b", false}}},
        {"\"\"", {{"", true}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto got = SplitCommandLine(c.line);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.want);
    }
    // A name cannot break out of its quotes.
    for (const char* bad : {"x \"a\"b\"", "x \"unterminated", "x ab\"c\"", "x \"a\"-o"}) {
        // Refused are text directly after a closing quote, a quote left open, and a quote in the
        // middle of a plain word.
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SplitCommandLine(bad).has_value());
    }
}

TEST(ArchiverCommandLine, ParsesTheCommandsTheProgramBuilds)
{
    using Mode = ArchiverCommand::Mode;
    struct Case {
        const char* line;
        Mode mode;
        bool keepFolders;
        bool quiet;
        std::string archive, outDir;
        std::vector<std::string> files, listFiles;
    };
    // Here e drops folders and x keeps them, unless -j or --use-directory=0 turns them off.
    const Case cases[] = {
        {"e -n1 \"/a/x.lzh\"  \"/out/\" \"n.txt\"", Mode::Extract, false, true, "/a/x.lzh", "/out/", {"n.txt"}, {}},
        {"-x -j --i \"a.zip\"  \"o/\" \"d/n\"", Mode::Extract, false, true, "a.zip", "o/", {"d/n"}, {}},
        {"-x --use-directory=0 \"a.tar\"  \"o\" \"n\"", Mode::Extract, false, false, "a.tar", "o", {"n"}, {}},
        {"-e -q \"a.rar\"  \"o\" \"n\"", Mode::Extract, false, true, "a.rar", "o", {"n"}, {}},
        {"e -hide \"a.7z\" -o \"o\" \"n\"", Mode::Extract, false, true, "a.7z", "o", {"n"}, {}},
        {"x \"a.zip\" \"o/\" \"*\"", Mode::Extract, true, false, "a.zip", "o/", {"*"}, {}},
        {"-x \"a.cab\" \"o/\" \"*\" -i", Mode::Extract, true, true, "a.cab", "o/", {"*"}, {}},
        // In an extraction "@..." and quoted "-..." are names, never list files or switches.
        {"-x \"a.zip\" \"o\" \"@evil\" \"-o\"", Mode::Extract, true, false, "a.zip", "o", {"@evil", "-o"}, {}},
        {"a -tzip -r \"o/a.zip\" \"@/tmp/Twk1\"", Mode::Add, true, false, "o/a.zip", "", {}, {"/tmp/Twk1"}},
        {"-c --use-directory=1 -z \"a.tgz\" \"/src/f\"", Mode::Add, true, false, "a.tgz", "", {"/src/f"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto args = SplitCommandLine(c.line);
        ASSERT_TRUE(args.has_value());
        const auto cmd = ParseArchiverCommand(*args);
        ASSERT_TRUE(cmd.has_value());
        EXPECT_EQ(cmd->mode, c.mode);
        EXPECT_EQ(cmd->keepFolders, c.keepFolders);
        EXPECT_EQ(cmd->quiet, c.quiet);
        EXPECT_EQ(cmd->archive, c.archive);
        EXPECT_EQ(cmd->outDir, c.outDir);
        EXPECT_EQ(cmd->files, c.files);
        EXPECT_EQ(cmd->listFiles, c.listFiles);
    }

    const auto pack = ParseArchiverCommand(*SplitCommandLine("-a -t7z -r \"x.7z\" -mx=0 -psecret -B \"@l\""));
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->type, "7z");
    EXPECT_TRUE(pack->store);
    EXPECT_TRUE(pack->bzip2);
    EXPECT_EQ(pack->password, "secret");

    // These lines do split, so the refusal comes from the parser: the -Z switch, no command, no
    // archive, and an -o with no folder behind it.
    for (const char* bad : {"-x -Z \"a.zip\" \"o\"", "\"a.zip\" \"o\"", "x", "e \"a.7z\" -o"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseArchiverCommand(*SplitCommandLine(bad)).has_value());
    }
}

TEST(ArchiverCommandLine, ListFileLines)
{
    // Both line endings count, surrounding quotes are removed and the blank line yields no entry.
    EXPECT_EQ(ParseListFile("\"/a b\"\r\n/c\n\n\"d\"\r\n"), (std::vector<std::string>{"/a b", "/c", "d"}));
    EXPECT_EQ(ParseListFile(""), std::vector<std::string>{});
}

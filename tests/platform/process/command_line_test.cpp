#include "platform/process/command_line.h"

#include <gtest/gtest.h>

namespace {

using platform::process::CommandLineInfo;
using platform::process::ParseCommandLine;
using Cmd = CommandLineInfo::ShellCommand;

struct Case {
    std::vector<std::u16string> args;
    Cmd command;
    std::u16string file;
    bool embedded;
    bool automated;
};

TEST(CommandLine, SwitchesAndFileNames)
{
    const Case cases[] = {
        {{}, Cmd::kFileNew, u"", false, false},
        {{u"/home/user/Pictures"}, Cmd::kFileOpen, u"/home/user/Pictures", false, false},
        {{u"relative/dir", u"second"}, Cmd::kFileOpen, u"relative/dir", false, false},
        // Both prefixes, any letter case.
        {{u"/Register"}, Cmd::kAppRegister, u"", false, false},
        {{u"-REGSERVER"}, Cmd::kAppRegister, u"", false, false},
        {{u"/unregister"}, Cmd::kAppUnregister, u"", false, false},
        {{u"-UnregServer"}, Cmd::kAppUnregister, u"", false, false},
        {{u"/Embedding"}, Cmd::kFileNew, u"", true, false},
        {{u"-automation", u"/x/y"}, Cmd::kFileOpen, u"/x/y", false, true},
        // A register switch wins over a file name in either order.
        {{u"/x/y", u"/register"}, Cmd::kAppRegister, u"/x/y", false, false},
        // An absolute path that merely looks like a switch prefix is a path; unknown "-" options
        // are not taken as file names.
        {{u"/registered"}, Cmd::kFileOpen, u"/registered", false, false},
        {{u"--verbose", u"-x", u"/tmp/a b"}, Cmd::kFileOpen, u"/tmp/a b", false, false},
        {{u"", u"/"}, Cmd::kFileOpen, u"/", false, false},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& a : c.args) trace += std::string(a.begin(), a.end()) + " ";
        SCOPED_TRACE(trace);
        const CommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.shellCommand, c.command);
        EXPECT_EQ(info.fileName, c.file);
        EXPECT_EQ(info.runEmbedded, c.embedded);
        EXPECT_EQ(info.runAutomated, c.automated);
    }
}

}  // namespace

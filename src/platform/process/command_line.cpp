/*
 * Sorts the program's arguments into switches and one file name. Each argument is first offered to
 * ApplySwitch, and what it does not recognise is either skipped as a foreign option or taken as
 * the file name.
 */
#include "platform/process/command_line.h"

#include <string_view>

namespace platform::process {

namespace {

// Only a is folded, and only A to Z, so word must be passed in lower case.
bool SameWord(std::u16string_view a, std::u16string_view word)
{
    if (a.size() != word.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != word[i]) return false;
    }
    return true;
}

// Applies the switch named by word (lower-case comparison); false when it names none.
bool ApplySwitch(std::u16string_view word, CommandLineInfo& info)
{
    using Cmd = CommandLineInfo::ShellCommand;
    if (SameWord(word, u"register") || SameWord(word, u"regserver")) {
        info.shellCommand = Cmd::kAppRegister;
    } else if (SameWord(word, u"unregister") || SameWord(word, u"unregserver")) {
        info.shellCommand = Cmd::kAppUnregister;
    } else if (SameWord(word, u"embedding")) {
        info.runEmbedded = true;
    } else if (SameWord(word, u"automation")) {
        info.runAutomated = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

CommandLineInfo ParseCommandLine(const std::vector<std::u16string>& args)
{
    using Cmd = CommandLineInfo::ShellCommand;
    CommandLineInfo info;
    bool haveFile = false;
    for (const std::u16string& arg : args) {
        if (arg.empty()) continue;
        // "/home/user" passes this line because "home/user" names no switch, and then becomes the
        // file name; "/Register" ends here.
        if ((arg[0] == u'/' || arg[0] == u'-') && ApplySwitch(std::u16string_view(arg).substr(1), info)) continue;
        if (arg[0] == u'-') continue;  // someone else's option
        if (haveFile) continue;
        haveFile = true;
        info.fileName = arg;
        // Only the default command changes, so "/Register a.zip" still registers. In the reverse
        // order the later switch overwrites kFileOpen, with the same outcome.
        if (info.shellCommand == Cmd::kFileNew) info.shellCommand = Cmd::kFileOpen;
    }
    return info;
}

}  // namespace platform::process

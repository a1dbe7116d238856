/*
 * Turns the text of a module command into a structured request in two passes, and separately reads
 * the paths held in a list file. The splitter cuts the text into arguments and remembers which
 * were quoted; the parser relies on that mark to tell names from switches, so the two must run in
 * that order. Both passes return nullopt instead of a partial result. The functions share no state
 * and open no files: list files are only named in the request, and their content is handed to the
 * list parser later.
 */
#include "platform/archiver/command_line.h"

namespace platform::archiver {

// Scans once from left to right, with i at the start of the next argument or at a blank. For
// example, x "a b.zip" @"l 1.txt" gives x unquoted, then a b.zip and @l 1.txt, both marked quoted.
// An empty or blank line gives an empty vector, not nullopt.
std::optional<std::vector<CommandArg>> SplitCommandLine(std::string_view line)
{
    std::vector<CommandArg> args;
    size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < line.size()) {
        if (blank(line[i])) {
            ++i;
            continue;
        }
        std::string arg;
        bool quoted = false;
        if (line[i] == '"') {
            quoted = true;
            const size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            // An empty pair of quotes still produces an argument, with empty text, so later
            // arguments keep their positions.
            arg.assign(line.substr(i + 1, close - i - 1));
            i = close + 1;
            if (i < line.size() && !blank(line[i])) return std::nullopt;
        } else {
            const size_t start = i;
            while (i < line.size() && !blank(line[i])) {
                if (line[i] == '"') {
                    // "@" followed by a quoted path is the one place a quote may follow other text.
                    if (i == start + 1 && line[start] == '@') {
                        const size_t close = line.find('"', i + 1);
                        if (close == std::string_view::npos) return std::nullopt;
                        arg = "@" + std::string(line.substr(i + 1, close - i - 1));
                        quoted = true;
                        i = close + 1;
                        if (i < line.size() && !blank(line[i])) return std::nullopt;
                        break;
                    }
                    return std::nullopt;
                }
                ++i;
            }
            // Only the @"..." branch has filled arg by now, and its text holds at least the "@",
            // so an empty arg means a plain word that ends at i.
            if (arg.empty()) arg.assign(line.substr(start, i - start));
        }
        args.push_back({std::move(arg), quoted});
    }
    return args;
}

// Walks the arguments once, setting switches and collecting names, then assigns the names by
// position: archive, output folder for an extraction, files. The bare letters e, x and a count as
// commands only as the first argument, so a later file named "a" stays a name. When several mode
// switches appear, the last one decides.
std::optional<ArchiverCommand> ParseArchiverCommand(const std::vector<CommandArg>& args)
{
    ArchiverCommand cmd;
    std::vector<std::string> positional;
    std::vector<bool> isAt;  // per positional: an "@..." argument, a list file in an add
    bool outSwitch = false;
    bool haveOut = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i].text;
        const bool first = i == 0;
        // This test comes before the switch tests, so a quoted "-x" is a name, and the argument
        // after a lone "-o" is the folder even if it starts with a dash.
        if (args[i].quoted || outSwitch) {
            if (outSwitch) {
                cmd.outDir = a;
                outSwitch = false;
                haveOut = true;
            } else {
                positional.push_back(a);
                isAt.push_back(a.size() > 1 && a[0] == '@');
            }
        } else if (first && (a == "e" || a == "x")) {
            cmd.mode = ArchiverCommand::Mode::Extract;
            cmd.keepFolders = a == "x";
        } else if (first && a == "a") {
            cmd.mode = ArchiverCommand::Mode::Add;
        } else if (a == "-x" || a == "-e") {
            cmd.mode = ArchiverCommand::Mode::Extract;
            if (a == "-e") cmd.keepFolders = false;
        } else if (a == "-a" || a == "-c") {
            cmd.mode = ArchiverCommand::Mode::Add;
        } else if (a == "-j" || a == "--use-directory=0") {
            cmd.keepFolders = false;
        } else if (a == "--use-directory=1" || a == "-r" || a == "-d") {
            // folders are always kept and walked
        } else if (a == "-n1" || a == "--i" || a == "-i" || a == "-q" || a == "-hide" || a == "--display-dialog=0") {
            cmd.quiet = true;
        } else if (a == "-mx=0" || a == "-jm0" || a == "-ms") {
            cmd.store = true;
        } else if (a == "-z") {
            cmd.gzip = true;
        } else if (a == "-B") {
            cmd.bzip2 = true;
        } else if (a.rfind("-t", 0) == 0 && a.size() > 2) {
            cmd.type = a.substr(2);
        } else if (a.rfind("-p", 0) == 0 && a.size() > 2) {
            cmd.password = a.substr(2);
        } else if (a.rfind("-o", 0) == 0) {
            if (a.size() > 2) {
                cmd.outDir = a.substr(2);
                haveOut = true;
            } else {
                outSwitch = true;  // the folder is the next argument
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return std::nullopt;
        } else {
            positional.push_back(a);
            isAt.push_back(a.size() > 1 && a[0] == '@');
        }
    }
    // Sorting out list files waits until the loop has ended because a mode switch may follow the
    // names. The first name is the archive even when it starts with "@", hence i > 0.
    if (cmd.mode == ArchiverCommand::Mode::Add) {
        std::vector<std::string> kept;
        for (size_t i = 0; i < positional.size(); ++i) {
            if (isAt[i] && i > 0)
                cmd.listFiles.push_back(positional[i].substr(1));
            else
                kept.push_back(std::move(positional[i]));
        }
        positional = std::move(kept);
    }
    // outSwitch is still set when "-o" was the last argument and no folder followed it.
    if (outSwitch || cmd.mode == ArchiverCommand::Mode::None || positional.empty()) return std::nullopt;
    cmd.archive = positional.front();
    // next is the index of the first name not yet used. With x a.zip out *.txt the folder is out
    // and files holds *.txt; with x -oout a.zip *.txt the folder is already known, so files again
    // starts right after the archive.
    size_t next = 1;
    // For an extraction the output folder follows the archive unless "-o" named it.
    if (cmd.mode == ArchiverCommand::Mode::Extract && !haveOut && positional.size() > 1) cmd.outDir = positional[next++];
    cmd.files.assign(positional.begin() + static_cast<long>(next), positional.end());
    return cmd;
}

// Each path is copied out of content, so the result does not depend on the caller's buffer. Blank
// lines and empty quotes are dropped, and a last line without a line feed still counts.
std::vector<std::string> ParseListFile(std::string_view content)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < content.size()) {
        size_t end = content.find('\n', i);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(i, end - i);
        // The carriage return goes first; otherwise a quoted line ending in CR LF would not end in
        // a quote and would keep its quotes.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
        if (!line.empty()) out.emplace_back(line);
        i = end + 1;
    }
    return out;
}

}  // namespace platform::archiver

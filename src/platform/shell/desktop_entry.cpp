/*
 * Finds, reads and launches the desktop entries of installed applications. ApplicationsForMimeType
 * gathers entry files from the application folders, reads the mimeapps.list files and returns the
 * usable entries in order of preference. LaunchDesktopEntry takes such an entry, has ExpandExec
 * turn its Exec line and the given files into argument vectors, and starts each one detached. Exec
 * text is decoded in stages that must keep their order: UnescapeValue while reading, SplitExec for
 * the quoting, and the % codes last, so a file name with spaces or quotes is never split again.
 */
#include "platform/shell/desktop_entry.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "platform/fs/path_kind.h"
#include "platform/process/process.h"
#include "platform/shell/xdg.h"
#include "platform/text/utf.h"

namespace platform::shell {

namespace {

constexpr size_t kMaxEntryLines = 10000;  // a desktop file is small; anything longer is not one
// Bounds the recursion of CollectEntries, which follows symbolic links and could otherwise circle
// through a link to a parent folder.
constexpr int kMaxFolderDepth = 8;

std::string Trim(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    // The carriage return of a CRLF line end is cut off along with trailing blanks.
    const size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// The value escapes of desktop entries: \s \n \t \r \\ ; other pairs stay as written (Exec
// quoting uses them).
std::string UnescapeValue(std::string_view v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has no partner and is kept.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out.push_back(v[i]);
            continue;
        }
        switch (v[i + 1]) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        default:
            // Both characters stay, so \" reaches SplitExec intact. A doubled backslash before $
            // becomes a single one here, and SplitExec then removes that one inside quotes.
            out.push_back('\\');
            out.push_back(v[i + 1]);
            break;
        }
        ++i;
    }
    return out;
}

std::vector<std::string> SplitList(std::string_view v)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : v) {
        if (c == ';') {
            // The closing semicolon of a list adds no item: "text/plain;text/html;" gives two.
            if (!cur.empty()) parts.push_back(Trim(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!Trim(cur).empty()) parts.push_back(Trim(cur));
    return parts;
}

// The user's language as locale keys ask for it, most specific first ("ja_JP", "ja").
std::vector<std::string> LocaleKeys()
{
    std::string locale;
    // The first variable that is set and not empty decides, in the usual precedence of locale
    // variables.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v) {
            locale = v;
            break;
        }
    // Cuts off encoding and modifier: "ja_JP.UTF-8" becomes "ja_JP", which yields the keys "ja_JP"
    // and "ja".
    locale = locale.substr(0, locale.find_first_of(".@"));
    std::vector<std::string> keys;
    if (locale.empty() || locale == "C" || locale == "POSIX") return keys;
    keys.push_back(locale);
    if (const size_t u = locale.find('_'); u != std::string::npos) keys.push_back(locale.substr(0, u));
    return keys;
}

bool IsTrue(const std::string& v) { return v == "true"; }

bool ProgramExists(const std::string& program)
{
    if (program.empty()) return false;
    // A name with a slash is a path and is tested directly; a bare name is searched for in PATH.
    if (program.find('/') != std::string::npos) return MayRun(program);
    return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

std::string FileUrl(const std::string& path)
{
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))).toEncoded().toStdString();
}

// Collects the *.desktop files below folder with their ids (prefix: the sub-folders walked so far).
void CollectEntries(const std::string& folder, const std::string& prefix, int depth,
                    std::map<std::string, std::string>& found)
{
    if (depth > kMaxFolderDepth) return;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    // The names are collected first so that the folder is closed before the recursion opens
    // others.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    // readdir promises no order, and sorting makes the winner of an id clash predictable:
    // "a/b.desktop" and "a-b.desktop" share the id "a-b.desktop", and the sub-folder "a" sorts
    // first.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string full = folder + "/" + name;
        struct stat st {};
        // stat follows links, so a linked entry counts like a plain file and a dangling link is
        // skipped.
        if (::stat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // Sub-folder names become part of the id, joined by dashes: "tools/edit.desktop" gets
            // the id "tools-edit.desktop".
            CollectEntries(full, prefix + name + "-", depth + 1, found);
        } else if (S_ISREG(st.st_mode) && name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) {
            found.emplace(prefix + name, full);  // an earlier folder's entry of the same id wins
        }
    }
}

// What the mimeapps.list files say about one type.
struct Associations {
    // The order of defaults and added is the order of preference; removed is only tested for
    // membership.
    std::vector<std::string> defaults;
    std::vector<std::string> added;
    std::set<std::string> removed;
};

void ReadMimeAppsList(const std::string& file, const std::set<std::string>& types, Associations& out)
{
    // A file that cannot be opened yields no lines and leaves out unchanged. Results are appended,
    // so the caller must read the files with the highest precedence first.
    std::ifstream in(file);
    std::string line, group;
    for (size_t n = 0; n < kMaxEntryLines && std::getline(in, line); ++n) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            group = line;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The type is checked before the group, and a matching line in any group other than the
        // three below has no effect.
        if (!types.count(Trim(line.substr(0, eq)))) continue;
        const std::vector<std::string> ids = SplitList(line.substr(eq + 1));
        if (group == "[Default Applications]")
            out.defaults.insert(out.defaults.end(), ids.begin(), ids.end());
        else if (group == "[Added Associations]")
            out.added.insert(out.added.end(), ids.begin(), ids.end());
        else if (group == "[Removed Associations]")
            out.removed.insert(ids.begin(), ids.end());
    }
}

}  // namespace

std::optional<DesktopEntry> ReadDesktopEntry(const std::string& file, const std::string& id)
{
    std::ifstream in(file);
    if (!in) return std::nullopt;
    DesktopEntry entry;
    entry.file = file;
    entry.id = id;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string becomes the
    // id.
    if (entry.id.empty()) entry.id = file.substr(file.rfind('/') + 1);
    const std::vector<std::string> locales = LocaleKeys();
    size_t nameRank = locales.size() + 1;  // lower is better; the plain Name ranks last
    bool inGroup = false, sawGroup = false;
    std::string line;
    for (size_t n = 0; n < kMaxEntryLines && std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Other groups, such as those for additional actions, may carry their own Name and
            // Exec, which must not overwrite the main ones.
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq));
        // Trimming comes before unescaping, so a leading blank written as \s survives.
        const std::string value = UnescapeValue(Trim(line.substr(eq + 1)));
        if (key == "Type") entry.type = value;
        else if (key == "Exec") entry.exec = value;
        else if (key == "TryExec") entry.tryExec = value;
        else if (key == "Icon") entry.icon = value;
        else if (key == "Path") entry.path = value;
        else if (key == "URL") entry.url = value;
        else if (key == "MimeType") entry.mimeTypes = SplitList(value);
        else if (key == "NoDisplay") entry.noDisplay = IsTrue(value);
        else if (key == "Hidden") entry.hidden = IsTrue(value);
        else if (key == "Terminal") entry.terminal = IsTrue(value);
        else if (key.compare(0, 4, "Name") == 0) {
            // Starting from the current rank makes a name in a foreign language, or another key
            // that begins with "Name", fail the test below.
            size_t rank = nameRank;
            if (key == "Name") rank = locales.size();
            else
                for (size_t i = 0; i < locales.size(); ++i)
                    if (key == "Name[" + locales[i] + "]") rank = i;
            // With the keys "ja_JP" and "ja", Name[ja_JP] ranks 0, Name[ja] 1 and the plain Name
            // 2, below the starting value 3. The best one wins wherever it stands in the file, and
            // of two equal keys the first is kept.
            if (rank < nameRank) {
                nameRank = rank;
                entry.name = Utf8ToUtf16(value);
            }
        }
    }
    if (!sawGroup) return std::nullopt;
    return entry;
}

std::optional<std::vector<std::string>> SplitExec(std::string_view exec)
{
    std::vector<std::string> words;
    std::string cur;
    // inWord is kept apart from cur being empty so that "" counts as a word: an empty argument.
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                // Inside quotes a backslash makes the next character literal, so \" does not end
                // the quoted part. Outside quotes a backslash is an ordinary character.
                cur.push_back(exec[++i]);
            } else {
                cur.push_back(c);
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(cur);
            cur.clear();
            inWord = false;
        } else if (c == '"') {
            // Quotes may open in the middle of a word: a"b c"d gives the single word ab cd.
            quoted = inWord = true;
        } else {
            cur.push_back(c);
            inWord = true;
        }
    }
    // An unclosed quote leaves the extent of the last argument unknown, so the whole line is
    // rejected.
    if (quoted) return std::nullopt;
    if (inWord) words.push_back(cur);
    if (words.empty()) return std::nullopt;
    return words;
}

std::vector<std::vector<std::string>> ExpandExec(const DesktopEntry& entry, const std::vector<std::string>& files)
{
    // The split happens before any code is replaced, so inserted names and paths stay within their
    // argument.
    const auto words = SplitExec(entry.exec);
    if (!words) return {};
    // Which code takes the files decides how many command lines there are.
    enum class Takes { None,
                       One,
                       All } takes = Takes::None;
    for (const std::string& w : *words)
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            if (w[i] != '%') continue;
            // Stepping past the code keeps "%%f" from being read as %f. If several file codes
            // occur, the last one decides.
            const char code = w[++i];
            if (code == 'f' || code == 'u') takes = Takes::One;
            else if (code == 'F' || code == 'U') takes = Takes::All;
        }

    // One command line, with `one` standing for %f/%u.
    const auto expand = [&](const std::string* one) {
        std::vector<std::string> argv;
        for (const std::string& w : *words) {
            // Only a word that is exactly the list code can grow into several arguments; with no
            // files it vanishes.
            if (w == "%F" || w == "%U") {
                for (const std::string& f : files) argv.push_back(w == "%U" ? FileUrl(f) : f);
                continue;
            }
            // This code gives two arguments, or none when the entry has no icon.
            if (w == "%i") {
                if (!entry.icon.empty()) {
                    argv.push_back("--icon");
                    argv.push_back(entry.icon);
                }
                continue;
            }
            std::string out;
            bool dropped = false;  // a word made only of a code that gives nothing
            for (size_t i = 0; i < w.size(); ++i) {
                // A lone % at the end of a word is kept as text.
                if (w[i] != '%' || i + 1 == w.size()) {
                    out.push_back(w[i]);
                    continue;
                }
                switch (w[++i]) {
                case '%': out.push_back('%'); break;
                case 'f':
                    if (one) out += *one;
                    else dropped = true;
                    break;
                case 'u':
                    if (one) out += FileUrl(*one);
                    else dropped = true;
                    break;
                case 'c': out += Utf16ToUtf8(entry.name); break;
                case 'k': out += entry.file; break;
                default: dropped = true; break;  // %F/%U inside a word, %i inside a word, deprecated codes
                }
            }
            // Without a file, a bare %f disappears while "--open=%f" stays as "--open=". An empty
            // word that was quoted in Exec stays too, because no code was dropped from it.
            if (!(dropped && out.empty())) argv.push_back(out);
        }
        return argv;
    };

    std::vector<std::vector<std::string>> lines;
    // For the files a and b, "app %f" gives the two lines "app a" and "app b", while "app %F"
    // gives the one line "app a b". With no files, or no code that takes them, there is one line.
    if (takes == Takes::One && !files.empty()) {
        for (const std::string& f : files) lines.push_back(expand(&f));
    } else {
        lines.push_back(expand(nullptr));
    }
    // A line whose program vanished (Exec="%f") cannot start anything.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const auto& l) { return l.empty() || l[0].empty(); }),
                lines.end());
    return lines;
}

std::vector<std::string> ApplicationFolders()
{
    // The user's own folder comes first, so in CollectEntries its entries hide system entries of
    // the same id.
    std::vector<std::string> folders{DataHome() + "/applications"};
    std::string dirs;
    if (const char* v = std::getenv("XDG_DATA_DIRS"); v && *v) dirs = v;
    else dirs = "/usr/local/share:/usr/share";
    size_t start = 0;
    // For "/a:/b" start takes the values 0 and 3, then 6, which ends the loop. A trailing colon
    // only gives an empty piece, which is skipped.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string d = dirs.substr(start, end - start);
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        // Relative paths are ignored, as they would depend on the current folder.
        if (!d.empty() && d[0] == '/') folders.push_back(d + "/applications");
        start = end + 1;
    }
    return folders;
}

std::vector<DesktopEntry> ApplicationsForMimeType(const std::string& mimeType)
{
    // The type, its aliases' canonical name and every type it is a kind of.
    QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(QString::fromStdString(mimeType));
    // The requested name is kept even when the MIME database does not know it, so entries that
    // list it still match.
    std::set<std::string> exact{mimeType};
    std::set<std::string> parents;
    if (type.isValid()) {
        exact.insert(type.name().toStdString());
        for (const QString& alias : type.aliases()) exact.insert(alias.toStdString());
        for (const QString& parent : type.allAncestors()) parents.insert(parent.toStdString());
    }
    std::set<std::string> all = exact;
    all.insert(parents.begin(), parents.end());

    std::map<std::string, std::string> files;  // id -> file, the first folder winning
    const std::vector<std::string> folders = ApplicationFolders();
    for (const std::string& folder : folders) CollectEntries(folder, "", 0, files);

    Associations assoc;
    // The user's configuration is read before the application folders, so its choices lead the
    // lists.
    ReadMimeAppsList(ConfigHome() + "/mimeapps.list", exact, assoc);
    for (const std::string& folder : folders) ReadMimeAppsList(folder + "/mimeapps.list", exact, assoc);

    // Reads an entry by id and rejects those that cannot be offered: unknown or removed ids,
    // hidden entries, other types than applications, and programs that are not installed. A
    // removed association also rules out an id named as a default.
    const auto usable = [&](const std::string& id) -> std::optional<DesktopEntry> {
        const auto it = files.find(id);
        if (it == files.end() || assoc.removed.count(id)) return std::nullopt;
        auto entry = ReadDesktopEntry(it->second, id);
        if (!entry || entry->hidden || entry->type != "Application" || entry->exec.empty()) return std::nullopt;
        if (!entry->tryExec.empty() && !ProgramExists(entry->tryExec)) return std::nullopt;
        // Tested here so that an entry with a malformed Exec line is not offered at all.
        if (!SplitExec(entry->exec)) return std::nullopt;
        return entry;
    };

    std::vector<DesktopEntry> result;
    std::set<std::string> taken;
    const auto take = [&](std::vector<DesktopEntry> group, bool sortByName) {
        if (sortByName)
            std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        for (DesktopEntry& e : group)
            if (taken.insert(e.id).second) result.push_back(std::move(e));
    };
    const auto byIds = [&](const std::vector<std::string>& ids) {
        std::vector<DesktopEntry> group;
        for (const std::string& id : ids)
            if (auto e = usable(id)) group.push_back(std::move(*e));
        return group;
    };
    // The order of the take calls is the order of the result: defaults, added associations, exact
    // matches, then matches through a parent type. The first two keep the order of the lists.
    take(byIds(assoc.defaults), false);
    take(byIds(assoc.added), false);
    std::vector<DesktopEntry> exactGroup, parentGroup;
    for (const auto& [id, file] : files) {
        // Skips ids already listed, which also saves reading their files again.
        if (taken.count(id)) continue;
        auto e = usable(id);
        if (!e) continue;
        // An entry that lists both the type and a parent counts as exact. For text/x-python, one
        // that names only text/plain lands in the parent group.
        const bool isExact = std::any_of(e->mimeTypes.begin(), e->mimeTypes.end(), [&](const auto& t) { return exact.count(t) > 0; });
        const bool isParent = std::any_of(e->mimeTypes.begin(), e->mimeTypes.end(), [&](const auto& t) { return parents.count(t) > 0; });
        if (isExact) exactGroup.push_back(std::move(*e));
        else if (isParent) parentGroup.push_back(std::move(*e));
    }
    // Entries of equal name stay in id order, because the map is walked by id and the sort is
    // stable.
    take(std::move(exactGroup), true);
    take(std::move(parentGroup), true);
    return result;
}

bool LaunchDesktopEntry(const DesktopEntry& entry, const std::vector<std::string>& files, const std::string& workingDir)
{
    const std::vector<std::vector<std::string>> lines = ExpandExec(entry, files);
    if (lines.empty()) return false;
    // The entry's own Path takes precedence over the caller's folder.
    const std::string dir = entry.path.empty() ? workingDir : entry.path;
    bool all = true;
    for (const auto& line : lines) {
        // ExpandExec has removed lines without a program, so line[0] exists and begin() + 1 is
        // valid.
        const std::vector<std::string> args(line.begin() + 1, line.end());
        // StartDetached stands left of && so that the remaining lines are still started after one
        // has failed.
        all = platform::process::StartDetached(line[0], args, dir) && all;
    }
    return all;
}

}  // namespace platform::shell

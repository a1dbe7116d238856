/*
 * Parses the settings file into a flat list of section, key and value entries and fills the
 * settings from it. ReadFrom loads the profile and passes it to Read, which asks for each key
 * through GetString or GetInt; both rest on Find. Loading replaces the earlier entries, so
 * look-ups must come after it. A file that cannot be opened leaves the list empty, and each
 * look-up then falls back to its default.
 */
#include "updater/UpdaterSettings.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

#include "platform/text/qstring.h"
#include "platform/text/utf.h"

namespace updater {

namespace {

// U+FEFF counts as blank so that a signature at the start of the text does not hide the bracket of
// the first section line.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF; }

std::u16string Trim(std::u16string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return std::u16string(s.substr(a, b - a));
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return platform::ToQString(a).compare(platform::ToQString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool ProfileFile::Load(const std::u16string& path)
{
    // Cleared before the file is opened, so a failed load does not leave the entries of an earlier
    // one.
    entries_.clear();
    std::ifstream in(platform::Utf16ToUtf8(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    LoadText(text.str());
    return true;
}

void ProfileFile::LoadText(std::string_view utf8)
{
    entries_.clear();
    const std::u16string text = platform::Utf8ToUtf16(utf8);
    std::u16string section;
    size_t start = 0;
    // The last line needs no line feed: end becomes the text's size, and start then passes it and
    // ends the loop. The carriage return of a CR LF pair goes in Trim.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        const std::u16string line = Trim(std::u16string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == u';') continue;
        if (line[0] == u'[') {
            const size_t close = line.find(u']');
            // Without a closing bracket the rest of the line is the name. For "[Setting]" close is
            // 8, so 7 characters are taken from position 1.
            section = Trim(std::u16string_view(line).substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
            continue;
        }
        const size_t eq = line.find(u'=');
        if (eq == std::u16string::npos) continue;
        std::u16string value = Trim(std::u16string_view(line).substr(eq + 1));
        // One matching pair of quotes is removed after trimming, so blanks inside the quotes stay.
        // The size test keeps a value that is a single quote character.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // Keys ahead of the first section line are stored under an empty section name. Duplicates
        // are kept too; Find returns the earliest.
        entries_.push_back({section, Trim(std::u16string_view(line).substr(0, eq)), value});
    }
}

const ProfileFile::Entry* ProfileFile::Find(std::u16string_view section, std::u16string_view key) const
{
    for (const Entry& e : entries_)
        if (SameIgnoringCase(e.section, section) && SameIgnoringCase(e.key, key)) return &e;
    return nullptr;
}

std::u16string ProfileFile::GetString(std::u16string_view section, std::u16string_view key, std::u16string_view def) const
{
    const Entry* e = Find(section, key);
    return e ? e->value : std::u16string(def);
}

int ProfileFile::GetInt(std::u16string_view section, std::u16string_view key, int def) const
{
    const Entry* e = Find(section, key);
    if (!e) return def;
    const std::u16string& v = e->value;
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) negative = v[i++] == u'-';
    long long n = 0;
    // The limit is applied at each digit, so n * 10 cannot overflow however long the number is:
    // "99999999999" ends as 2147483647. Reading stops at the first other character, so "12abc"
    // gives 12 and "abc" gives 0, not def.
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) n = std::min<long long>(n * 10 + (v[i] - u'0'), INT_MAX);
    return static_cast<int>(negative ? -n : n);
}

UpdaterSettings UpdaterSettings::Read(const ProfileFile& p)
{
    constexpr std::u16string_view s = u"Setting";
    UpdaterSettings out;
    out.application = p.GetString(s, u"Application");
    out.url = p.GetString(s, u"URL");
    out.updateType = p.GetInt(s, u"UpdateType");
    out.localXml = p.GetString(s, u"LocalXml");
    out.version = p.GetString(s, u"Version");
    out.title = p.GetString(s, u"Title");
    out.mutexName = p.GetString(s, u"MutexName");
    out.updateLocalXml = p.GetInt(s, u"UpdateLocalXml");
    out.restart = p.GetInt(s, u"Restart");
    // A missing, zero or negative value keeps the default: a download is never left without a limit.
    if (const int t = p.GetInt(s, u"DownloadTimeout"); t > 0) out.downloadTimeout = t;
    if (const int m = p.GetInt(s, u"MaxDownloadSize"); m > 0) out.maxDownloadSize = m;
    return out;
}

UpdaterSettings UpdaterSettings::ReadFrom(const std::u16string& installFolder)
{
    ProfileFile profile;
    const std::u16string path = installFolder + u"/" + kSettingsFileName;
    // The result is kept because Read gives the same values for a missing file as for an empty
    // one; found tells them apart.
    const bool found = profile.Load(path);
    UpdaterSettings out = Read(profile);
    out.path = path;
    out.found = found;
    return out;
}

}  // namespace updater

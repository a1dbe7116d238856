/*
 * Converts update records between XML and memory, along with the versions, digests and sizes
 * inside them. Read takes a parsed tree and normalises as it goes: versions become four numbers,
 * digests upper case, and an unusable size -1. Write produces the XML text through a small
 * indenting writer that escapes each text, and Save puts that text on disk through an atomic file.
 */
#include "updater/UpdateRecord.h"

#include <algorithm>
#include <limits>

#include "platform/fs/atomic_file.h"
#include "platform/text/utf.h"
#include "xml/XmlTag.h"

namespace updater {

namespace {

// Reads an optional sign and the leading digits and ignores what follows: "12b" gives 12, "-5"
// gives -5, and text without leading digits gives 0.
int32_t ParsePart(std::u16string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Stopping here keeps the 64-bit value far from overflow however many digits follow; the
        // clamp below then settles the result. "2147483648" becomes 2147483647, while
        // "-2147483648" stays exact because the sign is applied before the clamp.
        if (value > std::numeric_limits<int32_t>::max()) break;  // saturates below
    }
    if (negative) value = -value;
    value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(value);
}

// A character XML 1.0 allows in text; surrogates are judged in pairs by the caller.
bool XmlChar(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

// Escapes "&", "<" and ">". Characters a reader would refuse (control characters, lone
// surrogates) become U+FFFD, so the file always reads back.
std::string Escape(std::u16string_view text)
{
    std::u16string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A proper surrogate pair is copied whole and the index steps past its second half. This
        // has to come first, or the next branch would replace both halves.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            clean.push_back(c);
            clean.push_back(text[++i]);
        } else if ((c >= 0xD800 && c <= 0xDFFF) || !XmlChar(c)) {
            clean.push_back(0xFFFD);
        } else if (c == u'&') {
            clean += u"&amp;";
        } else if (c == u'<') {
            clean += u"&lt;";
        } else if (c == u'>') {
            clean += u"&gt;";
        } else {
            clean.push_back(c);
        }
    }
    return platform::Utf16ToUtf8(clean);
}

// Collects the XML text with one tab for each level and CR LF line ends. Only Leaf escapes its
// text; element names are written as given, so they must be valid already.
class Writer {
public:
    void Open(int level, const char* name) { Indent(level), out_ += "<", out_ += name, out_ += ">\r\n"; }
    void Close(int level, const char* name) { Indent(level), out_ += "</", out_ += name, out_ += ">\r\n"; }
    void Leaf(int level, const char* name, std::u16string_view text)
    {
        Indent(level);
        out_ += "<", out_ += name, out_ += ">", out_ += Escape(text), out_ += "</", out_ += name, out_ += ">\r\n";
    }
    std::string& Out() { return out_; }

private:
    void Indent(int level) { out_.append(static_cast<size_t>(level), '\t'); }
    std::string out_;
};

}  // namespace

// Splits at the dots and fills at most four fields. Empty pieces are skipped without using up a
// field, so "1..2" fills the first two with 1 and 2, and the fifth number of "1.2.3.4.5" is
// ignored.
UpdateVersion UpdateVersion::Parse(std::u16string_view text)
{
    UpdateVersion v;
    size_t field = 0;
    size_t start = 0;
    // Runs one step past the end, so that the end of the text closes the last piece as a dot
    // would.
    for (size_t i = 0; i <= text.size() && field < 4; ++i) {
        if (i < text.size() && text[i] != u'.') continue;
        if (i > start) v.part[field++] = ParsePart(text.substr(start, i - start));
        start = i + 1;
    }
    return v;
}

std::u16string UpdateVersion::Format() const
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        if (i) s += '.';
        s += std::to_string(part[i]);
    }
    // Digits, dots and minus signs are ASCII, so widening each char gives correct UTF-16.
    return std::u16string(s.begin(), s.end());
}

// The first differing field decides, and as a number: 1.9 is lower than 1.10 because 9 < 10, which
// a text comparison would get wrong.
bool UpdateVersion::operator<(const UpdateVersion& other) const
{
    for (int i = 0; i < 4; ++i)
        if (part[i] != other.part[i]) return part[i] < other.part[i];
    return false;
}

bool UpdateVersion::operator==(const UpdateVersion& other) const { return std::equal(part, part + 4, other.part); }

// Changes only a to z and depends on no locale, which is enough for hexadecimal digests.
std::u16string AsciiUpper(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

// Accepts digits with optional white space around them: " 1024 " gives 1024, while "+5", "1 024"
// and empty text give -1, which DownloadToFile takes as size unknown.
int64_t ParseSize(std::u16string_view text)
{
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t' || text.front() == u'\r' || text.front() == u'\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r' || text.back() == u'\n'))
        text.remove_suffix(1);
    // Eighteen digits always fit in int64_t, so the loop below needs no overflow check.
    if (text.empty() || text.size() > 18) return -1;
    int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Expects the node above updateInfo, and null is allowed. Entries are appended to the lists, so
// start with a fresh record. False is returned before anything changes. Elements with other names
// are skipped, and the order of the fields within an entry does not matter.
bool UpdateRecord::Read(const libtwk_xml::XmlTag* top)
{
    const libtwk_xml::XmlTag* root = top ? top->FindChild(u"updateInfo") : nullptr;
    if (!root) return false;
    for (const auto& child : root->children) {
        if (child->name == u"version") {
            version = UpdateVersion::Parse(child->text);
        } else if (child->name == u"url") {
            url = child->text;
        } else if (child->name == u"changelog") {
            for (const auto& entry : child->children) {
                if (entry->name != u"entry") continue;
                ChangeLogEntry& e = changeLog.emplace_back();
                for (const auto& field : entry->children) {
                    if (field->name == u"version") e.version = UpdateVersion::Parse(field->text);
                    else if (field->name == u"description") e.description = field->text;
                }
            }
        } else if (child->name == u"files") {
            for (const auto& entry : child->children) {
                if (entry->name != u"entry") continue;
                // Added before its fields are read, so an entry lacking some of them still counts
                // and keeps the defaults for those.
                UpdateEntry& e = files.emplace_back();
                for (const auto& field : entry->children) {
                    if (field->name == u"filename") e.fileName = field->text;
                    else if (field->name == u"url") e.url = field->text;
                    else if (field->name == u"md5") e.md5 = AsciiUpper(field->text);
                    else if (field->name == u"size") e.size = ParseSize(field->text);
                }
            }
        }
    }
    return true;
}

// Writes the elements that Read looks for, except an entry's size: a record read back has the
// default there. The comparison of records needs only names and digests.
std::string UpdateRecord::Write() const
{
    Writer w;
    w.Out() = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    w.Open(0, "updateInfo");
    w.Leaf(1, "version", version.Format());
    w.Leaf(1, "url", url);
    if (changeLog.empty()) {
        w.Leaf(1, "changelog", u"");
    } else {
        w.Open(1, "changelog");
        for (const ChangeLogEntry& e : changeLog) {
            w.Open(2, "entry");
            w.Leaf(3, "version", e.version.Format());
            w.Leaf(3, "description", e.description);
            w.Close(2, "entry");
        }
        w.Close(1, "changelog");
    }
    if (files.empty()) {
        w.Leaf(1, "files", u"");
    } else {
        w.Open(1, "files");
        for (const UpdateEntry& e : files) {
            w.Open(2, "entry");
            w.Leaf(3, "filename", e.fileName);
            w.Leaf(3, "url", e.url);
            w.Leaf(3, "md5", e.md5);
            w.Close(2, "entry");
        }
        w.Close(1, "files");
    }
    w.Close(0, "updateInfo");
    // Out() returns a reference, so without the move the whole text would be copied.
    return std::move(w.Out());
}

bool UpdateRecord::Save(const std::u16string& path) const
{
    platform::AtomicFile file;
    // The chain stops at the first failure, so Commit is reached only after the complete text has
    // been written.
    return file.Open(platform::Utf16ToUtf8(path)) && file.Write(Write()) && file.Commit();
}

}  // namespace updater

/*
 * Opens and closes a SQLite database, and converts typed values to text with a content type number
 * and back. Open creates the tables for a new file, runs PrepareSchema in either case, and turns a
 * database exception into a log entry and false. The folder of the regexp extension is shared by
 * the whole process and read during Open, so SetExtensionFolder has to come first. ValueToText and
 * TextToValue must agree on the content type numbers.
 */
#include "core/settings/TwkSQLiteServer.h"

#include "libqz/qzBase64.h"
#include "platform/fs/app_folders.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"

#include <charconv>
#include <filesystem>
#include <mutex>

namespace twk {

namespace {

std::mutex g_extensionFolderLock;
std::u16string g_extensionFolder;

std::u16string ExtensionPath()
{
    std::lock_guard<std::mutex> lock(g_extensionFolderLock);
    // An empty folder, the initial state, means the program's own folder.
    const std::u16string folder = g_extensionFolder.empty() ? platform::ProgramFolder() : g_extensionFolder;
    return platform::JoinPath(folder, TwkSQLiteServer::kRegexpExtension);
}

// Widens byte by byte, which is right for ASCII only; the number texts it is used for are ASCII.
std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

template <typename T>
std::u16string NumberText(T v)
{
    // Room for the longest text needed here: a 64-bit integer takes at most 20 characters and a
    // shortest-form double 24. That is why the result code is not checked.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return Ascii(std::string_view(buf, res.ptr - buf));
}

// The leading number of a text (a sign only where allowed); 0 without digits or out of range.
template <typename T>
T LeadingNumber(std::u16string_view text, bool allowSign)
{
    std::string narrow;
    size_t i = 0;
    // std::from_chars accepts a minus but not a plus, so the plus is skipped and not copied.
    // "+12abc" gives 12. Where no sign is allowed, "-5" has no leading digits and gives 0.
    if (allowSign && i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-') narrow.push_back('-');
        ++i;
    }
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) narrow.push_back(static_cast<char>(text[i]));
    T v{};
    auto res = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    // "4294967296" does not fit a uint32_t and gives 0; unlike a saturating conversion, nothing is
    // clamped.
    return res.ec == std::errc() ? v : T{};
}

template <typename T>
T FloatingNumber(std::u16string_view text)
{
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F) break;
        narrow.push_back(static_cast<char>(c));
    }
    T v{};
    // Reads the longest valid beginning, independent of the locale: "1.5x" gives 1.5, and "1e999"
    // is out of range and gives 0.
    auto res = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    return res.ec == std::errc() ? v : T{};
}

std::u16string Base64Of(const void* bytes, size_t count)
{
    std::u16string out;
    libqz::qzBase64Encode(count, out, static_cast<const uint8_t*>(bytes));
    return out;
}

std::string BytesOfBase64(std::u16string_view text)
{
    // Four characters hold three bytes; the extra three cover an incomplete last group. Eight
    // characters get a buffer of 9 bytes, which is then cut to the decoded count.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    const size_t n = libqz::qzBase64Decode(text, bytes.size(), reinterpret_cast<uint8_t*>(bytes.data()));
    bytes.resize(n);
    return bytes;
}

}  // namespace

TwkSQLiteServer::~TwkSQLiteServer() = default;

void TwkSQLiteServer::SetExtensionFolder(std::u16string folder)
{
    std::lock_guard<std::mutex> lock(g_extensionFolderLock);
    g_extensionFolder = std::move(folder);
}

bool TwkSQLiteServer::Open(const std::u16string& path)
{
    // An open object ignores the path, even a different one; call Close first to change files.
    if (open_) return true;
    try {
        std::error_code ec;
        // Tested before opening, because SQLite creates a missing file and the difference would be
        // lost.
        const bool isNew = !std::filesystem::exists(platform::Utf16ToUtf8(path), ec);
        auto db = std::make_unique<platform::sqlite::Database>();
        db->Open(path, ExtensionPath());
        db_ = std::move(db);
        // The schema in one transaction: a new file is made with one sync to disk instead of one
        // per statement, and a repair of an older file is whole or not at all.
        db_->ExecDML(u"BEGIN;");
        if (isNew) CreateTables();
        PrepareSchema();
        db_->ExecDML(u"COMMIT;");
        // Set only after the commit, so open_ implies a complete schema.
        open_ = true;
        return true;
    } catch (const platform::sqlite::Exception& e) {
        LogException(u"TwkSQLiteServer", e);
        // Close does nothing while open_ is false, so the half-opened database has to be dropped
        // here.
        db_.reset();
        return false;
    }
}

bool TwkSQLiteServer::Close()
{
    if (open_) {
        db_->Close();
        db_.reset();
        open_ = false;
    }
    return true;
}

void TwkSQLiteServer::LogException(const char16_t* className, const platform::sqlite::Exception& e) const
{
    // The low 32 bits of the object's address tell several instances apart in the log.
    LogMsg(u"error:%s[%08x] CppSQLite %d - %s", className, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)),
           e.Code(), e.Message());
}

void TwkSQLiteServer::ValueToText(const libqz::qzValue& value, std::u16string& text, int32_t& contentType)
{
    using V = libqz::qzValue;
    // Other kinds leave this function with empty text and content type 0.
    text.clear();
    switch (value.GetKind()) {
    case V::kInt8:
    case V::kInt16:
    case V::kInt32:
        // The smaller signed widths share one type: an 8-bit -7 is stored as "-7" with type 1 and
        // comes back as a 32-bit value.
        contentType = 1;
        text = NumberText(value.ToInt32());
        break;
    case V::kInt64:
        contentType = 2;
        // The cast restores the sign: 18446744073709551615 becomes -1.
        text = NumberText(static_cast<int64_t>(value.ToUInt64()));
        break;
    case V::kUInt8:
    case V::kUInt16:
    case V::kUInt32:
        contentType = 3;
        text = NumberText(value.ToUInt32());
        break;
    case V::kUInt64:
        contentType = 4;
        text = NumberText(value.ToUInt64());
        break;
    case V::kFloat:
        contentType = 5;
        text = NumberText(value.ToFloat());
        break;
    case V::kDouble:
        contentType = 6;
        text = NumberText(value.ToDouble());
        break;
    case V::kString: {
        contentType = 7;
        const std::string_view s = value.StringView();
        // A narrow string may hold arbitrary bytes, so it is stored as Base64; a wide string is
        // stored as it is.
        text = Base64Of(s.data(), s.size());
        break;
    }
    case V::kWideString:
        contentType = 8;
        text = value.WideStringView();
        break;
    case V::kBlob:
        contentType = 9;
        text = Base64Of(value.GetBlob(), value.GetSize());
        break;
    case V::kBool:
        contentType = 10;
        text = value.ToBool() ? u"true" : u"false";
        break;
    default:
        contentType = 0;
        break;
    }
}

void TwkSQLiteServer::TextToValue(std::u16string_view text, int32_t contentType, libqz::qzValue& value)
{
    switch (contentType) {
    case 1: value.SetInt32(LeadingNumber<int32_t>(text, true)); break;
    case 2: value.SetInt64(LeadingNumber<int64_t>(text, true)); break;
    case 3: value.SetUInt32(LeadingNumber<uint32_t>(text, false)); break;
    case 4: value.SetUInt64(LeadingNumber<uint64_t>(text, false)); break;
    case 5: value.SetFloat(FloatingNumber<float>(text)); break;
    case 6: value.SetDouble(FloatingNumber<double>(text)); break;
    // The decoded temporary lives until the end of this statement, so the view is valid during the
    // call.
    case 7: value.SetString(std::string_view(BytesOfBase64(text))); break;
    case 8: value.SetWideString(text); break;
    case 9: {
        const std::string bytes = BytesOfBase64(text);
        value.SetBlob(bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
    }
    // Only the exact text "true" gives true.
    case 10: value.SetBool(text == u"true"); break;
    // Type 0 or an unknown number leaves the value as the caller passed it.
    default: break;
    }
}

}  // namespace twk

/*
 * Builds indented XML text in memory and hands it on in UTF-8 blocks to an atomic file, which
 * Close commits or aborts. Calls run Open, then BeginTag, WriteTextElement and EndTag, then Close.
 * The element stack supplies indentation and end tags, and its bottom entry marks an open
 * document. The first write error is kept until Close, which then refuses to commit. EscapeText
 * and RestoreText are a stateless pair for the two ends of the trip.
 */
#include "core/settings/TwkXmlWriter.h"

#include "platform/fs/atomic_file.h"
#include "platform/text/hex_digit.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"

#include <cerrno>

namespace twk {

namespace {

constexpr char16_t kEscape = 0xFDD0;
constexpr size_t kFlushSize = 64 * 1024;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Takes four digits from the top nibble down, so U+0001 becomes U+FDD0 followed by 0001, and a
// lone U+DC80 becomes U+FDD0 followed by DC80.
void AppendEscaped(std::u16string& out, char16_t c)
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    out += kEscape;
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

}  // namespace

TwkXmlWriter::TwkXmlWriter() = default;

TwkXmlWriter::~TwkXmlWriter() = default;  // an unclosed file is dropped by AtomicFile

bool TwkXmlWriter::IsOpen() const
{
    return file_ && file_->IsOpen();
}

bool TwkXmlWriter::Open(const std::u16string& path)
{
    file_ = std::make_unique<platform::AtomicFile>();
    stack_.clear();
    pending_.clear();
    error_ = 0;
    if (!file_->Open(platform::Utf16ToUtf8(path))) {
        error_ = file_->Error();
        LogMsg(u"error:log:TwkXmlWriter.Open: Could not open file. file[%s].", path);
        file_.reset();
        return false;
    }
    pending_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    // Its empty indentation puts the root element at column 0. It is no element, so a stack of one
    // means nothing is left to close.
    stack_.push_back({u"xml", u""});
    return true;
}

void TwkXmlWriter::WriteLine(const std::u16string& line)
{
    if (!file_) return;
    pending_ += platform::Utf16ToUtf8(line);
    if (pending_.size() >= kFlushSize) Flush();
}

void TwkXmlWriter::Flush()
{
    if (!file_ || pending_.empty()) return;
    // Only the first error is kept, since Close reports that one. The buffer is dropped even after
    // a failed write, so it cannot keep growing.
    if (!file_->Write(pending_) && error_ == 0) error_ = file_->Error();
    pending_.clear();
}

void TwkXmlWriter::BeginTag(std::u16string_view name)
{
    if (stack_.empty()) return;
    const std::u16string indent = stack_.back().indent;
    WriteLine(indent + u"<" + std::u16string(name) + u">\r\n");
    // The stored indentation is that of the children; EndTag takes two blanks off it to line up
    // with the start tag.
    stack_.push_back({std::u16string(name), indent + u"  "});
}

void TwkXmlWriter::WriteTextElement(std::u16string_view name, std::u16string_view text)
{
    if (stack_.empty()) return;
    const std::u16string tag(name);
    WriteLine(stack_.back().indent + u"<" + tag + u">" + EscapeText(text) + u"</" + tag + u">\r\n");
}

void TwkXmlWriter::EndTag()
{
    if (stack_.size() < 2) return;  // only the declaration entry is left: nothing to close
    const Entry& top = stack_.back();
    WriteLine(top.indent.substr(2) + u"</" + top.name + u">\r\n");
    stack_.pop_back();
}

bool TwkXmlWriter::Close()
{
    if (!file_) {
        stack_.clear();
        return false;
    }
    while (stack_.size() > 1) EndTag();
    stack_.clear();
    // The tail below the flush size has to reach the file before Commit, and its failure must
    // count in the test below.
    Flush();
    bool ok = error_ == 0;
    if (ok && !file_->Commit()) {
        error_ = file_->Error();
        ok = false;
    }
    if (!ok) file_->Abort();
    file_.reset();
    return ok;
}

std::u16string TwkXmlWriter::EscapeText(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
        case u'&': out += u"&amp;"; continue;
        case u'<': out += u"&lt;"; continue;
        case u'>': out += u"&gt;"; continue;
        case u'\r': out += u"&#13;"; continue;
        case u'\n': out += u"&#10;"; continue;
        case u'\t': out += u"&#9;"; continue;
        default: break;
        }
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out += c;
            // A valid pair passes unchanged; the extra step keeps its low half from being escaped
            // as a lone surrogate.
            out += text[++i];
        } else if (c < 0x20 || IsHighSurrogate(c) || IsLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF || c == kEscape) {
            AppendEscaped(out, c);
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string TwkXmlWriter::RestoreText(std::u16string_view text)
{
    if (text.find(kEscape) == std::u16string_view::npos) return std::u16string(text);
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs four units after the marker; a shorter or non-hexadecimal run is kept as
        // it stands.
        if (text[i] == kEscape && i + 4 < text.size()) {
            int value = 0;
            bool hex = true;
            for (size_t k = 1; k <= 4 && hex; ++k) {
                const int d = platform::HexDigitValue(text[i + k]);
                hex = d >= 0;
                value = value * 16 + d;
            }
            if (hex) {
                out += static_cast<char16_t>(value);
                i += 4;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace twk

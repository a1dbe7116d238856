#pragma once
// The forward-only writer of every settings file: UTF-8 without BOM, the XML declaration, one
// element per line, two blanks of indentation per level, CR LF line ends, elements with text
// content only.
//
// The file is published whole or not at all (platform::AtomicFile): nothing reaches the target name
// before Close, and Close reports whether it got there. A writer destroyed without Close leaves
// the previous file untouched.
//
// Texts are escaped so that any wide string makes a well-formed file and reads back unchanged:
// "&", "<", ">" as entity references; CR, LF and TAB as character references (the parser would
// otherwise fold line ends); code units that XML 1.0 cannot carry at all (other C0 controls, lone
// surrogates such as the U+DC80..U+DCFF that stand for undecodable name bytes, U+FFFE, U+FFFF) as
// the noncharacter U+FDD0 followed by four upper-case hexadecimal digits of the code unit. U+FDD0
// itself is escaped the same way, so RestoreText undoes exactly what the parser leaves behind.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class AtomicFile;
}

namespace twk {

class TwkXmlWriter {
public:
    TwkXmlWriter();
    ~TwkXmlWriter();
    TwkXmlWriter(const TwkXmlWriter&) = delete;
    TwkXmlWriter& operator=(const TwkXmlWriter&) = delete;

    // Starts a new file for path and writes the declaration line. False (and logged) when the
    // file cannot be created; the file on disk then stays as it was.
    bool Open(const std::u16string& path);
    // Writes the start tag of a new element on its own line; it becomes the innermost one.
    void BeginTag(std::u16string_view name);
    // Writes one whole element with escaped text content on one line.
    void WriteTextElement(std::u16string_view name, std::u16string_view text);
    // Writes the end tag of the innermost element. With no element open it does nothing.
    void EndTag();
    // Ends every element still open and publishes the file. False when anything failed since Open
    // (the previous file is then unchanged); Error() tells the errno.
    [[nodiscard]] bool Close();

    bool IsOpen() const;
    int Error() const { return error_; }

    // The escaped form of a text as it appears between the tags.
    static std::u16string EscapeText(std::u16string_view text);
    // Undoes the U+FDD0 escapes in a text as the XML reader returns it.
    static std::u16string RestoreText(std::u16string_view text);

private:
    struct Entry {
        std::u16string name;
        std::u16string indent;
    };
    void WriteLine(const std::u16string& line);
    void Flush();

    std::unique_ptr<platform::AtomicFile> file_;
    std::vector<Entry> stack_;
    std::string pending_;
    int error_ = 0;
};

}  // namespace twk

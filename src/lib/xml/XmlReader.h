#pragma once
// Readers that bind one parser instance and turn its events into calls of virtual handlers.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/xml_parser/xml_parser.h"
#include "xml/XmlTag.h"

namespace libtwk_xml {

using XmlAttributeList = platform::XmlAttributeList;

// One parser instance. The handlers get UTF-8 text; each returns 0 to go on, non-zero to stop the
// parse. The base class handles nothing and has no input of its own.
class XmlReader {
public:
    XmlReader();
    virtual ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    virtual int StartElement(const char* uri, const char* local_name, const char* qname, const XmlAttributeList* attributes);
    virtual int EndElement(const char* uri, const char* local_name, const char* qname);
    // length bytes of UTF-8, one whole run of character data.
    virtual int Characters(const char* chars, int length);
    virtual int StartDocument();
    virtual int EndDocument();
    // Fills buffer with up to size bytes and stores the count; 0 while more input follows, non-zero
    // at the end.
    virtual int Read(void* buffer, int size, int* count);

    // Parses the input; encoding (null: from the document) overrides the document's declaration.
    // 0 on success, -1 on failure (no parser, not well-formed, stopped by a handler or too deep).
    int Parse(const char* encoding);

protected:
    platform::XmlParser* parser_ = nullptr;
};

// A reader over a file, or over a block of memory while one is set.
class SimpleXmlReader : public XmlReader {
public:
    // Opens an existing regular file; a missing file is never created.
    bool OpenFile(std::u16string_view path);
    void CloseFile() { file_.Close(); }
    // Reads from bytes (not copied, valid until ClearMemory) instead of the file.
    void SetMemory(const void* bytes, size_t size);
    void ClearMemory();
    int Read(void* buffer, int size, int* count) override;

private:
    platform::XmlInputFile file_;
    const unsigned char* memory_ = nullptr;  // null: read the file
    size_t memory_total_ = 0;
    size_t memory_left_ = 0;
};

// Builds a tree of XmlTag nodes from a file or a block of memory.
class XmlLoader : public SimpleXmlReader {
public:
    // The document node, or null when the file could not be opened. A parse error keeps every element
    // started before it, with the children and text gathered so far.
    std::unique_ptr<XmlTag> Load(std::u16string_view path);
    // The same over bytes that stay valid during the call; never null.
    std::unique_ptr<XmlTag> LoadMemory(const void* bytes, size_t size);
    // Whether the last load read a whole well-formed document. The settings stores keep a damaged
    // file aside before they save over it.
    bool WellFormed() const { return well_formed_; }

    int StartElement(const char* uri, const char* local_name, const char* qname, const XmlAttributeList* attributes) override;
    int EndElement(const char* uri, const char* local_name, const char* qname) override;
    int Characters(const char* chars, int length) override;

private:
    std::unique_ptr<XmlTag> Run();

    XmlTag* document_ = nullptr;
    std::vector<XmlTag*> stack_;
    bool well_formed_ = false;
};

// A whole document as a tree; null when the file cannot be opened (a missing file is not created).
std::unique_ptr<XmlTag> LoadXmlFile(std::u16string_view path);
// A whole document from memory; never null.
std::unique_ptr<XmlTag> LoadXmlMemory(const void* bytes, size_t size);

}  // namespace libtwk_xml

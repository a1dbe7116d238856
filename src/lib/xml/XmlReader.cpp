/*
 * Feeds XML from a file or a memory block to a callback parser and gathers the events into a tree
 * of XmlTag nodes. XmlReader registers itself as the callbacks' user data, and they turn each
 * event into a virtual call, so a derived class changes the handling by overriding. XmlLoader
 * chooses the input, runs Parse and tracks the open elements in stack_ meanwhile; the finished
 * tree then belongs to the caller.
 */
#include "xml/XmlReader.h"

#include <algorithm>
#include <cstring>

#include "platform/text/utf.h"
#include "xml/XmlTag.h"

namespace libtwk_xml {

namespace {

int OnStartDocument(void* user) { return static_cast<XmlReader*>(user)->StartDocument(); }
int OnEndDocument(void* user) { return static_cast<XmlReader*>(user)->EndDocument(); }
int OnCharacters(void* user, const char* chars, int length) { return static_cast<XmlReader*>(user)->Characters(chars, length); }
int OnStartElement(void* user, const char* uri, const char* local_name, const char* qname, const XmlAttributeList* attributes)
{
    return static_cast<XmlReader*>(user)->StartElement(uri, local_name, qname, attributes);
}
int OnEndElement(void* user, const char* uri, const char* local_name, const char* qname)
{
    return static_cast<XmlReader*>(user)->EndElement(uri, local_name, qname);
}
int OnRead(void* buffer, int size, int* count, void* input) { return static_cast<XmlReader*>(input)->Read(buffer, size, count); }

// Text up to its first U+0000, as every name, value and text of a tree is kept.
std::u16string ToWide(const char* utf8, size_t length)
{
    // Cutting after the conversion turns the bytes of "ab", a zero and "cd" into "ab".
    std::u16string wide = platform::Utf8ToUtf16(std::string_view(utf8, length));
    const size_t nul = wide.find(u'\0');
    if (nul != std::u16string::npos) wide.resize(nul);
    return wide;
}

std::u16string ToWide(const char* utf8) { return utf8 ? ToWide(utf8, std::strlen(utf8)) : std::u16string(); }

}  // namespace

XmlReader::XmlReader()
{
    platform::XmlHandlers handlers;
    // The callbacks cast this pointer back from void*, so it must be passed as an XmlReader*, as
    // it is here and in Parse, even when the object is of a derived class.
    handlers.user_data = this;
    handlers.start_document = OnStartDocument;
    handlers.end_document = OnEndDocument;
    handlers.characters = OnCharacters;
    handlers.start_element = OnStartElement;
    handlers.end_element = OnEndElement;
    parser_ = platform::XmlParserCreate(handlers);
}

XmlReader::~XmlReader() { platform::XmlParserFree(parser_); }

int XmlReader::StartElement(const char*, const char*, const char*, const XmlAttributeList*) { return 0; }
int XmlReader::EndElement(const char*, const char*, const char*) { return 0; }
int XmlReader::Characters(const char*, int) { return 0; }
int XmlReader::StartDocument() { return 0; }
int XmlReader::EndDocument() { return 0; }

int XmlReader::Read(void*, int, int* count)
{
    *count = 0;
    // No bytes and a non-zero result mean the end, so a class that does not override Read parses
    // an empty input.
    return 1;
}

int XmlReader::Parse(const char* encoding)
{
    if (!parser_) return -1;
    // The parser reports success as non-zero, which is turned round here into 0 for success and -1
    // for failure.
    return platform::XmlParserParse(parser_, OnRead, this, encoding) != 0 ? 0 : -1;
}

bool SimpleXmlReader::OpenFile(std::u16string_view path)
{
    return file_.Open(platform::Utf16ToUtf8(path).c_str());
}

void SimpleXmlReader::SetMemory(const void* bytes, size_t size)
{
    // A null block reads as empty rather than through a null pointer.
    static const unsigned char kEmpty = 0;
    // Read takes a null memory_ to mean the file, so an empty block still needs some address.
    memory_ = bytes ? static_cast<const unsigned char*>(bytes) : &kEmpty;
    memory_total_ = memory_left_ = bytes ? size : 0;
}

void SimpleXmlReader::ClearMemory()
{
    memory_ = nullptr;
    memory_total_ = memory_left_ = 0;
}

int SimpleXmlReader::Read(void* buffer, int size, int* count)
{
    if (!memory_) return file_.Read(buffer, size, count);
    const size_t asked = size < 0 ? 0 : static_cast<size_t>(size);
    const size_t n = std::min(memory_left_, asked);
    // The read position is the total less what is left. Ten bytes read four at a time come from
    // offsets 0, 4 and 8 with counts 4, 4 and 2, and only the last, short read returns 1. If the
    // size divides evenly, one more read returns no bytes and 1.
    if (n) std::memcpy(buffer, memory_ + (memory_total_ - memory_left_), n);
    memory_left_ -= n;
    *count = static_cast<int>(n);
    return n < asked ? 1 : 0;
}

std::unique_ptr<XmlTag> XmlLoader::Load(std::u16string_view path)
{
    // Reset first, so that a file that cannot be opened does not keep the result of an earlier
    // load.
    well_formed_ = false;
    if (!OpenFile(path)) return nullptr;
    auto document = Run();
    CloseFile();
    return document;
}

std::unique_ptr<XmlTag> XmlLoader::LoadMemory(const void* bytes, size_t size)
{
    SetMemory(bytes, size);
    auto document = Run();
    // Without this, a later Load would go on reading the block instead of its file.
    ClearMemory();
    return document;
}

std::unique_ptr<XmlTag> XmlLoader::Run()
{
    auto document = std::make_unique<XmlTag>();
    document_ = document.get();
    // The unnamed document node is the bottom of the stack, so top-level elements become its
    // children.
    stack_.assign(1, document_);
    // A parse error keeps the tree gathered so far; callers look for the elements they need.
    well_formed_ = Parse(nullptr) == 0;
    // The stack holds plain pointers into the tree, so they are dropped before the caller takes
    // ownership.
    stack_.clear();
    document_ = nullptr;
    return document;
}

int XmlLoader::StartElement(const char*, const char*, const char* qname, const XmlAttributeList* attributes)
{
    // The stack is empty outside Run, so events from a direct Parse call build nothing.
    if (stack_.empty()) return 0;
    auto node = std::make_unique<XmlTag>();
    node->name = ToWide(qname);
    for (int i = 0; attributes && i < attributes->count; ++i) {
        const platform::XmlAttribute* a = platform::XmlParserAttribute(attributes, i);
        if (a) node->attributes.emplace_back(ToWide(a->qname), ToWide(a->value));
    }
    // Taken before the move hands the node to its parent. The node stays at its heap address when
    // the children vector grows, so the pointer on the stack remains valid until Run ends.
    XmlTag* raw = node.get();
    stack_.back()->children.push_back(std::move(node));
    stack_.push_back(raw);
    return 0;
}

int XmlLoader::EndElement(const char*, const char*, const char*)
{
    // The document node stays at the bottom.
    if (stack_.size() > 1) stack_.pop_back();
    return 0;
}

int XmlLoader::Characters(const char* chars, int length)
{
    // Each run replaces the text of the innermost open element: runs "x" and then "y" in the same
    // element leave "y".
    if (!stack_.empty() && length >= 0) stack_.back()->text = ToWide(chars, static_cast<size_t>(length));
    return 0;
}

// The temporary loader dies with this statement; the tree survives because the returned pointer
// owns it.
std::unique_ptr<XmlTag> LoadXmlFile(std::u16string_view path) { return XmlLoader().Load(path); }

std::unique_ptr<XmlTag> LoadXmlMemory(const void* bytes, size_t size) { return XmlLoader().LoadMemory(bytes, size); }

}  // namespace libtwk_xml

#pragma once
// The event-driven XML parser the XML readers sit on, backed by expat.
//
// Four calls: create an instance, parse with a read callback, free the instance, fetch an attribute
// by index. The contract the readers rely on:
// - names, attribute values and character data are UTF-8; names and values are NUL-terminated;
// - names are qualified names as written (no namespace processing, "rdf:RDF" stays as it is);
// - attributes arrive in document order;
// - predefined entities and character references are already replaced;
// - consecutive character data is reported as one run, closed by the next start or end tag (expat
//   hands text over in pieces around entity references, line ends and buffer edges);
// - a handler returning non-zero stops the parse, which then fails;
// - nesting deeper than kXmlMaxDepth stops the parse as a parse error would, so hostile input can
//   neither exhaust the stack of a recursive consumer nor grow without bound;
// - external entities are never loaded, and expat's entity-amplification guard stays on;
// - besides UTF-8, UTF-16, ISO-8859-1 and US-ASCII, documents in Shift_JIS (read as its Windows
//   form, CP932), EUC-JP and single-byte character sets known to iconv are decoded.

#include <cstddef>

namespace platform {

// Deepest element nesting a document may have.
inline constexpr int kXmlMaxDepth = 256;
// Bytes asked from the read callback per call.
inline constexpr int kXmlReadSize = 16384;

struct XmlAttribute {
    const char* qname;
    const char* value;
};

// The attributes of one start tag; count comes first, as the readers expect.
struct XmlAttributeList {
    int count;
    const XmlAttribute* items;
};

// Handlers get the user data as their first argument; a null handler is skipped. Return 0 to go on.
struct XmlHandlers {
    void* user_data = nullptr;
    int (*start_document)(void* user) = nullptr;
    int (*end_document)(void* user) = nullptr;
    int (*characters)(void* user, const char* chars, int length) = nullptr;
    int (*start_element)(void* user, const char* uri, const char* local_name, const char* qname,
                         const XmlAttributeList* attributes) = nullptr;
    int (*end_element)(void* user, const char* uri, const char* local_name, const char* qname) = nullptr;
};

// Fills buffer with up to size bytes and stores the count; returns 0 while more input follows and
// non-zero at the end of the input (the bytes delivered with it still count).
using XmlReadFunction = int (*)(void* buffer, int size, int* count, void* input);

struct XmlParser;

// Creates a parser instance; null only when memory runs out.
XmlParser* XmlParserCreate(const XmlHandlers& handlers);

// Parses one document, pulling its bytes through read. encoding overrides the document's own
// declaration when not null ("UTF-8", "Shift_JIS", "EUC-JP", ...). Returns non-zero when the
// document was well-formed and no handler stopped the parse, 0 otherwise. An instance may parse
// several documents one after the other.
int XmlParserParse(XmlParser* parser, XmlReadFunction read, void* input, const char* encoding);

void XmlParserFree(XmlParser* parser);

// Attribute index of a start tag, or null when index is out of range.
const XmlAttribute* XmlParserAttribute(const XmlAttributeList* list, int index);

// A file opened for parsing: only an existing regular file is opened (never created).
class XmlInputFile {
public:
    XmlInputFile() = default;
    ~XmlInputFile() { Close(); }
    XmlInputFile(const XmlInputFile&) = delete;
    XmlInputFile& operator=(const XmlInputFile&) = delete;

    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The read contract above: returns non-zero at the end of the file or on a read error.
    int Read(void* buffer, int size, int* count);

private:
    int fd_ = -1;
};

}  // namespace platform

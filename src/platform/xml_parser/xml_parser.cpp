/*
 * Drives expat from a pull-style read callback and passes its events on to the caller's handlers.
 * XmlParserParse asks for a block, feeds it to expat, and expat calls OnStartElement, OnEndElement
 * and OnCharacters while it works through the block. Character data only gathers in text until a
 * tag or the end of the parse flushes it, which is how split pieces become one run. Handlers,
 * depth limit and parse loop share the stopped flag, and once it is set no further handler runs.
 * XmlInputFile is a ready source whose Read follows the callback's contract.
 */
#include "platform/xml_parser/xml_parser.h"

#include "platform/xml_parser/xml_encoding.h"

#include <expat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

struct XmlParser {
    XML_Parser expat = nullptr;
    XmlHandlers handlers;
    bool used = false;     // expat needs a reset before a second document
    bool stopped = false;  // a handler or the depth limit stopped the parse
    int depth = 0;
    std::string text;  // character data of the current run
    // Rebuilt for each start tag. The strings belong to expat, so a handler must copy what it
    // wants to keep after it returns.
    std::vector<XmlAttribute> attributes;

    // Expat may still deliver a few callbacks after XML_StopParser, so the callbacks test stopped
    // themselves instead of relying on expat to fall silent.
    void Stop()
    {
        if (!stopped) {
            stopped = true;
            XML_StopParser(expat, XML_FALSE);
        }
    }

    // Hands the collected run to the handler; called before each tag and at the end.
    void FlushText()
    {
        if (text.empty() || stopped) return;
        if (handlers.characters && handlers.characters(handlers.user_data, text.data(), static_cast<int>(text.size())) != 0)
            Stop();
        text.clear();
    }
};

namespace {

// Points into qname just past the first colon, so "rdf:RDF" gives "RDF" without a copy; a name
// without a colon is returned whole.
const char* LocalName(const char* qname)
{
    const char* colon = std::strchr(qname, ':');
    return colon ? colon + 1 : qname;
}

void OnStartElement(void* user, const XML_Char* name, const XML_Char** atts)
{
    auto* p = static_cast<XmlParser*>(user);
    if (p->stopped) return;
    p->FlushText();
    if (p->stopped) return;
    // The check comes before the handler: with a limit of 256, the 257th nested start tag stops
    // the parse and is never reported.
    if (++p->depth > kXmlMaxDepth) {
        p->Stop();
        return;
    }
    p->attributes.clear();
    // Expat passes names and values alternately, ended by a null, hence the step of two.
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) p->attributes.push_back({atts[i], atts[i + 1]});
    const XmlAttributeList list{static_cast<int>(p->attributes.size()), p->attributes.data()};
    if (p->handlers.start_element && p->handlers.start_element(p->handlers.user_data, "", LocalName(name), name, &list) != 0)
        p->Stop();
}

void OnEndElement(void* user, const XML_Char* name)
{
    auto* p = static_cast<XmlParser*>(user);
    if (p->stopped) return;
    p->FlushText();
    if (p->stopped) return;
    --p->depth;
    if (p->handlers.end_element && p->handlers.end_element(p->handlers.user_data, "", LocalName(name), name) != 0)
        p->Stop();
}

void OnCharacters(void* user, const XML_Char* s, int len)
{
    auto* p = static_cast<XmlParser*>(user);
    if (!p->stopped && len > 0) p->text.append(s, static_cast<size_t>(len));
}

void Bind(XmlParser* p)
{
    XML_SetUserData(p->expat, p);
    XML_SetElementHandler(p->expat, OnStartElement, OnEndElement);
    XML_SetCharacterDataHandler(p->expat, OnCharacters);
    XML_SetUnknownEncodingHandler(p->expat, xml_detail::UnknownEncoding, nullptr);
    // No external entity handler: external entities and the external DTD subset are never read.
    XML_SetParamEntityParsing(p->expat, XML_PARAM_ENTITY_PARSING_NEVER);
}

}  // namespace

XmlParser* XmlParserCreate(const XmlHandlers& handlers)
{
    auto* p = new XmlParser;
    p->handlers = handlers;
    p->expat = XML_ParserCreate(nullptr);
    if (!p->expat) {
        delete p;
        return nullptr;
    }
    Bind(p);
    return p;
}

int XmlParserParse(XmlParser* p, XmlReadFunction read, void* input, const char* encoding)
{
    if (!p || !read) return 0;
    if (p->used) {
        // A reset drops the user data and the element and text handlers, so Bind has to run again
        // before the next document.
        if (!XML_ParserReset(p->expat, encoding)) return 0;
        Bind(p);
    } else if (encoding && XML_SetEncoding(p->expat, encoding) != XML_STATUS_OK) {
        return 0;
    }
    p->used = true;
    p->stopped = false;
    p->depth = 0;
    p->text.clear();

    if (p->handlers.start_document && p->handlers.start_document(p->handlers.user_data) != 0) return 0;
    bool ok = true;
    for (;;) {
        void* buffer = XML_GetBuffer(p->expat, kXmlReadSize);
        if (!buffer) {
            ok = false;
            break;
        }
        int count = 0;
        const int end = read(buffer, kXmlReadSize, &count, input);
        if (count < 0) count = 0;
        if (count > kXmlReadSize) count = kXmlReadSize;
        // The last block goes in with the final flag even when it holds no bytes; that is what
        // makes expat report a document that was cut short.
        if (XML_ParseBuffer(p->expat, count, end != 0) != XML_STATUS_OK || p->stopped) {
            ok = false;
            break;
        }
        if (end) break;
    }
    // What was gathered before an error still belongs to the open element.
    p->FlushText();
    if (ok && !p->stopped && p->handlers.end_document && p->handlers.end_document(p->handlers.user_data) != 0)
        ok = false;
    return ok && !p->stopped ? 1 : 0;
}

void XmlParserFree(XmlParser* p)
{
    if (!p) return;
    // This also has expat call the release hook of an encoding set up by UnknownEncoding, which
    // frees its iconv descriptor.
    XML_ParserFree(p->expat);
    delete p;
}

const XmlAttribute* XmlParserAttribute(const XmlAttributeList* list, int index)
{
    if (!list || !list->items || index < 0 || index >= list->count) return nullptr;
    return &list->items[index];
}

bool XmlInputFile::Open(const char* path)
{
    // Closing first means a reused object leaks no descriptor, and a failed Open leaves it closed,
    // not on the earlier file.
    Close();
    if (!path) return false;
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are read.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // Checks the descriptor already opened, not the path, so the answer holds for the very file
    // that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void XmlInputFile::Close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Loops until the buffer is full, because a short count is reported as the end of the file. A
// 20000-byte file read in 16384-byte blocks gives 16384 with 0, then 3616 with 1; one of exactly
// 16384 bytes needs a second call that returns 1 with no bytes.
int XmlInputFile::Read(void* buffer, int size, int* count)
{
    if (size < 0) size = 0;
    size_t got = 0;
    while (fd_ >= 0 && got < static_cast<size_t>(size)) {
        const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + got, static_cast<size_t>(size) - got);
        if (n < 0 && errno == EINTR) continue;
        // A read error drops the bytes gathered in this call and looks to the parser like the end
        // of the input.
        if (n < 0) {
            *count = 0;
            return 1;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    *count = static_cast<int>(got);
    return got < static_cast<size_t>(size) ? 1 : 0;
}

}  // namespace platform

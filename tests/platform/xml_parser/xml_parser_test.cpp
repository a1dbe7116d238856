/*
 * Checks a streaming XML parser that pulls its input through a read callback and reports the
 * document through handler callbacks. Recorder plays both parts: it hands out the input in chunks
 * of a chosen size and turns each callback into one line of text. The tests compare those lines
 * and the parser's result, 1 for success and 0 for failure. They cover event order, text joined
 * across reads, failures, limits on depth and entity expansion, and character encodings. A
 * successful parse ends with "/doc", and a failed one keeps the events that came before the
 * failure.
 */
#include "platform/xml_parser/xml_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Records every event as a line, feeding the document in chunks of a chosen size.
struct Recorder {
    std::string input;
    size_t pos = 0;
    size_t chunk = platform::kXmlReadSize;
    int reads = 0;
    std::vector<std::string> events;
    // Counts from 0, with "doc" as event 0. The default -1 matches no event, so nothing stops the
    // parse.
    int stop_at_event = -1;  // a handler returns 1 at this event

    // Handlers call this after adding their event, so the last index is the event being reported.
    // It can't be -1 at that point.
    int Result() { return static_cast<int>(events.size()) - 1 == stop_at_event ? 1 : 0; }

    static Recorder& Of(void* user) { return *static_cast<Recorder*>(user); }

    // The lambdas capture nothing, so that they convert to plain function pointers; they reach the
    // recorder through user_data. The recorder therefore has to stay at the same address while a
    // parser uses these handlers.
    platform::XmlHandlers Handlers()
    {
        platform::XmlHandlers h;
        h.user_data = this;
        h.start_document = [](void* u) { Of(u).events.push_back("doc"); return Of(u).Result(); };
        h.end_document = [](void* u) { Of(u).events.push_back("/doc"); return Of(u).Result(); };
        h.characters = [](void* u, const char* s, int n) {
            // Builds the string from pointer and length, without counting on a terminating zero.
            Of(u).events.push_back("text:" + std::string(s, static_cast<size_t>(n)));
            return Of(u).Result();
        };
        h.start_element = [](void* u, const char* uri, const char* local, const char* qname, const platform::XmlAttributeList* a) {
            // An element becomes "<qname|local|uri" followed by its attributes. An undeclared
            // prefix leaves the uri empty, as in "<rdf:RDF|RDF|".
            std::string line = std::string("<") + qname + "|" + local + "|" + uri;
            for (int i = 0; i < a->count; ++i) {
                const platform::XmlAttribute* at = platform::XmlParserAttribute(a, i);
                line += std::string(" ") + at->qname + "=" + at->value;
            }
            // An index just past the end or below zero must give null and not read outside the
            // list.
            EXPECT_EQ(platform::XmlParserAttribute(a, a->count), nullptr);
            EXPECT_EQ(platform::XmlParserAttribute(a, -1), nullptr);
            Of(u).events.push_back(line);
            return Of(u).Result();
        };
        h.end_element = [](void* u, const char*, const char*, const char* qname) {
            Of(u).events.push_back(std::string("/") + qname);
            return Of(u).Result();
        };
        return h;
    }

    // Copies the smallest of the chunk size, the buffer size and what is left. Returns 1 only when
    // the input is used up and the buffer was not filled; if the last bytes fill it exactly, the
    // next call delivers 0 bytes and returns 1.
    static int Read(void* buffer, int size, int* count, void* input)
    {
        Recorder& r = *static_cast<Recorder*>(input);
        ++r.reads;
        const size_t n = std::min({r.chunk, static_cast<size_t>(size), r.input.size() - r.pos});
        std::memcpy(buffer, r.input.data() + r.pos, n);
        r.pos += n;
        *count = static_cast<int>(n);
        return r.pos == r.input.size() && n < static_cast<size_t>(size) ? 1 : 0;
    }

    // Rewinds the input and uses a new parser for each call, so one recorder can parse repeatedly.
    // The reads counter is not reset.
    int Parse(const char* encoding = nullptr)
    {
        pos = 0;
        events.clear();
        platform::XmlParser* p = platform::XmlParserCreate(Handlers());
        EXPECT_NE(p, nullptr);
        const int ok = platform::XmlParserParse(p, Read, this, encoding);
        platform::XmlParserFree(p);
        return ok;
    }
};

TEST(XmlParser, ReportsEventsInOrderWithJoinedText)
{
    Recorder r;
    r.input = "<?xml version=\"1.0\"?>\n<rdf:RDF b=\"2\" a=\"1\" b2='&lt;x&gt;'><t>a &amp; b</t><e/>tail</rdf:RDF>";
    // One byte at a time is the hardest split: every piece of text arrives alone.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{platform::kXmlReadSize}}) {
        SCOPED_TRACE(chunk);
        r.chunk = chunk;
        EXPECT_EQ(r.Parse(), 1);
        // Attributes keep document order (b, a, b2) with their entities resolved. "a &amp; b" is a
        // single text event even when read byte by byte, and the newline before the root element
        // gives no event.
        const std::vector<std::string> expected = {
            "doc", "<rdf:RDF|RDF| b=2 a=1 b2=<x>", "<t|t|", "text:a & b", "/t", "<e|e|", "/e", "text:tail", "/rdf:RDF", "/doc"};
        EXPECT_EQ(r.events, expected);
    }
}

TEST(XmlParser, LongTextAcrossManyReadsStaysOneRun)
{
    Recorder r;
    const std::string body(100 * 1024, 'x');
    r.input = "<a>" + body + "&#x65E5;\r\nz</a>";
    r.chunk = 1000;
    EXPECT_EQ(r.Parse(), 1);
    ASSERT_EQ(r.events.size(), 5u);
    // The character reference becomes three UTF-8 bytes, and CR LF becomes a single LF, as XML
    // requires. Both join the run of 102400 letters, which at 1000 bytes a read spans more than
    // 100 reads.
    EXPECT_EQ(r.events[2], "text:" + body + "\xE6\x97\xA5\nz");
    EXPECT_GT(r.reads, 100);
}

// Text collected before the failure must still be reported: "truncated" ends with "text:text"
// although no end tag followed. None of the cases reaches "/doc".
TEST(XmlParser, FailuresReportWhatCameBefore)
{
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"truncated", "<a><b>text", {"doc", "<a|a|", "<b|b|", "text:text"}},
        {"mismatched", "<a><b></a>", {"doc", "<a|a|", "<b|b|"}},
        {"empty", "", {"doc"}},
        {"two roots", "<a/><b/>", {"doc", "<a|a|", "/a"}},
        {"undefined entity", "<a>x&nope;</a>", {"doc", "<a|a|", "text:x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.input = c.input;
        EXPECT_EQ(r.Parse(), 0);
        EXPECT_EQ(r.events, c.expected);
    }
}

// A handler returning 1 makes the parse fail at once: no "/b" follows and no "/doc".
TEST(XmlParser, HandlerResultStopsTheParse)
{
    Recorder r;
    r.input = "<a><b/><c/></a>";
    r.stop_at_event = 2;  // the start of b
    EXPECT_EQ(r.Parse(), 0);
    EXPECT_EQ(r.events, (std::vector<std::string>{"doc", "<a|a|", "<b|b|"}));
}

TEST(XmlParser, NestingBeyondTheLimitStops)
{
    // Tries the last depth allowed, the first one refused, and one so deep that unlimited nesting
    // would be costly.
    for (int depth : {platform::kXmlMaxDepth, platform::kXmlMaxDepth + 1, 1000000}) {
        SCOPED_TRACE(depth);
        Recorder r;
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<d>";
            close += "</d>";
        }
        r.input = open + close;
        const int ok = r.Parse();
        const auto starts = std::count(r.events.begin(), r.events.end(), "<d|d|");
        EXPECT_EQ(ok, depth <= platform::kXmlMaxDepth ? 1 : 0);
        // The element that exceeds the limit gets no start event, so the count stops at
        // kXmlMaxDepth.
        EXPECT_EQ(starts, std::min(depth, platform::kXmlMaxDepth));
    }
}

TEST(XmlParser, EntityExpansionBombFails)
{
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lollollollollollollollollollol\">";
    std::string prev = "lol";
    // Each entity refers ten times to the one before it, so the single reference to lol9 stands
    // for 10^9 copies of lol.
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "lol" + std::to_string(i);
        doc += "<!ENTITY " + name + " \"";
        for (int k = 0; k < 10; ++k) doc += "&" + prev + ";";
        doc += "\">";
        prev = name;
    }
    doc += "]><lolz>&" + prev + ";</lolz>";
    Recorder r;
    r.input = doc;
    EXPECT_EQ(r.Parse(), 0);
    // Some text may be reported before the parser gives up, so the total is bounded at 64 MiB and
    // not expected to be zero.
    size_t text = 0;
    for (const auto& e : r.events) text += e.size();
    // Far below the 3 GB the entities would expand to.
    EXPECT_LT(text, size_t{64} << 20);
}

TEST(XmlParser, ExternalEntitiesAreNotRead)
{
    Recorder r;
    r.input = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"/etc/hostname\">]><a>[&x;]</a>";
    EXPECT_EQ(r.Parse(), 1);
    ASSERT_EQ(r.events.size(), 5u);
    // The reference to the external entity adds nothing and is no error, and the brackets on both
    // sides still join into one text event.
    EXPECT_EQ(r.events[2], "text:[]");
}

TEST(XmlParser, EncodingFromDeclarationOrCaller)
{
    Recorder r;
    r.input = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>";
    EXPECT_EQ(r.Parse(), 1);
    EXPECT_EQ(r.events[2], "text:\xC3\xA9");
    // Without a declaration the byte 0xE9 would be malformed UTF-8, so this parse depends on the
    // encoding passed by the caller.
    r.input = "<a>\xE9</a>";
    EXPECT_EQ(r.Parse("ISO-8859-1"), 1);
    EXPECT_EQ(r.events[2], "text:\xC3\xA9");
    // UTF-16 little-endian, recognised by its byte order mark. The explicit length of 10 is needed
    // because the zero bytes would otherwise end the string early.
    r.input = std::string("\xFF\xFE<\0a\0/\0>\0", 10);
    EXPECT_EQ(r.Parse(), 1);
    EXPECT_EQ(r.events[1], "<a|a|");
}

// The cases mix one-, two- and three-byte characters, with half-width kana among them. In
// Shift_JIS a second byte can lie in the ASCII range, as 0x7B does after 0x96, so it must not be
// taken for a character of its own. A broken pair, a stateful encoding and an unknown name all
// fail the parse.
TEST(XmlParser, JapaneseAndSingleByteEncodingsAreDecoded)
{
    struct Case {
        const char* name;
        std::string input;
        const char* encoding;  // given by the caller instead of the declaration
        int ok;
        std::string text;  // UTF-8
    };
    const Case cases[] = {
        {"shift_jis", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a x=\"\x93\xFA\">\x93\xFA\x96\x7B\\\xB1</a>", nullptr, 1,
         "\xE6\x97\xA5\xE6\x9C\xAC\\\xEF\xBD\xB1"},
        {"windows-31j", "<?xml version=\"1.0\" encoding=\"windows-31j\"?><a>\x82\xA0</a>", nullptr, 1, "\xE3\x81\x82"},
        {"euc-jp", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>\xC6\xFC\xCB\xDC\x8E\xB1\x8F\xB0\xA1</a>", nullptr, 1,
         "\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBD\xB1\xE4\xB8\x82"},
        {"caller's encoding", "<a>\x93\xFA</a>", "Shift_JIS", 1, "\xE6\x97\xA5"},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80</a>", nullptr, 1, "\xE2\x82\xAC"},
        {"broken shift_jis", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x93\x20</a>", nullptr, 0, ""},
        {"stateful iso-2022-jp", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><a>\x1B$BF|\x1B(B</a>", nullptr, 0, ""},
        {"unknown", "<?xml version=\"1.0\" encoding=\"no-such-set\"?><a/>", nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.input = c.input;
        // One byte at a time splits every multi-byte character between reads, so the decoder has
        // to keep the unfinished part until the next one.
        for (size_t chunk : {size_t{1}, size_t{platform::kXmlReadSize}}) {
            r.chunk = chunk;
            EXPECT_EQ(r.Parse(c.encoding), c.ok);
            if (c.ok) {
                ASSERT_EQ(r.events.size(), 5u);
                EXPECT_EQ(r.events[2], "text:" + c.text);
            }
        }
    }
    // Attribute values have to be decoded too, not just text.
    Recorder r;
    r.input = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a x=\"\x93\xFA\"/>";
    EXPECT_EQ(r.Parse(), 1);
    EXPECT_EQ(r.events[1], "<a|a| x=\xE6\x97\xA5");
}

// The first document fails with "a" still open. The second must parse as if the parser were new,
// with no open element or text left over. Parse() would create a parser per call, so the test
// calls the API directly and rewinds the recorder itself.
TEST(XmlParser, OneInstanceParsesSeveralDocuments)
{
    Recorder r;
    platform::XmlParser* p = platform::XmlParserCreate(r.Handlers());
    r.input = "<a>";
    EXPECT_EQ(platform::XmlParserParse(p, Recorder::Read, &r, nullptr), 0);
    r.input = "<b/>";
    r.pos = 0;
    r.events.clear();
    EXPECT_EQ(platform::XmlParserParse(p, Recorder::Read, &r, nullptr), 1);
    EXPECT_EQ(r.events, (std::vector<std::string>{"doc", "<b|b|", "/b", "/doc"}));
    platform::XmlParserFree(p);
}

}  // namespace

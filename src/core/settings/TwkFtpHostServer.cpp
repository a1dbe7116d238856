/*
 * Keeps the registered FTP hosts as records of an XML list store. The base class holds the list
 * and is told the file name, the row element and the message texts by the constructor. ReadRecord
 * and WriteRecord translate between one XML row and one TwkFtpHost, so their element names must
 * stay in step. Find then searches the list that Records() gives.
 */
#include "core/settings/TwkFtpHostServer.h"

#include "libqz/qzFormat.h"
#include "xml/XmlTag.h"

#include <climits>

namespace twk {

namespace {

// A decimal integer as the C library would read it: leading blanks, a sign, the digits up to the
// first other character; 0 when there are none. Out-of-range values saturate.
int32_t ParseDecimal(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n')) ++i;
    bool negative = false;
    // The index moves past either sign, but only a minus sets the flag.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Stopping here keeps the 64-bit value from overflowing on long digit runs. The limit is
        // one above INT32_MAX so that "-2147483648" is read exactly, while "2147483648" ends up as
        // 2147483647.
        if (value > int64_t(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

TwkFtpHostServer::TwkFtpHostServer(const TwkAppFolders& folders)
    : TwkXmlListStore({u"tarnwick.ftphost.xml", u"item", TwkStoreSource::DataThenProgram,
                       TwkStoreTexts::Standard(u"FTP ホスト", u"TwkFtpHostServer")},
                      folders)
{
}

std::shared_ptr<TwkFtpHost> TwkFtpHostServer::Find(std::u16string_view server) const
{
    for (const auto& host : Records())
        if (host->server == server) return host;
    return {};
}

bool TwkFtpHostServer::ReadRecord(const libtwk_xml::XmlTag& row, std::shared_ptr<TwkFtpHost>& record)
{
    // A new object for the row: pointers handed out earlier keep their own record.
    record = std::make_shared<TwkFtpHost>();
    record->server = ReadField(row, u"server");
    record->username = ReadField(row, u"username");
    record->password = ReadField(row, u"password");
    record->dir = ReadField(row, u"dir");
    record->port = ParseDecimal(ReadField(row, u"port"));
    const std::u16string passive = ReadField(row, u"passive");
    // The comparison is case-sensitive, and other text counts as false. WriteRecord knows just
    // "true" and "false", so a "yes" becomes "true" at the next save.
    record->passive = passive == u"true" || passive == u"t" || passive == u"yes";
    record->encoding = ReadField(row, u"encoding");
    // No row is refused here, not even one with an empty server.
    return true;
}

void TwkFtpHostServer::WriteRecord(TwkXmlWriter& writer, const std::shared_ptr<TwkFtpHost>& record) const
{
    writer.WriteTextElement(u"server", record->server);
    writer.WriteTextElement(u"username", record->username);
    writer.WriteTextElement(u"password", record->password);
    writer.WriteTextElement(u"dir", record->dir);
    writer.WriteTextElement(u"port", libqz::qzFormat(u"%d", record->port));
    writer.WriteTextElement(u"passive", record->passive ? u"true" : u"false");
    writer.WriteTextElement(u"encoding", record->encoding);
}

}  // namespace twk

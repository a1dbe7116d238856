/*
 * Asks a video site's web address about one video and turns the XML answer into item values.
 * OnMain gets the id through a nested query, checks it with PlainId, downloads the answer into
 * memory and walks the children of its "thumb" element. The kFields table decides which children
 * are kept and how each text is converted, with Number reading the numeric ones. Each stage
 * returns early when it has nothing to pass on, so values are stored only after a complete
 * download.
 */
#include "info/query/TwkQueryInfoSmileVideoThumbJob.h"

#include <chrono>
#include <cstring>
#include <string_view>

#include "libqz/qzProfiler.h"
#include "libqz/qzString.h"
#include "platform/net/http.h"
#include "platform/text/utf.h"
#include "xml/XmlReader.h"
#include "xml/XmlTag.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkUtil_DateTime.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkUtil_Config.h"

namespace twk {

namespace {

// Selects the conversion in OnMain's switch; a new kind needs a case there as well as rows in
// kFields.
enum class Field { Text,
                   Number,
                   Date,
                   Tags };

struct FieldRow {
    std::u16string_view element;
    Field kind;
};

// clang-format off
constexpr FieldRow kFields[] = {
    {u"video_id",       Field::Text},   {u"title",          Field::Text},
    {u"description",    Field::Text},   {u"thumbnail_url",  Field::Text},
    {u"first_retrieve", Field::Date},   {u"length",         Field::Text},
    {u"movie_type",     Field::Text},   {u"size_high",      Field::Number},
    {u"size_low",       Field::Number}, {u"view_counter",   Field::Number},
    {u"comment_num",    Field::Number}, {u"mylist_counter", Field::Number},
    {u"last_res_body",  Field::Text},   {u"watch_url",      Field::Text},
    {u"thumb_type",     Field::Text},   {u"embeddable",     Field::Text},
    {u"tags",           Field::Tags},   {u"user_id",        Field::Text},
};
// clang-format on

// Ids of the site are letters and digits ("sm9", "nm123"); nothing else goes into the address.
bool PlainId(std::u16string_view id)
{
    // An empty id must be refused here, because the loop below would accept it and the address
    // would end in a bare slash.
    if (id.empty()) return false;
    for (const char16_t c : id)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_')) return false;
    return true;
}

// The leading decimal digits (after blanks), as the C library reads them; 0 without any, the
// largest value past it.
uint32_t Number(std::u16string_view text)
{
    // Gives npos for empty or blank text, which the loop condition tests first, so the result is
    // 0. "12abc" gives 12 and "-5" gives 0.
    size_t i = text.find_first_not_of(u" \t\r\n");
    uint64_t n = 0;
    for (; i != std::u16string_view::npos && i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        n = n * 10 + (text[i] - u'0');
        // Checked after each digit, so the 64-bit n cannot overflow: "4294967296" reaches
        // 4294967296 at its last digit and returns 4294967295.
        if (n > UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<uint32_t>(n);
}

}  // namespace

void TwkQueryInfoSmileVideoThumbJob::OnMain()
{
    libqz::qzProfileScope profile("TwkQueryInfoSmileVideoThumbJob");
    std::u16string id;
    if (QueryNestedText(u"SmileVideo.VideoId", id) < 0) {
        // A parked job is still waiting for the id, so its result must stay as it is; only a real
        // failure becomes E_FAIL.
        if (!IsParked()) SetResult(E_FAIL);
        return;
    }
    if (!PlainId(id)) return;

    const std::u16string url =
        util::GetConfigString(kHostKey, kDefaultHost) + u"/api/getthumbinfo/" + id;
    platform::net::HttpOptions options;
    options.connectTimeout = std::chrono::seconds(30);
    options.stallTimeout = std::chrono::seconds(30);
    options.totalTimeout = std::chrono::minutes(1);
    options.maxBytes = kMaxBytes;
    // The transfer watches the job's own flag, so a cancel need not wait for the time-outs.
    options.cancel = CancelFlag();
    std::string body;
    const platform::net::HttpResult got = platform::net::HttpGetToMemory(platform::Utf16ToUtf8(url), options, body);
    // Unlike a missing id, a failed request is logged without setting a failing result here.
    if (!got.ok()) {
        LogMsg(u"error:TwkQueryInfoSmileVideoThumbJob: %s", platform::Utf8ToUtf16(got.message));
        return;
    }
    const auto document = libtwk_xml::LoadXmlMemory(body.data(), body.size());
    const libtwk_xml::XmlTag* thumb = document->FindChild(u"nicovideo_thumb_response thumb");
    // An answer without this element stores nothing and is not treated as a failure.
    if (!thumb) return;

    for (const auto& child : thumb->children) {
        const FieldRow* row = nullptr;
        for (const FieldRow& f : kFields)
            if (f.element == child->name) row = &f;
        // Value names are built from the answer's element names, so skipping those outside the
        // table keeps the site from creating other names on the item.
        if (!row) continue;
        const std::u16string name = u"SmileVideo.Thumb." + child->name;
        libqz::qzValue value;
        switch (row->kind) {
        case Field::Text:
            value.SetWideString(child->text);
            StoreValue(name, value, false, false);
            break;
        case Field::Number:
            value.SetUInt32(Number(child->text));
            StoreValue(name, value, false, false);
            break;
        case Field::Date: {
            value.SetWideString(child->text);
            // The text is stored before parsing, so an unreadable date still leaves the ".string"
            // value.
            StoreValue(name + u".string", value, false, false);
            FILETIME time{};
            if (util::ParseDateTime(child->text, &time)) {
                uint8_t bytes[8];
                // The low half goes first, then the high half, giving an 8-byte blob in FILETIME's
                // member order; readers must split it the same way.
                std::memcpy(bytes, &time.dwLowDateTime, 4);
                std::memcpy(bytes + 4, &time.dwHighDateTime, 4);
                libqz::qzValue blob;
                blob.SetBlob(bytes, sizeof bytes);
                StoreValue(name, blob, false, false);
            }
            break;
        }
        case Field::Tags:
            for (const auto& [attribute, domain] : child->attributes) {
                // A "tags" element without the attribute domain="jp" stores nothing.
                if (attribute != u"domain" || domain != u"jp") continue;
                std::u16string tags;
                for (const auto& tag : child->children) {
                    if (tag->name != u"tag") continue;
                    if (!tags.empty()) tags += u',';
                    tags += libqz::qzQuoteW(tag->text);
                }
                // Reached even when no "tag" child was found, in which case an empty text is
                // stored. The value's name ends in "tag", not in the element's "tags".
                value.SetWideString(tags);
                StoreValue(u"SmileVideo.Thumb.tag", value, false, false);
            }
            break;
        }
    }
}

}  // namespace twk

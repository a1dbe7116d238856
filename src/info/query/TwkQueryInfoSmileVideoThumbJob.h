#pragma once
// The video site's information about one video: the job asks the site's thumbnail-information
// address (the host in twk.smilevideo.thumbinfo.host, then "/api/getthumbinfo/" and the item's
// "SmileVideo.VideoId") and stores each field of the answer's "thumb" element as an item value
// named "SmileVideo.Thumb." + the field: texts, the counters and sizes as unsigned numbers (0 for
// what is no number), the first showing both as its text and, when the text reads as a date, as a
// time blob, and the Japanese tags as one text of quoted tags joined by commas.
//
// The video id and the answer come from outside: an id of anything but letters, digits and "_" is
// not asked for, the answer may be at most kMaxBytes over http or https, with time-outs. Whatever
// the site answered (or not), "SmileVideo.Thumb" ends marked done.

#include <string>

#include "libqz/qzObject.h"
#include "info/query/TwkQueryInfoJobBase.h"
#include "info/query/TwkQueryInfoJobClasses.h"

namespace twk {

class TwkQueryInfoSmileVideoThumbJob
    : public libqz::qzObjectRoot<TwkQueryInfoSmileVideoThumbJob, TwkQueryInfoJobBase> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::SmileVideoThumb).id;
    static constexpr const char16_t* kHostKey = u"twk.smilevideo.thumbinfo.host";
    static constexpr const char16_t* kDefaultHost = u"https://ext.nicovideo.jp";
    static constexpr uint64_t kMaxBytes = 1u << 20;

    std::u16string GetName() override
    {
        return std::u16string(QueryInfoJobClass(TwkQueryInfoJobKind::SmileVideoThumb).name);
    }

protected:
    void OnMain() override;
};

}  // namespace twk

/*
 * Fetches a small XML file over HTTP, takes one text from it and tells a window when that text
 * differs from the running program's version. Run goes straight through its steps, and each needs
 * the result of the one before: setting, own version, announced length, body, parsed tree,
 * comparison. A step that cannot go on logs its text and returns, so the window message is posted
 * only after both texts are in hand. The request options and the cancel flag are members, and the
 * flag is shared with whoever calls Cancel while Run is working.
 */
#include "ui/job/TwkCheckUpdateJob.h"

#include "xml/XmlReader.h"
#include "xml/XmlTag.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkFileVersionInfo.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/text/utf.h"

namespace twk {

platform::net::HttpOptions TwkCheckUpdateJob::DefaultOptions()
{
    platform::net::HttpOptions options;
    options.userAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";
    options.connectTimeout = std::chrono::seconds(15);
    options.stallTimeout = std::chrono::seconds(15);
    options.totalTimeout = std::chrono::seconds(30);
    return options;
}

TwkXJob* TwkCheckUpdateJob::Make(platform::WindowHandle mainWindow)
{
    return QZ_NEW(TwkCheckUpdateJob, mainWindow);
}

int TwkCheckUpdateJob::Run()
{
    const std::u16string host = util::GetConfigString(kHostKey, u"");
    if (host.empty()) {
        LogMsg(u"debug:TwkCheckUpdateJob.Run: no update host is set; nothing is checked");
        return 0;
    }
    // 1. The program's own version.
    const std::u16string version = programVersion_.empty() ? std::u16string(TwkFileVersionInfo::ProgramVersion()) : programVersion_;
    if (version.empty()) {
        LogMsg(kNoProgramVersion);
        return -1;
    }
    std::string url = platform::Utf16ToUtf8(host);
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += kVersionPath;

    // A copy, so the changes made for each request below never reach options_. The cancel pointer
    // refers to the member, so one Cancel call covers both requests.
    platform::net::HttpOptions options = options_;
    options.cancel = &cancel_;
    options.requireLength = true;

    // 2. The announced length: a missing one, or one above the cap, ends the check here.
    options.headersOnly = true;
    options.maxBytes = kMaxVersionFileSize;
    platform::net::HttpResult head = platform::net::HttpGet(url, options, {});
    if (!head.ok() || head.contentLength < 0) {
        LogMsg(u"debug:TwkCheckUpdateJob.Run: url[%s] error[%u] %s", platform::Utf8ToUtf16(url), head.error,
               platform::Utf8ToUtf16(head.message));
        LogMsg(kNoLength);
        return -1;
    }

    // 3. The file itself, no larger than announced.
    options.headersOnly = false;
    // The cast cannot wrap, since a negative length has returned above. An announced 300 bytes
    // lowers the cap from 65536 to 300.
    options.maxBytes = static_cast<uint64_t>(head.contentLength);
    std::string body;
    // An announced length of 0 makes no second request and leaves body empty.
    const platform::net::HttpResult got = head.contentLength == 0 ? platform::net::HttpResult{}
                                                                  : platform::net::HttpGetToMemory(url, options, body);
    if (!got.ok()) {
        LogMsg(u"debug:TwkCheckUpdateJob.Run: url[%s] error[%u] %s", platform::Utf8ToUtf16(url), got.error,
               platform::Utf8ToUtf16(got.message));
        LogMsg(kNoDownload);
        return -1;
    }

    // 4. The XML.
    libtwk_xml::XmlLoader loader;
    const std::unique_ptr<libtwk_xml::XmlTag> document = loader.LoadMemory(body.data(), body.size());
    if (!loader.WellFormed()) {
        LogMsg(kBroken);
        return -1;
    }
    // 5. The published version.
    const libtwk_xml::XmlTag* published = document->FindChild(u"tarnwick version");
    if (!published) {
        LogMsg(kNoVersion);
        return 0;
    }
    // 6. Exact texts, case and blanks included.
    if (published->text != version) {
        LogMsg(u"debug:TwkCheckUpdateJob.Run: published[%s] program[%s]", published->text, version);
        platform::PostMessage(mainWindow_, WM_COMMAND, kCmdShowUpdateBar, 0);
    } else {
        LogMsg(kUpToDate);
    }
    return 0;
}

}  // namespace twk

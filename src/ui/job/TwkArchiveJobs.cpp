/*
 * Packs selected paths into archives and unpacks selected archives into a target folder, as two
 * jobs built alike. The OnProcess methods only collect paths; each Execute runs the base class
 * first, then checks the target through OutputFolder, works through the collected list and reports
 * the failures together at the end. Pack refuses a name that exists, while Unpack extracts into a
 * staging folder and renames the result into place, numbering it if the name is taken. Both answer
 * false when the remaining archives are to be left.
 */
#include "ui/job/TwkArchiveJobs.h"

#include <QString>

#include <cerrno>
#include <cstring>

#include "core/base/TwkAppLink.h"
#include "core/items/TwkXFolder.h"
#include "libqz/qzFormat.h"
#include "platform/archiver/archive_io.h"
#include "platform/archiver/archiver_api.h"
#include "platform/fs/change_notify.h"
#include "platform/fs/file.h"
#include "platform/fs/find.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/temp_folder.h"
#include "platform/text/qstring.h"
#include "platform/text/utf.h"

namespace twk {

namespace arc = platform::archiver;

namespace {

constexpr char16_t kCancelled[] = u"キャンセルされました。";

// The text after the last "." of a name, with the dot; a leading "." begins the name.
std::u16string ExtensionOf(const std::u16string& name)
{
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? std::u16string() : name.substr(dot);
}

std::u16string LastName(std::u16string path)
{
    while (path.size() > 1 && path.back() == u'/') path.pop_back();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
    // "/a/b/" gives "b", and "/" gives an empty name.
    return path.substr(path.rfind(u'/') + 1);
}

bool SameWithoutCase(const std::u16string& a, const std::u16string& b)
{
    return platform::ToQString(a).compare(platform::ToQString(b), Qt::CaseInsensitive) == 0;
}

bool EndsWithoutCase(const std::u16string& name, const std::u16string& end)
{
    // The length is compared first: with a shorter name the subtraction would wrap and substr
    // would throw.
    return name.size() >= end.size() && SameWithoutCase(name.substr(name.size() - end.size()), end);
}

// What the archiver's result says, for the error box.
std::u16string ResultText(int result)
{
    // Codes that mean the same to the user share a text; a code without one is shown in
    // hexadecimal.
    switch (result) {
    case arc::ERROR_NOT_FILENAME:
        return u"フォルダの外を指す名前、またはリンクです";
    case arc::ERROR_NOT_SUPPORT:
        return u"この形式には対応していません";
    case arc::ERROR_PASSWORD_FILE:
        return u"パスワードで保護されています";
    case arc::ERROR_DISK_SPACE:
        return u"ディスクの空き容量が足りません";
    case arc::ERROR_CANNOT_WRITE:
    case arc::ERROR_MAKEDIRECTORY:
        return u"書き込めません";
    case arc::ERROR_CANNOT_READ:
    case arc::ERROR_FILE_OPEN:
    case arc::ERROR_NOT_EXIST:
        return u"読み込めません";
    case arc::ERROR_HEADER_BROKEN:
        return u"書庫が壊れています";
    default:
        return libqz::qzFormat(u"エラー 0x%X", static_cast<uint32_t>(result));
    }
}

// The target folder's existing local path, or the failure's cause.
std::optional<std::u16string> OutputFolder(TwkXFolder* target, std::u16string& cause)
{
    if (!target) {
        cause = u"出力先フォルダが未設定です";
        return std::nullopt;
    }
    libqz::qzValue value;
    // Only an absolute path is accepted. The kind is checked before the view is read, and
    // emptiness before the first character.
    if (!target->GetInfo(u"NameForParse", value) || value.GetKind() != libqz::qzValue::kWideString || value.WideStringView().empty() ||
        value.WideStringView()[0] != u'/') {
        cause = u"出力先フォルダが無効です";
        return std::nullopt;
    }
    // Trailing slashes go, so that Join adds exactly one: "/a/b//" becomes "/a/b", while "/"
    // stays.
    std::u16string path(value.WideStringView());
    while (path.size() > 1 && path.back() == u'/') path.pop_back();
    if (!platform::IsFolder(path)) {
        cause = u"出力先フォルダがありません";
        return std::nullopt;
    }
    return path;
}

// The root already ends in its slash: "/" and "x" give "/x", not "//x".
std::u16string Join(const std::u16string& folder, const std::u16string& name) { return folder == u"/" ? u"/" + name : folder + u"/" + name; }

// The reader of an archive by its extension.
std::optional<arc::FormatSet> ReaderFor(const std::u16string& fileName)
{
    struct Row {
        const char16_t* extension;
        arc::FormatSet formats;
    };
    // clang-format off
    static constexpr Row kRows[] = {
        {u".zip", arc::FormatSet::Zip},  {u".jar", arc::FormatSet::Zip},
        {u".lzh", arc::FormatSet::Lha},  {u".lha", arc::FormatSet::Lha},
        {u".cab", arc::FormatSet::Cab},
        {u".7z", arc::FormatSet::SevenZip},
        {u".rar", arc::FormatSet::Rar},
        {u".tar", arc::FormatSet::Tar},  {u".tgz", arc::FormatSet::Tar},  {u".gz", arc::FormatSet::Tar},
        {u".tbz", arc::FormatSet::Tar},  {u".tbz2", arc::FormatSet::Tar}, {u".bz2", arc::FormatSet::Tar},
        {u".txz", arc::FormatSet::Tar},  {u".xz", arc::FormatSet::Tar},   {u".taz", arc::FormatSet::Tar},
        {u".z", arc::FormatSet::Tar},    {u".zst", arc::FormatSet::Tar},
    };
    // clang-format on
    const std::u16string extension = ExtensionOf(fileName);
    // Only the last extension counts, in any case: "x.tar.gz" is found by ".gz" and "X.ZIP" by
    // ".zip". A name without an extension matches no row.
    for (const Row& row : kRows)
        if (SameWithoutCase(extension, row.extension)) return row.formats;
    return std::nullopt;
}

}  // namespace

// ---- pack

TwkPackJob* TwkPackJob::Create(const Options& options)
{
    TwkPackJob* job = QZ_NEW(TwkPackJob);
    if (!job) return nullptr;
    job->options_ = options;
    // A selected folder is one path: the archive takes its content.
    job->SetRecurse(false);
    return job;
}

// The format number is the index, from 0 for zip to 6 for tgz. kWriters in Pack() uses the same
// order, so a change must be made in both. A number out of range gives an empty text.
std::u16string TwkPackJob::FormatExtension(int32_t format)
{
    static constexpr const char16_t* kExtensions[kFormatCount] = {u".zip", u".lzh", u".cab", u".7z", u".tar", u".bz2", u".tgz"};
    return format >= 0 && format < kFormatCount ? kExtensions[format] : u"";
}

// Another extension is replaced, the archive's own is kept and repeated: for zip "a.txt" gives
// "a.zip", "a.zip" gives "a.zip.zip" and ".profile" gives ".profile.zip". So an archive made
// beside its source never takes the source's name.
std::u16string TwkPackJob::SeparateArchiveName(const std::u16string& fileName, int32_t format)
{
    const std::u16string extension = FormatExtension(format);
    std::u16string name = fileName;
    const std::u16string own = ExtensionOf(name);
    if (!own.empty() && !SameWithoutCase(own, extension)) name.resize(name.size() - own.size());
    return name + extension;
}

void TwkPackJob::OnProcessFileItem(const std::u16string& localName, const std::u16string&, const std::u16string&)
{
    paths_.push_back(localName);
}

bool TwkPackJob::OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName, std::u16string& subPath)
{
    OnProcessFileItem(localName, fileName, subPath);
    return true;
}

// One text serves as message and as reason. Unlike TwkUnpackJob::Fail it also sets the cancel
// event, so every failure here ends the job.
void TwkPackJob::Fail(const std::u16string& text, const std::u16string& localName)
{
    AddFailure(text, localName, text);
    SetCancelEventForError();
}

void TwkPackJob::Execute()
{
    TwkFileOperationJob::Execute();
    // A selection that was not read whole is not packed in part.
    if (IsCancelled() || !GetFailures().empty() || paths_.empty()) return;
    std::u16string cause;
    const std::optional<std::u16string> output = OutputFolder(GetTargetFolder(), cause);
    const int32_t format = options_.format;
    if (!output) {
        Fail(u"書庫作成に失敗しました。（" + cause + u"）", std::u16string());
    } else if (format == 1 || format == 2 || format < 0 || format >= kFormatCount) {
        // lzh and cab have no writer here.
        Fail(u"書庫作成に失敗しました。（対応する DLL が見つかりませんでした）", std::u16string());
    } else if (!options_.password.empty() && format != 0) {
        // Only zip keeps a password; any other archive would be written without it.
        Fail(u"書庫作成に失敗しました。（この形式の書庫にはパスワードを設定できません）", std::u16string());
    } else if (options_.separately) {
        // One archive for each path; the first that fails ends the loop, and those already made
        // stay.
        for (const std::u16string& path : paths_)
            if (!Pack(Join(*output, SeparateArchiveName(LastName(path), format)), {path})) break;
    } else {
        std::u16string name = options_.archiveName;
        if (name.empty()) {
            // The name must be a single path component, so that the archive lands in the output
            // folder itself.
            Fail(u"書庫作成に失敗しました。（ファイル名が未設定です）", std::u16string());
        } else if (name == u"." || name == u".." || name.find(u'/') != std::u16string::npos) {
            Fail(u"書庫作成に失敗しました。（ファイル名が正しくありません）", name);
        } else {
            // "backup" becomes "backup.zip", but "backup.v1" stays, as ".v1" counts as an
            // extension. The content follows the chosen format, not the name.
            if (ExtensionOf(name).empty()) name += FormatExtension(format);
            Pack(Join(*output, name), paths_);
        }
    }
    ReportFailures();
}

bool TwkPackJob::Pack(const std::u16string& archive, const std::vector<std::u16string>& sources)
{
    const std::string bytes = platform::Utf16ToUtf8(archive);
    // Never added to, never replaced.
    if (platform::EntryExists(bytes)) {
        Fail(u"書庫作成に失敗しました。（同名のファイルが既に存在します）\n" + archive, archive);
        return false;
    }
    arc::CreateRequest request;
    request.archive = bytes;
    for (const std::u16string& s : sources) request.sources.push_back(platform::Utf16ToUtf8(s));
    // The entries for lzh and cab only fill their places: Execute() has refused formats 1 and 2
    // before.
    static constexpr arc::WriteFormat kWriters[kFormatCount] = {arc::WriteFormat::Zip, arc::WriteFormat::Zip, arc::WriteFormat::Zip,
                                                                arc::WriteFormat::SevenZip, arc::WriteFormat::Tar, arc::WriteFormat::TarBz2,
                                                                arc::WriteFormat::TarGz};
    request.format = kWriters[options_.format];
    // Only level 0 is told apart; the other levels all lead to the same request.
    request.store = options_.level == 0;
    request.password = platform::Utf16ToUtf8(options_.password);
    // The test above is an early answer, since a file can still appear before the archive is
    // created; this passes the same rule on to the writer.
    request.keepExisting = true;
    // Shows the entry at work and answers false once the user has cancelled, which comes back as
    // ERROR_USER_CANCEL.
    request.proceed = [this](const std::string& entry) {
        SetStatusText(platform::Utf8ToUtf16(entry));
        return !IsCancelled();
    };
    SetStatusText(archive);
    const int result = arc::CreateArchive(request);
    // A cancel is noted as a message and not as a failure, yet it ends the loop over separate
    // archives too.
    if (result == arc::ERROR_USER_CANCEL) {
        AddMessage(kCancelled);
        return false;
    }
    if (result != arc::ARC_OK) {
        Fail(u"書庫の作成に失敗しました。(command failed.)\n" + archive + u"\n" + ResultText(result), archive);
        return false;
    }
    LogText(u"debug:SHChangeNotify.");
    // Announced only after success, so that nobody is told of an archive that was not finished.
    platform::AnnounceChange(platform::SHCNE_CREATE, bytes);
    AddMessage(libqz::qzFormat(u"[%s] created.", archive));
    return true;
}

// ---- unpack

TwkUnpackJob* TwkUnpackJob::Create()
{
    TwkUnpackJob* job = QZ_NEW(TwkUnpackJob);
    // Selected folders are neither walked nor unpacked.
    if (job) job->SetRecurse(false);
    return job;
}

// The folder name for an archive: "a.zip" gives "a" and "a .zip" gives "a" too, as blanks at the
// end are dropped. ".tar.gz" keeps ".tar", since the length test forbids an empty rest. " .zip"
// leaves nothing, and Unpack() then takes the file name.
std::u16string TwkUnpackJob::BaseName(const std::u16string& fileName)
{
    std::u16string name = fileName;
    const std::u16string extension = ExtensionOf(name);
    name.resize(name.size() - extension.size());
    // "x.tar.gz" names the folder "x", as "x.tgz" does.
    if (!extension.empty() && !SameWithoutCase(extension, u".tar") && EndsWithoutCase(name, u".tar") && name.size() > 4) name.resize(name.size() - 4);
    while (!name.empty() && name.back() == u' ') name.pop_back();
    return name;
}

void TwkUnpackJob::OnProcessFileItem(const std::u16string& localName, const std::u16string&, const std::u16string&)
{
    archives_.push_back(localName);
}

// Only records the failure. A caller that wants the job to end sets the cancel event itself, so
// one bad archive need not stop the others.
void TwkUnpackJob::Fail(const std::u16string& text, const std::u16string& localName, const std::u16string& reason)
{
    AddFailure(text, localName, reason);
}

void TwkUnpackJob::Execute()
{
    TwkFileOperationJob::Execute();
    // Unlike packing, failures while reading the selection do not stop the job: the archives that
    // were found are still unpacked.
    if (IsCancelled() || archives_.empty()) return;
    std::u16string cause;
    const std::optional<std::u16string> output = OutputFolder(GetTargetFolder(), cause);
    if (!output) {
        Fail(u"書庫解凍に失敗しました。\n原因：" + cause, std::u16string(), cause);
        SetCancelEventForError();
    } else {
        // Unpack() reads this member, so it is set before the loop.
        outputFolder_ = *output;
        for (const std::u16string& archive : archives_) {
            if (IsCancelled() || !Unpack(archive)) break;
        }
    }
    ReportFailures();
}

// True means that the next archive may follow, even if this one failed; false ends the job. The
// cases with false are a missing reader, a folder that cannot be made or placed, and a cancel.
bool TwkUnpackJob::Unpack(const std::u16string& archive)
{
    const std::u16string fileName = LastName(archive);
    const std::optional<arc::FormatSet> formats = ReaderFor(fileName);
    if (!formats) {
        const std::u16string reason = u"対応するアーカイバ DLL が見つかりませんでした";
        Fail(u"書庫解凍に失敗しました。\nファイル：" + archive + u"\n原因：" + reason, archive, reason);
        SetCancelEventForError();
        return false;
    }
    std::u16string base = BaseName(fileName);
    if (base.empty()) base = fileName;

    // Everything lands in a fresh hidden folder first: nothing is ever written into what exists.
    const std::u16string staging = platform::MakeUniqueFolder(outputFolder_, ".twk-unpack-");
    if (staging.empty()) {
        const std::u16string reason = u"ディレクトリの作成に失敗しました。";
        Fail(u"書庫解凍に失敗しました。\nファイル：" + archive + u"\n原因：" + reason, archive, reason);
        SetCancelEventForError();
        return false;
    }
    const std::string stagingBytes = platform::Utf16ToUtf8(staging);
    arc::ExtractRequest request;
    request.archive = platform::Utf16ToUtf8(archive);
    request.outDir = stagingBytes;
    request.keepFolders = true;
    request.refuseUnsafe = true;
    request.proceed = [this](const std::string& entry) {
        SetStatusText(platform::Utf8ToUtf16(entry));
        return !IsCancelled();
    };
    bool named = false;
    // Each refused entry gets its own failure with its name. The flag then keeps the general
    // failure at the end from being added on top.
    request.refused = [this, &archive, &named](const std::string& entry, int code) {
        named = true;
        const std::u16string name = archive + u" : " + platform::Utf8ToUtf16(entry);
        AddFailure(libqz::qzFormat(u"[%s] not extracted.", name), name, ResultText(code));
    };
    SetStatusText(archive);
    // The result is not acted on at once: after an error or a cancel, whatever was extracted is
    // still put in place below.
    const int result = arc::ExtractEntries(request, *formats);

    // What was made: one folder named as the archive goes in place itself, anything else inside
    // the staging folder under the archive's name.
    std::vector<std::string> names;
    platform::DirReader dir;
    if (dir.Open(stagingBytes))
        while (const char* n = dir.Next()) names.emplace_back(n);
    dir.Close();
    if (result == arc::ERROR_NOT_ARC_FILE || result == arc::ERROR_ARC_FILE_OPEN) {
        // The staging folder goes only when nothing was written into it.
        if (names.empty()) platform::RemoveEmptyFolder(stagingBytes);
        const std::u16string reason = u"書庫ファイルを開けませんでした。";
        Fail(reason + u"\n" + archive, archive, reason);
        return true;  // the next archive follows
    }
    std::string source = stagingBytes;
    std::u16string wanted = base;
    platform::PathStatus st;
    // "docs.zip" holding just the folder "docs" gives "docs", not "docs/docs". The names are
    // compared without case, and the folder's own spelling wins. A single file does not qualify,
    // so it stays inside a folder named after the archive.
    if (names.size() == 1 && SameWithoutCase(platform::Utf8ToUtf16(names[0]), base) &&
        platform::EntryStatusOf(stagingBytes + "/" + names[0], st) && st.IsDirectory()) {
        source = stagingBytes + "/" + names[0];
        wanted = platform::Utf8ToUtf16(names[0]);
    }
    std::string placed;
    // Tries "docs", then "docs (1)", "docs (2)" and so on up to kMaxNumber. The rename itself
    // finds out whether a name is free, which leaves no gap between a test and the move.
    for (int n = 0; n <= kMaxNumber && placed.empty(); ++n) {
        const std::u16string name = n == 0 ? wanted : libqz::qzFormat(u"%s (%d)", wanted, n);
        const std::string target = platform::Utf16ToUtf8(Join(outputFolder_, name));
        // Only a taken name is worth another number; any other error would meet the next one as
        // well. errno is read before another call can change it.
        if (platform::RenameNoReplace(source, target)) placed = target;
        else if (errno != EEXIST && errno != ENOTEMPTY) break;
    }
    // When the inner folder was moved out, the empty staging folder around it is left over.
    // Otherwise the staging folder itself was the one to be renamed.
    if (source != stagingBytes) platform::RemoveEmptyFolder(stagingBytes);
    if (placed.empty()) {
        const std::u16string reason = u"ディレクトリの作成に失敗しました。";
        Fail(u"書庫解凍に失敗しました。\nファイル：" + archive + u"\n原因：" + reason, archive, reason);
        SetCancelEventForError();
        return false;
    }
    // Announced before the result is looked at, because the folder is there even after a cancel or
    // an error.
    platform::AnnounceChange(platform::SHCNE_MKDIR, placed);
    if (result == arc::ERROR_USER_CANCEL) {
        AddMessage(kCancelled);
        return false;
    }
    if (result != arc::ARC_OK && !named) {
        const std::u16string reason = ResultText(result);
        Fail(u"書庫解凍に失敗しました。\nファイル：" + archive + u"\n原因：" + reason, archive, reason);
        return true;
    }
    // An archive with refused entries and another result gets no success message, but the next one
    // still follows.
    if (result == arc::ARC_OK) AddMessage(libqz::qzFormat(u"[%s] extracted.", archive));
    return true;
}

}  // namespace twk

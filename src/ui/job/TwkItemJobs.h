#pragma once
// Four small file-operation jobs that act on each scanned entry: attributes, time stamps,
// shortcuts, and starting a program with the dropped files.
//
// - Attributes: (value AND mask) OR (current AND NOT mask) under the platform's mapping (read-only
//   is the write permission, hidden the leading "." of the name, archive and system a stored user
//   attribute); a bit the entry cannot take fails visibly, nothing is guessed. Folders first, then
//   their content (when recursing).
// - Time stamps: the access and write times of every entry, folders and links (as themselves)
//   included, set to the moment the job was made; the birth time stays.
// - Shortcuts: a symbolic link per entry in the target folder, all side by side, named
//   "<name> へのショートカット.lnk" (a link's own name loses its extension instead), then
//   "<that> (1).lnk" ... "(98)"; an existing name is never replaced.
// - Launch: every file of the dropped items (folders walked, not passed) becomes one argument of its
//   own, in walk order, handed to the program as an argument vector: no quoting, no shell. Nothing
//   starts after a cancel or when the walk left files out; a link as the program starts what it
//   points at, and a link that leads nowhere starts nothing.
//
// Every failure is recorded and the first one stops the walk; the job names them all in one box.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libqz/qzObject.h"
#include "ui/job/TwkFileOperationJob.h"

namespace twk {

class TwkModifyItemAttribJob : public libqz::qzObjectRoot<TwkModifyItemAttribJob, TwkFileOperationJob> {
public:
    static constexpr libqz::qzGuid kId{0xA589BCBD, 0x04D8, 0x417D, {0xBE, 0x2E, 0x7E, 0x8E, 0x83, 0x66, 0x54, 0x9D}};

    static TwkModifyItemAttribJob* Create(uint32_t value, uint32_t mask, bool recurse);
    std::u16string GetTitle() override { return u"属性の変更"; }

    uint32_t GetValue() const { return value_; }
    uint32_t GetMask() const { return mask_; }

protected:
    void OnProcessFileItem(const std::u16string& localName, const std::u16string& fileName,
                           const std::u16string& subPath) override;
    bool OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName,
                             std::u16string& subPath) override;

private:
    uint32_t value_ = 0;
    uint32_t mask_ = 0;
};

class TwkTouchItemJob : public libqz::qzObjectRoot<TwkTouchItemJob, TwkFileOperationJob> {
public:
    static constexpr libqz::qzGuid kId{0xDB44278E, 0xDB8D, 0x46C6, {0x93, 0xA4, 0xF1, 0xD4, 0x54, 0x47, 0x69, 0xC9}};

    TwkTouchItemJob();
    static TwkTouchItemJob* Create() { return QZ_NEW(TwkTouchItemJob); }
    std::u16string GetTitle() override { return u"ファイルの日時を更新"; }

    // The moment every entry gets, in 100-nanosecond units since 1601-01-01 UTC.
    int64_t GetTime() const { return time_; }

protected:
    void OnProcessFileItem(const std::u16string& localName, const std::u16string& fileName,
                           const std::u16string& subPath) override;
    bool OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName,
                             std::u16string& subPath) override;

private:
    int64_t time_ = 0;
};

class TwkCreateLinkJob : public libqz::qzObjectRoot<TwkCreateLinkJob, TwkFileOperationJob> {
public:
    static constexpr libqz::qzGuid kId{0x0EBCE775, 0xBD6A, 0x47A3, {0x99, 0xDC, 0x89, 0x13, 0xB4, 0x74, 0xB2, 0xB4}};
    // The highest number a shortcut name is given before the job gives up.
    static constexpr int kMaxNumber = 98;

    static TwkCreateLinkJob* Create() { return QZ_NEW(TwkCreateLinkJob); }
    std::u16string GetTitle() override { return u"ショートカットファイルの作成"; }

    // Without a target folder nothing happens; a target without an existing local folder is an error.
    void Execute() override;

    // The name a shortcut to the entry gets before numbering ("a.txt へのショートカット"; a link
    // "b.lnk" gives "b"), without ".lnk".
    static std::u16string LinkBaseName(const std::u16string& fileName, bool isLink);

protected:
    void OnProcessFileItem(const std::u16string& localName, const std::u16string& fileName,
                           const std::u16string& subPath) override;
    bool OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName,
                             std::u16string& subPath) override;

private:
    std::u16string targetPath_;
};

class TwkLaunchItemJob : public libqz::qzObjectRoot<TwkLaunchItemJob, TwkFileOperationJob> {
public:
    static constexpr libqz::qzGuid kId{0xD9C936ED, 0xDDD9, 0x4DDB, {0x89, 0x5C, 0xC1, 0xB3, 0x0C, 0xEF, 0xFC, 0x8F}};

    // Starts a program with its arguments (one argument each); false when it did not start.
    using Spawner = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
    // Test seam: the start instead of the system's (empty: the system's).
    static void SetSpawner(Spawner spawner);
    // The most bytes the arguments may take together (each with its terminating NUL).
    static size_t ArgumentLimit();

    static TwkLaunchItemJob* Create(const std::u16string& programAddress);
    std::u16string GetTitle() override { return u"ファイルの実行"; }

    void Execute() override;

    std::vector<std::u16string> GetArguments() const { return arguments_; }

protected:
    void OnProcessFileItem(const std::u16string& localName, const std::u16string& fileName,
                           const std::u16string& subPath) override;

private:
    // Fails the start with the cause (the error box and the job's failure list).
    void FailStart(const std::u16string& program, const std::u16string& cause);

    std::u16string programAddress_;
    std::vector<std::u16string> arguments_;
};

}  // namespace twk

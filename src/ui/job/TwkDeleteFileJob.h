#pragma once
// Deletes local files and folders: into the Trash, for good, or by erasing each file's content
// before removing it. For good and erasing: the base scans the sources into a tree; each file is
// deleted by the file hook, each folder is removed by the leave hook once its content is gone.
// Into the Trash: each source goes whole, a folder with everything in it under one info file, so
// putting it back restores its structure, modes and times (its content is not scanned).
//
// Mode bits (the folders' delete flags): 0x01 Trash; 0x02, 0x04, 0x08 one pass of 0x00, 0xFF or
// random bytes; 0x10 the three-pass and 0x20 the seven-pass wipe. The first erase bit set, in that
// order, decides; with none the file goes to the Trash (0x01) or is unlinked (0).
//
// Nothing is deleted by another way than the one asked: a file that cannot go to the Trash stays
// where it is, and a failed erase never falls back to a plain unlink. Links are leaves of the tree
// and are removed as themselves, never followed or overwritten through. The first failure stops
// the walk (the folders around it are still tried and, not being empty, stay); every failure is
// named in the job's closing error box.

#include <atomic>
#include <cstdint>
#include <string>

#include "ui/job/TwkFileOperationJob.h"
#include "libqz/qzObject.h"

namespace twk {

class TwkDeleteFileJob : public libqz::qzObjectRoot<TwkDeleteFileJob, TwkFileOperationJob> {
public:
    static constexpr libqz::qzGuid kId{0x23DA8CB0, 0x6386, 0x45D3, {0xB0, 0x6A, 0xBB, 0x0D, 0x5F, 0xA7, 0x7A, 0x37}};

    // A job (one reference) with the mode, or null when the allocation failed.
    static TwkDeleteFileJob* Create(uint32_t mode = 0);

    std::u16string GetTitle() override { return u"ファイルの削除"; }

    uint32_t GetMode() const { return mode_.load(); }
    void SetMode(uint32_t mode) { mode_.store(mode); }

protected:
    void Scan() override;
    void OnProcessFileItem(const std::u16string& localName, const std::u16string& fileName,
                           const std::u16string& subPath) override;
    bool OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName,
                             std::u16string& subPath) override;
    void OnLeaveFolderItem(const std::u16string& localName, const std::u16string& fileName,
                           const std::u16string& subPath) override;

private:
    // Into the Trash: the Trash bit without an erase bit.
    bool ToTrash() const;
    // Moves one source, file or folder, to the Trash; false (recorded as a failure) when it stays.
    bool Trash(const std::u16string& localName, bool folder);

    std::atomic<uint32_t> mode_{0};
};

}  // namespace twk

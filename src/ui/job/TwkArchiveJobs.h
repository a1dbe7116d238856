#pragma once
// Packing the selected items into archives and unpacking archives, through the archiver layer
// (libarchive). The jobs use the base only to resolve the selection into local paths (recursion
// off: a folder is one path, packed with everything in it); their own Execute then writes or reads
// the archives, asking the cancel event between entries.
//
// Packing: formats by index, 0 zip, 1 lzh, 2 cab, 3 7z, 4 tar, 5 bz2 (tar with bzip2), 6 tgz (tar
// with gzip); lzh and cab cannot be written here. A password is written only into zip (AES-256)
// and refused for every other format, never dropped. Links are stored as links. An archive is
// written under a temporary name and appears only when complete; an existing file of its name is
// never added to or replaced (the job refuses it). Separately: one archive per item, named after
// the item with its extension replaced by the format's unless it already is that one ("a.txt" ->
// "a.zip", "a.zip" -> "a.zip.zip").
//
// Unpacking: the reader by extension (zip, lzh, cab, tar and its compressed forms, 7z, rar). Each
// archive is extracted into a fresh hidden folder beside it first; when everything in it lies in
// one folder named as the archive (without its extension, compared without regard to case), that
// folder is put in place, else the hidden folder itself under the archive's name. The name taken is
// a free one ("x", else "x (1)", ...): an existing folder is neither replaced nor written into, and
// entries never land loose in the target. Entries that would leave the folder ("..", absolute
// names, links that lead out of it) and devices are refused and named as not done.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "libqz/qzObject.h"
#include "ui/job/TwkFileOperationJob.h"

namespace twk {

class TwkPackJob : public libqz::qzObjectRoot<TwkPackJob, TwkFileOperationJob> {
public:
    static constexpr libqz::qzGuid kId{0x8099022B, 0xCB2E, 0x4A51, {0x97, 0xBB, 0x5A, 0x69, 0xCB, 0xF2, 0xDC, 0x68}};
    static constexpr int32_t kFormatCount = 7;

    struct Options {
        std::u16string archiveName;  // the one archive (not separately)
        int32_t format = 0;
        int32_t level = -1;  // 0 stores without compression
        bool separately = false;
        std::u16string password;  // empty: none
    };

    static TwkPackJob* Create(const Options& options);
    std::u16string GetTitle() override { return u"書庫ファイルの作成"; }

    void Execute() override;

    // The format's extension (".zip" ... ".tgz"), empty outside 0-6.
    static std::u16string FormatExtension(int32_t format);
    // The archive name of one item packed separately.
    static std::u16string SeparateArchiveName(const std::u16string& fileName, int32_t format);

protected:
    void OnProcessFileItem(const std::u16string& localName, const std::u16string& fileName,
                           const std::u16string& subPath) override;
    bool OnProcessFolderItem(const std::u16string& localName, const std::u16string& fileName,
                             std::u16string& subPath) override;

private:
    // Shows the error (one box) and stops the job.
    void Fail(const std::u16string& text, const std::u16string& localName);
    // Writes one archive; false when the job is to stop.
    bool Pack(const std::u16string& archive, const std::vector<std::u16string>& sources);

    Options options_;
    std::vector<std::u16string> paths_;
};

class TwkUnpackJob : public libqz::qzObjectRoot<TwkUnpackJob, TwkFileOperationJob> {
public:
    static constexpr libqz::qzGuid kId{0x83B2148B, 0x6BAD, 0x4BA9, {0x9D, 0x13, 0xDC, 0x0E, 0x5C, 0x23, 0xE4, 0x26}};
    // How many numbered names ("x (1)" ...) are tried for the folder of one archive.
    static constexpr int kMaxNumber = 999;

    static TwkUnpackJob* Create();
    std::u16string GetTitle() override { return u"書庫ファイルの解凍"; }

    void Execute() override;

    // The folder name an archive gives: its file name without the extension (".tar.gz" and the
    // like count as one), trailing blanks removed.
    static std::u16string BaseName(const std::u16string& fileName);

protected:
    void OnProcessFileItem(const std::u16string& localName, const std::u16string& fileName,
                           const std::u16string& subPath) override;

private:
    void Fail(const std::u16string& text, const std::u16string& localName, const std::u16string& reason);
    // Extracts one archive below the output folder; false when the job is to stop.
    bool Unpack(const std::u16string& archive);

    std::u16string outputFolder_;
    std::vector<std::u16string> archives_;
};

}  // namespace twk

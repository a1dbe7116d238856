#pragma once
// The library's file layer: the stream interfaces, the file object that implements all three, the
// read-only mapped file, the directory search holder and small file-system functions. Paths are
// wide strings; positions, distances and sizes are 64-bit.

#include "libqz/qzObject.h"
#include "libqz/qzSync.h"
#include "platform/fs/file.h"
#include "platform/fs/find.h"
#include "platform/fs/mapped_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace libqz {

// Stream state: 0 while bytes remain behind the current position, 1 when none remain.
class qzXIOState : public qzXUnknown {
public:
    static constexpr qzGuid kId{0x9D81C0FE, 0x8D5A, 0x4977, {0x87, 0x30, 0x8F, 0xA7, 0xD6, 0x24, 0x1C, 0xDF}};
    virtual int GetState() = 0;
    QZ_INTERFACE_QUERY(qzXIOState, qzXUnknown)
};

class qzXInputStream : public qzXIOState {
public:
    static constexpr qzGuid kId{0x996AD839, 0x941E, 0x4B1B, {0x84, 0x03, 0xC9, 0xF7, 0x5F, 0xCD, 0x6A, 0x2D}};
    // Bytes from the current position to the end.
    virtual int64_t Available() = 0;
    // Bytes read, 0 on failure.
    virtual size_t Read(void* buffer, size_t count) = 0;
    QZ_INTERFACE_QUERY(qzXInputStream, qzXIOState)
};

class qzXOutputStream : public qzXIOState {
public:
    static constexpr qzGuid kId{0xC22CE775, 0xE7BF, 0x4865, {0x80, 0x48, 0x48, 0xEB, 0xEF, 0x92, 0x3F, 0xF0}};
    // Bytes written, 0 on failure.
    virtual size_t Write(const void* buffer, size_t count) = 0;
    virtual void Flush() = 0;
    QZ_INTERFACE_QUERY(qzXOutputStream, qzXIOState)
};

class qzXSeekable : public qzXUnknown {
public:
    static constexpr qzGuid kId{0x04A8BC60, 0x9A5D, 0x43D2, {0x82, 0x68, 0x82, 0xF2, 0x6C, 0x20, 0x12, 0x2B}};
    // origin 0 from the start, 1 from the current position, 2 from the end; the new position.
    virtual int64_t Seek(int64_t distance, int origin) = 0;
    virtual int64_t Tell() = 0;
    QZ_INTERFACE_QUERY(qzXSeekable, qzXUnknown)
};

// The three interfaces of a file, asked in this order by QueryInterface.
class qzFileStreams : public qzXInputStream, public qzXOutputStream, public qzXSeekable {
public:
    HRESULT QueryInterface(const qzGuid& id, void** out) override;
};

// A file opened by Create. One object is used by one thread at a time.
class qzFile : public qzObjectRoot<qzFile, qzFileStreams>, public qzIsNoncopyable {
public:
    static constexpr qzGuid kId{0x00ED488C, 0x9B9B, 0x4A34, {0xAD, 0xFE, 0x90, 0xDD, 0x2E, 0xE6, 0x28, 0x57}};

    // Closes a held file, then creates the path or empties an existing file, for writing.
    bool Create(const std::u16string& path);
    bool IsOpen() const { return file_.IsOpen(); }
    void Close() { file_.Close(); }

    int GetState() override;
    int64_t Available() override;
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    void Flush() override {}
    // An origin other than 0, 1, 2 gives 0 and leaves the position; without a file -1.
    int64_t Seek(int64_t distance, int origin) override;
    int64_t Tell() override;

    size_t LastRead() const { return lastRead_; }
    size_t LastWritten() const { return lastWritten_; }

private:
    platform::File file_;
    size_t lastRead_ = 0;
    size_t lastWritten_ = 0;
};

qzFile* qzCreateFile(int line, const char* file);

// A read-only mapped file. Views survive the file shrinking under them (the lost bytes read as
// zeros). An empty file gives a null view. One object is used by one thread at a time.
class qzFileMap : public qzObject, public qzIsNoncopyable {
public:
    static constexpr qzGuid kId{0x07E47213, 0xC35D, 0x4906, {0x8A, 0xD6, 0x81, 0xB9, 0xF7, 0x56, 0x0E, 0x87}};

    const char* GetInterfaceId() override { return qzGuidText<kId>(); }
    HRESULT QueryInterface(const qzGuid& id, void** out) override;

    // Closes what is held, then opens an existing file for reading.
    bool Open(const std::u16string& path);
    // Makes the mapping of the open file; false when no file is open. The size arguments are taken
    // for their form only: a read-only mapping always covers the file as it is.
    bool CreateMapping(uint32_t maximumSizeHigh = 0, uint32_t maximumSizeLow = 0);
    // Maps length bytes from offset (0 = to the end); null without a mapping or for an empty file.
    const void* MapView(uint64_t offset, size_t length);
    size_t ViewSize() const { return file_.ViewSize(); }
    // True also when no view was mapped.
    bool UnmapView();
    // Unmaps and closes whatever is held; always true.
    bool Close();

protected:
    ~qzFileMap() override { Close(); }

private:
    platform::MappedFile file_;
    bool mapping_ = false;
};

qzFileMap* qzCreateFileMap(int line, const char* file);

// One directory search and its current entry. The search is closed on every way out.
class qzFileFind {
public:
    // pattern: a folder, "/", and a wildcard name ("*.spi" matches "A.SPI").
    bool FindFirst(const std::u16string& pattern);
    bool FindNext();
    void Close() { search_.Close(); }
    // True when the current entry is a folder named "." or "..".
    bool IsDots() const;
    bool IsDirectory() const;
    const platform::FindData& Data() const { return data_; }
    std::u16string Name() const;

private:
    platform::DirSearch search_;
    platform::FindData data_;
};

// Creates the file or empties an existing one; false when neither is possible.
bool qzCreateEmptyFile(const std::u16string& path);
// Deletes the files directly in a folder (a symbolic link is removed as itself, never followed)
// and then the folder. Subfolders are not entered, so a folder that holds one stays (false).
bool qzDeleteDirectory(const std::u16string& path);

// One drive: a real file system of the mount table, in the place of a drive letter.
struct qzDriveInfo {
    std::u16string root;  // the mount point
    uint32_t driveType = 0;
    uint64_t freeBytesAvailable = 0, totalBytes = 0, totalFreeBytes = 0;
    std::u16string volumeName;  // the mounted source (device or share)
    uint32_t serialNumber = 0, maxComponentLength = 0, fileSystemFlags = 0;
    std::u16string fileSystemName;
};

// Where qzEnumDrives stands; starts empty. Also the result record when none is given.
struct qzDriveEnumState {
    std::vector<std::string> roots;
    std::vector<uint32_t> types;
    std::vector<std::string> fsTypes, sources;
    size_t cursor = 0;
    bool listed = false;
    qzDriveInfo info;
};

inline constexpr uint32_t qzDriveType = 1, qzDriveFreeSpace = 2, qzDriveVolumeInfo = 4;

// Steps through the drives: 1 with the next drive's root and, as flags ask, its type, free space
// and volume information; 0 at the end; -1 when the mount table cannot be read.
int qzEnumDrives(qzDriveInfo* result, qzDriveEnumState& state, uint32_t flags);

// A loaded shared object with a release callback for its user data (the archiver records).
struct qzLoadedModule {
    void* module = nullptr;
    void (*release)(void* userData) = nullptr;
    void* userData = nullptr;
};

// Calls the release callback once (when both it and the user data are set) and clears the user
// data, then unloads the module and clears it. Nonzero when the unload succeeded; 0 without a module.
int qzUnloadModule(qzLoadedModule& record);

// (a x p + c x (100 - p)) / 100 per red, green and blue byte; the top byte is 0.
uint32_t qzBlendColor(uint32_t a, int percent, uint32_t c);

}  // namespace libqz

#pragma once
// The calling contract of the archiver modules: one table of entry points per module, the per-entry
// record that the find calls fill, result codes and attribute bits.
//
// The modules are built into the program (see module.h) and run over libarchive; the table keeps the
// shape of the common archiver interface so that the manager and its callers test for and call entry
// points by name. An empty std::function is an entry point the module does not offer.

#include "platform/base/win_types.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform::archiver {

using HWND = void*;
using HARC = void*;  // an archive opened through a module's OpenArchive
using BOOL = int;

// Results of the command entry and the find calls. 0 is success, -1 the end of a listing.
inline constexpr int ARC_OK = 0;
inline constexpr int ARC_END = -1;
inline constexpr int ERROR_DISK_SPACE = 0x8005;
inline constexpr int ERROR_UNKNOWN_TYPE = 0x8008;
inline constexpr int ERROR_PASSWORD_FILE = 0x800A;
inline constexpr int ERROR_FILE_OPEN = 0x800D;
inline constexpr int ERROR_NOT_EXIST = 0x800F;
inline constexpr int ERROR_MAKEDIRECTORY = 0x8012;
inline constexpr int ERROR_CANNOT_WRITE = 0x8013;
inline constexpr int ERROR_HEADER_BROKEN = 0x8017;
inline constexpr int ERROR_ARC_FILE_OPEN = 0x8018;
inline constexpr int ERROR_NOT_ARC_FILE = 0x8019;
inline constexpr int ERROR_CANNOT_READ = 0x801A;
inline constexpr int ERROR_COMMAND_NAME = 0x801C;
inline constexpr int ERROR_ALREADY_RUNNING = 0x801F;
inline constexpr int ERROR_USER_CANCEL = 0x8020;
inline constexpr int ERROR_HARC_ISNOT_OPENED = 0x8021;
inline constexpr int ERROR_NOT_SUPPORT = 0x8023;
inline constexpr int ERROR_NOT_FILENAME = 0x802B;

// Attribute bits of an entry (GetAttribute, IndividualInfo::attributes).
inline constexpr int FA_RDONLY = 0x01;
inline constexpr int FA_HIDDEN = 0x02;
inline constexpr int FA_SYSTEM = 0x04;
inline constexpr int FA_LABEL = 0x08;
inline constexpr int FA_DIREC = 0x10;
inline constexpr int FA_ARCH = 0x20;
inline constexpr int FA_ENCRYPTED = 0x40;

inline constexpr size_t kFileNameMax = 512;

// One entry as the find calls report it. The fixed fields keep the classic layout for callers that
// read them; the 32-bit sizes are clamped and the 513-byte name is cut (at a character boundary), so
// callers that address entries use `name` and the 64-bit sizes, which are exact.
struct IndividualInfo {
    uint32_t dwOriginalSize = 0;
    uint32_t dwCompressedSize = 0;
    uint32_t dwCRC = 0;
    uint32_t uFlag = 0;
    uint32_t uOSType = 0;
    uint16_t wRatio = 0;  // per mille of compressed to original size
    uint16_t wDate = 0;   // DOS date and time, local time
    uint16_t wTime = 0;
    char szFileName[kFileNameMax + 1] = {};
    char dummy1[3] = {};
    char szAttribute[8] = {};
    char szMode[8] = {};

    std::string name;  // the full entry name, UTF-8
    uint64_t originalSize = 0;
    uint64_t compressedSize = 0;  // 0 when the format does not tell
    int64_t modified = 0;         // seconds since the epoch
    int attributes = 0;           // FA_* bits
    bool isDirectory = false;
};

// The 38 entry points in the order of the classic interface.
struct EntryPoints {
    std::function<uint16_t()> GetVersion;
    std::function<int(HWND, const char* cmdLine, char* output, DWORD size)> Command;
    std::function<BOOL(const char* path, int mode)> CheckArchive;
    std::function<BOOL()> GetRunning;
    std::function<BOOL()> GetBackGroundMode;
    std::function<BOOL(BOOL)> SetBackGroundMode;
    std::function<BOOL()> GetCursorMode;
    std::function<BOOL(BOOL)> SetCursorMode;
    std::function<uint16_t()> GetCursorInterval;
    std::function<BOOL(uint16_t)> SetCursorInterval;
    std::function<BOOL(BOOL)> SetUnicodeMode;
    std::function<HARC(HWND, const char* path, DWORD mode)> OpenArchive;
    std::function<int(HARC)> CloseArchive;
    std::function<int(HARC, const char* wildcard, IndividualInfo*)> FindFirst;
    std::function<int(HARC, IndividualInfo*)> FindNext;
    std::function<int(HARC, const char* fileName, const char* dirName, DWORD mode)> Extract;
    std::function<int(HARC, char* buf, int size)> GetArcFileName;
    std::function<DWORD(HARC)> GetArcFileSize;
    std::function<DWORD(HARC)> GetArcOriginalSize;
    std::function<DWORD(HARC)> GetArcCompressedSize;
    std::function<uint16_t(HARC)> GetArcRatio;
    std::function<uint16_t(HARC)> GetArcDate;
    std::function<uint16_t(HARC)> GetArcTime;
    std::function<unsigned(HARC)> GetArcOSType;
    std::function<int(HARC)> IsSFXFile;
    std::function<int(HARC, char* buf, int size)> GetFileName;
    std::function<int(HARC)> GetOriginalSize;
    std::function<int(HARC)> GetCompressedSize;
    std::function<uint16_t(HARC)> GetRatio;
    std::function<uint16_t(HARC)> GetDate;
    std::function<uint16_t(HARC)> GetTime;
    std::function<BOOL(HARC, int64_t*)> GetWriteTime;
    std::function<BOOL(HARC, int64_t*)> GetCreateTime;
    std::function<BOOL(HARC, int64_t*)> GetAccessTime;
    std::function<DWORD(HARC)> GetCRC;
    std::function<int(HARC)> GetAttribute;
    std::function<unsigned(HARC)> GetOSType;
    std::function<int(HARC, char* buf, int size)> GetMethod;
};

}  // namespace platform::archiver

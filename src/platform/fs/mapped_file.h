#pragma once
// Read-only views of a file mapped into memory, guarded against the file shrinking under them.
//
// On Linux another process may truncate a mapped file; touching a page past the new end raises
// SIGBUS. A process-wide SIGBUS handler knows every live view: a fault inside one replaces the
// page with zeros and the read goes on, so the reader sees zeros where the file lost its bytes
// instead of crashing. Faults outside our views go to the handler that was there before.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { Close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens an existing file for reading.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // Maps length bytes from offset (any offset; length 0 means to the end of the file) and returns
    // their address, or null: for an empty file, an offset past the end, or when the system refuses.
    // A view that was mapped before is unmapped first.
    const void* MapView(uint64_t offset, size_t length);
    // Bytes of the current view.
    size_t ViewSize() const { return viewSize_; }
    void UnmapView();
    void Close();

private:
    int fd_ = -1;
    void* base_ = nullptr;  // page-aligned start of the mapping
    size_t mapped_ = 0;     // bytes mapped from base_
    int slot_ = -1;         // guard table entry
    size_t viewSize_ = 0;
};

}  // namespace platform

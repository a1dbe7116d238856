#pragma once
// Appending whole records to a file that other writers may append to as well.

#include <cstddef>
#include <string>

namespace platform {

// Opens path (bytes; created with mode 0644 when missing) for appending, writes the bytes with one
// write where the system allows and closes the file again. False when the file cannot be opened
// or not every byte was written.
bool AppendToFile(const std::string& path, const void* data, size_t size);

}  // namespace platform

#include "platform/archiver/archive_library.h"

namespace platform::archiver {

namespace {

// The name the library's interface version gives it (ARCHIVE_VERSION_NUMBER is major * 1000000 + ...).
constexpr const char* kSoname = "libarchive.so.13";
static_assert(ARCHIVE_VERSION_NUMBER / 1000000 == 3, "libarchive 3 carries the soname libarchive.so.13");

}  // namespace

const ArchiveLibrary* Archive()
{
    static const ArchiveLibrary* const library =
        image_plugin::KeptTable<ArchiveLibrary>(kSoname, [](const image_plugin::SharedObject& so, ArchiveLibrary& t) {
            bool all = true;
            TWK_ARCHIVE_FUNCTIONS(TWK_LIBRARY_BIND)
            return all;
        });
    return library;
}

}  // namespace platform::archiver

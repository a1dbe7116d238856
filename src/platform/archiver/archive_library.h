#pragma once
// The functions of libarchive that the archive reader and writer call, reached through dlopen on
// first use instead of through the program's own links: the library and the compression and XML
// libraries it pulls in would otherwise be loaded and bound by every start of the program, before
// its window, for a feature that a session may never use.

#include <archive.h>
#include <archive_entry.h>

#include "platform/image_plugin/shared_object.h"

namespace platform::archiver {

// clang-format off
#define TWK_ARCHIVE_FUNCTIONS(X) \
    X(archive_entry_copy_stat) X(archive_entry_filetype) X(archive_entry_free) X(archive_entry_hardlink) \
    X(archive_entry_is_encrypted) X(archive_entry_mtime) X(archive_entry_mtime_is_set) X(archive_entry_mtime_nsec) \
    X(archive_entry_new) X(archive_entry_pathname) X(archive_entry_pathname_utf8) X(archive_entry_perm) \
    X(archive_entry_set_pathname_utf8) X(archive_entry_set_size) X(archive_entry_set_symlink) \
    X(archive_entry_size) X(archive_entry_size_is_set) X(archive_entry_symlink) X(archive_filter_count) \
    X(archive_format) X(archive_format_name) X(archive_read_data_block) X(archive_read_free) X(archive_read_new) \
    X(archive_read_next_header) X(archive_read_open_filename) X(archive_read_support_filter_all) \
    X(archive_read_support_format_7zip) X(archive_read_support_format_cab) X(archive_read_support_format_gnutar) \
    X(archive_read_support_format_lha) X(archive_read_support_format_rar) X(archive_read_support_format_rar5) \
    X(archive_read_support_format_raw) X(archive_read_support_format_tar) X(archive_read_support_format_zip) \
    X(archive_write_add_filter_bzip2) X(archive_write_add_filter_gzip) X(archive_write_close) \
    X(archive_write_data) X(archive_write_free) X(archive_write_header) X(archive_write_new) \
    X(archive_write_open_fd) X(archive_write_set_format_7zip) X(archive_write_set_format_option) \
    X(archive_write_set_format_pax_restricted) X(archive_write_set_format_zip) X(archive_write_set_passphrase)
// clang-format on

struct ArchiveLibrary {
    TWK_ARCHIVE_FUNCTIONS(TWK_LIBRARY_MEMBER)
};

// The functions of the library of the major version this program was built with, or null when it
// cannot be opened or lacks one of them. Any thread; the first call opens it, for good.
const ArchiveLibrary* Archive();

}  // namespace platform::archiver

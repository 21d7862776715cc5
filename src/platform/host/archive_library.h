// libarchive, loaded the first time a file has to be read as an archive (platform/host/
// shared_library.h): with what it loads in turn (an XML parser, ICU and its 30 MB of data, the
// shared C++ runtime, five compressors) it cost the start more than all the rest of it, and
// most shows read no archive.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include "platform/host/shared_library.h"

namespace korvelan {

// The functions the packs use, each a member under the name it has in libarchive.
#define KORVELAN_LIBARCHIVE_FUNCTIONS(F) \
  F(archive_read_new)                    \
  F(archive_read_free)                   \
  F(archive_read_support_filter_gzip)    \
  F(archive_read_support_filter_bzip2)   \
  F(archive_read_support_filter_xz)      \
  F(archive_read_support_format_zip)     \
  F(archive_read_support_format_7zip)    \
  F(archive_read_support_format_rar)     \
  F(archive_read_support_format_rar5)    \
  F(archive_read_support_format_lha)     \
  F(archive_read_support_format_tar)     \
  F(archive_read_open_filename)          \
  F(archive_read_next_header)            \
  F(archive_read_data)                   \
  F(archive_format)                      \
  F(archive_filter_bytes)                \
  F(archive_entry_pathname)              \
  F(archive_entry_filetype)              \
  F(archive_entry_hardlink)              \
  F(archive_entry_is_encrypted)          \
  F(archive_entry_size)                  \
  F(archive_entry_size_is_set)

struct ArchiveLibrary {
  KORVELAN_LIBARCHIVE_FUNCTIONS(KORVELAN_LIBRARY_SLOT)
};

// The library, loaded on the first call (from any thread); nullptr when it cannot be loaded
// or lacks one of the functions.
const ArchiveLibrary* Libarchive();

// While it lives, the calling thread's character type is UTF-8 (C.UTF-8). libarchive gives
// an entry's name in the thread's locale, and the viewer sets none: in the C locale a name
// stored as UTF-8 (a ZIP entry with the UTF-8 flag, as Python, 7-Zip and Windows write
// non-ASCII names) or UTF-16 (a 7z) that is not ASCII has no form, and libarchive gives no
// name at all, not even its UTF-8. A name stored as plain bytes (a DOS ZIP's code page 437)
// is given as it is in either locale. Readers made and read within it name entries in UTF-8.
class Utf8NamesScope {
 public:
  Utf8NamesScope();
  ~Utf8NamesScope();
  Utf8NamesScope(const Utf8NamesScope&) = delete;
  Utf8NamesScope& operator=(const Utf8NamesScope&) = delete;

 private:
  locale_t before_ = nullptr;  // the thread's locale before, when it was changed
};

}  // namespace korvelan

#include "platform/host/archive_library.h"

namespace korvelan {

const ArchiveLibrary* Libarchive() {
  static ArchiveLibrary table;
  static const bool loaded = LoadLibraryTable(KORVELAN_LIBARCHIVE_SONAME, [&](auto find) {
    KORVELAN_LIBARCHIVE_FUNCTIONS(KORVELAN_LIBRARY_FIND)
  });
  return loaded ? &table : nullptr;
}

}  // namespace korvelan

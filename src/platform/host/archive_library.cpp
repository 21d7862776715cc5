#include "platform/host/archive_library.h"

namespace korvelan {

const ArchiveLibrary* Libarchive() {
  static ArchiveLibrary table;
  static const bool loaded = LoadLibraryTable(KORVELAN_LIBARCHIVE_SONAME, [&](auto find) {
    KORVELAN_LIBARCHIVE_FUNCTIONS(KORVELAN_LIBRARY_FIND)
  });
  return loaded ? &table : nullptr;
}

namespace {

// Made once and never freed: every thread that reads an archive may use it.
locale_t Utf8Locale() {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return utf8;
}

}  // namespace

Utf8NamesScope::Utf8NamesScope() {
  if (const locale_t utf8 = Utf8Locale(); utf8 != static_cast<locale_t>(0)) {
    before_ = ::uselocale(utf8);
  }
}

Utf8NamesScope::~Utf8NamesScope() {
  if (before_ != static_cast<locale_t>(0)) ::uselocale(before_);
}

}  // namespace korvelan

#include "platform/host/archive_library.h"

#include <dlfcn.h>

namespace korvelan {
namespace {

template <typename Function>
bool Find(void* handle, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(::dlsym(handle, name));
  return slot != nullptr;
}

const ArchiveLibrary* Load() {
  // Never closed: the functions are used until the viewer ends.
  void* handle = ::dlopen(KORVELAN_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  static ArchiveLibrary lib;
  bool found = true;
#define KORVELAN_LIBARCHIVE_FIND(name) found = found && Find(handle, #name, lib.name);
  KORVELAN_LIBARCHIVE_FUNCTIONS(KORVELAN_LIBARCHIVE_FIND)
#undef KORVELAN_LIBARCHIVE_FIND
  return found ? &lib : nullptr;
}

}  // namespace

const ArchiveLibrary* Libarchive() {
  static const ArchiveLibrary* const lib = Load();
  return lib;
}

}  // namespace korvelan

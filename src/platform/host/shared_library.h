// The distribution's shared libraries that only some runs need, opened by their soname when
// first needed instead of when the viewer starts (the dynamic loader's mapping, relocation
// and page faults for each were a large part of the start), still shared, so that the
// distribution's security updates reach them. Each is a table of the functions used, under
// the names they have in the library, filled by an X-macro list of them.
#pragma once

#include <dlfcn.h>

#include <type_traits>

// A member of a table for each function of a list.
// NOLINTNEXTLINE(bugprone-macro-parentheses): the name is declared, it cannot be parenthesised
#define KORVELAN_LIBRARY_SLOT(name) decltype(&::name) name = nullptr;

namespace korvelan {

// Opens `soname` once, never to close it (its functions are used until the viewer ends), and
// has `fill` find each function of the table; false when it cannot be opened or lacks one.
template <typename Fill>
bool LoadLibraryTable(const char* soname, Fill fill) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  bool found = true;
  fill([&](const char* name, auto& slot) {
    using Function = std::remove_reference_t<decltype(slot)>;
    slot = reinterpret_cast<Function>(::dlsym(handle, name));
    found = found && slot != nullptr;
  });
  return found;
}

}  // namespace korvelan

// Fills the member of each function of a list (inside the `fill` callback of LoadLibraryTable).
#define KORVELAN_LIBRARY_FIND(name) find(#name, table.name);

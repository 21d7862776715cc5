#include "platform/host/image_libraries.h"

namespace korvelan {
namespace {

template <typename Table>
const Table* Loaded(bool loaded, Table& table, const char* soname, std::string* why) {
  if (loaded) return &table;
  if (why != nullptr) *why = std::string(soname) + " cannot be loaded";
  return nullptr;
}

}  // namespace

const PngLibrary* Libpng(std::string* why) {
  static PngLibrary table;
  static const bool loaded = LoadLibraryTable(
      KORVELAN_LIBPNG_SONAME, [&](auto find) { KORVELAN_LIBPNG_FUNCTIONS(KORVELAN_LIBRARY_FIND) });
  return Loaded(loaded, table, KORVELAN_LIBPNG_SONAME, why);
}

const GifLibrary* Giflib(std::string* why) {
  static GifLibrary table;
  static const bool loaded = LoadLibraryTable(
      KORVELAN_GIFLIB_SONAME, [&](auto find) { KORVELAN_GIFLIB_FUNCTIONS(KORVELAN_LIBRARY_FIND) });
  return Loaded(loaded, table, KORVELAN_GIFLIB_SONAME, why);
}

const ZlibLibrary* Zlib(std::string* why) {
  static ZlibLibrary table;
  static const bool loaded = LoadLibraryTable(
      KORVELAN_ZLIB_SONAME, [&](auto find) { KORVELAN_ZLIB_FUNCTIONS(KORVELAN_LIBRARY_FIND) });
  return Loaded(loaded, table, KORVELAN_ZLIB_SONAME, why);
}

}  // namespace korvelan

#include "platform/host/deflate.h"

#include "platform/host/image_libraries.h"

namespace korvelan {

std::string ZlibDeflate(std::string_view bytes) {
  const ZlibLibrary* zlib = Zlib();
  if (zlib == nullptr) return {};
  uLongf size = zlib->compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (zlib->compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

}  // namespace korvelan

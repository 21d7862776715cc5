// Deflate in the zlib format (RFC 1950), for image payloads that a terminal inflates.
#pragma once

#include <string>
#include <string_view>

namespace korvelan {

// Fast rather than small: a frame is compressed while the user watches.
std::string ZlibDeflate(std::string_view bytes);

}  // namespace korvelan

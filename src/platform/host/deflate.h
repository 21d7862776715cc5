// Deflate in the zlib format (RFC 1950), for image payloads that a terminal inflates.
#pragma once

#include <string>
#include <string_view>

namespace korvelan {

// zlib's default level: kitty inflates streams of the fastest level wrongly (seen with
// kitty 0.26: a frame edited from such a stream shows one pixel row over and over).
std::string ZlibDeflate(std::string_view bytes);

}  // namespace korvelan

// GetEnvValue over arbitrary environment blocks and names: it stays inside the block.
// The first byte of the input is the name's length; the rest after the name is the block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/environ.h"
#include "support/fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static korvelan::testing::FakePlatform* dos = new korvelan::testing::FakePlatform;
  if (size == 0) return 0;
  const std::size_t name_length = std::min<std::size_t>(data[0], size - 1);
  const std::string name(reinterpret_cast<const char*>(data + 1), name_length);
  // An exactly sized heap block, so that a read past its end is caught.
  dos->environment_block().assign(data + 1 + name_length, data + size);
  dos->environment_block().shrink_to_fit();
  const korvelan::LongString value = korvelan::GetEnvValue(name);
  (void)value;
  return 0;
}

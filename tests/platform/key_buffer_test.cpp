#include "platform/key_buffer.h"

#include <gtest/gtest.h>

namespace korvelan {
namespace {

TEST(KeyBufferTest, HoldsFifteenKeysAndDropsTheRest) {
  KeyBuffer b;
  for (std::uint16_t i = 1; i <= 20; ++i) EXPECT_EQ(b.Push(i), i <= 15);
  EXPECT_EQ(b.size(), 15u);
  for (std::uint16_t i = 1; i <= 15; ++i) EXPECT_EQ(b.Pop(), i);
  EXPECT_TRUE(b.empty());
  b.Push(7);
  EXPECT_EQ(b.Peek(), 7) << "looking does not take the key";
  EXPECT_EQ(b.size(), 1u);
}

}  // namespace
}  // namespace korvelan

#include "platform/host/view_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvelan {
namespace {

constexpr long kNothing = -1;  // a read that found nothing (EAGAIN)

// A pseudo-terminal hands over a child's output a few KB a read, however much was asked for:
// only a read that finds nothing says that the child paused, or a line that has carried all
// it may for now. The frame waits for one of the two.
TEST(HostViewTest, AFrameWaitsForAReadThatFindsNothingOrAFullLine) {
  struct Read {
    std::size_t asked;
    long got;
  };
  struct Case {
    const char* name;
    std::uint32_t baud;
    std::vector<Read> reads;  // at 100 ms, after the child started at 0
    bool caught_up;
    bool dry;
  };
  // clang-format off
  const Case cases[] = {
      {"a terminal's chunk of a larger write",  0,    {{65536, 4095}},                 false, false},
      {"chunks, then nothing",                  0,    {{65536, 4095}, {65536, kNothing}}, true, true},
      {"less than asked, then nothing",         0,    {{65536, 10}, {65536, kNothing}},  true,  true},
      {"nothing at all",                        0,    {{65536, kNothing}},              true,  true},
      // 9600 bits/s for 100 ms: 96 bytes.
      {"the line's share for now",              9600, {{96, 96}},                       true,  false},
      {"less than the line's share",            9600, {{96, 50}},                       false, false},
      {"less than the share, then nothing",     9600, {{96, 50}, {46, kNothing}},        true,  true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewOptions options;
    options.baud = c.baud;
    Renderer renderer;
    HostView view(options, Terminal::Instance(), renderer);
    view.ChildStarts(0);
    bool output = false;
    for (const Read& r : c.reads) {
      ASSERT_EQ(view.ReadSize(65536, 100), r.asked);
      view.Read(r.asked, r.got, 100);
      output = output || r.got > 0;
    }
    EXPECT_EQ(view.caught_up(), c.caught_up);
    EXPECT_EQ(view.dry(), c.dry);
    EXPECT_EQ(view.FrameDue(100), output && c.caught_up) << "the first frame, once all is taken";
  }
}

}  // namespace
}  // namespace korvelan

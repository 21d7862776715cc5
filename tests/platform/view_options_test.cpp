// The arguments that set the port's options, each alone on a fresh record.
#include "platform/view_options.h"

#include <gtest/gtest.h>

namespace korvelan {
namespace {

// Each row holds the whole record expected after one argument, so a refused argument must leave
// the defaults and an accepted one may change a single field. The speed rows pin an inclusive
// range: 300 and 1000000 are taken, 299 and 1000001 are not. The twenty-digit number exceeds 64
// bits, so a parser that let it wrap could take it by accident.
TEST(ViewOptionsTest, EachOptionSetsItsFieldAndNothingElse) {
  struct Row {
    const char* arg;
    bool taken;
    ViewOptions expect;
  };
  // Starts from the defaults, so a row names only the field that differs.
  auto with = [](auto set) {
    ViewOptions o;
    set(o);
    return o;
  };
  // clang-format off
  const Row rows[] = {
      {"--ice", true, with([](ViewOptions& o) { o.ice = true; })},
      {"--sauce", true, with([](ViewOptions& o) { o.sauce = true; })},
      {"--scrollback", true, with([](ViewOptions& o) { o.scrollback = true; })},
      {"--pan", true, with([](ViewOptions& o) { o.pan = true; })},
      {"--lf", true, with([](ViewOptions& o) { o.lf_new_line = true; })},
      {"--force", true, with([](ViewOptions& o) { o.force = true; })},
      {"--baud=9600", true, with([](ViewOptions& o) { o.baud = 9600; })},
      {"--baud=300", true, with([](ViewOptions& o) { o.baud = 300; })},
      {"--baud=1000000", true, with([](ViewOptions& o) { o.baud = 1000000; })},
      {"--baud=299", false, {}},
      {"--baud=1000001", false, {}},
      {"--baud=", false, {}},
      {"--baud=96OO", false, {}},
      {"--baud=-9600", false, {}},
      {"--baud=99999999999999999999", false, {}},
      {"--baud", false, {}},
      {"--ICE", false, {}},
      {"--ice=1", false, {}},
      {"--pa", false, {}},
      {"SHOW.TXT", false, {}},
      {"", false, {}},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.arg);
    ViewOptions o;
    EXPECT_EQ(ApplyViewOption(r.arg, o), r.taken);
    // Fields are compared one by one, so a field added to ViewOptions needs its own line here, or
    // a stray change to it passes unnoticed.
    EXPECT_EQ(o.ice, r.expect.ice);
    EXPECT_EQ(o.sauce, r.expect.sauce);
    EXPECT_EQ(o.scrollback, r.expect.scrollback);
    EXPECT_EQ(o.pan, r.expect.pan);
    EXPECT_EQ(o.lf_new_line, r.expect.lf_new_line);
    EXPECT_EQ(o.force, r.expect.force);
    EXPECT_EQ(o.baud, r.expect.baud);
  }
}

}  // namespace
}  // namespace korvelan

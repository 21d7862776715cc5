// The image encoders read back by small decoders of the test's own: a sixel string gives the
// pixels and colour registers it paints, a run of Kitty commands gives its keys and payload.
#include "terminal/image_protocols.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvelan {
namespace {

struct SixelPicture {
  int width = 0, height = 0;                   // from the raster attributes
  bool fills = false;                          // P2 is not 1: register 0 fills the rectangle
  std::map<int, Rgb> registers;                // percentages turned back into 0-255
  std::map<std::pair<int, int>, int> painted;  // (x, y) -> register
};

int ReadNumber(const std::string& s, std::size_t& at) {
  int n = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') n = n * 10 + (s[at++] - '0');
  return n;
}

SixelPicture DecodeSixel(const std::string& s) {
  SixelPicture p;
  EXPECT_EQ(s.rfind("\x1bP", 0), 0u);
  std::size_t at = s.find('q');
  EXPECT_NE(at, std::string::npos);
  p.fills = s.compare(2, at - 2, "0;1;0") != 0;
  ++at;
  EXPECT_EQ(s.substr(s.size() - 2), "\x1b\\");
  const std::size_t end = s.size() - 2;
  int x = 0, band = 0, colour = 0;
  while (at < end) {
    const char c = s[at++];
    if (c == '"') {
      EXPECT_EQ(ReadNumber(s, at), 1);  // aspect 1:1
      ++at;
      EXPECT_EQ(ReadNumber(s, at), 1);
      ++at;
      p.width = ReadNumber(s, at);
      ++at;
      p.height = ReadNumber(s, at);
    } else if (c == '#') {
      colour = ReadNumber(s, at);
      if (at < end && s[at] == ';') {
        ++at;
        EXPECT_EQ(ReadNumber(s, at), 2);
        int rgb[3];
        for (int& v : rgb) {
          ++at;
          v = ReadNumber(s, at) * 255 / 100;
        }
        p.registers[colour] =
            Rgb{static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                static_cast<std::uint8_t>(rgb[2])};
      }
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      band += 6;
    } else {
      int count = 1;
      char sixel = c;
      if (c == '!') {
        count = ReadNumber(s, at);
        sixel = s[at++];
      }
      EXPECT_GE(sixel, '?');
      EXPECT_LE(sixel, '~');
      for (int i = 0; i < count; ++i, ++x) {
        for (int r = 0; r < 6; ++r) {
          if ((sixel - '?') >> r & 1) {
            EXPECT_TRUE(p.painted.emplace(std::pair{x, band + r}, colour).second)
                << "painted twice at " << x << "," << band + r;
          }
        }
      }
    }
  }
  if (p.fills) {
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) p.painted.emplace(std::pair{x, y}, 0);
    }
  }
  return p;
}

IndexedImage Pattern(int width, int height) {
  IndexedImage image{width, height, std::vector<std::uint8_t>(width * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.pixels[y * width + x] = (x / 3 + y / 2 + x * y) % 5;
  }
  return image;
}

const std::vector<Rgb> kPalette = {{0, 0, 0},    {0, 0, 170},     {0, 170, 0},
                                   {170, 85, 0}, {255, 255, 255}, {85, 85, 255}};

TEST(SixelTest, EveryPixelOfTheRectangleIsPaintedOnceInItsColour) {
  const IndexedImage image = Pattern(37, 23);  // bands of 6 with a short last one
  for (const PixelRect rect :
       {PixelRect{0, 0, 37, 23}, PixelRect{5, 7, 20, 9}, PixelRect{30, 20, 50, 50}}) {
    std::string out;
    AppendSixel(image, kPalette, rect, out);
    const SixelPicture p = DecodeSixel(out);
    const int w = std::min(rect.width, 37 - rect.x), h = std::min(rect.height, 23 - rect.y);
    EXPECT_EQ(p.width, w);
    EXPECT_EQ(p.height, h);
    EXPECT_EQ(p.painted.size(), static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Registers hold whole percentages: 55h comes back as 54h, never further off.
        const Rgb want = kPalette[image.at(rect.x + x, rect.y + y)];
        const Rgb got = p.registers.at(p.painted.at({x, y}));
        ASSERT_NEAR(got.r, want.r, 2) << x << "," << y;
        ASSERT_NEAR(got.g, want.g, 2) << x << "," << y;
        ASSERT_NEAR(got.b, want.b, 2) << x << "," << y;
      }
    }
  }
}

TEST(SixelTest, TheCommonestColourFillsRunsAreRepeatedOnlyUsedRegistersDefined) {
  IndexedImage image{12, 6, std::vector<std::uint8_t>(72, 4)};
  std::string out;
  AppendSixel(image, kPalette, {0, 0, 12, 6}, out);
  // One colour: register 0 takes it and fills the rectangle, and one pixel of it is sent
  // (xterm draws no fill for a string without a sixel).
  EXPECT_EQ(out, "\x1bP0;0;0q\"1;1;12;6#0;2;100;100;100#0@\x1b\\");

  // Colour 1 on the top row of columns 2-7, over the fill: two empty sixels ('?'), then a
  // run of six with bit 0 set ('?' + 1 = '@'); colour 0 is not used and not defined.
  for (int x = 2; x < 8; ++x) image.pixels[x] = 1;
  out.clear();
  AppendSixel(image, kPalette, {0, 0, 12, 6}, out);
  EXPECT_EQ(out,
            "\x1bP0;0;0q\"1;1;12;6#0;2;100;100;100#1;2;0;0;67#1?"
            "?!6@\x1b\\");

  // Colour 0 the commonest: it keeps register 0.
  std::fill(image.pixels.begin(), image.pixels.end(), 0);
  image.pixels[0] = 4;
  out.clear();
  AppendSixel(image, kPalette, {0, 0, 12, 6}, out);
  EXPECT_EQ(out, "\x1bP0;0;0q\"1;1;12;6#0;2;0;0;0#4;2;100;100;100#4@\x1b\\");
}

TEST(KittyTest, Base64AsTheStandardHasIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\x00\x80", 3), "/wCA"}};
  for (const auto& [in, want] : cases) {
    std::string out;
    AppendBase64(in, out);
    EXPECT_EQ(out, want);
  }
}

struct KittyCommand {
  std::string keys;
  std::string payload;
};

std::vector<KittyCommand> SplitCommands(const std::string& s) {
  std::vector<KittyCommand> commands;
  std::size_t at = 0;
  while (at < s.size()) {
    EXPECT_EQ(s.compare(at, 3, "\x1b_G"), 0);
    const std::size_t end = s.find("\x1b\\", at);
    EXPECT_NE(end, std::string::npos);
    const std::string body = s.substr(at + 3, end - at - 3);
    const std::size_t semi = body.find(';');
    commands.push_back(
        {body.substr(0, semi), semi == std::string::npos ? "" : body.substr(semi + 1)});
    at = end + 2;
  }
  return commands;
}

// The later chunks carry only `m`, and `a=f` as well when they are a frame's (kitty takes a
// chunk without it for more of an image, and the frame's data would replace the first frame),
// and an edit's `r` too (kitty takes the frame to edit from the last chunk, and without `r`
// makes the patch a new frame of its own).
TEST(KittyTest, ALargePayloadGoesInChunksOfAtMost4096) {
  const std::string pixels(3 * 40 * 70, '\x5a');  // 8,400 bytes: 11,200 of base64
  std::string whole;
  AppendBase64(pixels, whole);
  struct Case {
    const char* name;
    std::function<void(std::string&)> append;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"an image",
       [&](std::string& out) {
         AppendKittyTransmit(7, KittyPixels{40, 70, pixels, false}, out);
       },
       {"a=t,q=2,i=7,f=24,s=40,v=70,m=1", "m=1", "m=0"}},
      {"a new frame",
       [&](std::string& out) {
         AppendKittyFrame(7, KittyPixels{40, 70, pixels, false}, 0, 0, 0, out);
       },
       {"a=f,q=2,i=7,f=24,s=40,v=70,m=1", "a=f,m=1", "a=f,m=0"}},
      {"a frame's edit",
       [&](std::string& out) {
         AppendKittyFrame(7, KittyPixels{40, 70, pixels, false}, 9, 16, 2, out);
       },
       {"a=f,q=2,i=7,f=24,s=40,v=70,r=2,x=9,y=16,m=1", "a=f,r=2,m=1", "a=f,r=2,m=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    c.append(out);
    const std::vector<KittyCommand> commands = SplitCommands(out);
    ASSERT_EQ(commands.size(), c.keys.size());
    std::string payload;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      EXPECT_EQ(commands[i].keys, c.keys[i]);
      if (i + 1 < commands.size()) {
        EXPECT_EQ(commands[i].payload.size(), 4096u);
      }
      payload += commands[i].payload;
    }
    EXPECT_EQ(payload, whole);
  }
}

TEST(KittyTest, CommandsCarryTheirKeys) {
  const std::string patch(3 * 9 * 16, '\x01');
  std::string out;
  AppendKittyFrame(2, KittyPixels{9, 16, patch, true}, 18, 32, 1, out);
  AppendKittyPlace(2, 1, out);
  AppendKittyShowFrame(2, 2, out);
  AppendKittyDelete(2, out);
  const std::vector<KittyCommand> commands = SplitCommands(out);
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].keys, "a=f,q=2,i=2,f=24,s=9,v=16,o=z,r=1,x=18,y=32");
  EXPECT_EQ(commands[1].keys, "a=p,q=2,C=1,i=2,p=1");
  EXPECT_EQ(commands[2].keys, "a=a,q=2,s=1,i=2,c=2");
  EXPECT_EQ(commands[3].keys, "a=d,q=2,d=I,i=2");
  EXPECT_EQ(KittyQuery(), "\x1b_Ga=q,i=31,t=d,f=24,s=1,v=1;AAAA\x1b\\");
}

}  // namespace
}  // namespace korvelan

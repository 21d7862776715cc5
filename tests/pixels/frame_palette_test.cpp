// A frame's own palette: the colours it uses, or past 256 the most used and the nearest.
#include "pixels/frame_palette.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvelan {
namespace {

// `n` pixels of each colour, in turn.
std::vector<std::uint8_t> Pixels(const std::vector<std::pair<Rgb, int>>& runs) {
  std::vector<std::uint8_t> rgb;
  for (const auto& [c, n] : runs) {
    for (int i = 0; i < n; ++i) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  }
  return rgb;
}

std::vector<Rgb> Drawn(const IndexedColours& indexed) {
  std::vector<Rgb> out;
  for (const std::uint8_t i : indexed.pixels) out.push_back(indexed.colours.at(i));
  return out;
}

TEST(IndexColoursTest, FewColoursAreKeptExactly) {
  struct Case {
    const char* what;
    std::vector<std::pair<Rgb, int>> runs;
    std::size_t max;
    std::vector<Rgb> palette;
  };
  const Rgb a{10, 20, 30}, b{200, 100, 50}, c{0, 0, 1};
  const Case cases[] = {
      {"one colour", {{a, 5}}, 256, {a}},
      {"in order of value, whatever the order met", {{b, 2}, {a, 1}, {c, 3}}, 256, {c, a, b}},
      {"exactly as many as allowed", {{b, 1}, {a, 1}}, 2, {a, b}},
      {"nothing at all: one black entry", {}, 256, {Rgb{}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::vector<std::uint8_t> rgb = Pixels(k.runs);
    const IndexedColours indexed = IndexColours(rgb, k.max);
    EXPECT_TRUE(indexed.exact);
    EXPECT_EQ(indexed.colours, k.palette);
    std::vector<Rgb> want;
    for (const auto& [colour, n] : k.runs) want.insert(want.end(), std::size_t(n), colour);
    EXPECT_EQ(Drawn(indexed), want);
  }
}

TEST(IndexColoursTest, PastTheMostTheMostUsedStayAndTheRestTakeTheNearest) {
  // Three kept of five: the two least used go to their nearest kept colour.
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
  const Rgb dark_red{200, 10, 10}, pale_blue{40, 40, 250};
  const std::vector<std::uint8_t> rgb =
      Pixels({{red, 5}, {dark_red, 1}, {green, 4}, {pale_blue, 2}, {blue, 3}});
  const IndexedColours indexed = IndexColours(rgb, 3);
  EXPECT_FALSE(indexed.exact);
  EXPECT_EQ(indexed.colours, (std::vector<Rgb>{blue, green, red}));
  std::vector<Rgb> want;
  for (const auto& [colour, n] :
       std::vector<std::pair<Rgb, int>>{{red, 5}, {red, 1}, {green, 4}, {blue, 2}, {blue, 3}}) {
    want.insert(want.end(), std::size_t(n), colour);
  }
  EXPECT_EQ(Drawn(indexed), want);
  // Of colours used as often, the lower values are kept.
  const IndexedColours tie = IndexColours(Pixels({{red, 1}, {green, 1}, {blue, 1}}), 2);
  EXPECT_EQ(tie.colours, (std::vector<Rgb>{blue, green}));
}

TEST(IndexColoursTest, ThousandsOfColoursGiveAFullPaletteOfColoursTheFrameUses) {
  // 4,096 colours, one of them on most of the pixels.
  std::vector<std::pair<Rgb, int>> runs{{Rgb{7, 7, 7}, 10000}};
  for (int i = 0; i < 4096; ++i) {
    runs.push_back({Rgb{std::uint8_t(i % 16 * 16 + 1), std::uint8_t(i / 16 % 16 * 16),
                        std::uint8_t(i / 256 * 16)},
                    1});
  }
  const std::vector<std::uint8_t> rgb = Pixels(runs);
  const IndexedColours indexed = IndexColours(rgb);
  ASSERT_EQ(indexed.colours.size(), 256u);
  std::set<std::uint32_t> used;
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    used.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  for (const Rgb& c : indexed.colours) EXPECT_TRUE(used.count(c.r << 16 | c.g << 8 | c.b));
  EXPECT_EQ(indexed.colours.at(indexed.pixels[0]), (Rgb{7, 7, 7})) << "the most used is exact";
  // Every pixel is in the kept colour nearest its own.
  for (std::size_t p = 0; p < indexed.pixels.size(); ++p) {
    const Rgb want{rgb[p * 3], rgb[p * 3 + 1], rgb[p * 3 + 2]};
    int best = PerceivedDistance(want, indexed.colours[0]);
    for (const Rgb& c : indexed.colours) best = std::min(best, PerceivedDistance(want, c));
    ASSERT_EQ(PerceivedDistance(want, indexed.colours[indexed.pixels[p]]), best) << p;
  }
}

TEST(PerceivedDistanceTest, GreenWeighsMostAndTheDistanceIsSymmetric) {
  const Rgb black{};
  EXPECT_EQ(PerceivedDistance(black, black), 0);
  EXPECT_GT(PerceivedDistance(black, Rgb{0, 100, 0}), PerceivedDistance(black, Rgb{100, 0, 0}));
  EXPECT_GT(PerceivedDistance(black, Rgb{0, 100, 0}), PerceivedDistance(black, Rgb{0, 0, 100}));
  EXPECT_EQ(PerceivedDistance(Rgb{1, 2, 3}, Rgb{200, 100, 50}),
            PerceivedDistance(Rgb{200, 100, 50}, Rgb{1, 2, 3}));
}

}  // namespace
}  // namespace korvelan

// Image files as this host writes them, read back with the libraries' own readers: a PNG of
// 4-bit palette pixels, a looping GIF of frames over frames, and a file that takes its name
// only when whole.
#include "platform/host/image_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/image_read.h"

namespace korvelan {
namespace {

namespace fs = std::filesystem;

class ImageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvelan-images-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::set<std::string> Listing() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename());
    return names;
  }
  fs::path dir_;
};

// Index (x * 7 + y * 3) % 16 at each pixel.
std::uint8_t Pattern(int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 3) % 16); }

TEST_F(ImageFilesTest, APngHoldsEveryPixelOfEveryWidth) {
  for (const int width : {1, 2, 7, 720}) {
    SCOPED_TRACE(width);
    const std::string path = dir_ / ("w" + std::to_string(width) + ".png");
    PendingFile file;
    std::string error;
    ASSERT_TRUE(file.Create(path, error)) << error;
    ASSERT_TRUE(WritePng(
        file.fd(), width, 33, kVgaPalette,
        [&](int y, std::span<std::uint8_t> out) {
          for (int x = 0; x < width; ++x) out[x] = Pattern(x, y);
        },
        error))
        << error;
    ASSERT_EQ(file.Finish(false, error), PendingFile::Commit::kDone) << error;
    int rows = 0;
    const testing::PngInfo info =
        testing::ReadPngRows(path, [&](int y, const std::vector<std::uint8_t>& rgb) {
          for (int x = 0; x < width; ++x) {
            const Rgb want = kVgaPalette[Pattern(x, y)];
            EXPECT_EQ(rgb[x * 3], want.r) << x << "," << y;
            EXPECT_EQ(rgb[x * 3 + 1], want.g);
            EXPECT_EQ(rgb[x * 3 + 2], want.b);
          }
          ++rows;
          return true;
        });
    ASSERT_EQ(info.error, "");
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, 33);
    EXPECT_EQ(rows, 33);
    EXPECT_EQ(info.bit_depth, 4);
    EXPECT_EQ(info.palette_size, 16);
  }
}

// Two colours take a bit a pixel, four two bits, more four.
TEST_F(ImageFilesTest, APngOfFewColoursTakesFewerBits) {
  const std::vector<Rgb> colours = {
      {1, 2, 3}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}, {130, 140, 150}};
  struct Case {
    std::size_t colours;
    int bit_depth;
  };
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{5, 4}}) {
    SCOPED_TRACE(c.colours);
    const std::string path = dir_ / ("c" + std::to_string(c.colours) + ".png");
    const std::span<const Rgb> palette(colours.data(), c.colours);
    PendingFile file;
    std::string error;
    ASSERT_TRUE(file.Create(path, error));
    ASSERT_TRUE(WritePng(
        file.fd(), 13, 3, palette,
        [&](int y, std::span<std::uint8_t> out) {
          for (int x = 0; x < 13; ++x) out[x] = (x + y) % c.colours;
        },
        error))
        << error;
    ASSERT_EQ(file.Finish(false, error), PendingFile::Commit::kDone);
    const testing::PngInfo info =
        testing::ReadPngRows(path, [&](int y, const std::vector<std::uint8_t>& rgb) {
          for (int x = 0; x < 13; ++x) EXPECT_EQ(rgb[x * 3 + 2], palette[(x + y) % c.colours].b);
          return true;
        });
    EXPECT_EQ(info.bit_depth, c.bit_depth);
    EXPECT_EQ(info.palette_size, int(c.colours));
  }
}

TEST_F(ImageFilesTest, AGifLoopsItsFramesEachOverTheLast) {
  const std::string path = dir_ / "a.gif";
  PendingFile file;
  std::string error;
  ASSERT_TRUE(file.Create(path, error)) << error;
  GifWriter gif;
  ASSERT_TRUE(gif.Open(file.fd(), 20, 10, kVgaPalette, error)) << error;
  auto fill = [](std::uint8_t index) {
    return [index](int, std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), index); };
  };
  ASSERT_TRUE(gif.AddFrame({0, 0, 20, 10}, 23, fill(1), error)) << error;
  ASSERT_TRUE(gif.AddFrame({5, 2, 3, 4}, 300, fill(14), error)) << error;
  ASSERT_TRUE(gif.Close(error)) << error;
  ASSERT_EQ(file.Finish(false, error), PendingFile::Commit::kDone);
  std::vector<std::uint8_t> last;
  const testing::GifRead read =
      testing::ReadGif(path, [&](std::size_t, const testing::GifFrame&,
                                 const std::vector<std::uint8_t>& canvas) { last = canvas; });
  ASSERT_EQ(read.error, "");
  EXPECT_TRUE(read.loops);
  ASSERT_EQ(read.frames.size(), 2u);
  EXPECT_EQ(read.frames[0].delay_cs, 23);
  EXPECT_EQ(read.frames[1].delay_cs, 300);
  EXPECT_EQ(read.frames[1].left, 5);
  EXPECT_EQ(read.frames[1].top, 2);
  // Blue everywhere, yellow in the second frame's rectangle.
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x < 8 && y >= 2 && y < 6;
      EXPECT_EQ(last[(y * 20 + x) * 3 + 2], inside ? 0x55 : 0xAA) << x << "," << y;
    }
  }
}

TEST_F(ImageFilesTest, AFileGetsItsNameOnlyWhenWhole) {
  std::string error;
  {
    PendingFile dropped;
    ASSERT_TRUE(dropped.Create(dir_ / "dropped.png", error));
    ASSERT_EQ(::write(dropped.fd(), "half", 4), 4);
    EXPECT_EQ(Listing().size(), 1u) << "the temporary file, under another name";
  }
  EXPECT_EQ(Listing(), std::set<std::string>{}) << "dropped without a commit: nothing stays";

  std::ofstream(dir_ / "kept.png") << "old";
  PendingFile keep;
  ASSERT_TRUE(keep.Create(dir_ / "kept.png", error));
  ASSERT_EQ(::write(keep.fd(), "new", 3), 3);
  EXPECT_EQ(keep.Finish(false, error), PendingFile::Commit::kExists);
  std::ifstream kept(dir_ / "kept.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");

  PendingFile replace;
  ASSERT_TRUE(replace.Create(dir_ / "kept.png", error));
  ASSERT_EQ(::write(replace.fd(), "new", 3), 3);
  EXPECT_EQ(replace.Finish(true, error), PendingFile::Commit::kDone) << error;
  std::ifstream replaced(dir_ / "kept.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}), "new");
  EXPECT_EQ(Listing(), std::set<std::string>{"kept.png"});

  PendingFile nowhere;
  EXPECT_FALSE(nowhere.Create(dir_ / "no/such/folder/x.png", error));
  EXPECT_NE(error.find("cannot write in " + (dir_ / "no/such/folder").string()), std::string::npos)
      << error;
}

}  // namespace
}  // namespace korvelan

// The stroked-font text engine: metrics of the held font, the font table, font files,
// and fonts of any content read only inside their bytes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "charts/graph.h"
#include "charts/graphtext.h"
#include "charts/littfont.h"
#include "platform/memory.h"
#include "store/store_fixture.h"
#include "support/harness.h"
#include "support/tempdir.h"

namespace kurvan::charts {
namespace {

namespace GT = GraphText;
using testing::TempDir;
using store::test::WriteAll;

std::vector<std::uint8_t> Litt() {
  auto f = LittFont();
  return {f.begin(), f.end()};
}

// Bytes placed right in front of an unreadable page: a read past their end faults.
class GuardedBytes {
 public:
  GuardedBytes() {
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    size_ = 16 * page_;
    base_ = static_cast<std::uint8_t*>(::mmap(nullptr, size_ + page_, PROT_READ | PROT_WRITE,
                                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ::mprotect(base_ + size_, page_, PROT_NONE);
  }
  ~GuardedBytes() { ::munmap(base_, size_ + page_); }
  std::span<const std::uint8_t> Place(std::span<const std::uint8_t> bytes) {
    std::uint8_t* at = base_ + size_ - bytes.size();
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    return {at, bytes.size()};
  }

 private:
  std::size_t page_ = 0, size_ = 0;
  std::uint8_t* base_ = nullptr;
};

class GraphTextTest : public ::testing::Test {
 protected:
  GraphTextTest() {
    GT::InitGraphText();
    GT::registerFont(LittFont());
  }
  ~GraphTextTest() override { GT::InitGraphText(); }
  testing::Harness harness_;
};

TEST_F(GraphTextTest, HeldFontMetricsAtTheChartSizes) {
  struct Case {
    int size;
    std::string text;
    int width, height;
  } cases[] = {
      {4, "1", 5, 8},   {4, "0", 6, 8},     {4, "", 0, 8},   {8, "0", 15, 20},
      {6, "1", 8, 13},  {3, "1", 4, 6},     {3, "0", 5, 6},  {4, "2024", 24, 8},
      {0, "0", 6, 8},   {1, "01", 6, 4},    {10, "1", 20, 32},
  };
  for (const Case& c : cases) {
    GT::setStyle(2, 0, c.size);
    EXPECT_EQ(GT::textWidth(c.text), c.width) << "size " << c.size << " \"" << c.text << "\"";
    EXPECT_EQ(GT::textHeight(c.text), c.height) << "size " << c.size << " \"" << c.text << "\"";
  }
}

TEST_F(GraphTextTest, TheHeldFontCoversTheCodePage) {
  StrokeFont f;
  ASSERT_EQ(fontdata::ReadHeader(LittFont(), f), 0);
  EXPECT_EQ(fontdata::FontName(LittFont()), "LITT");
  EXPECT_EQ(f.charCount, 224);
  EXPECT_EQ(f.firstChar, 32);
  EXPECT_EQ(f.top, 10);
  EXPECT_EQ(f.bottom, 2);
  int six = 0;
  for (unsigned c = 32; c < 256; ++c) {
    int strokes = 0;
    fontdata::ForEachStroke(f, c, [&](const StrokeCommand& s) {
      // Every glyph keeps inside the font's box and ends on its advance.
      EXPECT_GE(s.dy, -f.bottom) << "code " << c;
      EXPECT_LE(s.dy, f.top) << "code " << c;
      EXPECT_GE(s.dx, 0) << "code " << c;
      if (s.op == StrokeOp::Draw) ++strokes;
    });
    if (fontdata::CharWidth(f, c) == 6) ++six;
    const bool letter = (c >= '!' && c <= '~') || std::string("\x81\x84\x8E\x94\x99\x9A\xE1\x9C").find(char(c)) !=
                                                      std::string::npos;
    if (letter) {
      EXPECT_GT(strokes, 0) << "code " << c << " has no strokes";
    }
  }
  EXPECT_GT(six, 112) << "most glyphs are 6 units wide";
  for (unsigned d = '0'; d <= '9'; ++d) EXPECT_EQ(fontdata::CharWidth(f, d), d == '1' ? 5 : 6) << char(d);
}

TEST_F(GraphTextTest, DrawingKeepsTheCurrentPosition) {
  moveto(17, 23);
  GT::setStyle(2, 0, 4);
  GT::drawText(100, 100, "Jahr 2024");
  GT::drawText(100, 100, "");
  GT::setStyle(2, 1, 6);
  GT::drawText(100, 100, "Woche");
  GT::setStyle(0, 0, 1);
  GT::drawText(5, 5, "kernel");
  EXPECT_EQ(getx(), 17);
  EXPECT_EQ(gety(), 23);
}

// The box of the lit pixels of a drawing: left, top, right, bottom.
struct Box {
  int left = 10000, top = 10000, right = -1, bottom = -1;
};
Box LitBox() {
  Box b;
  for (int y = 0; y <= getmaxy(); ++y)
    for (int x = 0; x <= getmaxx(); ++x)
      if (getpixel(x, y)) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// Text is placed by its top-left corner: capitals stand on the baseline textHeight
// below it; the vertical direction turns the same strokes to run upwards from
// textWidth below the corner.
TEST_F(GraphTextTest, StrokesLandWhereTheMetricsSay) {
  int driver = Detect, mode = 0;
  initgraph(driver, mode, "/");
  ASSERT_EQ(graphresult(), grOk);
  struct Case {
    int direction, size;
    const char* text;
  } cases[] = {{0, 4, "HEIM"}, {0, 8, "HEIM"}, {1, 4, "HEIM"}, {1, 8, "HEIM"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.direction) + "/" + std::to_string(c.size));
    cleardevice();
    GT::setStyle(2, c.direction, c.size);
    const int w = GT::textWidth(c.text), h = GT::textHeight(c.text);
    const int capital = static_cast<int>(6 * GT::SizeFactor(c.size));  // capitals are 6 units
    GT::drawText(200, 100, c.text);
    const Box b = LitBox();
    if (c.direction == 0) {
      EXPECT_EQ(b.bottom, 100 + h);  // the baseline
      EXPECT_EQ(b.top, 100 + h - capital);
      EXPECT_GE(b.left, 200);
      EXPECT_LE(b.left, 200 + 2 * c.size / 4);
      EXPECT_LE(b.right, 200 + w);
      EXPECT_GE(b.right, 200 + w - 3 * c.size / 2);
    } else {
      EXPECT_EQ(b.right, 200);  // the baseline, now a column
      EXPECT_EQ(b.left, 200 - capital);
      EXPECT_LE(b.bottom, 100 + w);
      EXPECT_GE(b.bottom, 100 + w - 2 * c.size / 4);
      EXPECT_GE(b.top, 100);
      EXPECT_LE(b.top, 100 + 3 * c.size / 2);
    }
  }
  closegraph();
}

TEST_F(GraphTextTest, FontZeroIsTheKernelsAndKeepsTheStrokedFont) {
  GT::setStyle(2, 0, 4);
  const StrokeFont* litt = GT::CurrentStrokeFont();
  ASSERT_NE(litt, nullptr);
  GT::setStyle(0, 0, 4);
  EXPECT_EQ(GT::CurrentStrokeFont(), litt);
  EXPECT_EQ(GT::textWidth("abc"), textwidth("abc"));
  EXPECT_EQ(GT::textHeight("abc"), textheight("abc"));
}

TEST_F(GraphTextTest, RegisteringAFontFindsItsSlotByName) {
  std::vector<std::uint8_t> other = Litt();
  const int k = fontdata::FindPrologueEnd(other);
  ASSERT_GT(k, 0);
  std::memcpy(other.data() + k + 3, "XXXX", 4);
  EXPECT_EQ(GT::registerFont(other), -1);
  std::vector<std::uint8_t> noEnd(200, 'P');
  EXPECT_EQ(GT::registerFont(noEnd), -1);
  for (int n = 1; n <= GT::kSlots; ++n) EXPECT_EQ(GT::Slot(n).used, n == 2) << "slot " << n;

  std::memcpy(other.data() + k + 3, "SANS", 4);
  EXPECT_EQ(GT::registerFont(other), 0);
  EXPECT_TRUE(GT::Slot(3).font.held);
  GT::setStyle(3, 0, 4);
  EXPECT_EQ(GT::textWidth("10"), 11);
}

TEST_F(GraphTextTest, FontFilesAreReadFromTheCurrentDirectory) {
  TempDir dir;
  const std::string here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  struct Back {
    std::string to;
    ~Back() { std::filesystem::current_path(to); }
  } back{here};

  std::vector<std::uint8_t> trip = Litt();
  trip[static_cast<std::size_t>(fontdata::FindPrologueEnd(trip) + 3)] = 'T';  // the name inside is not read
  WriteAll(dir.File("TRIP.CHR"), trip);
  WriteAll(dir.File("SANS.CHR"), Litt());
  WriteAll(dir.File("GOTH.CHR"), std::vector<std::uint8_t>(300, 'x'));

  EXPECT_EQ(GT::loadFontFile(5), -8);  // GREK.CHR does not exist
  EXPECT_EQ(GT::loadFontFile(4), -2);  // no 0x1A
  const std::size_t before = platform::MemAvail();
  GT::setStyle(1, 0, 4);
  EXPECT_EQ(GT::textWidth("10"), 11);
  EXPECT_FALSE(GT::CurrentStrokeFont()->held);
  EXPECT_EQ(GT::CurrentStrokeFont()->dataSize, trip.size());
  EXPECT_EQ(platform::MemAvail(), before - trip.size());
  // At most one file font in memory: the next one replaces it.
  GT::setStyle(3, 0, 4);
  EXPECT_EQ(platform::MemAvail(), before - Litt().size());
  EXPECT_TRUE(GT::Slot(1).font.data.empty());
  // The held font needs no file and frees nothing.
  GT::setStyle(2, 0, 4);
  EXPECT_EQ(platform::MemAvail(), before - Litt().size());
  EXPECT_TRUE(GT::CurrentStrokeFont()->held);

  // A file larger than the largest free block is not read.
  GT::InitGraphText();
  WriteAll(dir.File("SCRI.CHR"), std::vector<std::uint8_t>(2000, 0x1A));
  platform::SoftFailScope soft;
  const std::size_t hogSize = platform::MaxAvail() - 1000;
  void* hog = platform::GetMem(hogSize);
  ASSERT_NE(hog, nullptr);
  EXPECT_EQ(GT::loadFontFile(6), -9);
  platform::FreeMem(hog, hogSize);
}

// Every prefix of the held font, and random damage to it, measured and drawn in every
// character: nothing is read beyond the bytes (the page behind them faults).
TEST_F(GraphTextTest, AFontOfAnyContentIsReadOnlyInsideItsBytes) {
  GuardedBytes guard;
  const std::vector<std::uint8_t> litt = Litt();
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  auto exercise = [&](std::span<const std::uint8_t> bytes) {
    StrokeFont f;
    fontdata::ReadHeader(bytes, f);
    for (unsigned c = 0; c < 256; ++c) {
      fontdata::CharWidth(f, c);
      fontdata::ForEachStroke(f, c, [](const StrokeCommand&) {});
    }
    if (GT::registerFont(bytes) == 0) {
      GT::setStyle(2, 0, 10);
      GT::textWidth(all);
      GT::drawText(0, 0, all);
      GT::setStyle(2, 1, 1);
      GT::drawText(0, 0, all);
    }
  };
  for (std::size_t n = 0; n <= litt.size(); n += (n < 200 ? 1 : 37))
    exercise(guard.Place(std::span(litt.data(), n)));
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bad = litt;
    const int k = fontdata::FindPrologueEnd(bad);
    for (int hits = 0; hits < 6; ++hits) {
      // Header offset, counts, stroke offset, offset table, strokes: anything.
      const std::size_t at = rng() % 3 == 0 ? static_cast<std::size_t>(k + 1 + rng() % 2)
                                             : static_cast<std::size_t>(0x80 + rng() % (bad.size() - 0x80));
      bad[at] = static_cast<std::uint8_t>(rng());
    }
    bad.resize(bad.size() - rng() % 200);
    exercise(guard.Place(bad));
  }
  GT::InitGraphText();
}

}  // namespace
}  // namespace kurvan::charts

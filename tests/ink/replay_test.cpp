// Real handwriting replayed as pen input: samples from the handwriting data
// written into the drawing window stroke by stroke and converted.
#include <fstream>

#include "tests/ink/fixture.h"
#include "tests/ink/sample_strokes.h"

using namespace inktest;

namespace {

// The strokes of one sample line ("char \t writer \t x y,x y;x y,...").
std::vector<std::vector<POINT>> ParseStrokes(const std::string& line) {
  const std::size_t tab = line.rfind('\t');
  if (tab == std::string::npos) return {};
  return ParseStrokeField(line.substr(tab + 1));
}

std::vector<std::string> SampleLines(const std::string& path, std::size_t count) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (lines.size() < count && std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST_F(InkTest, RealHandwritingReplayedAsPenInput) {
  const std::string path = std::string(INK_DATA_DIR) + "/detexify.tsv";
  const std::vector<std::string> lines = SampleLines(path, 40);
  if (lines.empty()) GTEST_SKIP() << "no handwriting samples at " << path;
  int windows = 0;
  for (const std::string& line : lines) {
    const auto strokes = ParseStrokes(line);
    if (strokes.empty()) continue;
    // Scaled into 150 x 150 client pixels at (40, 40): coordinates 0..1000.
    int expectedPoints = 0, expectedStrokes = 0;
    std::vector<PenPoint> expected;  // window coordinates until shifted below
    for (const auto& s : strokes) {
      std::vector<POINT> pts;
      for (const POINT& p : s) {
        const POINT q{40 + p.x * 150 / 1000, 40 + p.y * 150 / 1000};
        if (pts.empty() || pts.back().x != q.x || pts.back().y != q.y) pts.push_back(q);
      }
      Write(pts);
      if (pts.size() > 1) {
        expectedPoints += static_cast<int>(pts.size());
        ++expectedStrokes;
        // A stroke: a pen-down record, moves, and a pen-up at its last point.
        for (std::size_t j = 0; j < pts.size(); ++j)
          expected.push_back(PenPoint{static_cast<std::int16_t>(j == 0 ? 1 : 2), static_cast<std::int16_t>(pts[j].x),
                                      static_cast<std::int16_t>(pts[j].y)});
        expected.push_back(PenPoint{3, static_cast<std::int16_t>(pts.back().x), static_cast<std::int16_t>(pts.back().y)});
      }
    }
    if (expectedStrokes == 0) {
      EXPECT_EQ(StrokeDone, StrokeLenUp);  // dots alone leave nothing
      continue;
    }
    ink::ConvertNewStrokes();
    ++windows;
    const int n = NextInkWinIdx - 1;
    const InkWindowRecord rec = InkWinRec[n];
    ASSERT_EQ(+rec.InkPointCount, expectedPoints + expectedStrokes) << line.substr(0, 40);
    std::vector<PenPoint> pts(static_cast<std::size_t>(rec.InkPointCount));
    vplat::RtlMoveMemory(pts.data(), rec.PointPtr[0], static_cast<DWORD>(pts.size() * sizeof(PenPoint)));
    // The records are the strokes as written, moved to the ink box.
    int boxX = 32767, boxY = 32767;
    for (const PenPoint& p : expected) {
      boxX = std::min<int>(boxX, p.x);
      boxY = std::min<int>(boxY, p.y);
    }
    ASSERT_EQ(pts.size(), expected.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
      EXPECT_EQ(pts[i].code, expected[i].code) << "record " << i;
      EXPECT_EQ(pts[i].x, expected[i].x - boxX) << "record " << i;
      EXPECT_EQ(pts[i].y, expected[i].y - boxY) << "record " << i;
    }
    int strokesSeen = 0, minX = 32767, minY = 32767, maxX = -1, maxY = -1;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const PenPoint& p = pts[i];
      if (p.code == 3) {
        ++strokesSeen;
        EXPECT_EQ(p.x, pts[i - 1].x);
        EXPECT_EQ(p.y, pts[i - 1].y);
      }
      minX = std::min<int>(minX, p.x);
      minY = std::min<int>(minY, p.y);
      maxX = std::max<int>(maxX, p.x);
      maxY = std::max<int>(maxY, p.y);
    }
    EXPECT_EQ(strokesSeen, expectedStrokes);
    EXPECT_EQ(pts.back().code, 3);
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
    EXPECT_EQ(maxX, +rec.SpanX[0]);
    EXPECT_EQ(maxY, +rec.SpanY[0]);
    const RECT r = WindowRect(InkFormHwnd[n]);
    EXPECT_EQ(r.right - r.left, rec.SpanX[0] + 1 + 4);
    EXPECT_EQ(r.bottom - r.top, rec.SpanY[0] + 1 + 4);
  }
  EXPECT_GT(windows, 30);
  EXPECT_EQ(NextInkWinIdx, windows);
}

}  // namespace

// Reduction of a picture to at most 256 colours for GIF. A picture that
// already has 256 colours or fewer keeps them exactly. Otherwise a median
// cut over a 15-bit colour histogram chooses the palette, and Floyd-Steinberg
// error diffusion spreads what each pixel loses to its neighbours. The
// palette is chosen in passes over the pixels first; the rows are then
// mapped to it one at a time as the writer asks for them, so that no index
// of the whole picture is ever held.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "platform/imgconv/internal.h"

namespace picconv {

namespace {

constexpr int kMaxColours = 256;

// A pixel of the picture (blue, green, red) as 0x00RRGGBB.
std::uint32_t Pack(const std::uint8_t* p) {
  return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Each pass over a picture mapped from a file gives back the rows it has
// passed, this many at a time.
constexpr int kForgetRows = 64;

// The picture's colours in order of first appearance, with the index of
// each; false when there are more than 256.
bool ExactPalette(const Picture& pic, std::vector<std::uint32_t>& palette,
                  std::unordered_map<std::uint32_t, std::uint8_t>& seen) {
  seen.reserve(kMaxColours * 2);
  std::uint32_t last = 0xFFFFFFFFu;
  for (int y = 0; y < pic.height; ++y) {
    const std::uint8_t* p = pic.Row(y);
    for (int x = 0; x < pic.width; ++x, p += 3) {
      const std::uint32_t c = Pack(p);
      if (c == last) continue;
      last = c;
      if (seen.count(c)) continue;
      if (palette.size() == kMaxColours) return false;
      seen.emplace(c, static_cast<std::uint8_t>(palette.size()));
      palette.push_back(c);
    }
    if (y % kForgetRows == kForgetRows - 1) pic.Forget(y + 1 - kForgetRows, y + 1);
  }
  return true;
}

// Histogram cell of 5 bits per channel.
struct Cell {
  std::uint32_t count = 0;
  std::uint64_t sum[3] = {0, 0, 0};
};

constexpr int kSide = 32;
int CellIndex(int r, int g, int b) { return (r * kSide + g) * kSide + b; }

struct Box {
  int lo[3];
  int hi[3];  // inclusive
  std::uint64_t count;
};

// Shrinks a box to the cells it actually holds and counts its pixels.
void Fit(Box& box, const std::vector<Cell>& hist) {
  int lo[3] = {kSide, kSide, kSide}, hi[3] = {-1, -1, -1};
  std::uint64_t count = 0;
  for (int r = box.lo[0]; r <= box.hi[0]; ++r)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
        const Cell& c = hist[static_cast<std::size_t>(CellIndex(r, g, b))];
        if (!c.count) continue;
        count += c.count;
        int v[3] = {r, g, b};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], v[k]);
          hi[k] = std::max(hi[k], v[k]);
        }
      }
  box.count = count;
  if (count) {
    for (int k = 0; k < 3; ++k) {
      box.lo[k] = lo[k];
      box.hi[k] = hi[k];
    }
  }
}

int LongestAxis(const Box& b) {
  int axis = 0;
  for (int k = 1; k < 3; ++k) {
    if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis]) axis = k;
  }
  return axis;
}

// Splits `box` at the median of its pixels along its longest side.
bool Split(Box& box, Box& other, const std::vector<Cell>& hist) {
  int axis = LongestAxis(box);
  if (box.hi[axis] == box.lo[axis]) return false;
  std::vector<std::uint64_t> slice(static_cast<std::size_t>(box.hi[axis] - box.lo[axis] + 1), 0);
  for (int r = box.lo[0]; r <= box.hi[0]; ++r)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
        int v[3] = {r, g, b};
        slice[static_cast<std::size_t>(v[axis] - box.lo[axis])] +=
            hist[static_cast<std::size_t>(CellIndex(r, g, b))].count;
      }
  std::uint64_t half = box.count / 2, acc = 0;
  int cut = box.lo[axis];
  for (std::size_t i = 0; i + 1 < slice.size(); ++i) {
    acc += slice[i];
    cut = box.lo[axis] + static_cast<int>(i);
    if (acc >= half) break;
  }
  other = box;
  box.hi[axis] = cut;
  other.lo[axis] = cut + 1;
  Fit(box, hist);
  Fit(other, hist);
  return box.count && other.count;
}

std::vector<std::uint32_t> MedianCutPalette(const Picture& pic) {
  std::vector<Cell> hist(kSide * kSide * kSide);
  for (int y = 0; y < pic.height; ++y) {
    const std::uint8_t* p = pic.Row(y);
    for (int x = 0; x < pic.width; ++x, p += 3) {
      Cell& c = hist[static_cast<std::size_t>(CellIndex(p[2] >> 3, p[1] >> 3, p[0] >> 3))];
      ++c.count;
      c.sum[0] += p[2];
      c.sum[1] += p[1];
      c.sum[2] += p[0];
    }
    if (y % kForgetRows == kForgetRows - 1) pic.Forget(y + 1 - kForgetRows, y + 1);
  }
  std::vector<Box> boxes;
  boxes.push_back(Box{{0, 0, 0}, {kSide - 1, kSide - 1, kSide - 1}, 0});
  Fit(boxes[0], hist);
  while (boxes.size() < kMaxColours) {
    // The box with the most pixels times its longest side is cut next.
    int best = -1;
    std::uint64_t bestScore = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Box& b = boxes[i];
      int axis = LongestAxis(b);
      std::uint64_t side = static_cast<std::uint64_t>(b.hi[axis] - b.lo[axis]);
      std::uint64_t score = b.count * side * side;
      if (side > 0 && score > bestScore) {
        bestScore = score;
        best = static_cast<int>(i);
      }
    }
    if (best < 0) break;
    Box other;
    if (!Split(boxes[static_cast<std::size_t>(best)], other, hist)) break;
    boxes.push_back(other);
  }
  std::vector<std::uint32_t> palette;
  for (const Box& b : boxes) {
    std::uint64_t sum[3] = {0, 0, 0}, count = 0;
    for (int r = b.lo[0]; r <= b.hi[0]; ++r)
      for (int g = b.lo[1]; g <= b.hi[1]; ++g)
        for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
          const Cell& c = hist[static_cast<std::size_t>(CellIndex(r, g, bl))];
          count += c.count;
          for (int k = 0; k < 3; ++k) sum[k] += c.sum[k];
        }
    if (!count) continue;
    std::uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) {
      rgb = rgb << 8 | static_cast<std::uint32_t>((sum[k] + count / 2) / count);
    }
    palette.push_back(rgb);
  }
  return palette;
}

// Nearest palette entry, cached per 5-bit-per-channel cell. The search runs
// over the palette sorted by green, outwards from the green of the colour
// sought, and stops once the green distance alone exceeds the best match.
class NearestColour {
 public:
  explicit NearestColour(const std::vector<std::uint32_t>& palette) : cache_(32 * 32 * 32, -1) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
      std::uint32_t c = palette[i];
      sorted_.push_back(Entry{static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                              static_cast<int>(c & 0xFF), static_cast<int>(i)});
    }
    std::sort(sorted_.begin(), sorted_.end(),
              [](const Entry& a, const Entry& b) { return a.g < b.g; });
  }

  int Find(int r, int g, int b) {
    int key = ((r >> 3) * 32 + (g >> 3)) * 32 + (b >> 3);
    int& slot = cache_[static_cast<std::size_t>(key)];
    if (slot < 0) slot = Search((r & ~7) | 4, (g & ~7) | 4, (b & ~7) | 4);
    return slot;
  }

 private:
  struct Entry {
    int r, g, b, index;
  };

  int Search(int r, int g, int b) const {
    const int n = static_cast<int>(sorted_.size());
    int hi = static_cast<int>(std::lower_bound(sorted_.begin(), sorted_.end(), g,
                                               [](const Entry& e, int v) { return e.g < v; }) -
                              sorted_.begin());
    int lo = hi - 1;
    int best = sorted_.empty() ? 0 : sorted_[0].index;
    int bestDist = 1 << 30;
    auto consider = [&](const Entry& e) {
      int dr = r - e.r, dg = g - e.g, db = b - e.b;
      int d = dr * dr + dg * dg + db * db;
      if (d < bestDist || (d == bestDist && e.index < best)) {
        bestDist = d;
        best = e.index;
      }
    };
    while (lo >= 0 || hi < n) {
      if (hi < n) {
        int dg = sorted_[static_cast<std::size_t>(hi)].g - g;
        if (dg * dg > bestDist) {
          hi = n;
        } else {
          consider(sorted_[static_cast<std::size_t>(hi++)]);
        }
      }
      if (lo >= 0) {
        int dg = g - sorted_[static_cast<std::size_t>(lo)].g;
        if (dg * dg > bestDist) {
          lo = -1;
        } else {
          consider(sorted_[static_cast<std::size_t>(lo--)]);
        }
      }
    }
    return best;
  }

  std::vector<Entry> sorted_;
  std::vector<int> cache_;
};

}  // namespace

// What the mapping of the rows keeps from one row to the next.
struct Quantizer::Rows {
  // Of an exact palette: each colour's index.
  std::unordered_map<std::uint32_t, std::uint8_t> exact;
  // Of a chosen palette: the nearest entries, and the errors in sixteenths
  // for this row and the next, one pixel of margin at each end.
  std::unique_ptr<NearestColour> nearest;
  std::vector<int> cur, next;
};

Quantizer::Quantizer(const Picture& pic) : pic_(pic), rows_(std::make_unique<Rows>()) {
  exact_ = ExactPalette(pic, palette_, rows_->exact);
  if (exact_) return;
  rows_->exact.clear();
  palette_ = MedianCutPalette(pic);
  rows_->nearest = std::make_unique<NearestColour>(palette_);
  rows_->cur.assign(static_cast<std::size_t>(pic.width + 2) * 3, 0);
  rows_->next.assign(rows_->cur.size(), 0);
}

Quantizer::~Quantizer() = default;

void Quantizer::NextRow(std::uint8_t* out) {
  const int y = y_++;
  const int w = pic_.width;
  const std::uint8_t* src = pic_.Row(y);
  if (exact_) {
    std::uint32_t last = 0xFFFFFFFFu;
    std::uint8_t lastIndex = 0;
    for (int x = 0; x < w; ++x, src += 3) {
      const std::uint32_t c = Pack(src);
      if (c != last) {
        last = c;
        lastIndex = rows_->exact.find(c)->second;
      }
      out[x] = lastIndex;
    }
  } else {
    std::vector<int>& cur = rows_->cur;
    std::vector<int>& next = rows_->next;
    NearestColour& nearest = *rows_->nearest;
    std::fill(next.begin(), next.end(), 0);
    for (int x = 0; x < w; ++x) {
      int* e = &cur[static_cast<std::size_t>(x + 1) * 3];
      int v[3];
      for (int k = 0; k < 3; ++k) {
        v[k] = std::clamp(src[3 * x + 2 - k] + (e[k] + (e[k] >= 0 ? 8 : -8)) / 16, 0, 255);
      }
      const int idx = nearest.Find(v[0], v[1], v[2]);
      out[x] = static_cast<std::uint8_t>(idx);
      const std::uint32_t c = palette_[static_cast<std::size_t>(idx)];
      const int got[3] = {static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                          static_cast<int>(c & 0xFF)};
      int* n = &next[static_cast<std::size_t>(x + 1) * 3];
      for (int k = 0; k < 3; ++k) {
        const int err = v[k] - got[k];
        e[3 + k] += err * 7;   // right
        n[-3 + k] += err * 3;  // below left
        n[k] += err * 5;       // below
        n[3 + k] += err;       // below right
      }
    }
    std::swap(cur, next);
  }
  if (y % kForgetRows == kForgetRows - 1) pic_.Forget(y + 1 - kForgetRows, y + 1);
}

}  // namespace picconv

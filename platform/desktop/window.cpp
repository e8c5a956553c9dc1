// The window tree: creation, z-order, geometry, visibility, visible regions and
// repainting of exposed areas from each window's persistent image.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "platform/desktop/backend_internal.h"
#include "platform/desktop/desktop_internal.h"
#include "platform/desktop/script.h"

namespace vplat {
namespace detail {

namespace {

// Fixed metrics of this desktop. The caption is tall enough for an 18-pixel
// icon with a few rows to spare, as the program's caption icon expects.
constexpr int kFrame = 4;        // SM_CXFRAME / SM_CYFRAME
constexpr int kFixedFrame = 3;   // SM_CXFIXEDFRAME / SM_CYFIXEDFRAME
constexpr int kBorder = 1;       // SM_CXBORDER / SM_CYBORDER
constexpr int kEdge = 2;         // SM_CXEDGE / SM_CYEDGE
constexpr int kCaption = 26;     // SM_CYCAPTION
constexpr int kSmallCaption = 18;  // SM_CYSMCAPTION (tool windows)

constexpr std::uint32_t kBorderPixel = 0x00646464;

// Frames painted pixel by pixel, without the filled runs (the comparison
// screen of RepaintedScreen is painted so).
bool g_pixelByPixel = false;
// Repaints visit the windows that others cover wherever anything changed
// (SetVisitCoveredWindows).
bool g_visitCovered = false;

void ParseScreenSize(int& w, int& h) {
  w = 1280;
  h = 1024;
  const char* env = std::getenv("VELMORA_SCREEN");
  if (!env) return;
  int a = 0, b = 0;
  char x = 0, extra = 0;
  if (std::sscanf(env, "%d%c%d%c", &a, &x, &b, &extra) == 3 && (x == 'x' || x == 'X') &&
      a >= 64 && b >= 64 && a <= 8192 && b <= 8192) {
    w = a;
    h = b;
  }
}

int FrameThickness(const Window& w) {
  if (w.style & WS_THICKFRAME) return kFrame;
  if ((w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME)) return kFixedFrame;
  if (w.style & WS_BORDER) return kBorder;
  return 0;
}

int CaptionHeight(const Window& w) {
  if ((w.style & WS_CAPTION) != WS_CAPTION) return 0;
  return (w.exStyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
}

RECT Insets(const Window& w) {
  int f = FrameThickness(w);
  int e = (w.exStyle & WS_EX_CLIENTEDGE) ? kEdge : 0;
  int c = CaptionHeight(w);
  return RECT{f + e, f + c + e, f + e, f + e};
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

RECT Offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Client rectangle in the window's own outer coordinates (never inverted).
RECT ClientInWindow(const Window& w) {
  RECT in = Insets(w);
  int wd = Width(w.rect), ht = Height(w.rect);
  RECT c{in.left, in.top, wd - in.right, ht - in.bottom};
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  if (c.left > wd) c.left = c.right = std::max(0, wd);
  if (c.top > ht) c.top = c.bottom = std::max(0, ht);
  return c;
}

POINT ClientOrigin(HWND hwnd);

RECT ScreenRectOf(const Window& w) {
  if (!w.parent) return w.rect;
  POINT o = ClientOrigin(w.parent);
  return Offset(w.rect, o.x, o.y);
}

POINT ClientOrigin(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return POINT{};
  RECT s = ScreenRectOf(*w);
  RECT c = ClientInWindow(*w);
  return POINT{s.left + c.left, s.top + c.top};
}

RECT ClientScreenOf(const Window& w) {
  RECT s = ScreenRectOf(w);
  RECT c = ClientInWindow(w);
  return Offset(c, s.left, s.top);
}

std::vector<HWND>& SiblingList(const Window& w) {
  if (w.parent) return Find(w.parent)->children;
  return D().topLevel;
}

bool IsTopmost(HWND h) {
  Window* w = Find(h);
  return w && (w->exStyle & WS_EX_TOPMOST);
}

// Inserts at the front of the window's band (topmost windows lead every list).
// A status bar stays in front of the other children of its window, as the
// bar along a window's edge does: raising a sibling never covers it.
bool IsStatusBar(HWND h) {
  const Window* w = Find(h);
  return w && (w->style & WS_CHILD) && w->className == "msctls_statusbar32";
}

// Where InsertFront puts h in the list without its entry at `skip` (none
// for list.size()): the place among the others.
size_t FrontPlace(const std::vector<HWND>& list, HWND h, size_t skip) {
  size_t pos = 0;  // in the list
  size_t place = 0;  // among the others
  auto stepWhile = [&](auto leads) {
    while (pos < list.size() && (pos == skip || leads(list[pos]))) {
      if (pos != skip) ++place;
      ++pos;
    }
  };
  if (!IsTopmost(h)) stepWhile(IsTopmost);
  if (!IsStatusBar(h)) stepWhile(IsStatusBar);
  return place;
}

void InsertFront(std::vector<HWND>& list, HWND h) {
  list.insert(list.begin() + static_cast<long>(FrontPlace(list, h, list.size())), h);
}

void Unlink(std::vector<HWND>& list, HWND h) {
  list.erase(std::remove(list.begin(), list.end(), h), list.end());
}

bool IsActiveChain(HWND h) {
  for (HWND a = D().active; a; a = Find(a) ? Find(a)->parent : 0) {
    if (a == h) return true;
  }
  return false;
}

// Sizes the persistent image to the client area; a new image takes `cover`
// where given. True when the image was made anew.
bool SyncImage(Window& w, const Surface::Cover* cover = nullptr) {
  RECT c = ClientInWindow(w);
  int cw = Width(c), ch = Height(c);
  if (cw == w.image.width && ch == w.image.height) return false;
  if (cover) w.image.Resize(cw, ch, w.backPixel, *cover);
  else w.image.Resize(cw, ch, w.backPixel);
  auto& list = D().resized;
  if (std::find(list.begin(), list.end(), w.hwnd) == list.end()) list.push_back(w.hwnd);
  return true;
}

// ---- Painting ---------------------------------------------------------------

// The close box at the right end of the caption (outer coordinates).
RECT CloseBox(const Window& w) {
  int cap = CaptionHeight(w);
  int bs = cap - 8;
  if (!cap || !(w.style & WS_SYSMENU) || bs <= 4) return RECT{};
  int f = FrameThickness(w);
  int bx = Width(w.rect) - f - 3 - bs, by = f + 3;
  return RECT{bx, by, bx + bs, by + bs};
}

// The window icon at the left end of the caption of a window with a system
// menu (outer coordinates): the caption text begins after it, as the program's
// captions expect.
constexpr int kIconSize = 16;
constexpr int kIconGap = 8;  // between the icon and the caption text
RECT IconBox(const Window& w) {
  int cap = CaptionHeight(w);
  if (cap != kCaption || !(w.style & WS_SYSMENU)) return RECT{};
  int f = FrameThickness(w);
  int top = f + (cap - 1 - kIconSize) / 2;
  return RECT{f + 2, top, f + 2 + kIconSize, top + kIconSize};
}

// A small window drawn as the icon: white with a blue title and a dark edge.
std::uint32_t IconPixel(const RECT& box, int x, int y) {
  int ix = x - box.left, iy = y - box.top;
  if (ix < 1 || iy < 2 || ix > kIconSize - 2 || iy > kIconSize - 3) return 0xFFFFFFFF;  // band shows
  if (ix == 1 || iy == 2 || ix == kIconSize - 2 || iy == kIconSize - 3) return kDark;
  if (iy <= 5) return 0x003A6EA5;
  return kLight;
}

// What the non-client pixels of a window depend on, worked out once for a
// whole paint instead of for every pixel.
struct NonClientLook {
  int wd = 0, ht = 0;
  int f = 0;
  int cap = 0;
  std::uint32_t band = kInactiveCaption;
  RECT icon{};
  RECT box{};
  bool closeDisabled = false;
  bool clientEdge = false;
  RECT client{};

  explicit NonClientLook(const Window& w)
      : wd(Width(w.rect)),
        ht(Height(w.rect)),
        f(FrameThickness(w)),
        cap(CaptionHeight(w)),
        band(cap > 0 && IsActiveChain(w.hwnd) ? kActiveCaption : kInactiveCaption),
        icon(IconBox(w)),
        box(CloseBox(w)),
        closeDisabled(w.closeDisabled),
        clientEdge(w.exStyle & WS_EX_CLIENTEDGE),
        client(ClientInWindow(w)) {}

  // The colour of a non-client pixel at (x, y) in the window's outer coordinates.
  std::uint32_t Pixel(int x, int y) const {
    int dl = x, dt = y, dr = wd - 1 - x, db = ht - 1 - y;
    int d = std::min(std::min(dl, dt), std::min(dr, db));
    bool lowerRight = (dr == d || db == d) && !(dl == d || dt == d);
    if (d < f) {
      if (f == kBorder) return kBorderPixel;
      if (d == 0) return lowerRight ? kDark : kFace;
      if (d == 1) return lowerRight ? kShadow : kLight;
      return kFace;
    }
    if (cap > 0 && y >= f && y < f + cap) {
      if (y == f + cap - 1) return kFace;  // the line between caption and client
      if (Contains(icon, x, y)) {
        std::uint32_t px = IconPixel(icon, x, y);
        return px == 0xFFFFFFFF ? band : px;
      }
      if (Contains(box, x, y)) {
        int bs = box.right - box.left;
        int ix = x - box.left, iy = y - box.top;
        int m = bs / 4;
        if (ix >= m && ix < bs - m && iy >= m && iy < bs - m && (ix == iy || ix == bs - 1 - iy))
          return closeDisabled ? kShadow : 0;
        if (ix == bs - 1 || iy == bs - 1) return kDark;
        return kFace;
      }
      return band;
    }
    if (clientEdge) {
      // Sunken edge just outside the client area.
      int el = client.left - x, et = client.top - y, er = x - (client.right - 1), eb = y - (client.bottom - 1);
      int ring = std::max(std::max(el, et), std::max(er, eb));  // 1 or 2 outside
      bool upperLeft = (el == ring || et == ring) && !(er == ring || eb == ring);
      if (ring == 2) return upperLeft ? kShadow : kLight;
      return upperLeft ? kDark : kFace;
    }
    return kFace;
  }

  // Pixels x0 .. x1 of row y (outer coordinates) into out[0 .. x1 - x0). Most
  // of a caption row is the band's colour: that part is filled at once.
  void Row(std::uint32_t* out, int y, int x0, int x1) const {
    int a = x0, b = x0;
    if (cap > 0 && y >= f && y < f + cap - 1 && y < ht - f) {
      a = std::min(std::max(x0, f), x1);
      b = std::max(std::min(x1, wd - f), a);
    }
    for (int x = x0; x < a; ++x) out[x - x0] = Pixel(x, y);
    if (a < b) {
      std::fill(out + (a - x0), out + (b - x0), band);
      for (const RECT& r : {icon, box}) {
        if (y < r.top || y >= r.bottom) continue;
        for (int x = std::max<int>(a, r.left); x < std::min<int>(b, r.right); ++x) out[x - x0] = Pixel(x, y);
      }
    }
    for (int x = b; x < x1; ++x) out[x - x0] = Pixel(x, y);
  }
};

void PaintRects(Window& w, const std::vector<RECT>& region, bool clientToo) {
  if (region.empty()) return;
  Surface& scr = D().screen;
  RECT sr = ScreenRectOf(w);
  RECT client = ClientScreenOf(w);
  SyncImage(w);
  std::optional<NonClientLook> look;
  for (const RECT& r0 : region) {
    RECT r = Intersect(r0, RECT{0, 0, scr.width, scr.height});
    if (Empty(r)) continue;
    std::vector<RECT> nc{r};
    Subtract(nc, client);
    if (!nc.empty() && !look) look.emplace(w);
    for (const RECT& n : nc) {
      for (int y = n.top; y < n.bottom; ++y) {
        if (g_pixelByPixel) {
          for (int x = n.left; x < n.right; ++x) scr.At(x, y) = look->Pixel(x - sr.left, y - sr.top);
        } else {
          look->Row(&scr.At(n.left, y), y - sr.top, n.left - sr.left, n.right - sr.left);
        }
      }
    }
    if (!clientToo) continue;
    RECT c = Intersect(r, client);
    if (Empty(c)) continue;
    for (int y = c.top; y < c.bottom; ++y) {
      int iy = y - client.top;
      const std::uint32_t* src = &w.image.px[static_cast<size_t>(iy) * w.image.width + (c.left - client.left)];
      std::memcpy(&scr.At(c.left, y), src, static_cast<size_t>(c.right - c.left) * 4);
    }
  }
  // Caption text over the band.
  int cap = CaptionHeight(w);
  if (cap > 0 && D().captionPainter && !w.caption.empty()) {
    int f = FrameThickness(w);
    RECT band{sr.left + f, sr.top + f, sr.right - f, sr.top + f + cap - 1};
    RECT icon = IconBox(w);
    if (!Empty(icon)) band.left = sr.left + icon.right + kIconGap;
    std::vector<RECT> clip;
    for (const RECT& r : region) {
      RECT i = Intersect(r, band);
      if (!Empty(i)) clip.push_back(i);
    }
    if (!clip.empty()) D().captionPainter(scr, band, clip, w.caption, IsActiveChain(w.hwnd));
  }
  for (const RECT& r : region) ScreenChanged(r);
  if (clientToo && D().exposeListener) {
    std::vector<RECT> ex = region;
    IntersectRegion(ex, client);
    if (!ex.empty()) D().exposeListener(w.hwnd, ex);
  }
}

}  // namespace

DesktopState* g_desktop = nullptr;

bool ShownChain(const Window& w) {
  const Window* p = &w;
  while (p) {
    if (!(p->style & WS_VISIBLE)) return false;
    p = p->parent ? Find(p->parent) : nullptr;
  }
  return true;
}

void EnsureInit() {
  if (g_desktop) return;
  g_desktop = new DesktopState();
  int w, h;
  ParseScreenSize(w, h);
  g_desktop->screen = Surface(w, h, g_desktop->desktopPixel);
}

namespace {
RestBook& RestBookOf(HWND owner) { return owner ? Find(owner)->childRest : D().topRest; }
}  // namespace

void MarkUnsettled(Window& w) {
  if (w.listed && w.listedParent == w.parent) return;
  RestBook& book = RestBookOf(w.parent);
  // Entries go stale when their windows settle, go or change parents: drop
  // them now and then, so that the list stays about as long as the
  // windows it holds.
  if (book.unsettled.size() >= 64 && book.unsettled.size() >= 2 * SiblingList(w).size()) {
    std::erase_if(book.unsettled, [&](HWND h) {
      const Window* s = Find(h);
      return !s || !s->listed || s->listedParent != w.parent;
    });
  }
  book.unsettled.push_back(w.hwnd);
  w.listed = true;
  w.listedParent = w.parent;
}

Damage::~Damage() {
  if (std::uncaught_exceptions() > exceptions_) D().repaintOwed = true;
}

void Damage::Add(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  treeChanged_ = true;
  // The window may move, hide, restack or change parents, and its parent
  // may gain or lose a child.
  MarkUnsettled(*w);
  if (w->parent) MarkUnsettled(*Find(w->parent));
  if (!Empty(w->shownRect)) rects_.push_back(w->shownRect);
  // Where a hidden window (or one inside a hidden window) lies nothing shows
  // of it: made, moved or put elsewhere while hidden, it changes no pixel.
  if (ShownChain(*w)) rects_.push_back(ScreenRectOf(*w));
  if (!w->parent) {
    // The whole outer rectangle: where its children were cut out of its
    // visible region (WS_CLIPCHILDREN) the desktop may show now as well.
    desktopCandidates_.insert(desktopCandidates_.end(), w->shownVis.begin(), w->shownVis.end());
    if (!Empty(w->shownRect)) desktopCandidates_.push_back(w->shownRect);
  }
  // Where a child was shown, its parent's own picture comes back (the child
  // paints itself wherever it is now).
  if (w->parent && !Empty(w->shownRect)) {
    const std::pair<HWND, RECT> area{w->parent, w->shownRect};
    if (parentAreas_.empty() || !(parentAreas_.back().second == area.second)) parentAreas_.push_back(area);
  }
}

void Damage::AddRect(const RECT& r) {
  if (!Empty(r)) rects_.push_back(r);
}

namespace {

struct PaintPass {
  const std::vector<RECT>& damage;
  const std::vector<std::pair<HWND, RECT>>& parentAreas;

  bool Touched(const Window& w, const RECT& now) const {
    for (const RECT& d : damage) {
      if (Intersects(d, now) || Intersects(d, w.shownRect)) return true;
    }
    return false;
  }

  void Tree(HWND h, const std::vector<RECT>& inherited, POINT origin) {
    Window* w = Find(h);
    if (!w) return;
    RECT now = Offset(w->rect, origin.x, origin.y);
    if (!Touched(*w, now)) {
      bool hit = false;
      for (const RECT& r : inherited) hit = hit || Intersects(r, now);
      if (!hit) return;  // nothing changed here: the window and its children keep their pixels
    }
    std::vector<RECT> vis;
    VisibleRegion(h, true, vis);
    std::vector<RECT> exposed;
    if (!(now == w->shownRect)) {
      exposed = vis;
    } else {
      exposed = vis;
      for (const RECT& r : w->shownVis) Subtract(exposed, r);
    }
    auto expose = [&](const RECT& r) {
      std::vector<RECT> part = vis;
      IntersectRegion(part, r);
      exposed.insert(exposed.end(), part.begin(), part.end());
    };
    for (const RECT& r : inherited) expose(r);
    // A child moved, hid or went: the parent's own picture comes back where it was.
    for (const auto& [parent, r] : parentAreas) {
      if (parent == h) expose(r);
    }
    // A caption is repainted whole: what a program drew into it (an icon it
    // keeps up by testing one of its pixels) goes all at once, never in part.
    const int cap = CaptionHeight(*w);
    if (cap > 0) {
      const int f = FrameThickness(*w);
      const RECT band{now.left + f, now.top + f, now.right - f, now.top + f + cap};
      bool touched = false;
      for (const RECT& r : exposed) touched = touched || Intersects(r, band);
      if (touched) expose(band);
    }
    PaintRects(*w, exposed, true);
    w->shownVis = vis;
    w->shownRect = ShownChain(*w) ? now : RECT{};  // a hidden window shows nowhere
    std::vector<RECT> down = inherited;
    down.insert(down.end(), exposed.begin(), exposed.end());
    IntersectRegion(down, now);
    const RECT client = Offset(ClientInWindow(*w), now.left, now.top);
    Siblings(w->children, h, down, POINT{client.left, client.top}, client, ShownChain(*w));
  }

  // The windows of one sibling list (the children of `owner`, the top-level
  // windows for 0), back to front, inside `area` (the parent's client area
  // on the screen; the whole screen for top-level windows). Whatever can look
  // different among them lies where the damage or what the parent exposed
  // meets the area. A window whose rectangle misses all of that which the
  // windows in front of it leave uncovered sees nothing new: if it stays
  // where it was, it only loses what is covered now, and is not painted at
  // all. Once the windows in front leave nothing uncovered, only the
  // windows of the list that are not at rest are looked at: passing over the
  // others would change nothing. (Painting changes no sibling list: the list
  // is walked where it is.)
  void Siblings(const std::vector<HWND>& list, HWND owner, const std::vector<RECT>& inherited, POINT origin,
                const RECT& area, bool parentShown) {
    if (list.empty()) return;
    std::vector<RECT> changed;
    for (const std::vector<RECT>* from : {&damage, &inherited}) {
      for (const RECT& r : *from) {
        const RECT i = Intersect(r, area);
        if (!Empty(i)) changed.push_back(i);
      }
    }
    DesktopState& d = D();
    const std::uint64_t pass = ++d.passCount;
    RestBook& book = RestBookOf(owner);
    std::vector<HWND> entries;
    entries.swap(book.unsettled);
    const bool bookHolds = !g_visitCovered && parentShown && book.known && book.origin == origin;
    // Front to back, what the windows in front leave open. The search gives
    // up when the open rest breaks into many pieces (windows scattered over
    // the damage): the windows from there on are all visited.
    constexpr size_t kMostPieces = 64;
    std::vector<char> keeps(list.size(), 0);
    std::vector<RECT> open = changed;
    size_t walked = 0;
    bool restAtRest = false;
    std::vector<HWND> covered;
    constexpr size_t kAhead = 8;  // windows fetched ahead: a pile is walked at memory speed
    for (size_t i = 0; i < list.size() && open.size() <= kMostPieces && parentShown; ++i) {
      // (Worth it while the windows to look at are fewer than those left.)
      if (bookHolds && open.empty() && 2 * entries.size() < list.size() - i) {
        restAtRest = true;
        for (size_t k = 0; k < i; ++k) {
          if (Window* s = Find(list[k])) s->passMark = pass;  // looked at already
        }
        break;
      }
      if (i + kAhead < list.size()) {
        if (const Window* next = Find(list[i + kAhead])) {
          __builtin_prefetch(next);
          __builtin_prefetch(reinterpret_cast<const char*>(next) + 64);
        }
      }
      walked = i + 1;
      Window* s = Find(list[i]);
      if (!s) continue;
      const RECT r = Offset(s->rect, origin.x, origin.y);
      bool meets = false;
      for (const RECT& o : open) meets = meets || Intersects(o, r);
      if (meets) {
        if (s->style & WS_VISIBLE) Subtract(open, r);
      } else {
        keeps[i] = KeepsPixelsUnderCover(*s, r, changed);
        // Covered now where it showed: it may have come to rest.
        if (keeps[i] && s->listed && s->shownVis.empty()) covered.push_back(list[i]);
      }
    }
    // The windows behind the walked ones to visit, back to front.
    std::vector<HWND> behind;
    std::vector<HWND> lookedAt;  // of those behind, the ones looked at
    std::vector<HWND> quiet;     // of those behind, shown where painted and away from all change
    if (restAtRest) {
      for (HWND h : entries) {
        Window* s = Find(h);
        if (!s || !s->listed || s->listedParent != owner || s->parent != owner || s->passMark == pass) continue;
        s->passMark = pass;
        const RECT r = Offset(s->rect, origin.x, origin.y);
        if ((s->style & WS_VISIBLE) && s->children.empty() && r == s->shownRect &&
            std::none_of(changed.begin(), changed.end(), [&](const RECT& c) { return Intersects(c, r); })) {
          quiet.push_back(h);  // kept as it is: nothing about it changes
          continue;
        }
        lookedAt.push_back(h);
        if (!KeepsPixelsUnderCover(*s, r, changed)) behind.push_back(h);
      }
      if (behind.size() > 1) {
        // In the order of the list.
        std::sort(behind.begin(), behind.end());
        std::vector<HWND> ordered;
        for (size_t i = list.size(); i-- > walked && ordered.size() < behind.size();) {
          if (std::binary_search(behind.begin(), behind.end(), list[i])) ordered.push_back(list[i]);
        }
        behind.swap(ordered);
      }
    } else {
      for (size_t i = list.size(); i-- > walked;) behind.push_back(list[i]);
    }
    for (HWND h : behind) Tree(h, inherited, origin);
    for (size_t i = walked; i-- > 0;) {
      if (!keeps[i]) Tree(list[i], inherited, origin);
    }
    // What is not at rest now, for the next pass.
    std::vector<HWND> unsettled;
    auto note = [&](HWND h) {
      Window* s = Find(h);
      if (!s || s->parent != owner) return;
      if (AtRest(*s, origin)) {
        s->listed = false;
      } else if (!s->listed || s->listedParent != owner) {
        s->listed = true;
        s->listedParent = owner;
        unsettled.push_back(h);
      }
    };
    if (restAtRest) {
      // Every window the list held was looked at: it holds those of them
      // that are still not at rest.
      for (HWND h : entries) {
        if (Window* s = Find(h); s && s->passMark == pass) s->listed = false;
      }
      for (HWND h : quiet) {
        Find(h)->listed = true;
        unsettled.push_back(h);
      }
      for (size_t i = 0; i < walked; ++i) note(list[i]);
      for (HWND h : lookedAt) note(h);
    } else if (book.known && book.origin == origin) {
      // The list holds: only the windows visited may have changed. (A window
      // kept under cover only loses shown parts: one at rest shows none.)
      unsettled.swap(entries);
      for (HWND h : behind) note(h);
      for (size_t i = 0; i < walked; ++i) {
        if (!keeps[i]) note(list[i]);
      }
      for (HWND h : covered) note(h);
      std::erase_if(unsettled, [&](HWND h) {
        const Window* s = Find(h);
        return !s || !s->listed || s->listedParent != owner || s->parent != owner;
      });
    } else {
      for (HWND h : entries) {
        if (Window* s = Find(h); s && s->listedParent == owner) s->listed = false;
      }
      for (HWND h : list) note(h);
      book.known = true;
      book.origin = origin;
    }
    unsettled.insert(unsettled.end(), book.unsettled.begin(), book.unsettled.end());
    book.unsettled.swap(unsettled);
  }

  // At rest in its sibling list at `origin`: no children, nothing shown,
  // and where it was last painted if it is shown. A pass that finds nothing
  // uncovered where such a window lies would keep it as it is (shown) or
  // visit it to no effect (hidden).
  static bool AtRest(const Window& w, POINT origin) {
    if (!w.children.empty() || !w.shownVis.empty()) return false;
    if (w.style & WS_VISIBLE) return w.shownRect == Offset(w.rect, origin.x, origin.y);
    return w.shownRect == RECT{};
  }

  // A shown window without children at `now`, the place where it was last
  // painted, covered wherever anything changed: it shows nothing new (also
  // where a former child of it was, which lies in the damage), and what it
  // showed under the cover goes; the rest stays as it is, since nothing
  // outside the damage changed for it. False for any other window, which is
  // then visited as usual.
  static bool KeepsPixelsUnderCover(Window& w, const RECT& now, const std::vector<RECT>& changed) {
    if (g_visitCovered || !(w.style & WS_VISIBLE) || !w.children.empty() || !(now == w.shownRect)) return false;
    for (const RECT& c : changed) {
      if (w.shownVis.empty()) break;
      if (Intersects(c, now)) Subtract(w.shownVis, c);  // the region lies within `now`
    }
    return true;
  }
};

// Owned top-level windows stay in front of their owners: any that fell behind
// (its owner was raised) moves to just in front of it.
void KeepOwnedInFront(Damage& dmg) {
  std::vector<HWND>& list = D().topLevel;
  for (size_t guard = 0; guard < list.size() * list.size() + 1; ++guard) {
    bool moved = false;
    for (size_t i = 0; i < list.size() && !moved; ++i) {
      Window* w = Find(list[i]);
      if (!w || !w->owner) continue;
      auto ownerPos = std::find(list.begin(), list.end(), w->owner);
      if (ownerPos == list.end() || static_cast<size_t>(ownerPos - list.begin()) > i) continue;
      HWND h = list[i];
      dmg.AddRect(ScreenRectOf(*w));
      list.erase(list.begin() + static_cast<long>(i));
      list.insert(std::find(list.begin(), list.end(), w->owner), h);
      moved = true;
    }
    if (!moved) return;
  }
}
}  // namespace

void Damage::Commit() {
  DesktopState& d = D();
  KeepOwnedInFront(*this);
  if (d.repaintOwed) {
    // The screen and the windows' shown regions are made afresh, which
    // takes in whatever this change exposes.
    ++d.generation;
    d.changeLogFloor = d.generation;
    d.changeLog.clear();
    RepaintWindow(0);
    PaintTaskBar(true);
    d.repaintOwed = false;
    TreeChanged();
    return;
  }
  if (rects_.empty() && desktopCandidates_.empty()) {
    // Nothing shows differently; hidden windows may have changed.
    if (treeChanged_) {
      ++d.generation;
      TreeChanged();
    }
    return;
  }
  ++d.generation;
  constexpr size_t kLogged = 512;
  // (Where a top-level window showed lies within its shown rectangle.)
  for (const RECT& r : rects_) d.changeLog.emplace_back(d.generation, r);
  while (d.changeLog.size() > kLogged) {
    d.changeLogFloor = d.changeLog.front().first;
    d.changeLog.pop_front();
  }
  // Desktop background uncovered where a changed top-level window used to be.
  if (!desktopCandidates_.empty()) {
    std::vector<RECT> bare = desktopCandidates_;
    for (HWND h : d.topLevel) {
      Window* w = Find(h);
      if (w && ShownChain(*w)) Subtract(bare, ScreenRectOf(*w));
    }
    IntersectRegion(bare, WorkAreaRect());
    for (const RECT& r : bare) {
      for (int y = r.top; y < r.bottom; ++y) {
        std::fill(&d.screen.At(r.left, y), &d.screen.At(r.left, y) + (r.right - r.left), d.desktopPixel);
      }
      ScreenChanged(r);
    }
  }
  try {
    PaintPass pass{rects_, parentAreas_};
    pass.Siblings(d.topLevel, 0, {}, POINT{0, 0}, RECT{0, 0, d.screen.width, d.screen.height}, true);
    PaintTaskBar(false);
  } catch (const std::bad_alloc&) {
    // The pass stopped part way: the change that made it goes on failing
    // (the caller is told), and the next change paints everything anew.
    d.repaintOwed = true;
    throw;
  }
  TreeChanged();
}

// ---- Operations used by the Win32 calls --------------------------------------

HWND CreateWindowImpl(DWORD exStyle, const char* className, const char* caption, DWORD style, int x,
                      int y, int width, int height, HWND parent) {
  DesktopState& d = D();
  bool child = (style & WS_CHILD) && parent;
  if (parent && !Find(parent)) return 0;
  auto w = std::make_unique<Window>();
  w->hwnd = d.nextHandle;
  d.nextHandle += kHandleStep;
  w->style = style;
  w->exStyle = exStyle;
  w->className = className ? className : "";
  w->caption = caption ? caption : "";
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  w->parent = child ? parent : 0;
  if (parent && !child) {
    // The owner is always a top-level window.
    HWND o = parent;
    while (Find(o)->parent) o = Find(o)->parent;
    w->owner = o;
    ++Find(o)->ownedCount;
  }
  SyncImage(*w);
  HWND h = w->hwnd;
  const size_t slot = (h - kFirstHandle) / kHandleStep;
  if (d.slots.size() <= slot) d.slots.resize(slot + 1, nullptr);
  d.slots[slot] = w.get();
  d.windows[h] = std::move(w);
  Window* pw = Find(h);
  InsertFront(SiblingList(*pw), h);
  Damage dmg;
  dmg.Add(h);
  dmg.Commit();
  return h;
}

void DestroyTree(HWND h, Damage& dmg) {
  Window* w = Find(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) DestroyTree(c, dmg);
  DesktopState& d = D();
  if (Window* o = w->owner ? Find(w->owner) : nullptr) --o->ownedCount;
  Unlink(SiblingList(*w), h);
  if (d.focus == h) d.focus = 0;
  if (d.capture == h) d.capture = 0;
  ForgetWindowInput(h);
  d.slots[(h - kFirstHandle) / kHandleStep] = nullptr;
  d.windows.erase(h);
}

}  // namespace detail

using namespace detail;

// ---- The graphics contract ---------------------------------------------------

Surface& Screen() { return D().screen; }

bool WindowExists(HWND hwnd) { return Find(hwnd) != nullptr; }

RECT WindowScreenRect(HWND hwnd) {
  if (!hwnd) return RECT{0, 0, D().screen.width, D().screen.height};
  Window* w = Find(hwnd);
  return w ? ScreenRectOf(*w) : RECT{};
}

RECT ClientScreenRect(HWND hwnd) {
  if (!hwnd) return RECT{0, 0, D().screen.width, D().screen.height};
  Window* w = Find(hwnd);
  return w ? ClientScreenOf(*w) : RECT{};
}

namespace {
// The rectangle a window's visible region is cut from: the window (or its
// client area) inside the work area (the task bar covers the bottom strip)
// and inside the client area of every ancestor.
RECT VisibleBound(const Window& w, bool nonClient) {
  RECT r = Intersect(nonClient ? ScreenRectOf(w) : ClientScreenOf(w), WorkAreaRect());
  for (HWND a = w.parent; a && !Empty(r); a = Find(a)->parent) r = Intersect(r, ClientScreenOf(*Find(a)));
  return r;
}

// The visible region of a shown window, cut from `bound` as the tree is now.
void CutVisibleRegion(const Window& w, const RECT& r, std::vector<RECT>& out) {
  out.clear();
  if (Empty(r)) return;
  out.push_back(r);
  // Everything in front of the window or of one of its ancestors covers it.
  for (const Window* cur = &w; cur && !out.empty(); cur = cur->parent ? Find(cur->parent) : nullptr) {
    POINT o = cur->parent ? ClientOrigin(cur->parent) : POINT{0, 0};
    for (HWND s : SiblingList(*cur)) {
      if (s == cur->hwnd) break;
      Window* sw = Find(s);
      if (!sw || !(sw->style & WS_VISIBLE)) continue;
      const RECT cut = Offset(sw->rect, o.x, o.y);
      if (Intersects(cut, r)) {
        Subtract(out, cut);  // the region lies within r
        if (out.empty()) break;
      }
    }
  }
  if (w.style & WS_CLIPCHILDREN) {
    // Children show only inside the client area: a child reaching over the
    // frame leaves the frame to its parent.
    POINT o = ClientOrigin(w.hwnd);
    const RECT client = ClientScreenOf(w);
    for (HWND c : w.children) {
      Window* cw = Find(c);
      if (cw && (cw->style & WS_VISIBLE)) Subtract(out, Intersect(Offset(cw->rect, o.x, o.y), client));
    }
  }
}
}  // namespace

void VisibleRegion(HWND hwnd, bool nonClient, std::vector<RECT>& out) {
  out.clear();
  DesktopState& d = D();
  if (!hwnd) {
    // The screen DC draws over everything.
    out.push_back(RECT{0, 0, d.screen.width, d.screen.height});
    return;
  }
  Window* w = Find(hwnd);
  if (!w || !ShownChain(*w)) return;
  int slot = nonClient ? 1 : 0;
  if (w->visGen[slot] == d.generation) {
    out = w->vis[slot];
    return;
  }
  const RECT r = VisibleBound(*w, nonClient);
  // Whatever changed since the region was cut and could change it (a window
  // in front moved, hid, came or went, a clipped child changed, the window
  // itself or an ancestor moved or restacked) touched the screen inside the
  // rectangle it was cut from: while nothing did, the region holds.
  if (w->visGen[slot] != 0 && w->visGen[slot] >= d.changeLogFloor && w->visBound[slot] == r) {
    bool holds = true;
    for (auto it = d.changeLog.rbegin(); it != d.changeLog.rend() && it->first > w->visGen[slot]; ++it) {
      if (Intersects(it->second, r)) {
        holds = false;
        break;
      }
    }
    if (holds) {
      w->visGen[slot] = d.generation;
      out = w->vis[slot];
      return;
    }
  }
  CutVisibleRegion(*w, r, out);
  w->vis[slot] = out;
  w->visGen[slot] = d.generation;
  w->visBound[slot] = r;
}

void VisibleRegionAfresh(HWND hwnd, bool nonClient, std::vector<RECT>& out) {
  out.clear();
  if (!hwnd) return VisibleRegion(0, nonClient, out);
  const Window* w = Find(hwnd);
  if (w && ShownChain(*w)) CutVisibleRegion(*w, VisibleBound(*w, nonClient), out);
}

Surface* PersistentImage(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  SyncImage(*w);
  return &w->image;
}

void ScreenChanged(const RECT& screenRect) { BackendScreenChanged(screenRect); }

namespace {
void RepaintTree(HWND h, bool nonClientOnly) {
  Window* w = Find(h);
  if (!w) return;
  std::vector<RECT> vis;
  VisibleRegion(h, true, vis);
  PaintRects(*w, vis, !nonClientOnly);
  w->shownVis = vis;
  w->shownRect = ShownChain(*w) ? ScreenRectOf(*w) : RECT{};
  MarkUnsettled(*w);
  if (nonClientOnly) return;
  std::vector<HWND> kids = w->children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) RepaintTree(*it, false);
}

// The desktop and every window, back to front (the task bar not yet).
void RepaintAllWindows() {
  DesktopState& d = D();
  std::fill(d.screen.px.begin(), d.screen.px.end(), d.desktopPixel);
  std::vector<HWND> tops = d.topLevel;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) RepaintTree(*it, false);
}
}  // namespace

void RepaintWindow(HWND hwnd) {
  if (!hwnd) {
    DesktopState& d = D();
    RepaintAllWindows();
    PaintTaskBar(true);
    ScreenChanged(RECT{0, 0, d.screen.width, d.screen.height});
    return;
  }
  RepaintTree(hwnd, false);
}

void RepaintIfOwed() {
  if (!D().repaintOwed) return;
  Damage whole;
  whole.Commit();
}

Surface RepaintedScreen() {
  DesktopState& d = D();
  struct Shown {
    Window* w;
    RECT rect;
    std::vector<RECT> vis;
    bool listed;  // the windows come back as they were: so do their notes
  };
  std::vector<Shown> kept;
  kept.reserve(d.windows.size());
  for (auto& [h, w] : d.windows) kept.push_back(Shown{w.get(), w->shownRect, w->shownVis, w->listed});
  Surface before = d.screen;
  g_pixelByPixel = true;
  RepaintAllWindows();
  g_pixelByPixel = false;
  DrawTaskBarAsItIs();
  Surface out = std::move(d.screen);
  d.screen = std::move(before);
  for (Shown& k : kept) {
    k.w->shownRect = k.rect;
    k.w->shownVis = std::move(k.vis);
    // (An entry the repaint added for a window not listed before is stale.)
    if (!k.listed) k.w->listed = false;
  }
  return out;
}

void SetVisitCoveredWindows(bool every) { g_visitCovered = every; }

void detail::RepaintCaption(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  const int cap = CaptionHeight(*w);
  if (cap > 0) {
    // Only the band shows the caption's text and the active colour.
    const RECT sr = ScreenRectOf(*w);
    const int f = FrameThickness(*w);
    std::vector<RECT> vis;
    VisibleRegion(hwnd, true, vis);
    IntersectRegion(vis, RECT{sr.left + f, sr.top + f, sr.right - f, sr.top + f + cap});
    PaintRects(*w, vis, false);
  }
  PaintTaskBar(false);
}

std::vector<HWND> detail::ActiveChain() {
  std::vector<HWND> chain;
  for (HWND a = D().active; a && Find(a); a = Find(a)->parent) chain.push_back(a);
  return chain;
}

void detail::RepaintActivationChange(const std::vector<HWND>& before) {
  const std::vector<HWND> after = ActiveChain();
  auto in = [](const std::vector<HWND>& list, HWND h) { return std::find(list.begin(), list.end(), h) != list.end(); };
  for (HWND h : before) {
    if (!in(after, h)) RepaintCaption(h);
  }
  for (HWND h : after) {
    if (!in(before, h)) RepaintCaption(h);
  }
  PaintTaskBar(false);
}

void ResetDesktop() {
  DesktopState& d = D();
  CaptionTextPainter painter = d.captionPainter;
  ExposeListener listener = d.exposeListener;
  delete g_desktop;
  g_desktop = nullptr;
  EnsureInit();
  g_desktop->captionPainter = painter;
  g_desktop->exposeListener = listener;
  ResetInputState();
  ResetManager();
  PaintTaskBar(true);
  StopScript();
  ScreenChanged(RECT{0, 0, g_desktop->screen.width, g_desktop->screen.height});
}

void SetWindowBackground(HWND hwnd, COLORREF color) {
  if (Window* w = Find(hwnd)) w->backPixel = PixelFromColor(color);
}

COLORREF GetWindowBackground(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? ColorFromPixel(w->backPixel) : CLR_INVALID;
}

void ClearPersistentImage(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  SyncImage(*w);
  std::fill(w->image.px.begin(), w->image.px.end(), w->backPixel);
  RepaintWindow(hwnd);
}

std::vector<HWND> TakeResizedWindows() {
  std::vector<HWND> out;
  out.swap(D().resized);
  return out;
}

RECT NonClientInsets(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return RECT{};
  RECT c = ClientInWindow(*w);
  return RECT{c.left, c.top, Width(w->rect) - c.right, Height(w->rect) - c.bottom};
}

RECT CaptionRect(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return RECT{};
  int cap = CaptionHeight(*w);
  if (!cap) return RECT{};
  int f = FrameThickness(*w);
  return RECT{f, f, Width(w->rect) - f, f + cap - 1};
}

RECT CloseBoxRect(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? CloseBox(*w) : RECT{};
}

void SetCloseBoxEnabled(HWND hwnd, bool enabled) {
  Window* w = Find(hwnd);
  if (!w || w->closeDisabled == !enabled) return;
  w->closeDisabled = !enabled;
  RepaintCaption(hwnd);
}

bool CloseBoxEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && !w->closeDisabled;
}

void SetCaptionTextPainter(CaptionTextPainter painter) { D().captionPainter = std::move(painter); }
void SetExposeListener(ExposeListener listener) { D().exposeListener = std::move(listener); }

std::vector<HWND> TopLevelWindows() { return D().topLevel; }
std::vector<HWND> ChildWindows(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->children : std::vector<HWND>{};
}

std::uint64_t WindowTreeGeneration() { return D().generation; }

void SetWindowCursor(HWND hwnd, std::uint32_t cursor) {
  if (Window* w = Find(hwnd)) w->cursor = cursor;
  UpdatePointerCursor();
}
std::uint32_t GetWindowCursor(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->cursor : 0;
}
std::uint32_t CurrentCursorShape() { return D().currentCursor; }

// ---- Win32 window calls -----------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* caption, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE, void*) {
  HWND h = CreateWindowImpl(exStyle, className, caption, style, x, y, width, height, parent);
  if (!h) return 0;
  Find(h)->id = static_cast<LONG>(menu);
  if ((style & WS_VISIBLE) && !(style & WS_CHILD)) SetActiveWindow(h);
  return h;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  DesktopState& d = D();
  // The windows it owns go first.
  std::vector<HWND> owned;
  if (w->ownedCount > 0) {
    for (auto& [h, win] : d.windows) {
      if (win->owner == hwnd) owned.push_back(h);
    }
  }
  for (HWND o : owned) DestroyWindow(o);
  w = Find(hwnd);
  if (!w) return TRUE;
  bool activeInside = false;
  for (HWND a = d.active; a; a = Find(a) ? Find(a)->parent : 0) {
    if (a == hwnd) activeInside = true;
  }
  HWND next = 0;
  if (activeInside) {
    // Activation passes to the next visible window below the destroyed one.
    std::vector<HWND>& sibs = SiblingList(*w);
    auto it = std::find(sibs.begin(), sibs.end(), hwnd);
    for (++it; it != sibs.end(); ++it) {
      Window* s = Find(*it);
      if (s && ShownChain(*s)) {
        next = *it;
        break;
      }
    }
    if (!next && w->parent) next = w->parent;
  }
  const std::vector<HWND> chain = ActiveChain();
  Damage dmg;
  dmg.Add(hwnd);
  // The active window's surviving ancestors stay active until the next is
  // activated, so that their captions are not painted twice.
  const HWND survivor = w->parent;
  DestroyTree(hwnd, dmg);
  if (activeInside) d.active = survivor;
  dmg.Commit();
  if (next) SetActiveWindow(next);
  RepaintActivationChange(chain);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && ShownChain(*w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  ++D().generation;
  TreeChanged();
  return wasDisabled;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  bool show = cmd != SW_HIDE;
  bool activate = show && !(w->style & WS_CHILD) && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE;
  if (show != static_cast<bool>(was)) {
    if (!show) {
      bool activeInside = false;
      for (HWND a = D().active; a; a = Find(a) ? Find(a)->parent : 0) {
        if (a == hwnd) activeInside = true;
      }
      if (activeInside) DeactivateWindow(hwnd);
      w = Find(hwnd);
    }
    Damage dmg;
    dmg.Add(hwnd);
    if (show) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    if (!show && D().focus) {
      for (HWND f = D().focus; f; f = Find(f) ? Find(f)->parent : 0) {
        if (f == hwnd) {
          D().focus = 0;
          break;
        }
      }
    }
    dmg.Add(hwnd);
    dmg.Commit();
  }
  if (activate) SetActiveWindow(hwnd);
  return was;
}

namespace {
// True when the persistent image was made anew (with `cover` where given).
bool Reposition(Window& w, const RECT& r, const Surface::Cover* cover = nullptr) {
  if (r == w.rect) return false;  // nothing moves: nothing to repaint
  Damage dmg;
  dmg.Add(w.hwnd);
  w.rect = r;
  const bool made = SyncImage(w, cover);
  dmg.Add(w.hwnd);
  dmg.Commit();
  return made;
}
}  // namespace

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // The window is always repainted from its persistent image, whatever the
  // repaint flag says: nothing else would restore the exposed pixels.
  Reposition(*w, RECT{x, y, x + std::max(0, width), y + std::max(0, height)});
  return TRUE;
}

bool MoveWindowCovering(HWND hwnd, int x, int y, int width, int height, const Surface::Cover& cover) {
  Window* w = Find(hwnd);
  if (!w) return false;
  return Reposition(*w, RECT{x, y, x + std::max(0, width), y + std::max(0, height)}, &cover);
}

namespace {
void Restack(Window& w, HWND insertAfter) {
  std::vector<HWND>& list = SiblingList(w);
  Unlink(list, w.hwnd);
  if (insertAfter == HWND_TOPMOST) {
    w.exStyle |= WS_EX_TOPMOST;
    InsertFront(list, w.hwnd);
  } else if (insertAfter == HWND_NOTOPMOST) {
    w.exStyle &= ~WS_EX_TOPMOST;
    InsertFront(list, w.hwnd);
  } else if (insertAfter == HWND_TOP) {
    InsertFront(list, w.hwnd);
  } else if (insertAfter == HWND_BOTTOM) {
    w.exStyle &= ~WS_EX_TOPMOST;
    list.push_back(w.hwnd);
  } else {
    auto it = std::find(list.begin(), list.end(), insertAfter);
    if (it == list.end()) {
      InsertFront(list, w.hwnd);
    } else {
      // Keep the bands: a non-topmost window never goes in front of a topmost one.
      size_t pos = static_cast<size_t>(it - list.begin()) + 1;
      if (!(w.exStyle & WS_EX_TOPMOST)) {
        while (pos < list.size() && IsTopmost(list[pos])) ++pos;
      }
      list.insert(list.begin() + static_cast<long>(pos), w.hwnd);
    }
  }
}
}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // What the call may change, to tell a call that changes nothing.
  const RECT wasRect = w->rect;
  const DWORD wasStyle = w->style, wasEx = w->exStyle;
  const bool restacks = !(flags & SWP_NOZORDER);
  const std::vector<HWND> wasOrder = restacks ? SiblingList(*w) : std::vector<HWND>{};
  Damage dmg;
  dmg.Add(hwnd);
  RECT r = w->rect;
  if (!(flags & SWP_NOMOVE)) r = RECT{x, y, x + Width(r), y + Height(r)};
  if (!(flags & SWP_NOSIZE)) r.right = r.left + std::max(0, cx), r.bottom = r.top + std::max(0, cy);
  w->rect = r;
  SyncImage(*w);
  if (!(flags & SWP_NOZORDER)) Restack(*w, insertAfter);
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  // Raising a window that is already in front, or moving it to where it is,
  // shows nothing new.
  if (w->rect == wasRect && w->style == wasStyle && w->exStyle == wasEx &&
      (!restacks || SiblingList(*w) == wasOrder))
    return TRUE;
  dmg.Add(hwnd);
  dmg.Commit();
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HWND SetParent(HWND hwnd, HWND newParent) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (newParent && !Find(newParent)) return 0;
  for (HWND a = newParent; a; a = Find(a)->parent) {
    if (a == hwnd) return 0;  // would make a cycle
  }
  HWND old = w->parent;
  const std::vector<HWND> chain = ActiveChain();
  Damage dmg;
  dmg.Add(hwnd);
  Unlink(SiblingList(*w), hwnd);
  w->parent = newParent;
  InsertFront(SiblingList(*w), hwnd);
  // A window that was top-level no longer covers the desktop; one that becomes
  // top-level must not inherit stale child bookkeeping.
  w->shownRect = RECT{};
  dmg.Add(hwnd);
  dmg.Commit();
  // The active window's ancestors show the active colour: they may be others now.
  RepaintActivationChange(chain);
  return old;
}

HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->parent : 0;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (relation == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  std::vector<HWND>& list = SiblingList(*w);
  auto it = std::find(list.begin(), list.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return (it + 1) != list.end() ? *(it + 1) : 0;
    case GW_HWNDPREV: return it != list.begin() ? *(it - 1) : 0;
    default: return 0;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) return D().topLevel.empty() ? 0 : D().topLevel.front();
  Window* w = Find(hwnd);
  return w && !w->children.empty() ? w->children.front() : 0;
}

HWND GetDesktopWindow() { return 0; }

LONG GetWindowLongA(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWL_ID: return w->id;
    case GWL_USERDATA: return w->userData;
    default: return 0;
  }
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  LONG old = GetWindowLongA(hwnd, index);
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    Damage dmg;
    dmg.Add(hwnd);
    if (index == GWL_STYLE) w->style = static_cast<DWORD>(value);
    else w->exStyle = static_cast<DWORD>(value);
    SyncImage(*w);
    w->shownRect = RECT{};  // the frame changed: repaint the whole window
    dmg.Add(hwnd);
    dmg.Commit();
  } else if (index == GWL_ID) {
    w->id = value;
  } else if (index == GWL_USERDATA) {
    w->userData = value;
  }
  return old;
}

BOOL SetWindowTextA(HWND hwnd, const std::string& cp932) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (w->caption == cp932) return TRUE;
  w->caption = cp932;
  RepaintCaption(hwnd);
  return TRUE;
}

std::string GetWindowTextA(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->caption : std::string();
}

std::string GetClassNameA(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->className : std::string();
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (hwnd && !Find(hwnd)) return FALSE;
  *rect = WindowScreenRect(hwnd);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (hwnd && !Find(hwnd)) return FALSE;
  RECT c = ClientScreenRect(hwnd);
  *rect = RECT{0, 0, Width(c), Height(c)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  if (!pt || (hwnd && !Find(hwnd))) return FALSE;
  RECT c = ClientScreenRect(hwnd);
  pt->x += c.left;
  pt->y += c.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  if (!pt || (hwnd && !Find(hwnd))) return FALSE;
  RECT c = ClientScreenRect(hwnd);
  pt->x -= c.left;
  pt->y -= c.top;
  return TRUE;
}

int GetSystemMetrics(int index) {
  DesktopState& d = D();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return d.screen.width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return d.screen.height;
    case SM_CYCAPTION: return kCaption;
    case SM_CYSMCAPTION: return kSmallCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return kFixedFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kFrame;
    case SM_CXEDGE:
    case SM_CYEDGE: return kEdge;
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    default: return 0;
  }
}

namespace {
HWND HitTest(const std::vector<HWND>& list, POINT pt) {
  for (HWND h : list) {
    Window* w = Find(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (!Contains(ScreenRectOf(*w), pt.x, pt.y)) continue;
    // Children only where the parent's client area is.
    if (Contains(ClientScreenOf(*w), pt.x, pt.y)) {
      HWND deeper = HitTest(w->children, pt);
      if (deeper) return deeper;
    }
    if (w->parent && (w->style & WS_DISABLED)) return 0;  // passes to the parent
    return h;
  }
  return 0;
}
}  // namespace

HWND WindowFromPoint(POINT pt) {
  DesktopState& d = D();
  if (!Contains(RECT{0, 0, d.screen.width, d.screen.height}, pt.x, pt.y)) return 0;
  if (Contains(TaskBarRect(), pt.x, pt.y)) return 0;  // the task bar is the desktop's own
  return HitTest(d.topLevel, pt);
}

HWND ChildWindowFromPoint(HWND parent, POINT clientPt) {
  Window* w = Find(parent);
  if (!w) return 0;
  RECT c = ClientScreenOf(*w);
  POINT s{clientPt.x + c.left, clientPt.y + c.top};
  if (!Contains(ScreenRectOf(*w), s.x, s.y)) return 0;
  for (HWND h : w->children) {
    Window* cw = Find(h);
    if (cw && Contains(ScreenRectOf(*cw), s.x, s.y)) return h;
  }
  return parent;
}

// ---- Activation and focus ---------------------------------------------------

HWND SetActiveWindow(HWND hwnd) {
  DesktopState& d = D();
  HWND prev = d.active;
  Window* w = Find(hwnd);
  if (!w) return prev;
  // Raise the window and its ancestors in their sibling lists.
  Damage dmg;
  for (Window* cur = w; cur; cur = cur->parent ? Find(cur->parent) : nullptr) {
    std::vector<HWND>& list = SiblingList(*cur);
    auto it = std::find(list.begin(), list.end(), cur->hwnd);
    size_t front = 0;
    if (!(cur->exStyle & WS_EX_TOPMOST)) {
      while (front < list.size() && IsTopmost(list[front])) ++front;
    }
    const size_t at = static_cast<size_t>(it - list.begin());
    if (at == front) continue;
    // Behind the status bars of its parent is as far forward as a child goes:
    // one already there is not raised (nothing would show differently).
    if (at == FrontPlace(list, cur->hwnd, at)) continue;
    dmg.Add(cur->hwnd);
    list.erase(list.begin() + static_cast<long>(at));
    InsertFront(list, cur->hwnd);
    dmg.Add(cur->hwnd);
  }
  const std::vector<HWND> oldChain = ActiveChain();
  d.active = hwnd;
  bool focusInside = false;
  for (HWND f = d.focus; f && Find(f); f = Find(f)->parent) {
    if (f == hwnd) focusInside = true;
  }
  if (!focusInside) d.focus = hwnd;
  dmg.Commit();
  RepaintActivationChange(oldChain);
  return prev;
}

HWND GetActiveWindow() { return D().active; }
BOOL SetForegroundWindow(HWND hwnd) {
  if (!Find(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}
HWND GetForegroundWindow() { return D().active; }

void DeactivateWindow(HWND hwnd) {
  DesktopState& d = D();
  Window* w = Find(hwnd);
  if (!w) return;
  std::vector<HWND>& list = SiblingList(*w);
  auto it = std::find(list.begin(), list.end(), hwnd);
  HWND next = 0;
  for (++it; it != list.end(); ++it) {
    Window* s = Find(*it);
    if (s && ShownChain(*s)) {
      next = *it;
      break;
    }
  }
  if (!next) next = w->parent;
  // Activate without raising: the window below keeps its place.
  const std::vector<HWND> before = ActiveChain();
  d.active = next;
  d.focus = next;
  RepaintActivationChange(before);
}

HWND SetFocus(HWND hwnd) {
  DesktopState& d = D();
  HWND prev = d.focus;
  if (!hwnd) {
    d.focus = 0;
    return prev;
  }
  Window* w = Find(hwnd);
  if (!w) return 0;
  // The nearest window that can be active (not a WS_CHILD) is activated first.
  HWND owner = hwnd;
  while (Find(owner) && (Find(owner)->style & WS_CHILD) && Find(owner)->parent) owner = Find(owner)->parent;
  bool ownerActive = false;
  for (HWND a = d.active; a && Find(a); a = Find(a)->parent) {
    if (a == owner) ownerActive = true;
  }
  if (!ownerActive) SetActiveWindow(owner);
  d.focus = hwnd;
  return prev;
}

HWND GetFocus() { return D().focus; }

HWND SetCapture(HWND hwnd) {
  HWND prev = D().capture;
  if (Find(hwnd)) D().capture = hwnd;
  return prev;
}
BOOL ReleaseCapture() {
  D().capture = 0;
  return TRUE;
}
HWND GetCapture() { return D().capture ? D().capture : ImplicitCapture(); }

namespace {
void RepaintChildrenIn(const Window& w, const RECT& area) {
  std::vector<HWND> kids = w.children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    Window* k = Find(*it);
    if (!k) continue;
    std::vector<RECT> kv;
    VisibleRegion(*it, true, kv);
    IntersectRegion(kv, area);
    PaintRects(*k, kv, true);
    RepaintChildrenIn(*k, area);
  }
}
}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  if (!hwnd) {
    RepaintWindow(0);
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    RepaintWindow(hwnd);
    return TRUE;
  }
  RECT c = ClientScreenOf(*w);
  RECT area = Offset(*rect, c.left, c.top);
  std::vector<RECT> vis;
  VisibleRegion(hwnd, false, vis);
  IntersectRegion(vis, area);
  PaintRects(*w, vis, true);
  RepaintChildrenIn(*w, area);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

}  // namespace vplat

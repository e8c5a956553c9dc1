// Composing font windows: the elements of the selected windows that meet the
// band become one new font window at (224, 8), its first picture copied from
// the screen pixel by pixel.
#include <algorithm>
#include <new>
#include <cstring>

#include "editing/editing.h"
#include "files/liststore.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "platform/desktop/surface.h"
#include "platform/desktop/user32.h"
#include "platform/forms/form.h"
#include "platform/gdi/gdi32.h"

namespace velmora::editing {

namespace {

constexpr std::int32_t kOpenLow = 32767, kOpenHigh = -32767;
constexpr std::int32_t kWhite = 0xFFFFFF;

bool WindowExists(int n) {
  if (n < kFirstFontWin || n >= kTableSize) return false;
  const vforms::Form* f = Forms[static_cast<std::size_t>(n)];
  return f != nullptr && f->Exists() && FormHwnd[static_cast<std::size_t>(n)] != 0;
}

RECT ScreenRectOf(HWND h) {
  RECT r{};
  vplat::GetWindowRect(h, &r);
  return r;
}

void SetMainPointer(int shape) {
  if (Forms[kMainForm] != nullptr && Forms[kMainForm]->Exists()) Forms[kMainForm]->SetMousePointer(shape);
}

bool FitsInt16(long long v) { return v >= -32768 && v <= 32767; }

// The composition made nothing: the gathered list goes and the target record
// is left empty, so nothing of it (a square-root count, say) reaches the next
// window made at that number.
void DropComposition() {
  ElemListBuf.clear();
  ElemListBuf.shrink_to_fit();
  ElemListLen = 0;
  FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(NextWinIdx));
  FreeFontWindowHeaps(rec);
  rec = FontWindowRecord{};
  SetMainPointer(vforms::kPointerArrow);
}


bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Whether every pixel of the screen rectangle r of a font window shows on the
// screen, the window being in front of its siblings: r lies on the screen,
// inside the main form's client area, and under no other top-level window of
// the program.
bool WhollyShown(const RECT& r) {
  if (r.left < 0 || r.top < 0 || r.right > vplat::GetSystemMetrics(vplat::SM_CXSCREEN) ||
      r.bottom > vplat::GetSystemMetrics(vplat::SM_CYSCREEN))
    return false;
  RECT c{};
  vplat::GetClientRect(FormHwnd[kMainForm], &c);
  POINT o{0, 0};
  vplat::ClientToScreen(FormHwnd[kMainForm], &o);
  if (r.left < o.x || r.top < o.y || r.right > o.x + c.right || r.bottom > o.y + c.bottom) return false;
  for (int i = 1; i < kTableSize; ++i) {
    if (i == kFirstFontWin) i = kLabelWin;  // font windows are children of the main form
    const HWND w = FormHwnd[static_cast<std::size_t>(i)];
    if (w == 0 || !vplat::IsWindow(w) || !vplat::IsWindowVisible(w) || vplat::GetParent(w) == FormHwnd[kMainForm])
      continue;
    if (Overlap(ScreenRectOf(w), r)) return false;
  }
  return true;
}

// Whether another window on the main form (a font window, the panel, the
// status bar, the correction dialog's labels, the fraction's parts) lies over
// the screen rectangle r of font window h.
bool CoveredOnMainForm(HWND h, const RECT& r) {
  auto covers = [&](HWND w) {
    return w != 0 && w != h && vplat::IsWindow(w) && vplat::IsWindowVisible(w) && Overlap(ScreenRectOf(w), r);
  };
  if (covers(MenbHwnd) || covers(StatusHwnd[0])) return true;
  for (int i = kFirstFontWin; i < kTableSize; ++i) {
    if (i == NextWinIdx && i < kLabelWin) i = kLabelWin;  // no windows between
    if (covers(FormHwnd[static_cast<std::size_t>(i)])) return true;
  }
  return false;
}

// The pixels of SrcWin's content box (screen rectangle `win` of window h) as
// the screen shows them, into the canvas at SrcOffX, SrcOffY; a pixel that is
// not visible keeps the canvas colour. A box that shows whole is copied in
// one block, any other pixel by pixel.
void CopyContentPixels(HWND h, const RECT& win, std::vector<std::uint32_t>& canvas, int cw, int ch) {
  if (SrcW <= 0 || SrcH <= 0) return;
  auto put = [&](int x, int y, std::uint32_t px) {
    const int cx = SrcOffX + x, cy = SrcOffY + y;
    if (cx < 0 || cy < 0 || cx >= cw || cy >= ch) return;
    canvas[static_cast<std::size_t>(cy) * static_cast<std::size_t>(cw) + static_cast<std::size_t>(cx)] = px;
  };
  // The window's DC and the copy's DC and bitmap go on every way out, a
  // reading that fails for memory among them.
  struct Reading {
    HWND hwnd;
    HDC dc, mem = 0;
    HBITMAP bmp = 0;
    HGDIOBJ old = 0;
    ~Reading() {
      if (old != 0) vplat::SelectObject(mem, old);
      if (bmp != 0) vplat::DeleteObject(bmp);
      if (mem != 0) vplat::DeleteDC(mem);
      if (dc != 0) vplat::ReleaseDC(hwnd, dc);
    }
  } reading{h, vplat::GetDC(h)};
  const HDC dc = reading.dc;
  const RECT box{win.left + SrcMarginX, win.top + SrcMarginY, win.left + SrcMarginX + SrcW, win.top + SrcMarginY + SrcH};
  if (WhollyShown(box)) {
    reading.mem = vplat::CreateCompatibleDC(dc);
    reading.bmp = vplat::CreateCompatibleBitmap(dc, SrcW, SrcH);
    const HDC mem = reading.mem;
    const HBITMAP bmp = reading.bmp;
    reading.old = vplat::SelectObject(mem, bmp);
    vplat::BitBlt(mem, 0, 0, SrcW, SrcH, dc, SrcMarginX, SrcMarginY, vplat::SRCCOPY);
    vplat::SelectObject(mem, reading.old);
    reading.old = 0;
    vplat::BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = SrcW;
    bi.bmiHeader.biHeight = -SrcH;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = vplat::BI_RGB;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(SrcW) * static_cast<std::size_t>(SrcH));
    const int got = vplat::GetDIBits(mem, bmp, 0, static_cast<UINT>(SrcH), rows.data(), &bi, vplat::DIB_RGB_COLORS);
    if (got == SrcH) {
      for (int y = 0; y < SrcH; ++y)
        for (int x = 0; x < SrcW; ++x) put(x, y, rows[static_cast<std::size_t>(y) * SrcW + x] & 0xFFFFFF);
      return;
    }
  }
  for (int y = 0; y < SrcH; ++y)
    for (int x = 0; x < SrcW; ++x) {
      const COLORREF c = vplat::GetPixel(dc, SrcMarginX + x, SrcMarginY + y);
      if (c != CLR_INVALID) put(x, y, vplat::PixelFromColor(c));
    }
}

}  // namespace

void GetContentBox() {
  const WindowState& st = WinRec.at(static_cast<std::size_t>(SrcWin)).States[1];
  SrcMarginX = st.InsetX;
  SrcMarginY = st.InsetY;
  SrcW = st.ContentW;
  SrcH = st.ContentH;
}

void BeginComposition() {
  TakenL = TakenT = kOpenLow;
  TakenR = TakenB = kOpenHigh;
  ComposeCount = 0;
  ElemListLen = 0;
  ElemListBuf.clear();
  ComposePartial = 0;
  TakenMinX = TakenMinY = kOpenLow;
}

void AppendElementsInBand() {
  const FontWindowRecord& src = WinRec.at(static_cast<std::size_t>(SrcWin));
  FontWindowRecord& dst = WinRec.at(static_cast<std::size_t>(NextWinIdx));
  dst.RootCount = static_cast<std::uint8_t>(std::min(255, dst.RootCount + src.RootCount));
  const std::uint8_t* list = ListBytesOf(src, 1);
  if (list == nullptr) return;
  const std::size_t size = static_cast<std::size_t>(src.ListBytes);
  std::size_t at = 0;
  for (int i = 0; i < src.ElementCount; ++i) {
    if (at + kElementHeaderBytes > size) break;
    ElemHdr = ReadHeaderBytes(list + at);
    const std::int32_t len = ElemHdr.Length;
    if (len < kElementHeaderBytes || static_cast<std::size_t>(len) > size - at) break;  // a damaged list ends here
    const long long gx = static_cast<long long>(ElemHdr.X) + SrcOffX;
    const long long gy = static_cast<long long>(ElemHdr.Y) + SrcOffY;
    const long long left = gx + BandL, top = gy + BandT;
    const long long right = left + ElemHdr.W - 1, bottom = top + ElemHdr.H - 1;
    const bool meets = !(left > PickR || right < PickL || top > PickB || bottom < PickT);
    if (!meets || !FitsInt16(gx) || !FitsInt16(gy)) {
      ComposePartial = 1;
      at += static_cast<std::size_t>(len);
      continue;
    }
    TakenL = static_cast<std::int32_t>(std::min<long long>(TakenL, left));
    TakenT = static_cast<std::int32_t>(std::min<long long>(TakenT, top));
    TakenR = static_cast<std::int32_t>(std::max<long long>(TakenR, right));
    TakenB = static_cast<std::int32_t>(std::max<long long>(TakenB, bottom));
    TakenMinX = static_cast<std::int16_t>(std::min<long long>(TakenMinX, gx));
    TakenMinY = static_cast<std::int16_t>(std::min<long long>(TakenMinY, gy));
    const std::size_t end = ElemListBuf.size();
    ElemListBuf.resize(end + static_cast<std::size_t>(len));
    std::memcpy(ElemListBuf.data() + end, list + at, static_cast<std::size_t>(len));
    ElementHeader moved = ElemHdr;
    moved.X = static_cast<std::int16_t>(gx);
    moved.Y = static_cast<std::int16_t>(gy);
    WriteHeaderBytes(moved, ElemListBuf.data() + end);
    dst.TypeBits = static_cast<std::uint8_t>(dst.TypeBits | ElemHdr.Type);
    ElemListLen += len;
    ++ComposeCount;
    at += static_cast<std::size_t>(len);
  }
}

bool BuildComposedWindow() {
  BandL = TakenL;
  BandT = TakenT;
  BandR = TakenR;
  BandB = TakenB;
  if (ComposeCount <= 0 || ElemListLen <= 0 || TakenR < TakenL || TakenB < TakenT ||
      static_cast<std::size_t>(ElemListLen) != ElemListBuf.size()) {
    DropComposition();
    return false;
  }
  FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(NextWinIdx));
  rec.ElementCount = ComposeCount;
  if (ComposePartial == 1) {
    std::size_t at = 0;
    for (int i = 0; i < ComposeCount && at + kElementHeaderBytes <= ElemListBuf.size(); ++i) {
      ElementHeader h = ReadHeaderBytes(ElemListBuf.data() + at);
      h.X = static_cast<std::int16_t>(h.X - TakenMinX);
      h.Y = static_cast<std::int16_t>(h.Y - TakenMinY);
      WriteHeaderBytes(h, ElemListBuf.data() + at);
      if (ComposeCount == 1) ElemHdr = h;
      at += static_cast<std::size_t>(h.Length);
    }
  }
  const std::size_t bytes = static_cast<std::size_t>(ElemListLen);
  // Without the heaps for its lists the window is not made: a failure for
  // memory, which the maker takes back and the command's guard tells.
  if (!files::AllocElementHeap(rec, 0, ElemListBuf.data(), bytes) ||
      !files::AllocElementHeap(rec, 1, ElemListBuf.data(), bytes)) {
    DropComposition();
    throw std::bad_alloc();
  }
  rec.ListBytes = ElemListLen;
  ElemListBuf.clear();
  ElemListBuf.shrink_to_fit();
  WinPosX = DefaultWinX;
  WinPosY = 8;
  BoxW = static_cast<std::int16_t>(BandR - BandL + 1);
  BoxH = static_cast<std::int16_t>(BandB - BandT + 1);
  BandW = BoxW;
  BandH = BoxH;
  FinishFontWindow();
  LayOutFontWindow();
  SetMainPointer(vforms::kPointerArrow);
  return true;
}

namespace {
void ComposeInBand();
}  // namespace

void ComposeWindowsInBand() {
  if (!FontWindowNumberFree()) return;  // told the user
  // Without the memory to finish, nothing of the new window stays, and the
  // windows brought to the front to be read go back where they were.
  std::vector<HWND> order;  // the main form's windows, front first
  for (HWND w = vplat::GetWindow(FormHwnd[kMainForm], vplat::GW_CHILD); w != 0;
       w = vplat::GetWindow(w, vplat::GW_HWNDNEXT))
    order.push_back(w);
  const HWND active = vplat::GetActiveWindow();
  try {
    MakingWindow([] { ComposeInBand(); });
  } catch (const std::bad_alloc&) {
    Bmp[22].Release();
    ElemListBuf.clear();
    ElemListLen = 0;
    try {
      SetMainPointer(vforms::kPointerArrow);
      for (auto w = order.rbegin(); w != order.rend(); ++w)
        if (vplat::IsWindow(*w))
          vplat::SetWindowPos(*w, vplat::HWND_TOP, 0, 0, 0, 0,
                              vplat::SWP_NOMOVE | vplat::SWP_NOSIZE | vplat::SWP_NOACTIVATE);
      if (active != 0 && vplat::IsWindow(active) && vplat::GetActiveWindow() != active) vplat::SetActiveWindow(active);
    } catch (const std::bad_alloc&) {
      // The stacking stays as the reading left it.
    }
    throw;
  }
}

namespace {

void ComposeInBand() {
  const RECT main = ScreenRectOf(FormHwnd[kMainForm]);
  PickL = BandL + main.left;
  PickT = BandT + main.top;
  PickR = BandR + main.left;
  PickB = BandB + main.top;
  BandL = BandT = kOpenLow;
  BandR = BandB = kOpenHigh;
  MixedInk = MixedBack = 0;
  bool first = true;
  const int count = std::clamp<int>(SelCount, 0, kListSize);
  for (int k = 0; k < count; ++k) {
    SrcWin = SelList[static_cast<std::size_t>(k)];
    if (!WindowExists(SrcWin)) continue;
    GetContentBox();
    const RECT r = ScreenRectOf(FormHwnd[static_cast<std::size_t>(SrcWin)]);
    BandL = std::min<std::int32_t>(BandL, r.left + SrcMarginX);
    BandT = std::min<std::int32_t>(BandT, r.top + SrcMarginY);
    BandR = std::max<std::int32_t>(BandR, r.left + SrcMarginX + SrcW - 1);
    BandB = std::max<std::int32_t>(BandB, r.top + SrcMarginY + SrcH - 1);
    const WindowState& st = WinRec[static_cast<std::size_t>(SrcWin)].States[1];
    if (first) {
      InkColor = st.InkColorRef;
      BackColor = st.BackColorRef;
      first = false;
    } else {
      if (st.InkColorRef != InkColor) MixedInk = 1;
      if (st.BackColorRef != BackColor) MixedBack = 1;
    }
  }
  if (first || BandR < BandL || BandB < BandT) return;  // no selected window exists any more
  if (MixedInk == 1) InkColor = 0;
  if (MixedBack == 1) BackColor = kWhite;
  if (InkColor == BackColor) {
    InkColor = 0;
    BackColor = kWhite;
  }
  FontWindowRecord& target = WinRec.at(static_cast<std::size_t>(NextWinIdx));
  FreeFontWindowHeaps(target);
  target = FontWindowRecord{};
  target.States[0].InkColorRef = InkColor;
  target.States[0].BackColorRef = BackColor;
  SetMainPointer(vforms::kPointerWait);

  // The canvas of the union box, in the new window's background colour.
  const int cw = BandR - BandL + 1, ch = BandB - BandT + 1;
  const std::uint32_t back = vplat::PixelFromColor(static_cast<COLORREF>(BackColor));
  std::vector<std::uint32_t> canvas(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch), back);

  BeginComposition();
  for (int k = 0; k < count; ++k) {
    SrcWin = SelList[static_cast<std::size_t>(k)];
    if (!WindowExists(SrcWin)) continue;
    const HWND h = FormHwnd[static_cast<std::size_t>(SrcWin)];
    GetContentBox();
    const RECT r = ScreenRectOf(h);
    // In front, so that its own pixels show where another window covers
    // them. Bringing a window to the front repaints the main form's
    // windows, so a window that nothing on the main form covers stays where
    // it is: its pixels are the same.
    const RECT box{r.left + SrcMarginX, r.top + SrcMarginY, r.left + SrcMarginX + SrcW, r.top + SrcMarginY + SrcH};
    if (CoveredOnMainForm(h, box)) vplat::SetActiveWindow(h);
    SrcOffX = static_cast<std::int16_t>(r.left + SrcMarginX - BandL);
    SrcOffY = static_cast<std::int16_t>(r.top + SrcMarginY - BandT);
    AppendElementsInBand();
    CopyContentPixels(h, r, canvas, cw, ch);
  }
  Bmp[22].Release();
  Bmp[22] = vforms::Picture::New(cw, ch, static_cast<COLORREF>(BackColor));
  Bmp[22].SetPixels(canvas);
  target.Origin = kOriginComposed;
  if (ComposeCount <= 0 || TakenR < TakenL || TakenB < TakenT) {
    BandL = TakenL;
    BandT = TakenT;
    BandR = TakenR;
    BandB = TakenB;
    DropComposition();
    return;
  }
  const int tw = TakenR - TakenL + 1, th = TakenB - TakenT + 1;
  Bmp[21].Release();
  Bmp[21] = vforms::Picture::New(tw, th, static_cast<COLORREF>(BackColor));
  Bmp[21].CopyFrom(Bmp[22], 0, 0, tw, th, TakenL - BandL, TakenT - BandT);
  BuildComposedWindow();
}

}  // namespace

}  // namespace velmora::editing

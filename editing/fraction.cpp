#include "editing/fraction.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "editing/editing.h"
#include "editing/menu.h"
#include "editing/properties.h"
#include "fontwin/creation.h"
#include "fontwin/numeric.h"
#include "fontwin/render_state.h"
#include "fontwin/textplan.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "platform/core/kernel32.h"
#include "platform/forms/form.h"

namespace velmora::editing {

namespace {

constexpr std::size_t kPartMaxBytes = 28;
// Beyond any element box: the gathering takes every element of the parts.
constexpr std::int32_t kWholeBand = 1 << 20;

std::string EditText(int n) {
  vforms::Form* e = Edits[static_cast<std::size_t>(n)];
  return e != nullptr ? e->Text() : std::string();
}

std::string CutPart(const std::string& text) { return text.substr(0, Cp932CutLength(text, kPartMaxBytes)); }

// Makes part window n from text; its picture is copied into Bmp[slot].
bool MakePart(int n, const std::string& text, bool sized, vforms::Picture& copy) {
  WinRec[static_cast<std::size_t>(n)] = FontWindowRecord{};
  NewElemKind = kKindTyped;
  NewElemAux = 0;
  NewText = text;
  if (!(sized ? CreateTextFontWindowSized() : CreateTextFontWindow())) return false;
  copy.Release();
  copy = vforms::Picture::New(Bmp[21].Width(), Bmp[21].Height());
  copy.CopyFrom(Bmp[21], 0, 0, Bmp[21].Width(), Bmp[21].Height(), 0, 0);
  return true;
}

}  // namespace

FractionLayout LayOutFraction(int numW, int numH, int denW, int denH) {
  FractionLayout l;
  l.width = std::max(numW, denW) + 8;
  l.height = numH + denH + 5;
  l.numX = static_cast<int>(RoundHalfEven((l.width - numW) / 2.0));
  l.denX = static_cast<int>(RoundHalfEven((l.width - denW) / 2.0));
  l.denY = numH + 5;
  l.barY = numH + 2;
  return l;
}

float FractionPresentation(std::string_view numerator, std::string_view denominator) {
  for (std::string_view t : {numerator, denominator}) {
    if (Cp932CharCount(t) != static_cast<int>(t.size())) return 0.0f;
    if (t.find('\\') != std::string_view::npos) return 0.0f;
  }
  return 1.0f;
}

namespace {
void BuildFractionOf(const std::string& num, const std::string& den);
}  // namespace

void BuildFraction() {
  const std::string num = CutPart(EditText(7));
  const std::string den = CutPart(EditText(8));
  if (IsBlankText(num) || IsBlankText(den)) {
    vplat::Beep(3560, 500);
    return;
  }
  if (!FontWindowNumberFree()) return;  // the fraction window's own number
  // Without the memory to finish, the part windows go as the fraction
  // window does, their records as they were.
  const BeforeNewWindow before = TakeBeforeNewWindow();
  const std::array<FontWindowRecord, 3> partRecords = {
      WinRec[kFractionNumWin], WinRec[kFractionDenWin], WinRec[kFractionBarWin]};
  try {
    BuildFractionOf(num, den);
  } catch (const std::bad_alloc&) {
    for (int p = kFractionNumWin; p <= kFractionBarWin; ++p) {
      DropWindow(p);
      FontWindowRecord& rec = WinRec[static_cast<std::size_t>(p)];
      FreeFontWindowHeaps(rec);
      rec = partRecords[static_cast<std::size_t>(p - kFractionNumWin)];
    }
    for (const int b : {22, 23, 24}) Bmp[static_cast<std::size_t>(b)].Release();
    ElemListBuf.clear();
    ElemListLen = 0;
    LeaveAsFound(before);
    throw;
  }
}

namespace {

void BuildFractionOf(const std::string& num, const std::string& den) {
  const std::int16_t savedCurWin = CurWin;
  const std::int16_t savedNextWinIdx = NextWinIdx;
  CurWin = NextWinIdx = kFractionNumWin;
  const float presentation = FractionPresentation(num, den);

  // A part that cannot be made (it draws no ink) ends the build: the parts
  // already made are closed again and nothing is left behind.
  auto giveUp = [&] {
    for (int p = kFractionNumWin; p <= kFractionBarWin; ++p) DiscardFontWindow(p);
    CurWin = savedCurWin;
    NextWinIdx = savedNextWinIdx;
  };
  TextIsSingleByte = presentation;
  if (!MakePart(kFractionNumWin, num, false, Bmp[22])) return giveUp();
  const std::int16_t numW = WinRec[kFractionNumWin].States[0].ContentW;
  const std::int16_t numH = WinRec[kFractionNumWin].States[0].ContentH;
  // A numerator of "・", "．" or "，" leaves the single-byte selector set; the
  // denominator is drawn in the presentation both texts asked for.
  TextIsSingleByte = presentation;
  if (!MakePart(kFractionDenWin, den, false, Bmp[23])) return giveUp();
  const std::int16_t denW = WinRec[kFractionDenWin].States[0].ContentW;
  const std::int16_t denH = WinRec[kFractionDenWin].States[0].ContentH;
  const FractionLayout l = LayOutFraction(numW, numH, denW, denH);
  BoxW = Int16Of(l.width);
  if (!MakePart(kFractionBarWin, std::string(cp932::kHBar), true, Bmp[24])) return giveUp();

  // The canvas with the three pictures.
  Bmp[21].Release();
  Bmp[21] = vforms::Picture::New(l.width, l.height, 0xFFFFFF);
  const struct {
    int win, x, y;
    const vforms::Picture& pic;
  } parts[] = {{kFractionNumWin, l.numX, 0, Bmp[22]},
               {kFractionDenWin, l.denX, l.denY, Bmp[23]},
               {kFractionBarWin, 0, l.barY, Bmp[24]}};
  for (const auto& p : parts) Bmp[21].CopyFrom(p.pic, p.x, p.y, p.pic.Width(), p.pic.Height(), 0, 0);

  // The fraction window takes the number the build started with; the three
  // elements are gathered into it at the same places as a composition of the
  // part windows, with the canvas (the content's own coordinates) as the band.
  CurWin = savedCurWin;
  NextWinIdx = savedNextWinIdx;
  FontWindowRecord& rec = WinRec[static_cast<std::size_t>(NextWinIdx)];
  FreeFontWindowHeaps(rec);
  rec = FontWindowRecord{};
  rec.Origin = kOriginFraction;
  BeginComposition();
  BandL = BandT = 0;
  PickL = PickT = -kWholeBand;
  PickR = PickB = kWholeBand;
  for (const auto& p : parts) {
    SrcWin = static_cast<std::int16_t>(p.win);
    SrcOffX = static_cast<std::int16_t>(p.x);
    SrcOffY = static_cast<std::int16_t>(p.y);
    AppendElementsInBand();
  }
  if (ComposeCount != 3 || ElemListLen != 3 * kTextElementLength) {
    ElemListBuf.clear();
    rec = FontWindowRecord{};
    giveUp();
    return;
  }
  // The window is the whole canvas, drawn in black on white with the default
  // text attributes; the last element's header (the bar's) stays loaded.
  TakenL = TakenT = 0;
  TakenR = l.width - 1;
  TakenB = l.height - 1;
  ElemHdr = ReadHeaderBytes(ElemListBuf.data() + (ElemListLen - kTextElementLength));
  SetDefaultTextAttributes();
  InkColor = SavedInkColor = 0;
  BackColor = SavedBackColor = 0xFFFFFF;
  if (!BuildComposedWindow()) {
    giveUp();
    return;
  }
  const std::int16_t fraction = CurWin;
  for (int p = kFractionNumWin; p <= kFractionBarWin; ++p) DiscardFontWindow(p);
  CurWin = fraction;
}

}  // namespace

}  // namespace velmora::editing

/*
 * Runs the turns of a handwriting dialog: the pen points are cut into strokes, each growing run of
 * strokes from the first one is sent to the recogniser, and one run is proposed as the next
 * character. RecognizeNextCharacter drives a turn: it fills StrokeGroups, lets ScoreGroup measure,
 * score and draw each group, then goes through ChooseProposedGroup into WaitForConfirmation, which
 * blocks until the user finishes. The steps pass their data through shared variables, above all J,
 * Measure, ChosenJ, ResultChar and EventCode, so their order matters. SetDialogInk has to supply
 * the points before a turn starts.
 */
#include "recogdialog/dialog.h"

#include <algorithm>
#include <cstring>

#include "ground/seams.h"
#include "ground/state.h"
#include "platform/core/clock.h"
#include "platform/core/cp932.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/gdi/gdi32.h"

namespace velmora::recog {

// Entry j holds the point range of stroke j and, once recognised, the result for strokes 0 to j
// taken together. Every group therefore starts at entry 0's Start and ends at its own End, which
// is exclusive.
std::array<StrokeGroup, kStrokeGroupCount> StrokeGroups;
std::array<std::uint8_t, kResultBufferBytes> RecogResults;
std::int32_t GroupStart = 0;
// J is the loop counter of RecognizeNextCharacter and at the same time the hidden argument of the
// measuring, drawing, matching and scoring routines. Nothing called from that loop may change it.
std::int16_t GroupCount = 0, J = 0, ChosenJ = 0, BoxCount = 0;
std::int32_t RecogStatus = 0;
GroupMeasure Measure;
std::array<CharBox, kCharBoxCount> CharBoxes;
// SelChr is the text last put into the edit field by the program; the wait loop compares the field
// with it to notice typing.
std::string RecText, ResultChar, SelChr;
std::int16_t LowercaseMode = 1;
// Client coordinates of window 8. While all four are zero no point lies strictly between them, so
// the link cannot be hovered.
std::int16_t LinkLeft = 0, LinkRight = 0, LinkTop = 0, LinkBottom = 0;
std::int16_t PatDistance = 32767, PatCode = 0;
HWND EnterEditHwnd = 0;
std::int16_t LibOpenCode = 0;
std::string MsgText;
std::array<HANDLE, 2> BoxHeaps{};
std::array<DWORD, 2> BoxBlocks{};
std::uint8_t InkHasRoot = 0;

namespace {

// A COLORREF is laid out as 0x00BBGGRR, so 0x0000FF is red and 0xFF0000 is blue.
constexpr COLORREF kDialogGrey = 0xF3F3F3;
constexpr COLORREF kPanelBlue = 0xFACE87;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kLinkBlue = 0xFF0000;
constexpr COLORREF kLinkWhite = 0xFFFFFF;
constexpr COLORREF kLinkGrey = 0x808080;

// Borrowed, not owned: the array given to SetDialogInk must stay in place for as long as turns run
// on it.
const PenPoint* Pts = nullptr;  // the ink window's point records during a dialog
std::int32_t PtCount = 0;

// Gives null both for an empty table entry and for a form that does not exist at present, so
// callers need one test only. Dialog, Diagnostics and Edit3 make no such test and need their form
// to be there.
vforms::Form* Win(int n) {
  vforms::Form* f = Forms.at(static_cast<std::size_t>(n));
  return f && f->Exists() ? f : nullptr;
}
vforms::Form& Dialog() { return *Forms.at(kDialogWin); }
vforms::Form& Diagnostics() { return *Forms.at(kPopupWin); }
vforms::Form& Edit3() { return *Edits.at(3); }

// With the window or the control absent the answer is true, which makes italic lowercase the
// default.
bool Radio1Selected() {
  vforms::Form* w7 = Win(kLowercaseWin);
  vforms::Form* r1 = w7 ? w7->FindControl("RADIO1") : nullptr;
  return r1 ? r1->Value() : true;
}

void FillBox(vforms::Form& f, int x1, int y1, int x2, int y2, COLORREF c) {
  f.LineBox(x1, y1, x2, y2, c, true, c);
}

// A 1-pixel dotted line down from (x, y1) to (x, y2): three pixels on, three off.
void DottedVLine(vforms::Form& f, int x, int y1, int y2) {
  // Both ends belong to the line and the pattern counts from y1: from 100 to 175, rows 100 to 102
  // are black, 103 to 105 are left alone, and the last black row is 174.
  for (int y = y1; y <= y2; ++y)
    if ((y - y1) % 6 < 3) f.PSet(x, y, 0x000000);
}

// The form keeps the colour c as its foreground afterwards, which is why callers set the panel
// colour again after their last text.
void TextAt(vforms::Form& f, int x, int y, const std::string& text, COLORREF c) {
  const std::string shown = text.substr(0, text.find('\0'));  // text ends at its first zero byte
  f.SetForeColor(c);
  f.PrintAt(x, y, shown);
}

void StopBox(const std::string& text, const std::string& title) {
  vforms::MessageBoxA(FormHwnd[kDialogWin], text, title, vforms::MB_OK | vforms::MB_ICONSTOP);
}

POINT DialogOrigin() {
  // The client origin of window 8 on the screen.
  POINT p{0, 0};
  vplat::ClientToScreen(FormHwnd[kDialogWin], &p);
  return p;
}

// Key 1 is the left mouse button. The top bit of the returned short means "down now", so a held
// button reads as negative.
bool LeftDown() { return vplat::GetAsyncKeyState(1) < 0; }

// Whether the pointer is over window 8 itself, and where in its client area.
// The link's hover goes by the pointer's own position: the one window 8 last
// recorded stays on the link when the pointer leaves it straight onto another
// window (the palette, a button), and the hover would never end.
bool PointerOnDialog(POINT& client) {
  // A zero handle is refused first, because WindowFromPoint also gives zero where there is no
  // window and the two would compare equal. On false, client is left untouched.
  const HWND dialog = FormHwnd[kDialogWin];
  POINT c{};
  vplat::GetCursorPos(&c);
  if (dialog == 0 || vplat::WindowFromPoint(c) != dialog) return false;
  vplat::ScreenToClient(dialog, &c);
  client = c;
  return true;
}

// Draws strokes 0 to J together, scaled into slot J. Measure must already describe this same
// group, since its minimum is subtracted from each point: with MinX 40 and a scale of 0.5, a point
// at x 60 lands 10 pixels into the drawing.
void DrawGroupInSlot() {
  vforms::Form& d = Dialog();
  const SlotAxis ax = SlotPlacement(Measure.Width(), 68), ay = SlotPlacement(Measure.Height(), 50);
  const int x0 = SlotLeft(J) + ax.offset, y0 = 103 + ay.offset;
  int px = 0, py = 0;
  for (std::int32_t k = StrokeGroups[0].Start; k < StrokeGroups[J].End; ++k) {
    const PenPoint& p = Pts[k];
    const int x = vplat::CInt(ax.scale * static_cast<float>(p.x - Measure.MinX));
    const int y = vplat::CInt(ay.scale * static_cast<float>(p.y - Measure.MinY));
    // Code 1 begins a stroke. Moving the previous point onto this one makes the next line a mere
    // dot, so that no line joins the end of one stroke to the start of another.
    if (p.code == 1) px = x, py = y;
    d.Line(x0 + px, y0 + py, x0 + x, y0 + y, 0x000000);
    px = x, py = y;
  }
  DottedVLine(d, SeparatorX(J), 100, 175);
}

}  // namespace

void PrintDiagnostics(int row, const std::string& text, bool lineBreak) {
  // The lines hold the 4-byte character fields as they are, zero padding
  // included: control bytes show as blanks, not as the font's missing-glyph box.
  std::string shown = text;
  // A lead byte and its follower are skipped as a pair, so the second half of a double-byte
  // character is never tested as a control byte. The unsigned copy matters too: as signed chars,
  // bytes from 0x80 up would be negative and would all turn into blanks.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto b = static_cast<unsigned char>(shown[i]);
    if (vplat::IsLeadByte(shown[i]) && i + 1 < shown.size()) {
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) shown[i] = ' ';
  }
  vforms::Form& w2 = Diagnostics();
  w2.SetCellPosition(0, row);
  w2.Print(shown, lineBreak);
}

void SetDialogInk(const PenPoint* points, std::int32_t count) {
  Pts = points;
  // A null pointer forces the count to zero, so PtCount never promises points that are not there.
  PtCount = points ? count : 0;
}

std::function<InkInput()>& InkSource() {
  static std::function<InkInput()> source = DefaultInkInput;
  // Returned by reference, so assigning to the result replaces the source for all later calls.
  // RecognitionCall works the same way.
  return source;
}

RecognitionFn& RecognitionCall() {
  static RecognitionFn call = [](std::int32_t n, const PenPoint* points, void* results) {
    using Fn = int (*)(int, const norvel::PenPoint*, norvel::RecognitionResult*);
    const Fn f = vplat::BindFunction<Fn>("norvel", "Norvel_Pattern_Recognition");
    return static_cast<std::int32_t>(f(n, points, static_cast<norvel::RecognitionResult*>(results)));
  };
  return call;
}

void MeasureStrokeGroup() {
  recog::MeasureStrokeGroup(Pts, StrokeGroups[0].Start, StrokeGroups[J].End, Measure);
}

// Needs the Measure of the current group. From each of the six table rows it takes the record in
// column J, so a group is compared only with records for its own number of strokes.
void MatchGroupBitPattern() {
  const Grid g = RasterizeStrokeGroup(Pts, StrokeGroups[0].Start, StrokeGroups[J].End, Measure);
  PatternColumn column{};
  for (int row = 0; row < 6; ++row)
    std::memcpy(&column[row], PatTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(J)].data(),
                sizeof(MisrecognitionRecord));
  // PatCode goes in as well as out: the call receives the code left by the previous match.
  const PatternMatch m = MatchBitPattern(g, column, PatCode);
  PatDistance = m.distance;
  PatCode = m.code;
}

void ScoreGroup(bool answered) {
  ResultSlot r;
  // The raw bytes are copied into a typed record instead of being cast, which avoids alignment and
  // aliasing trouble. The record is copied back after scoring so that the buffer agrees with what
  // was scored.
  std::memcpy(&r, RecogResults.data(), sizeof r);
  // Has to come first: scoring, drawing and pattern matching below all read Measure.
  MeasureStrokeGroup();
  const ScoredGroup s = ScoreAnswer(r, answered, J, StrokeGroups[0].Kind, StrokeGroups[1].Kind, Measure);
  StrokeGroup& g = StrokeGroups[J];
  g.Chars[0] = s.chars;
  g.Kind = s.kind;
  g.Scores[0] = s.score;
  g.UnitScores[0] = s.unitScore;
  std::memcpy(RecogResults.data(), &r, sizeof r);

  DrawGroupInSlot();
  MatchGroupBitPattern();
  DiagnosticsItems d;
  d.j = J;
  d.kind = r.Kind;
  d.chars = g.Chars[0];
  d.score = g.Scores[0];
  d.unitScore = g.UnitScores[0];
  d.aux0 = r.Aux[0];
  d.patDistance = PatDistance;
  d.patCode = PatCode;
  // Row 0 carries the heading, so group 0 prints on row 1, group 1 on row 2 and so on.
  PrintDiagnostics(1 + J, DiagnosticsLine(d));
}

void ChooseProposedGroup() {
  // Sized by kMaxGroupStrokes, which GroupCount must not exceed. Refused groups take part with the
  // unit score that RefusedGroup gave them.
  std::array<double, kMaxGroupStrokes> u{};
  for (int j = 0; j < GroupCount; ++j) u[static_cast<std::size_t>(j)] = StrokeGroups[j].UnitScores[0];
  ChosenJ = static_cast<std::int16_t>(ChooseGroup(u.data(), GroupCount));
  ShowChosenGroup();
}

void ShowResultCharacter() {
  // The form to show follows the radio button itself, not LowercaseMode.
  const DisplayForm f = ResultDisplayForm(ResultChar, Radio1Selected() ? Lowercase::Italic : Lowercase::Plain);
  ResultChar = f.text;
  vforms::Form& e = Edit3();
  e.SetFontName(f.font);
  e.SetFontItalic(f.italic);
  e.SetFontSize(f.size);
  e.SelectAll();
  e.SetText("");
  e.SetText(ResultChar);
  e.SetFocus();
  // Taken after the display form replaced ResultChar, so the wait loop sees the program's own text
  // as unchanged and does not rewrite the field on every pass.
  SelChr = ResultChar;
}

// Also runs after a separator drag, and then ResultChar is set afresh from the new group,
// replacing whatever the user had typed for the old one.
void ShowChosenGroup() {
  vforms::Form& d = Dialog();
  const int k = ChosenJ, bar = SeparatorX(k);
  FillBox(d, bar, 90, bar + 3, 185, 0x000000);
  d.Line(170, 185, bar, 185, 0x000000);
  // Set before TextWidth is asked for below, since the label's place depends on its width in this
  // size.
  d.SetFontSize(14);
  TextAt(d, 169, 179, Cp932("＜"), 0x000000);
  TextAt(d, bar - 10, 179, Cp932("＞"), 0x000000);
  const std::string label = Cp932("認識結果");
  const int tw = vplat::CInt(d.TextWidth(label));
  const LabelPlace place = ResultLabelPlace(k, tw);
  TextAt(d, place.labelX, 196, label, 0x000000);
  vforms::Form& e = Edit3();
  e.Move(place.editX, 191);
  if (!e.Visible()) e.Show();
  // Brings the mode in line with the radio button, so that the wait loop's comparisons start from
  // what is shown.
  LowercaseMode = Radio1Selected() ? 1 : 2;
  const Text4& chars = StrokeGroups[k].Chars[0];
  ResultChar = ProposedCharacter(chars);
  ShowResultCharacter();
  d.SetForeColor(kPanelBlue);
  d.SetFillColor(kPanelBlue);
  FillBox(d, 209, 234, 237, 254, kPanelBlue);
  TextAt(d, 209, 236, " " + Text4Bytes(chars) + " ", kRed);
  d.SetForeColor(kPanelBlue);
}

// Does not return until the user has confirmed the turn or the program is ending. Accepting the
// character, and counting it in BoxCount, is left to the caller.
void RecognizeNextCharacter() {
  GroupCount = static_cast<std::int16_t>(SplitNextStrokes(Pts, PtCount, GroupStart, StrokeGroups));
  vforms::Form& d = Dialog();
  d.SetForeColor(kDialogGrey);
  d.SetFillColor(kDialogGrey);
  // Wipes the slots, bar, arrows and label of the previous turn before the new groups are drawn
  // there.
  FillBox(d, 165, 85, 709, 219, kDialogGrey);
  FillBox(d, 177, 68, 199, 88, kDialogGrey);
  d.SetForeColor(kPanelBlue);
  d.SetFillColor(kPanelBlue);
  FillBox(d, 89, 234, 111, 254, kPanelBlue);
  // BoxCount counts the characters already accepted, so the first turn, with BoxCount 0, is
  // labelled as number 1.
  const std::string label = CharNumberLabel(BoxCount + 1);
  TextAt(d, 177, 70, label, kRed);
  TextAt(d, 89, 236, label, kRed);
  d.SetForeColor(kPanelBlue);

  vforms::Form& w2 = Diagnostics();
  w2.Cls();
  PrintDiagnostics(0, DiagnosticsHeading());

  for (J = 0; J < GroupCount; ++J) {
    // Every call starts from a cleared result record, so a group the library
    // answers with nothing never inherits the previous group's character.
    RecogResults.fill(0);
    // The point count runs from the first stroke, not from stroke J: with a first Start of 120 and
    // an End of 165 for stroke J, 45 points are sent.
    const std::int32_t n = StrokeGroups[J].End - StrokeGroups[0].Start;
    RecogStatus = RecognitionCall()(n, &Pts[StrokeGroups[0].Start], RecogResults.data());
    // Zero and negative results part ways here. Both may show an error box, but zero still goes to
    // ScoreGroup as unanswered and is drawn, while a negative one is refused below.
    if (RecogStatus < 1) {
      if (auto text = RecognitionErrorText(RecogStatus)) StopBox(*text, Cp932("文字認識エラー"));
    }
    if (RecogStatus < 0) {
      // Not scored, not drawn; and out of the choice.
      StrokeGroup& g = StrokeGroups[J];
      // The refused values must be written out, because the entry is still read by
      // ChooseProposedGroup.
      const ScoredGroup s = RefusedGroup();
      g.Chars[0] = s.chars;
      g.Kind = s.kind;
      g.Scores[0] = s.score;
      g.UnitScores[0] = s.unitScore;
      continue;
    }
    ScoreGroup(RecogStatus >= 1);
  }
  ChooseProposedGroup();
  WaitForConfirmation();
}

namespace {

// Whether a key or button is still held, for the loops that wait it out; the
// end request ends every such wait.
bool StillHeld(bool down) { return down && !vforms::ProgramEnded(); }

}  // namespace

void PollDialogInput() {
  // Cleared on each poll, so a code lasts for one pass of the wait loop only.
  EventCode = 0;
  vforms::DoEventsAndRest();
  vplat::GetCursorPos(&CursorPos);
  HwndUnder = vplat::WindowFromPoint(CursorPos);
  // One queued event at most is run per poll, so the wait loop can act on its code before another
  // event replaces it.
  if (vforms::EventQueued()) vforms::RunOneEvent();
  if (FormHwnd[kSymbolPalette] != 0 && HwndUnder == FormHwnd[kSymbolPalette]) {
    FormIdx = kSymbolPalette;
    velmora::HandlePaletteHover();
  }
  if (LeftDown()) {
    // A held button overrides a code set by the event just run. If CurWin is window 8 itself, the
    // second test wins.
    if (HwndUnder == FormHwnd[kDialogWin]) EventCode = kEvDialogLeft;
    if (CurWin >= 0 && CurWin < kTableSize && FormHwnd[static_cast<std::size_t>(CurWin)] != 0 &&
        HwndUnder == FormHwnd[static_cast<std::size_t>(CurWin)])
      EventCode = kEvCurWinLeft;
    // Leaving here means that neither Enter nor the link hover is looked at while the button is
    // down.
    return;
  }
  if (vplat::GetAsyncKeyState(13) < 0) {
    const HWND focus = vplat::GetFocus();
    for (int e = 3; e <= 5; ++e)
      if (EditHwnd[static_cast<std::size_t>(e)] != 0 && focus == EditHwnd[static_cast<std::size_t>(e)]) {
        // Edit fields 3, 4 and 5 map to three consecutive codes starting at kEvEnterEdit3. The
        // wait for release that follows makes one key press count once.
        EventCode = static_cast<std::int16_t>(kEvEnterEdit3 + (e - 3));
        EnterEditHwnd = focus;
      }
    while (StillHeld(vplat::GetAsyncKeyState(13) < 0)) vforms::DoEventsAndRest();
  }
  POINT m{};
  if (Win(kDialogWin) != nullptr && PointerOnDialog(m) && LinkLeft < m.x && m.x < LinkRight && LinkTop < m.y &&
      m.y < LinkBottom)
    HoverSymbolListLink();
}

// Loops over PollDialogInput until a finish event arrives with text in the edit field, or the
// program ends.
void WaitForConfirmation() {
  LinkLeft = 490, LinkRight = 612, LinkTop = 318, LinkBottom = 334;
  // This turn, which the user has not seen yet, is accepted only by a press
  // made from now on.
  DropStaleFinishPresses();
  for (;;) {
    PollDialogInput();
    // The end request leaves the dialog as it is; the program ends.
    if (vforms::ProgramEnded()) break;
    // Only the first character of the field counts; if it differs from SelChr it is shown again in
    // its proper font, which also drops any further characters.
    ResultChar = FirstChar(Edit3().Text());
    if (ResultChar != SelChr) ShowResultCharacter();
    // The mode test lets a repeated choice of the same option pass without rewriting the field.
    if (EventCode == kEvItalicLower && LowercaseMode == 2) {
      LowercaseMode = 1;
      ShowResultCharacter();
    }
    if (EventCode == kEvPlainLower && LowercaseMode == 1) {
      LowercaseMode = 2;
      ShowResultCharacter();
    }
    // Must stand before the finish test below: replacing the code keeps an empty field from ending
    // the turn.
    if (EventCode == kEvFinish && Edit3().Text().empty()) {
      EventCode = kEvEnterEdit3;
      StopBox(Cp932("認識文字を指定して下さい。"), Cp932("文字エラー"));
    }
    if (EventCode == kEvDialogLeft) DragGroupSeparator();
    // The button is waited out after the loop, as the next poll reads its physical state and would
    // take the same press for a new one.
    if (EventCode == kEvFinish) break;
  }
  while (StillHeld(LeftDown())) vforms::DoEventsAndRest();
}

// Only clicks of BUTTON3 are dropped; other queued events stay.
void DropStaleFinishPresses() { vforms::DiscardQueuedEvents(vforms::ProcedureName("BUTTON3", vforms::kEvClick)); }

// Moves a separate marker window in screen coordinates while the button is held; the dialog is
// redrawn and ChosenJ changed only after release.
void DragGroupSeparator() {
  POINT o = DialogOrigin();
  POINT p{};
  vplat::GetCursorPos(&p);
  if (!OnSeparatorBar(p.x, p.y, o.x, o.y, ChosenJ)) return;
  int prevX = p.x, prevY = p.y;
  // The marker covers the drawn bar exactly: rows 90 to 185 inclusive make the height of 96, and
  // columns bar to bar + 3 the width of 4.
  Marker m{o.x + SeparatorX(ChosenJ), o.y + 90, o.y + 185};
  vforms::Form* marker = Win(kMarkerWin);
  if (marker) {
    marker->SetSize(4, 96);
    marker->SetBackColor(0x000000);
    marker->Cls();
    marker->Move(m.left, m.top);
    marker->Show();
  }
  bool moved = false;
  do {
    vplat::GetCursorPos(&p);
    if (p.x != prevX || p.y != prevY) {
      // Without a result the previous position is kept, so the next step is measured from the last
      // accepted pointer position and not from the refused one.
      if (auto n = DragStep(m, prevX, prevY, p.x, p.y, o.x, o.y, GroupCount)) {
        m = *n;
        if (marker) marker->Move(m.left, m.top);
        prevX = p.x, prevY = p.y;
        moved = true;
      }
    }
    vforms::DoEventsAndRest();
  } while (StillHeld(LeftDown()));
  if (marker) marker->Hide();
  // Events ran during the drag, so the origin is read again before the marker's screen position is
  // matched to a bar.
  o = DialogOrigin();
  const int k = NearestBarGroup(m.left, o.x);
  if (!moved || k == ChosenJ) return;
  vforms::Form& d = Dialog();
  const int old = SeparatorX(ChosenJ);
  d.SetForeColor(kDialogGrey);
  d.SetFillColor(kDialogGrey);
  FillBox(d, old, 90, old + 3, 185, kDialogGrey);
  FillBox(d, 165, 179, 709, 219, kDialogGrey);
  // The solid bar had covered the dotted separator of the old group, so it is drawn again once the
  // bar is erased.
  DottedVLine(d, old, 100, 175);
  ChosenJ = static_cast<std::int16_t>(k);
  ShowChosenGroup();
}

// Recolours by reading the pixels back, both edges included: 123 by 17 pixels for the rectangle
// set in WaitForConfirmation. A swap can be undone only if no pixel had the target colour
// beforehand, as the reverse swap would catch that one too.
void SwapLinkColor(HDC dc, COLORREF from, COLORREF to) {
  for (int y = LinkTop; y <= LinkBottom; ++y)
    for (int x = LinkLeft; x <= LinkRight; ++x)
      if ((vplat::GetPixel(dc, x, y) & 0xFFFFFF) == from) vplat::SetPixelV(dc, x, y, to);
}

void ClickSymbolListLink(HDC dc) {
  // Expects the link in its white hover colour, and hands it back white for HoverSymbolListLink to
  // restore.
  SwapLinkColor(dc, kLinkWhite, kLinkGrey);
  while (StillHeld(Dialog().LeftButtonDown())) vforms::DoEventsAndRest();
  SwapLinkColor(dc, kLinkGrey, kLinkWhite);
  if (vforms::Form* palette = Win(kSymbolPalette)) {
    palette->Show();
    palette->Move(0, 0);
  }
}

// Keeps control, and with it the poll that called it, until the pointer leaves the link or the
// program ends. Every exit passes through the restoring swap and ReleaseDC, so new exits must
// break rather than return.
void HoverSymbolListLink() {
  const HDC dc = vplat::GetDC(FormHwnd[kDialogWin]);
  SwapLinkColor(dc, kLinkBlue, kLinkWhite);
  for (;;) {
    vforms::DoEventsAndRest();
    POINT c{};
    if (vforms::ProgramEnded() || !PointerOnDialog(c)) break;
    // The edges count as inside here but not in PollDialogInput: hovering starts at x 491 and ends
    // only below 490.
    if (c.x < LinkLeft || c.x > LinkRight || c.y < LinkTop || c.y > LinkBottom) break;
    if (Dialog().LeftButtonDown()) ClickSymbolListLink(dc);
  }
  SwapLinkColor(dc, kLinkWhite, kLinkBlue);
  vplat::ReleaseDC(FormHwnd[kDialogWin], dc);
}

std::string TooManyCharactersText() { return Cp932("一度に認識できる文字は３０１文字までです。"); }

// The borrowed ink pointer and the replaceable ink source and recognition call keep their values.
// Handles and block addresses are merely zeroed; nothing is freed here.
void ResetRecognitionState() {
  StrokeGroups = {};
  RecogResults = {};
  GroupStart = 0;
  GroupCount = J = ChosenJ = BoxCount = 0;
  RecogStatus = 0;
  Measure = {};
  CharBoxes = {};
  RecText.clear();
  ResultChar.clear();
  SelChr.clear();
  LowercaseMode = 1;
  LinkLeft = LinkRight = LinkTop = LinkBottom = 0;
  PatDistance = 32767;
  PatCode = 0;
  EnterEditHwnd = 0;
  LibOpenCode = 0;
  MsgText.clear();
  BoxHeaps = {};
  BoxBlocks = {};
  InkHasRoot = 0;
}

}  // namespace velmora::recog

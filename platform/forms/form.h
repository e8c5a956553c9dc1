// Window objects of the forms layer: forms made from form descriptions and
// the controls on them (buttons, edits, radio buttons, group boxes, labels,
// pictures, status bars). One class serves both, as the program's object
// tables hold forms and controls alike.
//
// Geometry is in pixels. Left/Top/Width/Height are the outer rectangle in
// the parent's client coordinates (the screen for a top-level form);
// ScaleWidth/ScaleHeight the client size.
//
// Drawing (Cls, Print, Line, PSet, PaintPicture) is kept in both AutoRedraw
// settings and comes back whenever the window is uncovered: with AutoRedraw
// on it goes to the window's persistent picture and from there to the
// screen; with AutoRedraw off it goes straight to the visible part of the
// window and is kept in the persistent picture beside it. What is drawn with
// a device context of the window itself (GetDC) is not kept.
//
// Objects live until the layer is reset: an unloaded form's object stays
// valid and reports Exists() false.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/forms/canvas.h"
#include "platform/forms/description.h"

namespace vforms {

class Picture;

// The layer's 16-colour palette (index 0 black ... 15 white).
COLORREF QBColor(int index);

// MousePointer values the program uses.
constexpr int kPointerArrow = 0;     // also ends a mouse capture
constexpr int kPointerWait = 2;      // the window also takes the mouse capture
constexpr int kPointerSizeAll = 5;
constexpr int kPointerSizeNWSE = 7;
constexpr int kPointerSizeNESW = 8;
constexpr int kPointerSizeWE = 9;
constexpr int kPointerSizeNS = 10;

class Form {
 public:
  ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Loads a form description as a new window, not shown. A missing or bad
  // description is run-time error 75.
  static Form* Load(std::string_view descriptionName);
  static Form* Load(const FormDescription& d);
  // The object of a window handle (forms and controls), or null.
  static Form* FromHandle(HWND hwnd);
  // The first form loaded is the main form: closing it ends the program.
  static Form* MainForm();

  bool Exists() const;  // false once unloaded
  void Unload();        // destroys the window (controls too); no QUERYCLOSE
  const std::string& Name() const { return name_; }  // description or control name
  HWND hWnd() const { return hwnd_; }
  bool IsControl() const { return parentForm_ != nullptr; }
  ControlKind Kind() const { return kind_; }
  Form* ParentForm() const { return parentForm_; }
  // A control of this form by name (letter case ignored); run-time error 5
  // (invalid argument) when there is none.
  Form* Control(std::string_view name);
  Form* FindControl(std::string_view name);  // null when there is none
  const std::vector<Form*>& Controls() const { return controls_; }
  // Adds a control made from a description to this form.
  Form* AddEdit(const ControlDescription& c);

  // ---- Geometry and visibility
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void Move(int left, int top);
  void Move(int left, int top, int width, int height);
  void SetSize(int width, int height);
  int ScaleWidth() const;
  int ScaleHeight() const;
  void Show();  // shows and activates a form; shows a control
  void Hide();
  bool Visible() const;
  void SetEnabled(bool on);
  bool Enabled() const;
  void ZOrderTop();

  // ---- Texts (CP932)
  std::string Caption() const;
  void SetCaption(const std::string& cp932);
  // Edit controls: their text; labels and buttons: their caption.
  std::string Text() const;
  void SetText(const std::string& cp932);
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void SetSelection(int start, int length);
  void SelectAll();
  std::string SelText() const;
  int CaretPos() const { return caret_; }
  DWORD Style() const { return style_; }

  // Radio buttons: the selected state; choosing one clears the others of
  // the form (or of its group box). Check boxes: checked or not; a click or
  // the space bar turns the state over and queues the ON event.
  bool Value() const { return value_; }
  void SetValue(bool on);

  // ---- Colours, font, drawing state
  COLORREF BackColor() const { return backColor_; }
  void SetBackColor(COLORREF c);  // a form: also clears it
  COLORREF ForeColor() const { return foreColor_; }
  void SetForeColor(COLORREF c);
  void SetForeColorIndex(int paletteIndex) { SetForeColor(QBColor(paletteIndex)); }
  COLORREF FillColor() const { return fillColor_; }
  void SetFillColor(COLORREF c) { fillColor_ = c & 0xFFFFFF; }
  const std::string& FontName() const { return font_.face; }
  void SetFontName(const std::string& cp932);
  double FontSize() const { return fontSize_; }
  void SetFontSize(double size);  // size n draws text n pixels high (em)
  bool FontBold() const { return font_.weight >= 600; }
  void SetFontBold(bool on);
  bool FontItalic() const { return font_.italic; }
  void SetFontItalic(bool on);
  const TextFont& Font() const { return font_; }
  bool AutoRedraw() const { return autoRedraw_; }
  void SetAutoRedraw(bool on);
  int CurrentX() const { return curX_; }
  int CurrentY() const { return curY_; }
  void SetCurrentX(int x) { curX_ = x; }
  void SetCurrentY(int y) { curY_ = y; }
  int DrawWidth() const { return drawWidth_; }
  void SetDrawWidth(int w) { drawWidth_ = w < 1 ? 1 : w; }

  // ---- Drawing
  void Cls();  // clears to BackColor (the picture too); CurrentX/Y = 0
  // Prints at CurrentX/CurrentY in ForeColor, transparent. With a line break
  // CurrentX returns to 0 and CurrentY moves down a line; without, CurrentX
  // moves past the text.
  void Print(const std::string& cp932, bool lineBreak = true);
  void PrintAt(int x, int y, const std::string& cp932);
  // The cell of a character grid whose cells are as large as a full stop.
  void SetCellPosition(int column, int row);
  // A line from (x1, y1) to (x2, y2), end point included as the layer's
  // Line does; `box` draws the rectangle with both corners instead, `fill`
  // fills it (with FillColor when fillColor is CLR_INVALID).
  void Line(int x1, int y1, int x2, int y2, COLORREF color);
  void LineBox(int x1, int y1, int x2, int y2, COLORREF color, bool fill = false,
               COLORREF fillColor = CLR_INVALID);
  void PSet(int x, int y, COLORREF color);
  // The pixel at (x, y): from the picture with AutoRedraw on, else from the
  // screen; CLR_INVALID (-1) outside the client area or where covered.
  COLORREF Point(int x, int y) const;
  int TextWidth(const std::string& cp932) const;
  int TextHeight(const std::string& cp932 = "") const;
  // Copies a picture (or its sub-rectangle) onto the form, 1:1.
  void PaintPicture(const Picture& p, int x, int y);
  void PaintPicture(const Picture& p, int x, int y, int w, int h, int sx, int sy);
  // Paints w x h pixels given as rows of blue, green and red bytes, `stride`
  // bytes apart, top row first, with their top left corner at (x, y), as
  // PaintPicture paints a picture of them.
  void PaintBgrRows(const std::uint8_t* rows, std::size_t stride, int w, int h, int x, int y);
  // SetSize(width, height) and then PaintBgrRows(rows, stride, w, h, x, y),
  // with the rows written as the persistent picture is made for the new size
  // rather than over the background it would be filled with first.
  void SetSizeAndPaintBgrRows(int width, int height, const std::uint8_t* rows, std::size_t stride, int w, int h, int x,
                              int y);
  void Refresh();
  // The persistent picture (client size).
  vplat::Surface* Image() const;

  // ---- Mouse, focus, input method
  int MousePointer() const { return mousePointer_; }
  void SetMousePointer(int shape);
  // The pointer as this window last saw it (client coordinates) and its
  // buttons (MK_LBUTTON | MK_RBUTTON); stale once the pointer has left.
  POINT LastMousePos() const;
  bool LeftButtonDown() const;
  bool RightButtonDown() const;
  // The pointer moves this window saw while a button was held, since the
  // press or the last call, oldest first (replaces `out`).
  void TakeHeldMoves(std::vector<POINT>& out) const;
  void SetFocus();
  bool HasFocus() const;
  bool IMEOpen() const { return imeOpen_; }
  void SetIMEOpen(bool on) { imeOpen_ = on; }

  // ---- Close requests
  // Runs <form>_QUERYCLOSE at once; unloads the form when not cancelled
  // (the main form: then the program ends). True when the form closed.
  bool RequestClose();
  // Whether the close command of the window's system menu is disabled
  // (EnableMenuItem with SC_CLOSE): then its close box does nothing.
  bool CloseDisabled() const;

  // A status bar along the bottom of `parent` (CreateStatusWindow).
  static Form* AddStatusBar(Form* parent, DWORD style, const std::string& text);

  // Keys typed while this form or one of its controls had the focus.
  std::uint64_t KeysTyped() const { return keysTyped_; }

  // ---- Internal use of the layer
  void PaintControl();  // redraws a control's look into its image
  void HandleKey(int vk);
  void HandleText(const std::string& cp932);
  void HandleMouseDown(POINT p, int button);
  void HandleMouseUp(POINT p, int button);
  void HandleMouseMove(POINT p, int buttons);

 private:
  Form() = default;
  static Form* Create(const FormDescription& d);
  void CreateControl(const ControlDescription& c);
  Canvas ScreenCanvas() const;
  Canvas ImageCanvas() const;
  template <class F>
  void Draw(F op);
  // Status bars: the columns [x0, x1) of part i in a bar w pixels wide
  // (false for a part after one that reaches the right edge), and the look of
  // one part drawn onto the bar's background.
  bool StatusPartSpan(std::size_t i, int w, int& x0, int& x1) const;
  void DrawStatusPart(Canvas& c, const std::string& text, int x0, int x1, COLORREF fg);
  void PaintStatusPart(std::size_t i);
  void InsertText(const std::string& s);
  void DeleteSelection();
  void ChooseRadio();
  void SizeChanged();

  std::string name_;
  std::string descName_;
  HWND hwnd_ = 0;
  ControlKind kind_ = ControlKind::Picture;
  Form* parentForm_ = nullptr;
  std::vector<Form*> controls_;
  DWORD style_ = 0;
  COLORREF backColor_ = 0xF0F0F0;
  COLORREF foreColor_ = 0;
  COLORREF fillColor_ = 0;
  TextFont font_;
  double fontSize_ = 9;
  bool autoRedraw_ = false;
  int curX_ = 0, curY_ = 0;
  int drawWidth_ = 1;
  int mousePointer_ = 0;
  bool imeOpen_ = false;
  bool value_ = false;
  bool pressed_ = false;
  std::string text_;
  int caret_ = 0, selStart_ = 0, selLength_ = 0, selAnchor_ = 0;
  int scroll_ = 0;
  int maxLength_ = 32767;
  int lastW_ = -1, lastH_ = -1;
  std::uint64_t keysTyped_ = 0;
  std::vector<int> sbEdges_;         // status bar: right edges of the parts
  std::vector<std::string> sbTexts_;  // status bar: part texts
  bool sbSimple_ = false;             // status bar: one part across the bar
  std::string sbSimpleText_;          // status bar: the text of that part
 public:
  // Status bars (CreateStatusWindow): part edges (-1: to the end) and texts.
  void SetStatusParts(const std::vector<int>& rightEdges);
  const std::vector<int>& StatusParts() const { return sbEdges_; }
  // Draws the part again only when its text changes, and only that part.
  // Part kStatusSimplePart is the text of the simple bar. While the bar is
  // simple the other parts keep their texts without showing them.
  static constexpr int kStatusSimplePart = 0xFF;
  bool SetStatusText(int part, const std::string& cp932);  // false: no such part
  std::string StatusText(int part) const;
  // The simple bar: one part across the whole bar with its own text, or the
  // parts again.
  void SetStatusSimple(bool simple);
  bool StatusSimple() const { return sbSimple_; }
  void LayoutStatusBar();  // along the bottom of its parent, full width
 private:
  bool closeArmed_ = false;
  friend struct FormsRegistry;
  friend void PumpMessages();
};

// Message pumping of the layer: takes the desktop's input messages and turns
// them into control behaviour, queued events and close requests. Installed
// as the DoEvents pump by the first Load.
void PumpMessages();
// Destroys every form, forgets every object (tests).
void ResetForms();
// The form or control with the keyboard focus, or null.
Form* FocusObject();
// Ends the program when the main form closes; the default exits the
// process with code 0. Tests replace it.
void SetProgramEndHandler(std::function<void()> onEnd);
// Whether the program is ending: its main form was closed, or the desktop's
// end request came (QuitRequested), on which every waiting loop gives up.
bool ProgramEnded();

// The halt that ends the run-time error report: writes the break notice at
// the form's text position (a line break, "中断しました", a blank, the program
// name with the line number as "[12行]", a blank, a line break and
// "任意のキーを押してください"), then waits until a key is typed into the form,
// pumping messages meanwhile, and writes a line break. The wait ends at once
// when the form is gone or the program is told to quit. In no-wait mode (the
// default when no user can answer: the headless back end) it does not wait.
void Halt(Form* form, const std::string& programName, int line);
void SetHaltWaits(bool wait);
bool HaltWaits();

}  // namespace vforms

// Forms layer demonstration: a form made from a description with a button,
// an edit, a digits-only edit, radio buttons, a status bar and a popup menu
// (right click on the form), shown in the real SDL window.
//
//   formsdemo                     interactive (close the form to end)
//   formsdemo --selftest [PNG]    headless: plays a script of clicks and keys
//                                 against the form, checks what happened,
//                                 optionally saves a screenshot; exit 0 = good
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/cp932.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/script.h"
#include "platform/desktop/user32.h"
#include "platform/forms/answers.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/menu.h"
#include "platform/forms/shell.h"

using namespace vforms;
namespace v = vplat;

namespace {

// The names here are used elsewhere: Control() looks controls up by them, and the procedures
// registered in Setup are named after them, such as BUTTON1_ON and DEMO_RESIZE. Renaming one means
// changing both places.
const char* kForm = R"DESC(
form DEMO
  caption "フォームのデモ"
  border sizable
  position 60 50
  size 520 340
  backcolor &HF0F0F0
  font "MS UI Gothic" 14
  autoredraw true
  control LABEL1 label
    caption "テキスト:"
    position 16 20
    size 70 18
  end
  control EDIT1 edit
    position 90 16
    size 200 22
    style ES_AUTOHSCROLL ES_NOHIDESEL
    exstyle WS_EX_CLIENTEDGE
    tabindex 0
  end
  control BUTTON1 button
    caption "表　示"
    position 300 15
    size 78 24
    tabindex 1
  end
  control LABEL2 label
    caption "数字だけ:"
    position 16 54
    size 70 18
  end
  control EDIT2 edit
    position 90 50
    size 80 22
    style ES_NUMBER
    exstyle WS_EX_CLIENTEDGE
    tabindex 2
  end
  control GROUP1 group
    caption " 文字 "
    position 300 50
    size 180 80
  end
  control RADIO1 radio
    caption "普通"
    position 312 72
    size 150 20
    value true
  end
  control RADIO2 radio
    caption "太字"
    position 312 98
    size 150 20
  end
end
)DESC";

// Pass opens the popup by its name "pop", and Run compares the chosen item's name with these.
// "grid" starts checked because Setup draws the grid at the start.
const char* kMenu = R"DESC(
menu DEMOMENU
  popup pop ""
    item copy "クリップボードにコピー(&C)"
    item paste "貼り付け(&P)"
    separator sep1
    popup look "見た目"
      item back "背景色(&B)..."
      item font "フォント(&F)..."
    end
    item open "開く(&O)..."
    separator sep2
    item grid "格子を描く(&G)" checked
    item clear "消去(&E)"
  end
end
)DESC";

// The demo's whole state, reached by the registered procedures through g. SelfTest reads shown,
// lastChoice and digits afterwards to judge the run.
struct Demo {
  Form* form = nullptr;
  HWND bar = 0;
  std::unique_ptr<Menu> menu;
  int shown = 0;  // texts shown
  std::string lastChoice;
  std::string digits;  // EDIT2's text when a menu item was chosen

  // Colour and weight follow the radio buttons and are set before the text is printed. Rows are 18
  // apart and wrap after eight: the first text is at y = 140, the eighth at 266, the ninth at 140
  // again.
  void ShowText() {
    std::string t = form->Control("EDIT1")->Text();
    SendMessageA(bar, SB_SETTEXTA, 0, t);
    form->SetForeColorIndex(form->Control("RADIO2")->Value() ? 12 : 1);
    form->SetFontBold(form->Control("RADIO2")->Value());
    form->PrintAt(16, 140 + 18 * (shown % 8), t);
    ++shown;
  }
  // Starts at y = 130, where the group box ends (50 + 80), so the lines stay below the controls,
  // and stops 24 short of the bottom.
  void Grid() {
    for (int x = 0; x < form->ScaleWidth(); x += 32) form->Line(x, 130, x, form->ScaleHeight() - 24, 0xC0C0C0);
    for (int y = 130; y < form->ScaleHeight() - 24; y += 32) form->Line(0, y, form->ScaleWidth(), y, 0xC0C0C0);
  }
  void Run(const std::string& choice) {
    lastChoice = choice;
    // Copied on every choice, so SelfTest can still check the box's text after the form has
    // closed.
    digits = form->Control("EDIT2")->Text();
    if (choice == "copy") {
      PutClipboardText(form->Control("EDIT1")->Text());
    } else if (choice == "paste") {
      form->Control("EDIT1")->SetText(ClipboardText());
    } else if (choice == "back") {
      CHOOSECOLORA cc;
      cc.hwndOwner = form->hWnd();
      cc.Flags = CC_RGBINIT;
      cc.rgbResult = form->BackColor();
      if (ChooseColorA(cc)) {
        form->SetBackColor(cc.rgbResult);
        if (menu->Checked("grid")) Grid();
      }
    } else if (choice == "font") {
      v::LOGFONTA lf{};
      // lf is zeroed and one byte is held back, so the name stays terminated even when it is cut.
      std::strncpy(lf.lfFaceName, form->FontName().c_str(), sizeof lf.lfFaceName - 1);
      // A negative LOGFONT height means em height, so size 14 goes in as -14. The result may come
      // back with either sign, hence the magnitude taken below.
      lf.lfHeight = -static_cast<int>(form->FontSize());
      CHOOSEFONTA cf;
      cf.hwndOwner = form->hWnd();
      cf.lpLogFont = &lf;
      cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
      if (ChooseFontA(cf)) {
        form->SetFontName(lf.lfFaceName);
        form->SetFontSize(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight);
        SendMessageA(bar, SB_SETTEXTA, 2, std::string(lf.lfFaceName));
      }
    } else if (choice == "open") {
      OPENFILENAMEA ofn;
      ofn.hwndOwner = form->hWnd();
      ofn.lpstrFilter = v::Utf8ToCp932("ビットマップ ファイル(*.BMP,*.DIB);全てのファイル(*.*)");
      ofn.lpstrFile = "*.*";
      ofn.lpstrTitle = v::Utf8ToCp932("ファイルを開く");
      ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
      // The chosen path is only shown in the status bar; the file itself is not opened.
      if (GetOpenFileNameA(ofn)) SendMessageA(bar, SB_SETTEXTA, 1, ofn.lpstrFile);
    } else if (choice == "grid") {
      // The tick is flipped first, so the test below sees the new state and draws only when the
      // grid was just turned on.
      menu->SetChecked("grid", !menu->Checked("grid"));
      if (menu->Checked("grid")) Grid();
    } else if (choice == "clear") {
      form->Cls();
      // The next text starts again at the top row.
      shown = 0;
    }
  }
};

// Lets the captureless procedures reach the demo. main sets it before Setup or SelfTest runs.
Demo* g = nullptr;

// The form comes first because the status bar needs its window as parent. The procedures are
// registered before Show, so events that follow it already find them.
void Setup() {
  g->form = Form::Load(*ParseFormDescription(kForm));
  g->menu = std::make_unique<Menu>(*ParseMenuDescription(kMenu));
  INITCOMMONCONTROLSEX icc{8, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  g->bar = CreateStatusWindow(0x50000103, "", g->form->hWnd(), 0);
  // Right edges of the three parts; -1 runs to the bar's end. Part 0 shows the text, part 1 a file
  // name, part 2 the hint or the font name.
  std::int32_t parts[] = {200, 380, -1};
  SendMessageA(g->bar, SB_SETPARTS, 3, parts);
  SendMessageA(g->bar, SB_SETTEXTA, 2, v::Utf8ToCp932("右クリックでメニュー"));
  RegisterProcedure("BUTTON1_ON", [] { g->ShowText(); });
  RegisterProcedure("EDIT1_ENTER", [] { g->ShowText(); });
  // A status bar refits itself to its parent when it gets WM_SIZE.
  RegisterProcedure("DEMO_RESIZE", [] { SendMessageA(g->bar, WM_SIZE, 0, 0); });
  // Index 0 asks for the first dropped file; further ones are not shown.
  RegisterProcedure("DEMO_DROPFILES", [](std::int32_t h) {
    SendMessageA(g->bar, SB_SETTEXTA, 1, DragQueryFile(static_cast<HDROP>(h), 0));
  });
  RegisterCloseProcedure("DEMO_QUERYCLOSE", [](std::int16_t& cancel) {
    int r = MessageBoxA(g->form->hWnd(), v::Utf8ToCp932("終了しますか？"), v::Utf8ToCp932("フォームのデモ"),
                        MB_YESNO | MB_ICONQUESTION);
    // A nonzero cancel keeps the form open, so any answer but yes stops the close.
    cancel = r == IDYES ? 0 : 1;
  });
  g->Grid();
  g->form->Show();
  g->form->Control("EDIT1")->SetFocus();
}

// One pass of the polling loop, as the program's main loop does it.
void Pass(bool& rightWas) {
  DoEvents();
  // DoEvents may have ended the program, so nothing below touches the form after that.
  if (ProgramEnded()) return;
  if (EventQueued()) RunOneEvent();
  POINT p;
  v::GetCursorPos(&p);
  // The pointer must be over the form's own window; a right click on a child control opens no
  // menu.
  bool right = g->form->RightButtonDown() && v::WindowFromPoint(p) == g->form->hWnd();
  // Reacts only to the change from up to down, so a button held over several passes opens the menu
  // once.
  if (right && !rightWas) {
    // Refreshed just before each opening, since the clipboard may have changed since the last one.
    g->menu->SetEnabled("paste", !ClipboardText().empty());
    std::string c = g->menu->Show("pop", g->form, p.x, p.y, MenuButton::Right);
    if (c != kMenuDismissed) g->Run(c);
  }
  rightWas = right;
}

// Queues the whole script first, then runs Pass until the demo ends, then checks the state left
// behind. The back end must already be started.
int SelfTest(const std::string& png) {
  // The loop below watches ProgramEnded() itself, so the handler has nothing to do.
  SetProgramEndHandler([] {});
  Setup();
  Form* f = g->form;
  auto at = [](Form* w, int x, int y) {
    POINT p{x, y};
    v::ClientToScreen(w->hWnd(), &p);
    return p;
  };
  POINT e1 = at(f->Control("EDIT1"), 10, 10), b1 = at(f->Control("BUTTON1"), 20, 10);
  POINT e2 = at(f->Control("EDIT2"), 10, 10), r2 = at(f->Control("RADIO2"), 6, 10), mid = at(f, 250, 200);
  RECT cap = v::CaptionRect(f->hWnd());
  RECT wr;
  v::GetWindowRect(f->hWnd(), &wr);
  // Side of the close box, from the caption's height. With a caption 26 high it is 18, which puts
  // the click 12 in from the caption's right edge and 12 below its top.
  int bs = cap.bottom - cap.top - 8;
  POINT close{wr.left + cap.right - 3 - bs / 2, wr.top + cap.top + 3 + bs / 2};
  v::Script s;
  s.Move(e1.x, e1.y, 20).Press(v::MK_LBUTTON).Release(v::MK_LBUTTON);
  // Return in EDIT1 shows the text the first time; the click on BUTTON1 shows it the second time.
  s.Text(v::Utf8ToCp932("こんにちは")).Key(v::VK_RETURN);
  s.Move(r2.x, r2.y).Press(v::MK_LBUTTON).Release(v::MK_LBUTTON);
  s.Move(b1.x, b1.y).Press(v::MK_LBUTTON).Release(v::MK_LBUTTON);
  // The letters must be dropped by ES_NUMBER, leaving "123".
  s.Move(e2.x, e2.y).Press(v::MK_LBUTTON).Release(v::MK_LBUTTON).Text("12ab3");
  // Each answer is queued ahead of the click that opens its menu or message box.
  s.Answer("menu", "copy").Move(mid.x, mid.y).Press(v::MK_RBUTTON).Release(v::MK_RBUTTON, 30);
  s.Answer("messagebox", "no").Move(close.x, close.y, 30).Press(v::MK_LBUTTON).Release(v::MK_LBUTTON);
  // No move is needed: after the "no" the form is still open and the pointer still rests on the
  // close box.
  s.Answer("messagebox", "yes").Press(v::MK_LBUTTON, 50).Release(v::MK_LBUTTON);
  v::RunScript(s);
  bool rightWas = false;
  // Without a path this counts as saved, so no picture is written.
  bool saved = png.empty();
  // The limit ends a run whose script never closes the form; the ProgramEnded() check then reports
  // it.
  for (int n = 0; n < 20000 && !ProgramEnded(); ++n) {
    Pass(rightWas);
    if (!saved && g->lastChoice == "copy") saved = v::SaveScreenshot(png);  // before the close
  }
  int bad = 0;
  // The message states what should have held, and is printed when it did not.
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "formsdemo selftest: %s\n", what);
      ++bad;
    }
  };
  check(g->digits == "123", "the digits-only box kept the digits alone");
  check(g->shown == 2, "Enter and the button each showed the text once");
  check(ClipboardText() == v::Utf8ToCp932("こんにちは"), "the menu's copy put the text on the clipboard");
  check(g->lastChoice == "copy", "the menu returned the chosen item");
  check(ProgramEnded(), "the second close request (answered yes) ended the demo");
  return bad ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo;
  g = &demo;
  if (argc >= 2 && std::strcmp(argv[1], "--selftest") == 0) {
    v::StartBackend(v::BackendKind::Headless);
    int rc = SelfTest(argc >= 3 ? argv[2] : "");
    v::StopBackend();
    return rc;
  }
  if (argc > 1) {
    std::fprintf(stderr, "usage: %s [--selftest [SCREENSHOT.png]]\n", argv[0]);
    return 2;
  }
  v::StartBackend(v::BackendKind::Sdl);
  bool ended = false;
  // The handler writes to a local of main, which outlives the loop that reads it.
  SetProgramEndHandler([&] { ended = true; });
  Setup();
  bool rightWas = false;
  while (!ended && !v::QuitRequested()) {
    Pass(rightWas);
    v::Sleep(10);
  }
  v::StopBackend();
  return 0;
}

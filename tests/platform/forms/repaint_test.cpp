// Forms shown, hidden, moved, re-captioned and drawn on, with the real caption
// text: after every step the screen is exactly what painting everything again
// from nothing shows (the desktop repaints only what changed).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/cp932.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/gdi/gdi32.h"
#include "platform/forms/form.h"

using namespace vforms;
namespace v = vplat;

namespace {

// How many pixels differ from painting everything again.
int DifferingPixels() {
  const v::Surface ref = v::RepaintedScreen();
  const v::Surface& scr = v::Screen();
  int n = 0;
  // Each comparison adds 0 or 1, so the sum is a pixel count. The loop runs over the live screen's
  // size and indexes the reference with it, so both surfaces must have the same dimensions.
  for (size_t i = 0; i < scr.px.size(); ++i) n += scr.px[i] != ref.px[i];
  return n;
}

// The parser's result is dereferenced at once, so the text must be a description that it accepts.
Form* Load(const std::string& text) { return Form::Load(*ParseFormDescription(text)); }

TEST(FormsRepaint, FormOperationsLeaveWhatAFullRepaintShows) {
  v::ResetDesktop();
  ResetForms();
  ResetEvents();
  // The first window DC puts the real caption painter in place.
  v::ReleaseDC(0, v::GetDC(0));
  // EDIT7 is declared first because a later step reaches it as Controls()[0].
  Form* main = Load(
      "form MAINF\ncaption \"main\"\nborder sizable\ncontrolbox true\nposition 20 20\nsize 700 520\n"
      "backcolor &HE0E0E0\nautoredraw true\n"
      "control EDIT7 edit\nposition 20 20\nsize 110 20\nexstyle WS_EX_CLIENTEDGE\nend\n"
      "control PIC1 picture\nposition 200 60\nsize 160 120\nend\nend\n");
  main->Show();
  main->Line(0, 0, 300, 200, 0x0000FF);
  // Spanning x 60 to 300 and y 90 to 250, this form lies wholly inside the main form's 20 to 720
  // by 20 to 540, so showing it covers part of that form.
  Form* part = Load("form PART\ncaption \"part\"\nborder fixed\ncontrolbox true\nposition 60 90\nsize 240 160\n"
                    "backcolor &HFFFFFF\nautoredraw true\nend\n");
  // The only form here with autoredraw off. It spans x 500 to 700, so moving the 240 wide part
  // form to x 450 makes them overlap from 500 to 690.
  Form* tool = Load("form TOOLF\ncaption \"tool\"\nborder fixed\nposition 500 40\nsize 200 300\n"
                    "backcolor &HC0FFC0\nautoredraw false\nend\n");
  ASSERT_EQ(DifferingPixels(), 0);
  // The steps build on each other and their order matters: no step uses a form after the one that
  // unloads it.
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"show the part form", [&] { part->Show(); }},
      {"draw on it", [&] { part->Line(0, 0, 200, 100, 0x00FF00); }},
      {"caption of the part form", [&] { part->SetCaption(v::Utf8ToCp932("分数 1")); }},
      {"caption of the covered main form", [&] { main->SetCaption(v::Utf8ToCp932("メイン - a.sym")); }},
      {"show the tool form", [&] { tool->Show(); }},
      {"draw on the tool form without keeping", [&] { tool->Line(0, 0, 150, 250, 0xFF0000); }},
      {"move the part form under the tool form", [&] { part->Move(450, 100); }},
      {"show the part form again", [&] { part->Show(); }},
      {"text into the edit", [&] { main->Controls()[0]->SetText("x+y"); }},
      {"hide the tool form", [&] { tool->Hide(); }},
      {"refresh the main form", [&] { main->Refresh(); }},
      {"clear the main form", [&] { main->Cls(); }},
      {"unload the part form", [&] { part->Unload(); }},
      {"caption of the main form", [&] { main->SetCaption("main"); }},
      {"show the tool form", [&] { tool->Show(); }},
      {"move the main form", [&] { main->Move(40, 30); }},
      {"unload the tool form", [&] { tool->Unload(); }},
  };
  for (const auto& [name, op] : steps) {
    op();
    // Events are handled before comparing, so a step is judged by its settled screen.
    DoEvents();
    // A mismatch doesn't stop the loop, so stale pixels from one step can also fail later ones.
    EXPECT_EQ(DifferingPixels(), 0) << "after " << name;
  }
  ResetForms();
  ResetEvents();
}

}  // namespace

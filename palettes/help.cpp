// The help window 12: how font windows are made and edited on the main form,
// drawn once at start-up into the window's kept picture and shown by the
// icon strip's help button.
#include "ground/seams.h"
#include "ground/state.h"
#include "ground/text.h"
#include "palettes/palettes.h"
#include "platform/forms/form.h"

namespace velmora {

std::array<std::string, 29> HelpTexts;

void palettes::SetMainFormHelpTexts() {
  for (std::size_t i = 0; i < HelpFragments.size(); ++i) HelpTexts[i] = J(HelpFragments[i].text);
}

void palettes::CreateMainFormHelpWindow() {
  Title = J("MainbForm に於けるフォントウィンドウの操作");
  CreateToolWindow();
  vforms::Form* f = Forms.at(static_cast<std::size_t>(FormIdx));
  if (HelpTexts[0].empty()) palettes::SetMainFormHelpTexts();
  f->Cls();
  auto heading = [f] {
    f->SetFontSize(16);
    f->SetFontBold(true);
  };
  auto body = [f] {
    f->SetFontSize(14);
    f->SetFontBold(false);
  };
  // Laid out with the widths the window's own fonts give, so that every
  // line ends inside the window.
  const HelpMeasure measure = [&](const std::string& text, bool isHeading) {
    if (isHeading) heading();
    else body();
    return static_cast<std::int16_t>(f->TextWidth(text));
  };
  for (const HelpPiece& p : LayOutHelpText(HelpTexts, measure, f->ScaleWidth())) {
    if (p.heading) heading();
    else body();
    f->SetForeColor(p.red ? 0x0000FF : 0x000000);
    f->PrintAt(p.x, p.y, p.text);
  }
  body();
  f->SetForeColor(0x000000);
}

// Window 13: made, hidden, with its caption; nothing of the program shows it.
void palettes::CreateSubFormHelpWindow() {
  Title = J("SubForm (＝記号描画ウィンドウ ) に於ける操作");
  CreateToolWindow();
}

namespace palettes {
void InstallIntoShell() {
  ShellSeams& s = Seams();
  s.HandlePaletteHover = &palettes::HandlePaletteHover;
  s.HandleMainToolbarHover = &palettes::HandleMainToolbarHover;
  s.SetMainFormHelpTexts = &palettes::SetMainFormHelpTexts;
  s.CreateMainFormHelpWindow = &palettes::CreateMainFormHelpWindow;
  s.CreateSubFormHelpWindow = &palettes::CreateSubFormHelpWindow;
}
}  // namespace palettes

namespace {
const bool installed = [] {
  palettes::InstallIntoShell();
  return true;
}();
}  // namespace

}  // namespace velmora

// The help window 12: how font windows are made and edited on the main form,
// drawn once at start-up into the window's kept picture and shown by the
// icon strip's help button.
#include "palettes/palettes.h"
#include "platform/forms/form.h"
#include "shell/seams.h"
#include "shell/state.h"
#include "shell/text.h"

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
  // The measured body widths of the fragments that place others.
  std::array<int, 29> widths{};
  body();
  for (std::size_t i = 0; i < HelpFragments.size(); ++i)
    if (!HelpFragments[i].heading) widths[i] = static_cast<std::int16_t>(f->TextWidth(HelpTexts[i]));
  for (std::size_t i = 0; i < HelpFragments.size(); ++i) {
    const HelpFragment& h = HelpFragments[i];
    if (h.heading) heading();
    else body();
    f->SetForeColor(h.red ? 0x0000FF : 0x000000);
    f->PrintAt(HelpFragmentX(static_cast<int>(i), widths), h.y, HelpTexts[i]);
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

// The started program with the editing library's menu and fraction builder,
// and helpers that make font windows the way a user does (typing a text,
// typing a fraction) and open the popup menu on them with a scripted choice.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "correction/capture.h"
#include "editing/clipboard.h"
#include "editing/fraction.h"
#include "editing/menu.h"
#include "editing/properties.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/window.h"
#include "ground/text.h"
#include "platform/core/eventlog.h"
#include "platform/core/kernel32.h"
#include "platform/desktop/script.h"
#include "platform/desktop/surface.h"
#include "platform/forms/answers.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/menu.h"
#include "platform/forms/shell.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/image_window.h"

namespace edtest {

using namespace velmora;

// Puts the pointer inside window n and opens its menu with `choice`
// scripted ("\x1b" dismisses). Returns the record of the show (kind empty
// when no menu was shown).
inline vforms::UiRecord ShowMenuWith(int n, const std::string& choice) {
  RECT r{};
  vplat::GetWindowRect(FormHwnd.at(static_cast<std::size_t>(n)), &r);
  vplat::SetCursorPos(r.left + 3, r.top + 3);
  CurWin = static_cast<std::int16_t>(n);
  vforms::ClearUiLog();
  vforms::AnswerMenu(choice);
  editing::ShowFontWindowMenu();
  vforms::ClearAnswers();
  for (const auto& u : vforms::UiLog())
    if (u.kind == "menu") return u;
  return {};
}

class Editing : public shelltest::Started {
 protected:
  void SetUp() override {
    Started::SetUp();
    editing::InstallMenuAndFraction();
    editing::ResetPropertyState();
    vforms::ResetClipboard();
    vforms::CustomColors().fill(0xFFFFFF);
  }

  // A text window typed into the panel's text box (EDIT9 + Enter).
  static int Typed(const std::string& cp932) {
    Edits[9]->SetText(cp932);
    const int before = NextWinIdx;
    SubmitTextInput();
    EXPECT_EQ(NextWinIdx, before + 1) << "no window for the typed text";
    return CurWin;
  }

  // A fraction typed into EDIT7 / EDIT8 (the builder as event 31 calls it).
  static int Fraction(const std::string& num, const std::string& den) {
    Edits[7]->SetText(num);
    Edits[8]->SetText(den);
    editing::BuildFraction();
    return CurWin;
  }

  // Turns window n (made from a text) into a window of one w x h image
  // element, as an imported picture would be.
  static void MakeImageOnly(int n, int w, int h) { progstart::MakeImageOnly(n, w, h); }

  static vforms::UiRecord Menu(int n, const std::string& choice) { return ShowMenuWith(n, choice); }

  static std::vector<std::uint8_t> ListCopy(int n, int state) {
    const std::uint8_t* p = ListBytesOf(WinRec[n], state);
    if (p == nullptr) return {};
    return std::vector<std::uint8_t>(p, p + WinRec[n].ListBytes);
  }
  static ElementHeader Header(int n, int state, int index) {
    std::vector<ElementHeader> all;
    editing::ForEachElement(n, state, [&](std::uint8_t*, const ElementHeader& h) { all.push_back(h); });
    return index < static_cast<int>(all.size()) ? all[index] : ElementHeader{};
  }
  static TextElement Text(int n, int state, int index) {
    std::vector<TextElement> all;
    editing::ForEachElement(n, state, [&](std::uint8_t* e, const ElementHeader&) {
      all.push_back(ReadTextBytes(e + kElementHeaderBytes));
    });
    return index < static_cast<int>(all.size()) ? all[index] : TextElement{};
  }
  // The window's picture as it stands (its kept image).
  static std::vector<std::uint32_t> Picture(int n) {
    CurWin = static_cast<std::int16_t>(n);
    CaptureWindowBitmap();
    std::vector<std::uint32_t> px = Bmp[18].Pixels();
    Bmp[18].Release();
    return px;
  }
  static int Beeps() {
    int n = 0;
    for (const auto& e : vplat::EventsOf(vplat::EventKind::Beep))
      if (e.a == 3560 && e.b == 500) ++n;
    return n;
  }
  static std::string Caption() { return Forms[0]->Caption(); }
};

}  // namespace edtest

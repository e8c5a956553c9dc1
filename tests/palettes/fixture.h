// The started program on the headless desktop with the palettes' routines in
// the shell's seams (and every other hook the linked subsystems install),
// plus helpers to play a user's steps through the main loop and to build
// symbol records with their element-list heaps.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fontwin/creation.h"
#include "ground/font_records.h"
#include "palettes/palettes.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/core/paths.h"
#include "platform/desktop/script.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/text_element.h"

namespace palettetest {

using namespace velmora;
using namespace shelltest;

// The seams as the linked libraries filled them before any test reset them.
inline const ShellSeams& InstalledSeams() {
  static const ShellSeams s = Seams();
  return s;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    const ShellSeams installed = InstalledSeams();
    ResetAll();
    Seams() = installed;
    palettes::InstallIntoShell();
    RegisterEventProcedures();
    LoadMainForm();
    StartUp();
    // The work symbol file goes to this test's own directory, not to the
    // program directory that test processes running side by side share.
    WorkFileDir = vplat::ToProgramPath(cwd_.path().string()) + "\\";
  }
  void TearDown() override {
    vplat::StopScript();
    vforms::ResetForms();
    vforms::ResetEvents();
  }
  // Plays the script through main-loop passes until it has finished, then
  // `after` passes more.
  static void Play(const vplat::Script& s, int after = 20) {
    vplat::ScriptOptions o;
    o.idleLimitMs = 4000;
    vplat::RunScript(s, o);
    for (int i = 0; i < 20000 && !vplat::ScriptFinished() && !ProgramEnding(); ++i) MainLoopPass();
    for (int i = 0; i < after && !ProgramEnding(); ++i) MainLoopPass();
    vplat::StopScript();
  }
  static POINT Screen(int win, int x, int y) {
    POINT p{x, y};
    vplat::ClientToScreen(FormHwnd[static_cast<std::size_t>(win)], &p);
    return p;
  }
  TempCurrentDir cwd_{true};
};

// Gives record `rec` its two element-list heaps holding `list`.
inline void GiveLists(FontWindowRecord& rec, const std::vector<std::uint8_t>& list) {
  ASSERT_TRUE(GiveElementLists(rec, list.data(), list.size()));
}

// One character element (or root or bar: kind 8, 9, 10) of box w x h.
inline std::vector<std::uint8_t> TextElementBytes(const std::string& cp932, int x, int y, int w, int h,
                                                  std::uint8_t kind = kKindCharacter) {
  TextElement t{};
  SetTextField(t.Text, cp932);
  t.FontSize = static_cast<float>(h);
  SetTextField(t.Face, "Times New Roman");
  return progstart::TextElementRecord(progstart::TextHeader(x, y, w, h, kind, kind == kKindCharacter ? 0 : 2), t);
}

// A version-1 symbol file of one character element whose content is w x h.
inline std::vector<std::uint8_t> SymbolFileOf(int w, int h) {
  const std::vector<std::uint8_t> list = TextElementBytes("x", 0, 0, w, h);
  FontWindowRecord rec{};
  rec.TypeBits = kTypeText;
  rec.ElementCount = 1;
  rec.Origin = kOriginExtSymbol;
  rec.ListBytes = static_cast<std::int32_t>(list.size());
  for (int s = 0; s < 2; ++s) {
    rec.States[s].BackColorRef = 0xFFFFFF;
    rec.States[s].ContentW = static_cast<std::int16_t>(w);
    rec.States[s].ContentH = static_cast<std::int16_t>(h);
  }
  rec.Version = 1;
  std::vector<std::uint8_t> bytes(kFontWindowRecordBytes);
  WriteRecordBytes(rec, bytes.data());
  bytes.insert(bytes.end(), list.begin(), list.end());
  return bytes;
}

}  // namespace palettetest

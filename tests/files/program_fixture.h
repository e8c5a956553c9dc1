// The started program with the files subsystem in its seams, and files of
// test pictures written into the test's current directory.
#pragma once
#include <filesystem>
#include <fstream>

#include "correction/capture.h"
#include "files/files.h"
#include "files/image.h"
#include "files/symfile.h"
#include "fixtures.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/window.h"
#include "ground/bookkeeping.h"
#include "ground/text.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/shell.h"
#include "platform/imgconv/picconv.h"
#include "tests/shell/shell_fixture.h"

namespace filestest {

namespace fs = std::filesystem;

class FilesProgram : public shelltest::Started {
 protected:
  void SetUp() override {
    Started::SetUp();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's build does the same work many times slower: its opens
    // get a deadline to match.
    velmora::files::OpenDeadlineNanos = 20 * velmora::files::kOpenDeadlineNanos;
#endif
    velmora::files::InstallIntoShell();
    // Tests that answer the message boxes themselves replace the runner; the
    // next test gets the one the desktop installed back.
    keptMessageBox_ = vforms::Runners().messageBox;
    vforms::ResetClipboard();
    vplat::ClearEventLog();
    vforms::ClearUiLog();
  }
  void TearDown() override {
    vforms::Runners().messageBox = keptMessageBox_;
    vforms::SetUnattended(true);
    velmora::files::OpenDeadlineNanos = velmora::files::kOpenDeadlineNanos;
    for (auto& p : velmora::Bmp) p.Release();
    Started::TearDown();
  }

 public:
  // The program's name (CP932, "\" separators) of a file in the current directory.
  std::string Cp(const std::string& utf8Name) const {
    return vplat::ToProgramPath((cwd_.path() / fs::path(utf8Name)).string());
  }
  fs::path Disk(const std::string& utf8Name) const { return cwd_.path() / fs::path(utf8Name); }

 private:
  decltype(vforms::ModalRunners::messageBox) keptMessageBox_;

 public:

  static void WriteFile(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  static Bytes ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // A 24-bit 3 x 2 BMP: top row red, green, blue; bottom row white, black, grey.
  static Bytes Rgb3x2() {
    BmpSpec s;
    // Bottom row first, blue-green-red, rows of 12 bytes.
    const Bytes px = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0, 0, 0,
                      0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0};
    return BmpBytes(s, px);
  }
  // The pixels of Rgb3x2 as the element holds them: top row first, BGR.
  static Bytes Rgb3x2Element() {
    return {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00,
            0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80};
  }

  // Another window copies the picture of Rgb3x2 to the clipboard as a bitmap.
  static void CopyRgb3x2Bitmap() {
    vforms::Picture pic = vforms::Picture::New(3, 2);
    const std::uint32_t px[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    pic.SetPixels(std::vector<std::uint32_t>(px, px + 6));
    ASSERT_TRUE(vforms::OpenClipboard(0));
    vforms::EmptyClipboard();
    vforms::SetClipboardData(vforms::CF_BITMAP, pic.Detach());
    vforms::CloseClipboard();
  }

  // Writes `bmp` under `name` converted by the image library's writer.
  void WriteThroughLibrary(const std::string& name, const char* writer) {
    WriteFile(Disk("src.bmp"), Rgb3x2());
    const std::uint32_t dib = vplat::BindFunction<PicconvReadFn>("imgctl", "ToDIB")(Cp("src.bmp").c_str());
    ASSERT_FALSE(velmora::files::CheckImgctlResult(dib));
    std::int32_t r;
    if (std::string(writer) == "DIBtoJPG")
      r = vplat::BindFunction<PicconvWriteJpgFn>("imgctl", writer)(Cp(name).c_str(), dib, 95, 0);
    else
      r = vplat::BindFunction<PicconvWriteFn>("imgctl", writer)(Cp(name).c_str(), dib, 0);
    ASSERT_EQ(r, PICCONV_OK);
    vplat::BindFunction<PicconvDeleteFn>("imgctl", "DeleteDIB")(dib);
    fs::remove(Disk("src.bmp"));
  }

  // A window of typed text, as the panel's text entry makes it.
  static void TypedWindow(const std::string& text) {
    velmora::Edits[9]->SetText(text);
    velmora::SubmitTextInput();
  }

  // The current list of window n.
  static Bytes ListOf(int n, int state = 1) {
    const velmora::FontWindowRecord& rec = velmora::WinRec.at(static_cast<std::size_t>(n));
    const std::uint8_t* p = velmora::ListBytesOf(rec, state);
    if (p == nullptr) return {};
    return Bytes(p, p + rec.ListBytes);
  }

  static int MessageBoxes(const std::string& title) {
    int n = 0;
    for (const auto& r : vforms::UiLog())
      if (r.kind == "messagebox" && r.Get("title") == title) ++n;
    return n;
  }
  static int Beeps() { return static_cast<int>(vplat::EventsOf(vplat::EventKind::Beep).size()); }

  // The note shown across the main form's status bar; "" while the bar shows
  // its parts.
  static std::string StatusLineShown() {
    const HWND bar = velmora::StatusHwnd[0];
    if (!vforms::SendMessageA(bar, vforms::SB_ISSIMPLE, 0, 0)) return {};
    return vforms::StatusBarText(bar, static_cast<int>(vforms::SB_SIMPLEID));
  }

  // Where the dark ink of the main form's status bar lies on the screen: from
  // its first column, and the room it leaves at the bar's right end.
  struct StatusInkSpan {
    int start, room;
  };
  static StatusInkSpan StatusInk() {
    const RECT bar = vplat::ClientScreenRect(velmora::StatusHwnd[0]);
    int first = bar.right, end = bar.left;
    for (int y = bar.top; y < bar.bottom; ++y)
      for (int x = bar.left; x < bar.right; ++x) {
        const std::uint32_t p = vplat::Screen().At(x, y);
        if (((p >> 16) & 0xFF) < 0x30 && ((p >> 8) & 0xFF) < 0x30 && (p & 0xFF) < 0x30) {
          first = std::min(first, x);
          end = std::max(end, x + 1);
        }
      }
    return {first - bar.left, bar.right - end};
  }

  // Opens a file as the drop and the open button do.
  static void Open(const std::string& cp932) {
    velmora::OpenFile = cp932;
    velmora::files::OpenSymbolOrImage();
  }

  // Captures window n as the save commands do and saves it as `cp932`
  // through the save dialog.
  static void SaveAs(int n, const std::string& cp932) {
    velmora::CurWin = static_cast<std::int16_t>(n);
    velmora::CaptureWindowBitmapToSave();
    vforms::AnswerFile(vforms::AnswerKind::SaveFile, cp932);
    // The dialog asks before it replaces a file.
    if (vplat::FileExists(cp932)) vforms::AnswerMessageBox(vforms::IDYES);
    velmora::files::SaveFontWindowAs();
    velmora::Bmp[18].Release();
  }

  // Closes font window n as the program does.
  static void Close(int n) {
    velmora::FreeFontWindowData(n);
    velmora::Forms.at(static_cast<std::size_t>(n))->Unload();
  }
};

}  // namespace filestest

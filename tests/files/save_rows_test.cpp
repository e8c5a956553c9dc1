// The save commands' capture, which the save writes from the window's image
// as it goes: the files are those of a capture copied whole, and the save
// holds no whole copy of the picture beside the window.
#include <malloc.h>

#include "correction/capture.h"
#include "program_fixture.h"
#include "tests/platform/imgconv/codec_files.h"
#include "tests/support/resident_size.h"

using namespace velmora;
using namespace filestest;
using progstart::ResetResidentPeak;
using progstart::StatusBytes;

namespace {

// Saves window n as `cp932` through the save-as dialog after `capture`.
void SaveAfter(void (*capture)(), int n, const std::string& cp932) {
  CurWin = static_cast<std::int16_t>(n);
  capture();
  vforms::AnswerFile(vforms::AnswerKind::SaveFile, cp932);
  if (vplat::FileExists(cp932)) vforms::AnswerMessageBox(vforms::IDYES);
  files::SaveFontWindowAs();
  Bmp[18].Release();
}

}  // namespace

// A width of a multiple of four pixels has work-file rows of no padding (the
// encoders read the mapped file), another width padded rows (read into the
// image library's picture); JPEG pictures of more than one strip are coded
// in pieces, each in every format.
TEST_F(FilesProgram, TheSavesCaptureWritesTheFilesOfACaptureCopiedWhole) {
  struct Size {
    int w, h;
  } sizes[] = {{2000, 1500}, {401, 301}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    const std::string photo = "photo" + std::to_string(s.w) + ".jpg";
    WriteFile(Disk(photo), testimg::MakeJpeg(testimg::Photo(s.w, s.h), testimg::JpegKind::Baseline, 90));
    Open(Cp(photo));
    const int win = CurWin;
    ASSERT_EQ(Forms[win]->Width(), s.w);
    for (const char* ext : {".bmp", ".dib", ".jpg", ".png", ".gif"}) {
      SCOPED_TRACE(ext);
      SaveAfter(CaptureWindowBitmap, win, Cp(std::string("copied") + ext));
      const Bytes work = ReadFile(Disk("wkkk&oo1&.bmp"));
      SaveAfter(CaptureWindowBitmapToSave, win, Cp(std::string("streamed") + ext));
      const Bytes copied = ReadFile(Disk(std::string("copied") + ext));
      ASSERT_GT(copied.size(), 1000u);
      EXPECT_TRUE(copied == ReadFile(Disk(std::string("streamed") + ext)));
      EXPECT_TRUE(work == ReadFile(Disk("wkkk&oo1&.bmp")));
    }
    // Used for anything but its file, the save's capture is the window's
    // picture as a copied capture is.
    CurWin = static_cast<std::int16_t>(win);
    CaptureWindowBitmap();
    const std::vector<std::uint32_t> copied = Bmp[18].Pixels();
    CaptureWindowBitmapToSave();
    EXPECT_EQ(Bmp[18].Width(), s.w);
    EXPECT_EQ(Bmp[18].Height(), s.h);
    EXPECT_TRUE(Bmp[18].Pixels() == copied);
    Bmp[18].Release();
    Close(win);
  }
}

TEST_F(FilesProgram, ASaveHoldsNoWholeCopyOfThePictureBesideTheWindow) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator and shadow memory change what is resident";
#endif
  // Windows of 4000 x 3000, of a flat picture and of a grainy photograph: a
  // whole copy on the save's way (the capture of 4 bytes a pixel, the image
  // library's picture of 3) would be 36 MB and more. What the save may hold
  // besides its rows in flight: for PNG and JPEG, the coders' hands' state
  // and buffers, a few MB however large the picture (their pieces go to the
  // file as their turn comes, and the work file's pages are read, not
  // mapped); the GIF's index of a byte a pixel.
  constexpr int kW = 4000, kH = 3000;
  constexpr std::int64_t kPixels = std::int64_t{kW} * kH;
  constexpr std::int64_t kCoders = std::int64_t{3} << 20;
  // Blocks of a megabyte and more come from the system and go back to it when
  // freed: what is resident is what is held.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  struct Format {
    const char* name;
    std::int64_t most;
    bool everyPicture;  // else the flat picture's alone (the GIF's quantising of a photograph is slow)
  } formats[] = {{"held.bmp", 5 * kPixels / 2, true},
                 {"held.jpg", kCoders, true},
                 {"held.png", kCoders, true},
                 {"held.gif", 5 * kPixels / 2, false}};
  struct Shown {
    const char* name;
    Bytes file;
  } pictures[] = {{"flat.png", GreyPng(kW, kH, 8)},
                  {"grainy.jpg", testimg::MakeJpeg(testimg::GrainyPhoto(kW, kH), testimg::JpegKind::Baseline, 90)}};
  bool first = true;
  for (Shown& picture : pictures) {
    SCOPED_TRACE(picture.name);
    WriteFile(Disk(picture.name), picture.file);
    picture.file = Bytes{};
    Open(Cp(picture.name));
    const int win = CurWin;
    ASSERT_EQ(Forms[win]->Width(), kW);
    ASSERT_EQ(Forms[win]->Height(), kH);
    // The window's second list shares the first's memory until either is
    // written; the save reads it for the symbol file, and what it read must
    // not stay counted a second time.
    for (const Format& f : formats) {
      if (!f.everyPicture && !first) continue;
      SCOPED_TRACE(f.name);
      const std::int64_t before = StatusBytes("VmRSS");
      if (before < 0 || !ResetResidentPeak()) GTEST_SKIP() << "no resident peak to read";
      SaveAfter(CaptureWindowBitmapToSave, win, Cp(f.name));
      const std::int64_t grown = StatusBytes("VmHWM") - before;
      EXPECT_GT(ReadFile(Disk(f.name)).size(), 1000u);
      EXPECT_LE(grown, f.most) << grown;
    }
    Close(win);
    first = false;
  }
}

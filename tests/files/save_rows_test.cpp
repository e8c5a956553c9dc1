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

// How many descriptors the process has open.
int OpenDescriptors() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace

// A width of a multiple of four pixels has work-file rows of no padding,
// another width padded rows (the encoders read either from the mapped file);
// JPEG pictures of more than one strip are coded in pieces, each in every
// format.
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
    // Each save through the work BMP, which the coders read from its file
    // beside its mapping, closes that file again (counted once a save of
    // each kind has had the font files and libraries opened that stay open).
    for (const char* ext : {".bmp", ".jpg", ".png", ".gif"})
      SaveAfter(CaptureWindowBitmapToSave, win, Cp(std::string("first") + ext));
    const int descriptors = OpenDescriptors();
    for (const char* ext : {".bmp", ".dib", ".jpg", ".png", ".gif"}) {
      SCOPED_TRACE(ext);
      SaveAfter(CaptureWindowBitmap, win, Cp(std::string("copied") + ext));
      EXPECT_EQ(OpenDescriptors(), descriptors);
      const Bytes work = ReadFile(Disk("wkkk&oo1&.bmp"));
      SaveAfter(CaptureWindowBitmapToSave, win, Cp(std::string("streamed") + ext));
      EXPECT_EQ(OpenDescriptors(), descriptors);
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
  // Windows of some 12 million pixels: a whole copy on the save's way (the
  // capture of 4 bytes a pixel, the image library's picture of 3) would be
  // 36 MB and more. What the save may hold besides its rows in flight is the
  // coders' own state, which does not grow with the picture: for PNG and
  // JPEG their hands' state and buffers (their pieces go to the file as
  // their turn comes, and the work file's pages are read, not mapped); for
  // GIF its histogram, palette search and a row or two. A width of four
  // pixels' multiples has work-file rows of no padding, 4001 padded rows;
  // the grey picture's GIF keeps its colours exactly, the photograph's is
  // quantised and diffused.
  constexpr int kH = 3000;
  constexpr std::int64_t kCoders = std::int64_t{3} << 20;
  constexpr std::int64_t kGifBytes = std::int64_t{4} << 20;
  struct Window {
    const char* file;
    int w;
  } windows[] = {{"wide.png", 4000}, {"padded.png", 4001}, {"photo.jpg", 4001}};
  // Blocks of a megabyte and more come from the system and go back to it when
  // freed: what is resident is what is held.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  for (const Window& window : windows) {
    SCOPED_TRACE(std::string(window.file) + " " + std::to_string(window.w) + " x " + std::to_string(kH));
    const bool photo = std::string(window.file) == "photo.jpg";
    WriteFile(Disk(window.file),
              photo ? testimg::MakeJpeg(testimg::GrainyPhoto(window.w, kH), testimg::JpegKind::Baseline, 90)
                    : GreyPng(static_cast<std::uint32_t>(window.w), kH, 8));
    Open(Cp(window.file));
    const int win = CurWin;
    ASSERT_EQ(Forms[win]->Width(), window.w);
    ASSERT_EQ(Forms[win]->Height(), kH);
    const std::int64_t pixels = std::int64_t{window.w} * kH;
    // The window's second list shares the first's memory until either is
    // written; the save reads it for the symbol file, and what it read must
    // not stay counted a second time.
    struct Format {
      const char* name;
      std::int64_t most;
    } formats[] = {{"held.bmp", 5 * pixels / 2}, {"held.jpg", kCoders}, {"held.png", kCoders}, {"held.gif", kGifBytes}};
    for (const Format& f : formats) {
      SCOPED_TRACE(f.name);
      const std::int64_t before = StatusBytes("VmRSS");
      if (before < 0 || !ResetResidentPeak()) GTEST_SKIP() << "no resident peak to read";
      SaveAfter(CaptureWindowBitmapToSave, win, Cp(f.name));
      const std::int64_t grown = StatusBytes("VmHWM") - before;
      EXPECT_GT(ReadFile(Disk(f.name)).size(), 1000u);
      EXPECT_LE(grown, f.most) << grown;
    }
    Close(win);
  }
}

// Test helpers: pictures, files written with the codec libraries themselves
// (the inputs of the library under test), readers of what it writes, and the
// library bound by name.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/imgconv/picconv.h"

namespace testimg {

using Bytes = std::vector<std::uint8_t>;

// RGB, top row first, unpadded.
struct Rgb {
  int width = 0;
  int height = 0;
  Bytes px;
  const std::uint8_t* At(int x, int y) const {
    return px.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
  std::uint8_t* At(int x, int y) { return px.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// Smooth colour gradients with soft noise: a photograph-like picture with
// many thousands of colours.
Rgb Photo(int width, int height, unsigned seed = 1);
// Photo with the grain of a camera's sensor on top (every sample moved by up
// to 16 either way), so that its files hold as much data as a photograph's:
// a 6000 x 4000 baseline JPEG at quality 90 of about 7.5 MB.
Rgb GrainyPhoto(int width, int height);
// A picture of exactly `colours` distinct colours (2..256).
Rgb FewColours(int width, int height, int colours);

void WriteFile(const std::filesystem::path& p, const Bytes& b);
Bytes ReadFile(const std::filesystem::path& p);

// JPEG fixtures.
// SeparateScans: a sequential colour file whose components come one a scan.
enum class JpegKind { Baseline, Progressive, Grey, Cmyk, ProgressiveCmyk, SeparateScans };
Bytes MakeJpeg(const Rgb& pic, JpegKind kind, int quality = 95);
// One scan of a progressive JPEG: the component it holds (-1 for all of them,
// a DC scan), the band of coefficients Ss..Se and the successive-approximation
// bits Ah, Al.
struct JpegScan {
  int component, ss, se, ah, al;
};
// A flat grey picture of width x height written by libjpeg as a progressive
// JPEG of `components` (1, grey, or 3, colour with no subsampling) with the
// scans `script` (none: libjpeg's own progression, as cjpeg -progressive
// writes), Huffman or arithmetic coded; empty when libjpeg refuses the
// script.
Bytes ScriptedJpeg(int width, int height, int components, const std::vector<JpegScan>& script, bool arithmetic);
// A progressive JPEG whose frame claims side x side pixels of `components`:
// the DC scan, then for each component a first AC scan (1..63, the low bit
// left out) and its refinement scan, and the refinement scans again until
// the file holds `scans` scans. The picture is encoded at encodedSide x
// encodedSide and the frame then made to claim `side`: an arithmetic decoder
// reads the data it lacks as zeros, a Huffman decoder meets the end of the
// data.
Bytes ManyScanJpeg(int side, int components, int scans, bool arithmetic, int encodedSide);
// A baseline arithmetic-coded CMYK JPEG of noise at quality 100, `width`
// pixels wide and one block row tall, whose frame then claims one row: the
// decoder takes all of its data apart inside the one read of that row.
Bytes OneRowOfArithmeticNoise(int width);
// Decodes any JPEG to RGB with libjpeg; false on failure.
bool DecodeJpeg(const Bytes& file, Rgb& out);
// The components whose coefficients libjpeg holds for the whole picture while
// it decodes the file: all of the frame's when it reads more than one scan,
// else none; -1 when it reads no header.
int JpegHeldComponents(const Bytes& file);

// PNG fixtures of one colour type and depth; `alpha` is per pixel 0..255
// (empty for opaque); tRNS marks one colour or palette entry transparent.
struct PngSpec {
  int colourType;  // PNG_COLOR_TYPE_*
  int bitDepth;
  bool interlaced = false;
  bool trns = false;
};
// Writes `spec` from grey levels or RGB samples chosen from the picture so
// that the expected decoded picture is known; returns the file and fills
// `expected` with the RGB picture a correct reader gives (alpha over white).
Bytes MakePng(const PngSpec& spec, int width, int height, Rgb& expected);
bool DecodePng(const Bytes& file, Rgb& out);

// GIF fixtures: frames of palette indices on a logical screen.
struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = -1;
  std::vector<std::uint32_t> localPalette;  // empty: global palette
  Bytes index;
};
Bytes MakeGif(int screenW, int screenH, const std::vector<std::uint32_t>& globalPalette,
              const std::vector<GifFrame>& frames);
// Decodes the first frame composited on white, like the library should.
bool DecodeGif(const Bytes& file, Rgb& out, int* colourCount = nullptr);

// BMP files: 24-bit reference writer and a reader of 24-bit bottom-up files
// that also checks the header fields the program's reader requires.
Bytes MakeBmp24(const Rgb& pic);
bool ReadBmp24(const Bytes& file, Rgb& out, std::string* why = nullptr);

// Largest and mean absolute channel difference of two same-size pictures.
struct Diff {
  int max = 0;
  double mean = 0;
};
Diff Compare(const Rgb& a, const Rgb& b);

// The library bound by name, as the program binds it.
struct Picconv {
  PicconvReadFn JPGtoDIB, PNGtoDIB, GIFtoDIB, ToDIB;
  PicconvWriteBmpFn DIBtoBMP;
  PicconvWriteJpgFn DIBtoJPG;
  PicconvWriteFn DIBtoPNG, DIBtoGIF;
  PicconvDeleteFn DeleteDIB;
};
// The library loaded by the platform under its load name "imgctl" from the
// program directory (the test's own), functions bound by name.
const Picconv& Lib();
// The file libraries.conf maps `name` to ("" when absent).
std::string ConfiguredLibrary(const std::string& name);

// A fresh empty folder for one test.
std::filesystem::path TempDir();

}  // namespace testimg

// What opening, saving and pasting show of themselves beyond the windows they
// make: the dialogs' file-type lists, the quality of a saved JPEG, a symbol
// file of the older layout opened as any file is opened, and the work file
// that a pasted bitmap passes through.
#include <map>

#include "program_fixture.h"

using namespace velmora;
using namespace filestest;

namespace {

// The quantisation tables of a JPEG file (its DQT segments, in order): they
// follow from the quality it was written at alone.
Bytes QuantisationTables(const Bytes& jpg) {
  Bytes out;
  for (std::size_t i = 2; i + 4 <= jpg.size();) {
    if (jpg[i] != 0xFF) break;
    const int marker = jpg[i + 1];
    const std::size_t length = (std::size_t{jpg[i + 2]} << 8) | jpg[i + 3];
    if (marker == 0xDA) break;  // the scan: no tables after it
    if (marker == 0xDB) out.insert(out.end(), jpg.begin() + static_cast<long>(i) + 4, jpg.begin() + static_cast<long>(i + 2 + length));
    i += 2 + length;
  }
  return out;
}

TEST_F(FilesProgram, TheOpenAndSaveDialogsListTheFileTypes) {
  vforms::AnswerCancel(vforms::AnswerKind::OpenFile);
  files::ChooseSymbolFile();
  TypedWindow("a");
  CaptureWindowBitmap();
  vforms::AnswerCancel(vforms::AnswerKind::SaveFile);
  files::SaveFontWindowAs();
  Bmp[18].Release();
  std::map<std::string, std::string> filters, firsts;
  for (const auto& r : vforms::UiLog())
    if (r.kind == "open" || r.kind == "save") {
      filters[r.kind] = r.Get("filter");
      firsts[r.kind] = r.Get("filterindex");
    }
  const std::string types = J("ビットマップ ファイル(*.BMP,*.DIB);ＪＰＥＧ") + std::string(5, ' ') +
                            J("ファイル(*.JPG,*.JPEG);ＰＮＧ") + std::string(7, ' ') + J("ファイル(*.PNG);ＧＩＦ") +
                            std::string(7, ' ') + J("ファイル(*.GIF)");
  EXPECT_EQ(filters["open"], types + J(";全てのファイル(*.*)"));
  EXPECT_EQ(filters["save"], types);
  EXPECT_EQ(firsts["open"], "1");
  EXPECT_EQ(firsts["save"], "1");
}

TEST_F(FilesProgram, AJpegIsSavedAtQuality90) {
  TypedWindow("ab");
  SaveAs(CurWin, Cp("eq.jpg"));
  const Bytes saved = ReadFile(Disk("eq.jpg"));
  // The same tables as any picture the library writes at 90.
  WriteFile(Disk("ref.bmp"), Rgb3x2());
  const std::uint32_t dib = vplat::BindFunction<PicconvReadFn>("imgctl", "ToDIB")(Cp("ref.bmp").c_str());
  ASSERT_FALSE(files::CheckImgctlResult(dib));
  ASSERT_EQ(vplat::BindFunction<PicconvWriteJpgFn>("imgctl", "DIBtoJPG")(Cp("ref.jpg").c_str(), dib, 90, 0), PICCONV_OK);
  vplat::BindFunction<PicconvDeleteFn>("imgctl", "DeleteDIB")(dib);
  const Bytes tables = QuantisationTables(saved);
  ASSERT_FALSE(tables.empty());
  EXPECT_EQ(tables, QuantisationTables(ReadFile(Disk("ref.jpg"))));
}

// An "x" and a square root in the older layout (version 0) beside a picture:
// the window is rebuilt from the converted list, bold, as a file of the older
// layout.
TEST_F(FilesProgram, AnOlderLayoutSymbolFileBesideAPictureIsConvertedAsItOpens) {
  WriteFile(Disk("old.bmp"), Rgb3x2());
  const Bytes list = Join({TextElementBytes("x", 0, 4, 11, 14, 3), TextElementBytes("\x81\xE3", 14, 0, 37, 18, 3)});
  WriteFile(Disk("old.sym"), FileOf(RecordFor(list, 2, kTypeText, 0), list));
  const std::int16_t next = NextWinIdx;
  Open(Cp("old.bmp"));
  ASSERT_EQ(CurWin, next);
  const FontWindowRecord& rec = WinRec[CurWin];
  EXPECT_EQ(+rec.Origin, kOriginOldSymbolFile);
  EXPECT_EQ(+rec.TypeBits, kTypeText);
  EXPECT_EQ(+rec.ElementCount, 2);
  EXPECT_EQ(+rec.Version, 1);
  EXPECT_EQ(+rec.Bold, -1);
  EXPECT_EQ(+rec.RootCount, 1);
  const Bytes l0 = ListOf(CurWin, 0);
  ASSERT_EQ(l0.size(), 186u);
  EXPECT_EQ(GetTextField(ReadTextBytes(l0.data() + 16).Text), "x");
  EXPECT_EQ(+ReadTextBytes(l0.data() + 16).Weight, 700);
  EXPECT_EQ(+ReadHeaderBytes(l0.data() + 93).Kind, kKindSquareRoot);
}

// The pasted bitmap is written as a 24-bit BMP of its size, rows bottom up.
TEST_F(FilesProgram, APastedBitmapsWorkFileIsA24BitBottomUpBmp) {
  CopyRgb3x2Bitmap();
  ClipFormat = 2;
  files::PasteClipboardBitmap();
  ASSERT_EQ(PasteReady, -1);
  const Bytes file = ReadFile(Disk("wkkk&oo1&.bmp"));
  ASSERT_EQ(file.size(), 78u);
  auto at32 = [&](std::size_t o) {
    return static_cast<std::int32_t>(file[o] | file[o + 1] << 8 | file[o + 2] << 16 | file[o + 3] << 24);
  };
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(at32(18), 3);                  // width
  EXPECT_EQ(at32(22), 2);                  // height, positive: bottom up
  EXPECT_EQ(file[28] | file[29] << 8, 24);  // bits a pixel
  const std::size_t rows = static_cast<std::size_t>(at32(10));
  ASSERT_EQ(rows, 54u);
  // The rows of the BMP file of the same picture: blue, green, red, each row
  // padded to 12 bytes, the bottom row first.
  const Bytes bmp = Rgb3x2();
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), Bytes(bmp.end() - 24, bmp.end()));
}

}  // namespace

// What the symbol-file readers give for files of both layouts that open, and
// for the committed seed files: a digest of each answer (taken, the reason of
// a refusal, the record and the list), recorded from the reader as it was
// before it learnt to pass over what it does not keep. Any change to how a
// stored file reads shows here as a changed digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "files/image.h"
#include "files/symfile.h"
#include "fixtures.h"

using namespace velmora;
using namespace velmora::files;
using namespace filestest;

namespace {

namespace fs = std::filesystem;

// FNV-1a over the answer.
std::uint64_t Digest(const SymbolFileRead& r) {
  std::uint64_t h = 1469598103934665603ull;
  auto add = [&h](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  const std::uint8_t head[3] = {r.ok, r.imageRefused, static_cast<std::uint8_t>(r.refusal)};
  add(head, sizeof head);
  if (r.ok) {
    std::uint8_t rec[kFontWindowRecordBytes];
    WriteRecordBytes(r.rec, rec);
    add(rec, sizeof rec);
  }
  add(r.list.data(), r.list.size());
  return h;
}

// The bytes as a file on disk gives them.
class HeldSource : public SymbolByteSource {
 public:
  explicit HeldSource(const Bytes& b) : b_(b) {}
  std::uint64_t Size() const override { return b_.size(); }
  bool Read(std::uint8_t* out, std::size_t n) override {
    if (n > b_.size() - pos_) return false;
    if (out != nullptr && n > 0) std::memcpy(out, b_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool GoOn(std::size_t) override { return true; }

 private:
  const Bytes& b_;
  std::size_t pos_ = 0;
};

Bytes WithLength(Bytes element, std::int32_t length) {
  std::memcpy(element.data() + 1, &length, 4);
  return element;
}

// Files of both layouts that the reader takes, and a few near them.
std::map<std::string, Bytes> Files() {
  std::map<std::string, Bytes> f;
  const Bytes x = TextElementBytes("x", 0, 4, 11, 14);
  const Bytes kana = TextElementBytes("\x82\xA0", 20, 4, 22, 22);                 // あ
  const Bytes root = TextElementBytes("\x81\xE3", 14, 0, 37, 18, kKindSquareRoot);  // √
  const Bytes bar = TextElementBytes("\x81\x7C", 0, 30, 60, 1, kKindHorizontalBar);
  const Bytes img = ImageElementBytes(4, 3, 3, {10, 20, 30}, 5, 6);
  const Bytes cur = Join({x, kana, root, bar});
  f["current characters, roots and bars"] = SymbolFileBytes(RecordFor(cur, 4, kTypeText), cur.data(), cur.size());
  const Bytes withImage = Join({x, img});
  f["current with an image (work copy)"] =
      SymbolFileBytes(RecordFor(withImage, 2, kTypeText | kTypeBitmap), withImage.data(), withImage.size());
  Bytes tail = f["current characters, roots and bars"];
  tail.insert(tail.end(), 100, 0xEE);
  f["current with bytes behind"] = tail;
  // The older layout: characters of every conversion, line-shaped images
  // with all, some or none of their pixels, pictures, a list longer than
  // its elements.
  const Bytes latin = TextElementBytes("ab", 0, 0, 20, 16, 0, 0);
  const Bytes wide = TextElementBytes("\x82\x8B", 30, 0, 20, 20);  // ｋ
  const Bytes ell = TextElementBytes("\x82\x8C", 50, 0, 5, 20);    // ｌ
  const Bytes dash = TextElementBytes("\x81\x5B", 60, 0, 30, 2);   // ー
  const Bytes oldRoot = TextElementBytes("\x81\xE3", 0, 40, 50, 50);
  const Bytes z1 = TextElementBytes("z1", 0, 60, 20, 16);
  const Bytes vbar = ImageElementBytes(1, 120, 4, {1, 2, 3, 0}, 100, 0);
  const Bytes hbar = ImageElementBytes(120, 1, 4, {1, 2, 3, 0}, 0, 100);
  const Bytes dot = ImageElementBytes(1, 1, 4, {1, 2, 3, 0}, 7, 7);
  const Bytes sq = ImageElementBytes(47, 18, 4, {1, 2, 3, 0}, 9, 9);
  const Bytes vbarBare = WithLength(Bytes(vbar.begin(), vbar.begin() + 16), 16);
  const Bytes hbarPart = WithLength(Bytes(hbar.begin(), hbar.begin() + 24 + 40), 24 + 40);
  const Bytes pic = ImageElementBytes(3, 2, 4, {0x11, 0x22, 0x33, 0}, 20, 20);
  const Bytes pic2 = ImageElementBytes(30, 20, 4, {0x44, 0x55, 0x66, 0x77}, 0, 0);
  const Bytes older = Join({latin, wide, ell, dash, oldRoot, z1, vbar, hbar, dot, sq, vbarBare, hbarPart, pic, pic2});
  for (const std::int16_t version : {0, -1}) {
    const std::string v = " (version " + std::to_string(version) + ")";
    f["older, every kind" + v] = FileOf(RecordFor(older, 14, kTypeText | kTypeBitmap, version), older);
    FontWindowRecord padded = RecordFor(older, 14, kTypeText | kTypeBitmap, version);
    padded.ListBytes += 5000;
    f["older, list longer than its elements" + v] = Join({FileOf(padded, older), Bytes(5000, 0x5A)});
    const Bytes lines = Join({vbar, vbar, hbar, dot});
    f["older, line images only" + v] = FileOf(RecordFor(lines, 4, kTypeBitmap, version), lines);
    const Bytes tall = ImageElementBytes(1, 3000, 4, {9, 9, 9, 0}, 0, 0);
    const Bytes wideBar = ImageElementBytes(3000, 1, 4, {9, 9, 9, 0}, 0, 0);
    const Bytes long2 = Join({tall, wideBar, x});
    f["older, long bars" + v] = FileOf(RecordFor(long2, 3, kTypeText | kTypeBitmap, version), long2);
  }
  // Refused ones near them.
  const Bytes tooLongBar = WithLength(Join({vbar, Bytes(4, 0)}), static_cast<std::int32_t>(vbar.size() + 4));
  f["older, a bar longer than its pixels"] = FileOf(RecordFor(tooLongBar, 1, kTypeBitmap, 0), tooLongBar);
  const Bytes shortPic = WithLength(Bytes(pic.begin(), pic.end() - 4), static_cast<std::int32_t>(pic.size() - 4));
  f["older, a picture short of its pixels"] = FileOf(RecordFor(shortPic, 1, kTypeBitmap, 0), shortPic);
  const Bytes farPic = ImageElementBytes(3, 2, 4, {1, 1, 1, 0}, 15999, 0);
  f["older, a picture past 16000"] = FileOf(RecordFor(farPic, 1, kTypeBitmap, 0), farPic);
  const Bytes tallBar = ImageElementBytes(1, 32767, 4, {0, 0, 0, 0}, 0, 0);
  f["older, a bar past 16000"] = FileOf(RecordFor(tallBar, 1, kTypeBitmap, 0), tallBar);
  return f;
}

// The committed seed files that hold symbol files: those of the readers and
// the symbol files inside the open road's inputs.
std::map<std::string, std::pair<Bytes, bool>> SeedFiles() {
  std::map<std::string, std::pair<Bytes, bool>> seeds;
  const fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "tests" / "fuzz" / "seeds";
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  for (const char* sub : {"symfile", "palettes_entry"})
    for (const auto& e : fs::directory_iterator(dir / sub))
      seeds[std::string(sub) + "/" + e.path().filename().string()] = {read(e.path()), std::string(sub) != "symfile"};
  for (const auto& e : fs::directory_iterator(dir / "open")) {
    const Bytes b = read(e.path());
    const std::string name = "open/" + e.path().filename().string();
    const std::string all(b.begin(), b.end());
    const std::size_t sep = all.find("|FZ|");
    if (!b.empty() && (b[0] == 6 || b[0] == 7))
      seeds[name] = {Bytes(b.begin() + 1, b.end()), b[0] == 7};
    else if (sep != std::string::npos)
      seeds[name] = {Bytes(b.begin() + static_cast<std::ptrdiff_t>(sep + 4), b.end()), false};
  }
  return seeds;
}

// The digests of the answers, recorded from the reader before it passed
// over the pixels it does not keep.
const std::map<std::string, std::uint64_t> kRecorded = {
    {"current characters, roots and bars", 0x65d1d9f994bd0884ull},
    {"current characters, roots and bars, work copy", 0x8241acac6b963edaull},
    {"current with an image (work copy)", 0xa940d74f3a8f61c0ull},
    {"current with an image (work copy), work copy", 0x90dd0c8947b7af12ull},
    {"current with bytes behind", 0x65d1d9f994bd0884ull},
    {"current with bytes behind, work copy", 0x8241acac6b963edaull},
    {"older, a bar longer than its pixels", 0xa944464f3a925434ull},
    {"older, a bar longer than its pixels, work copy", 0xa944464f3a925434ull},
    {"older, a bar past 16000", 0xa944484f3a92579aull},
    {"older, a bar past 16000, work copy", 0xa944484f3a92579aull},
    {"older, a picture past 16000", 0xa944484f3a92579aull},
    {"older, a picture past 16000, work copy", 0xa944484f3a92579aull},
    {"older, a picture short of its pixels", 0xa944464f3a925434ull},
    {"older, a picture short of its pixels, work copy", 0xa944464f3a925434ull},
    {"older, every kind (version -1)", 0x273544fd16ea73ccull},
    {"older, every kind (version -1), work copy", 0x273544fd16ea73ccull},
    {"older, every kind (version 0)", 0x273544fd16ea73ccull},
    {"older, every kind (version 0), work copy", 0x273544fd16ea73ccull},
    {"older, line images only (version -1)", 0xadb9a646ed0f6d72ull},
    {"older, line images only (version -1), work copy", 0xadb9a646ed0f6d72ull},
    {"older, line images only (version 0)", 0xadb9a646ed0f6d72ull},
    {"older, line images only (version 0), work copy", 0xadb9a646ed0f6d72ull},
    {"older, list longer than its elements (version -1)", 0x273544fd16ea73ccull},
    {"older, list longer than its elements (version -1), work copy", 0x273544fd16ea73ccull},
    {"older, list longer than its elements (version 0)", 0x273544fd16ea73ccull},
    {"older, list longer than its elements (version 0), work copy", 0x273544fd16ea73ccull},
    {"older, long bars (version -1)", 0x01f80736eb16314cull},
    {"older, long bars (version -1), work copy", 0x01f80736eb16314cull},
    {"older, long bars (version 0)", 0x01f80736eb16314cull},
    {"older, long bars (version 0), work copy", 0x01f80736eb16314cull},
    {"open/char_beside_bmp.bin", 0xaaf8d1bc3ee08538ull},
    {"open/char_root_beside_png.bin", 0xdca2aaba85e29392ull},
    {"open/face_names.bin", 0xcba0e7450a3b7120ull},
    {"open/huge_glyphs.bin", 0xa944474f3a9255e7ull},
    {"open/huge_root.bin", 0xa944474f3a9255e7ull},
    {"open/legacy_beside_bmp.bin", 0x20787ee5ecaafeccull},
    {"open/text_claim_with_image.bin", 0xa940d74f3a8f61c0ull},
    {"open/type_bits_zero.bin", 0xaaf8d1bc3ee08538ull},
    {"open/work_copy_with_image.bin", 0xb0d643ecd77b5ab9ull},
    {"palettes_entry/char_root.sym", 0xaa579ae9cdb709f8ull},
    {"palettes_entry/entry00.sym", 0xb816bf7c983dbda6ull},
    {"palettes_entry/entry09.sym", 0x3d22d678dc0fac2aull},
    {"palettes_entry/entry40.sym", 0xc72427906f108d01ull},
    {"palettes_entry/long_texts.sym", 0xa944474f3a9255e7ull},
    {"palettes_entry/one_char.sym", 0x5c1a200e5a0b12d6ull},
    {"symfile/char_root.sym", 0xdca2aaba85e29392ull},
    {"symfile/large_characters.sym", 0xa944474f3a9255e7ull},
    {"symfile/legacy_padded_char.sym", 0xa944464f3a925434ull},
    {"symfile/legacy_padded_image.sym", 0xa944464f3a925434ull},
    {"symfile/legacy_longer_list.sym", 0x20787ee5ecaafeccull},
    {"symfile/legacy_lines.sym", 0x25aa66a6e87960a5ull},
    {"symfile/legacy_v0.sym", 0x20787ee5ecaafeccull},
    {"symfile/one_char.sym", 0xaaf8d1bc3ee08538ull},
    {"symfile/tall_root.sym", 0xa944474f3a9255e7ull},
    {"symfile/text_image.sym", 0xa940d74f3a8f61c0ull},
    {"symfile/trailing.sym", 0xaaf8d1bc3ee08538ull},
};

}  // namespace

TEST(StoredSymbolFiles, EveryFileReadsAsItDidBefore) {
  std::map<std::string, std::pair<Bytes, bool>> all = SeedFiles();
  for (const auto& [name, bytes] : Files()) {
    all[name] = {bytes, false};
    all[name + ", work copy"] = {bytes, true};
  }
  const bool print = std::getenv("VELMORA_PRINT_DIGESTS") != nullptr;
  int taken = 0;
  for (const auto& [name, file] : all) {
    SCOPED_TRACE(name);
    const SymbolFileRead a = ReadSymbolFile(file.first.data(), file.first.size(), file.second);
    HeldSource src(file.first);
    const SymbolFileRead b = ReadSymbolFile(src, file.second);
    EXPECT_EQ(Digest(a), Digest(b)) << b.error;
    taken += a.ok;
    if (print) {
      std::printf("    {\"%s\", 0x%016llxull},\n", name.c_str(), static_cast<unsigned long long>(Digest(a)));
      continue;
    }
    const auto it = kRecorded.find(name);
    ASSERT_NE(it, kRecorded.end());
    EXPECT_EQ(Digest(a), it->second) << (a.ok ? "taken" : a.error);
  }
  EXPECT_GE(taken, 20);
}

namespace {

// A file of `size` bytes of which only `held` are written, the rest a hole
// of zeros (as a sparse file reads), counting what the reader reads and
// what it passes over.
class SparseSource : public SymbolByteSource {
 public:
  SparseSource(std::map<std::uint64_t, Bytes> held, std::uint64_t size) : held_(std::move(held)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint8_t* out, std::size_t n) override {
    if (n > size_ - pos_) return false;
    if (out != nullptr) {
      std::memset(out, 0, n);
      for (const auto& [at, b] : held_) {
        const std::uint64_t from = std::max(at, pos_), to = std::min(at + b.size(), pos_ + n);
        if (from < to) std::memcpy(out + (from - pos_), b.data() + (from - at), to - from);
      }
      read += n;
    } else {
      passedOver += n;
    }
    pos_ += n;
    return true;
  }
  bool GoOn(std::size_t) override { return true; }
  std::uint64_t read = 0, passedOver = 0;

 private:
  std::map<std::uint64_t, Bytes> held_;
  std::uint64_t size_, pos_ = 0;
};

}  // namespace

// The pixels of older line-shaped images are never used: the reader passes
// over them unread, keeps what the conversion keeps, and answers as the
// conversion of the whole list does.
TEST(StoredSymbolFiles, OlderLineImagesArePassedOverUnread) {
  for (const std::int16_t version : {0, -1}) {
    SCOPED_TRACE(version);
    // 100 vertical bars of 1 x 3000 and 100 horizontal ones of 3000 x 1,
    // every pixel there, and a character.
    Bytes list;
    for (int i = 0; i < 100; ++i) {
      for (const Bytes& e : {ImageElementBytes(1, 3000, 4, {1, 2, 3, 0}, i * 30, 0),
                             ImageElementBytes(3000, 1, 4, {1, 2, 3, 0}, 0, i * 30)})
        list.insert(list.end(), e.begin(), e.end());
    }
    list = Join({list, TextElementBytes("x", 10, 10, 11, 14)});
    const Bytes file = FileOf(RecordFor(list, 201, kTypeText | kTypeBitmap, version), list);
    SparseSource src({{0, file}}, file.size());
    const SymbolFileRead r = ReadSymbolFile(src, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LE(src.read, 243u + 200 * 16 + 93);
    EXPECT_GE(src.passedOver, 200u * 4 * 3000);
    FontWindowRecord rec = RecordFor(list, 201, kTypeText | kTypeBitmap, version);
    Bytes whole;
    ASSERT_TRUE(ConvertLegacySymbol(rec, list.data(), list.size(), whole));
    EXPECT_EQ(r.list, whole);
  }
}

// Images whose pixels would be kept are judged from their header before any
// pixel is read: an image beyond the boxes a window is drawn in, a box
// beyond the largest picture, pixels beyond what a drawing paints; each of
// them in a file of its announced size, a hole but for its header.
TEST(StoredSymbolFiles, AnImageBeyondAnyDrawingIsRefusedBeforeItsPixels) {
  using R = SymbolRefusal;
  struct Case {
    const char* what;
    int version;
    Bytes head;
    R why;
  } cases[] = {
      {"older, 16384 x 16384 (2^28 pixels)", 0, ImageHead(16384, 16384, 4, 16384, 16384), R::Geometry},
      {"older, 4000 x 4000 (more than a picture)", -1, ImageHead(4000, 4000, 4, 4000, 4000), R::TooMuchDrawing},
      {"work copy, 16384 x 16384 in a box of 1 x 1", 1, ImageHead(16384, 16384, 3, 1, 1), R::TooMuchDrawing},
      {"work copy, 4000 x 4000 box", 1, ImageHead(10, 10, 3, 4000, 4000), R::TooMuchDrawing},
      {"work copy, box past 16000", 1, ImageHead(10, 10, 3, 100, 100, 15950), R::Geometry},
      {"work copy, 16000 x 16000 in a box of 1 x 1 (768 MB)", 1, ImageHead(16000, 16000, 3, 1, 1), R::NoStorage},
      {"work copy, 8000 x 8000 in a box of 1 x 1 (192 MB)", 1, ImageHead(8000, 8000, 3, 1, 1), R::NoStorage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::int32_t length;
    std::memcpy(&length, c.head.data() + 1, 4);
    FontWindowRecord rec = RecordFor({}, 1, kTypeBitmap, static_cast<std::int16_t>(c.version));
    rec.ListBytes = length;
    const Bytes file = FileOf(rec, c.head);
    SparseSource src({{0, file}}, 243 + static_cast<std::uint64_t>(length));
    const SymbolFileRead r = ReadSymbolFile(src, true);
    EXPECT_EQ(r.refusal, c.why) << r.error;
    EXPECT_LE(src.read + src.passedOver, 243u + 24);
  }
  // Older pictures of 1000 x 1000, one over another: those an open may hold
  // are read, the one beyond them refused before its pixels.
  {
    const int count = 60;
    const std::uint64_t each = 24 + 4 * 1000 * 1000;
    std::map<std::uint64_t, Bytes> heads;
    FontWindowRecord rec = RecordFor({}, count, kTypeBitmap, 0);
    rec.ListBytes = static_cast<std::int32_t>(each * count);
    heads[0] = FileOf(rec, {});
    for (int i = 0; i < count; ++i) heads[243 + i * each] = ImageHead(1000, 1000, 4, 1000, 1000);
    SparseSource src(heads, 243 + each * count);
    const SymbolFileRead r = ReadSymbolFile(src, false);
    EXPECT_EQ(r.refusal, R::NoStorage) << r.error;
    const std::uint64_t held = static_cast<std::uint64_t>(kImportBudgetBytes / 7) / (1000 * 1000);
    EXPECT_LE(src.read + src.passedOver, 243 + held * each + 16);
  }
  // The largest image a work copy's drawing takes is read.
  const Bytes image = ImageElementBytes(2000, 1000, 3, {1, 2, 3});
  const Bytes file = FileOf(RecordFor(image, 1, kTypeBitmap), image);
  SparseSource src({{0, file}}, file.size());
  EXPECT_TRUE(ReadSymbolFile(src, true).ok);
}

// An element of a type this system has none of, in the current layout,
// announcing as much as the list bound lets it (805 MB): refused as damaged
// once the lengths of the list are walked, its payload passed over and
// never read, alone or before a character, in a file or a work copy.
TEST(StoredSymbolFiles, AnElementOfUnknownTypeIsRefusedWithoutItsPayloadRead) {
  for (const bool characterAfter : {false, true}) {
    for (const bool workCopy : {false, true}) {
      SCOPED_TRACE(std::string(characterAfter ? "then a character" : "alone") + (workCopy ? ", work copy" : ""));
      const Bytes character = characterAfter ? TextElementBytes("x", 0, 0, 11, 14) : Bytes{};
      const int count = characterAfter ? 2 : 1;
      const LongElementFile f = LongElementBefore(kTypeGraph, LargestAcceptableList(count, 1), character, count);
      std::map<std::uint64_t, Bytes> held = {{0, f.head}};
      if (characterAfter) held[f.size - character.size()] = character;
      SparseSource src(held, f.size);
      const SymbolFileRead r = ReadSymbolFile(src, workCopy);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.refusal, SymbolRefusal::Elements) << r.error;
      EXPECT_LE(src.read, kFontWindowRecordBytes + kElementHeaderBytes + character.size());
    }
  }
}

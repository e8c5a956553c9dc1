#include "files/symfile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/core/cp932.h"
#include "platform/core/paths.h"

namespace velmora::files {

namespace {

constexpr std::size_t kRecordBytes = kFontWindowRecordBytes;

}  // namespace

// ---------------------------------------------------------------------------
// Paths and texts

SplitPath Split(std::string_view path) {
  SplitPath s;
  std::size_t nameStart = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (vplat::IsLeadByte(path[i]) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/' || (path[i] == ':' && i == 1 && vplat::StartsWithDrive(path))) nameStart = i + 1;
  }
  s.dir = std::string(path.substr(0, nameStart));
  const std::string_view name = path.substr(nameStart);
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (vplat::IsLeadByte(name[i]) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (name[i] == '.') dot = i;
  }
  if (dot == std::string_view::npos) {
    s.base = std::string(name);
  } else {
    s.base = std::string(name.substr(0, dot));
    s.ext = std::string(name.substr(dot));
  }
  return s;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (vplat::IsLeadByte(out[i]) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

ImportRoute ClassifyImageExtension(std::string_view ext) {
  std::string e = LowerAscii(ext);
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  if (e == "bmp" || e == "dib" || e == "rle") return ImportRoute::Bmp;
  if (e == "jpg" || e == "jpeg" || e == "jpe" || e == "j61") return ImportRoute::Jpeg;
  if (e == "png") return ImportRoute::Png;
  if (e == "gif") return ImportRoute::Gif;
  return ImportRoute::Refused;
}

SaveFormat ClassifySave(std::string_view ext) {
  const std::string e = LowerAscii(ext);
  if (e == ".bmp" || e == ".dib") return SaveFormat::Bmp;
  if (e == ".jpg" || e == ".jpeg") return SaveFormat::Jpeg;
  if (e == ".png") return SaveFormat::Png;
  if (e == ".gif") return SaveFormat::Gif;
  return SaveFormat::Refused;
}

std::string ClipboardPathText(std::string_view path) {
  std::string out(path);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (vplat::IsLeadByte(out[i])) {
      ++i;  // the trail byte stays as it is
      continue;
    }
    if (out[i] == '\\') out[i] = '/';
  }
  return out;
}

void SetFileNameField(FontWindowRecord& rec, std::string_view name) {
  constexpr std::size_t kWidth = sizeof rec.FileName;
  if (name.size() < kWidth) {
    SetTextField(rec.FileName, name);
    return;
  }
  const std::size_t n = Cp932CutLength(name, kWidth);
  std::memcpy(rec.FileName, name.data(), n);
  std::fill(rec.FileName + n, rec.FileName + kWidth, ' ');
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// The record a symbol file holds for a window's record: version 1, slot 0
// replaced by slot 1, source slot 0 and no heap handles.
FontWindowRecord SavedRecord(const FontWindowRecord& rec) {
  FontWindowRecord copy = rec;
  copy.Version = 1;
  copy.States[0] = copy.States[1];
  copy.SourceSlot = 0;
  for (WindowState& st : copy.States) {
    st.ListHeap = 0;
    st.ListData = 0;
  }
  return copy;
}

}  // namespace

std::vector<std::uint8_t> SymbolFileBytes(const FontWindowRecord& rec, const std::uint8_t* list,
                                          std::size_t listBytes) {
  const FontWindowRecord copy = SavedRecord(rec);
  std::vector<std::uint8_t> out(kRecordBytes + listBytes);
  WriteRecordBytes(copy, out.data());
  if (listBytes > 0) std::memcpy(out.data() + kRecordBytes, list, listBytes);
  return out;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// A window's record as a save writes it and its current list, as the bytes
// of the file the save would write give them, without the file being made.
class SavedFileBytes : public SymbolByteSource {
 public:
  SavedFileBytes(const FontWindowRecord& rec, const std::uint8_t* list, std::size_t listBytes)
      : list_(list), listBytes_(list ? listBytes : 0) {
    WriteRecordBytes(SavedRecord(rec), record_);
  }
  std::uint64_t Size() const override { return kRecordBytes + listBytes_; }
  bool Read(std::uint8_t* out, std::size_t n) override {
    if (n > Size() - pos_) return false;
    for (std::size_t done = 0; done < n;) {
      const std::uint8_t* from = pos_ < kRecordBytes ? record_ + pos_ : list_ + (pos_ - kRecordBytes);
      const std::size_t k = std::min(n - done, pos_ < kRecordBytes ? kRecordBytes - pos_ : n - done);
      if (out != nullptr) std::memcpy(out + done, from, k);
      done += k;
      pos_ += k;
    }
    return true;
  }
  bool GoOn(std::size_t) override { return true; }

 private:
  std::uint8_t record_[kRecordBytes];
  const std::uint8_t* list_;
  std::size_t listBytes_, pos_ = 0;
};

}  // namespace

SymbolFileRead JudgeSavedSymbolFile(const FontWindowRecord& rec, const std::uint8_t* list, std::size_t listBytes) {
  if (list == nullptr && listBytes > 0) {
    SymbolFileRead r;
    r.refusal = SymbolRefusal::Short;
    r.error = "no element list";
    return r;
  }
  SavedFileBytes file(rec, list, listBytes);
  SymbolFileRead r = WalkSymbolFile(file, false);
  std::vector<std::uint8_t>().swap(r.list);
  return r;
}

SymbolRefusal ReopenRefusal(const FontWindowRecord& rec, const std::uint8_t* list, std::size_t listBytes,
                            std::string* error) {
  const SymbolFileRead r = JudgeSavedSymbolFile(rec, list, listBytes);
  // A window holding a picture opens again from its picture, which the open
  // imports in place of a symbol file with image elements.
  if (r.ok || r.refusal == SymbolRefusal::Images) return SymbolRefusal::None;
  if (error) *error = r.error;
  return r.refusal;
}

SymbolFileRead ReadSymbolFile(const std::uint8_t* data, std::size_t size, bool workCopy) {
  HeldSymbolBytes src(data, size);
  return WalkSymbolFile(src, workCopy);
}

SymbolFileRead ReadSymbolFile(SymbolByteSource& src, bool workCopy) { return WalkSymbolFile(src, workCopy); }

}  // namespace velmora::files

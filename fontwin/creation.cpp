/*
 * Fills the window record at NextWinIdx with two element lists, initial and current, each in its
 * own private heap. BuildFontWindowFromCharBoxes gathers the boxes of the selected ink windows and
 * hands them to BuildFontWindowFromBoxes, which has InitFontWindowRecord allocate the lists before
 * it writes into them. The colours, CurWin and the element under construction are globals shared
 * by these steps. The record owns the heaps until FreeFontWindowHeaps releases them.
 */
#include "fontwin/creation.h"

#include <algorithm>
#include <cstring>

#include "fontwin/render_state.h"
#include "fontwin/scaling.h"
#include "fontwin/textplan.h"
#include "ground/state.h"
#include "platform/core/kernel32.h"

namespace velmora {

std::uint8_t* ListBytesOf(const FontWindowRecord& rec, int state) {
  const std::int32_t n = rec.ListBytes;
  const DWORD addr = static_cast<DWORD>(rec.States[state].ListData);
  // The record keeps a block as a 32-bit address, so the whole range is checked before it becomes
  // a host pointer.
  if (n <= 0 || addr == 0 || !vplat::IsValidRange(addr, static_cast<DWORD>(n))) return nullptr;
  return vplat::MemoryAt(addr, static_cast<DWORD>(n));
}

void SetDefaultTextAttributes() {
  FontEscapement = 0;
  FontWeight = 0;
  FontItalic = 0;
  FontUnderline = 0;
  FontStrikeOut = 0;
  FaceName = std::string(cp932::kMincho);
  FontCharSet = 128.0f;
  // The same defaults go into the payload, so that it agrees with the separate font variables.
  ElemText.Weight = 0;
  ElemText.Italic = 0;
  ElemText.Underline = 0;
  ElemText.StrikeOut = 0;
  SetTextField(ElemText.Face, cp932::kMincho);
  ElemText.CharSet = 128;
}

void FreeFontWindowHeaps(FontWindowRecord& rec) {
  for (int s = 0; s < 2; ++s) {
    WindowState& st = rec.States[s];
    if (st.ListHeap != 0) {
      if (st.ListData != 0) vplat::HeapFree(static_cast<HANDLE>(st.ListHeap), 0, static_cast<DWORD>(st.ListData));
      vplat::HeapDestroy(static_cast<HANDLE>(st.ListHeap));
    }
    // With the handles zeroed, a second call finds nothing left to release.
    st.ListHeap = 0;
    st.ListData = 0;
  }
}

bool InitFontWindowRecord(int n) {
  CurWin = NextWinIdx;
  InkColor = 0;
  BackColor = 0xFFFFFF;
  SavedInkColor = InkColor;
  SavedBackColor = BackColor;
  ElemHdr.Type = kTypeText;
  ElemHdr.Length = kTextElementLength;
  SetDefaultTextAttributes();
  FontWindowRecord& rec = WinRec.at(CurWin);
  rec.TypeBits = 0;
  rec.ElementCount = static_cast<std::int16_t>(n);
  // Set before the allocations because both blocks take their size from it, and ListBytesOf later
  // checks the same number of bytes.
  rec.ListBytes = n * kTextElementLength;
  rec.Bold = 0;
  const DWORD bytes = static_cast<DWORD>(rec.ListBytes);
  for (int s = 0; s < 2; ++s) {
    WindowState& st = rec.States[s];
    const HANDLE heap = vplat::HeapCreate(0, bytes, 0);
    const DWORD block = heap != 0 ? vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes) : 0;
    // Stored before the test below, so that the clean-up also finds a heap whose block could not
    // be had.
    st.ListHeap = static_cast<std::int32_t>(heap);
    st.ListData = static_cast<std::int32_t>(block);
    // An empty list has no block to hold; only a missing heap is a failure then.
    if (heap == 0 || (bytes > 0 && block == 0)) {
      FreeFontWindowHeaps(rec);
      return false;
    }
  }
  return true;
}

std::vector<CharBoxInput> CharBoxesOf(const std::uint8_t* boxes, std::size_t size, int count, int offX, int offY) {
  std::vector<CharBoxInput> out;
  if (boxes == nullptr || count <= 0) return out;
  // The smallest of three limits wins: a count of 5 with 100 bytes gives 100 / 40 = 2 records.
  const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(count), kMaxCharBoxes, size / kCharBoxBytes});
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* b = boxes + i * kCharBoxBytes;
    const char* c = reinterpret_cast<const char*>(b);
    std::size_t len = 0;
    while (len < 4 && c[len] != '\0') ++len;
    std::int16_t v[4];
    std::memcpy(v, b + 24, sizeof v);
    out.push_back(CharBoxInput{std::string(c, len), offX + v[0], offY + v[1], v[2], v[3]});
  }
  return out;
}

bool BuildFontWindowFromBoxes(const std::vector<CharBoxInput>& boxes) {
  // At most 352 boxes pass, as 352 x 93 is 32736 and one more element would take the list past
  // 32767 bytes.
  if (boxes.size() > 32767 / kTextElementLength) return false;
  const int n = static_cast<int>(boxes.size());
  if (!InitFontWindowRecord(n)) return false;
  FontWindowRecord& rec = WinRec.at(CurWin);
  rec.RootCount = rec.HBarCount = rec.VBarCount = 0;
  // Both pointers are null for an empty list; the loop and the copy below then do not run.
  std::uint8_t* init = ListBytesOf(rec, 0);
  std::uint8_t* cur = ListBytesOf(rec, 1);
  for (int i = 0; i < n; ++i) {
    const CharBoxInput& b = boxes[static_cast<std::size_t>(i)];
    ElementHeader hdr;
    TextElement text;
    MakeCharBoxElement(b.text, b.x, b.y, b.w, b.h, hdr, text, rec);
    WriteHeaderBytes(hdr, init + i * kTextElementLength);
    WriteTextBytes(text, init + i * kTextElementLength + kElementHeaderBytes);
    // The globals take each element as first built, before EqualizeElementSizes works on the list.
    ElemHdr = hdr;
    ElemText = text;
  }
  if (n > 0) {
    EqualizeElementSizes(init, static_cast<std::size_t>(rec.ListBytes), n);
    // Copied only after the equalising, so that both states start out identical.
    std::memcpy(cur, init, static_cast<std::size_t>(rec.ListBytes));
  }
  InkColor = 0;
  BackColor = 0xFFFFFF;
  return true;
}

bool BuildFontWindowFromCharBoxes() {
  std::vector<CharBoxInput> boxes;
  for (int i = 0; i < SelCount && i < kListSize; ++i) {
    const InkWindowRecord& ink = InkWinRec.at(SelList[i]);
    const int n = std::min<int>(ink.BoxCount, kMaxCharBoxes);
    const DWORD addr = static_cast<DWORD>(ink.BoxPtr[1]);
    // A negative count becomes 0 before the multiplication, as it would turn into a huge unsigned
    // size.
    const DWORD bytes = static_cast<DWORD>(n > 0 ? n : 0) * kCharBoxBytes;
    if (n <= 0 || addr == 0 || !vplat::IsValidRange(addr, bytes)) continue;
    const auto more = CharBoxesOf(vplat::MemoryAt(addr, bytes), bytes, n, ink.SelOffX, ink.SelOffY);
    boxes.insert(boxes.end(), more.begin(), more.end());
  }
  // When no boxes were gathered, this still sets up a record, with an empty list.
  return BuildFontWindowFromBoxes(boxes);
}

}  // namespace velmora

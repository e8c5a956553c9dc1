// Enter in a field of the dialog: the typed values tested against the ranges
// of the selected element, then written into its element and rendered.
#include "correction/dialog.h"
#include "correction/internal.h"
#include "correction/rules.h"
#include "fontwin/render_state.h"
#include "fontwin/textplan.h"
#include "ground/state.h"
#include "ground/text.h"
#include "platform/core/kernel32.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"

namespace velmora::correction {

std::string RangeMsg;
std::int16_t TestFailed = 0;

namespace {

std::string FieldText(int e) {
  const vforms::Form* f = Edits[static_cast<std::size_t>(e)];
  return f != nullptr ? f->Text() : std::string();
}

}  // namespace

void CheckEditedValue() {
  const ValueRanges r{MinW, MaxW, MinH, MaxH, MinThick, MaxThick};
  const ValueCheck c = CheckValues(EditMode, SelChr, r, FieldText(3), FieldText(4), FieldText(5));
  EditW = c.w;
  if (c.hRead) EditH = c.h;
  if (c.thickRead) NewElemThickness = c.thick;
  TestFailed = c.failed ? 1 : 0;
  RangeMsg = c.failed ? c.message : (EditMode == 1 ? J("フォントサイズ") : J("幅"));
}

void CheckAndApplyValues() {
  // Only an element selected in this run can take values.
  if (!SelectionValid) return;
  CheckEditedValue();
  if (TestFailed == 1) {
    vplat::Beep(3560, 500);
    vforms::MessageBoxA(FormHwnd[kDialogWin], RangeMsg, J("値の誤り"), vforms::MB_OK | vforms::MB_ICONSTOP);
  }
  if (SelChr == cp932::kHBar) NewElemThickness = EditH;
  if (SelChr == cp932::kVBar) NewElemThickness = EditW;
  if (TestFailed == 1) return;
  ApplyEditedValues();
  // A large font size is applied a second time, from the boxes that the first
  // rendering wrote back.
  if (EditMode == 1 && EditW > 70) ApplyEditedValues();
}

void ApplyEditedValues() {
  std::uint8_t* init = InitialList();
  std::uint8_t* cur = CurrentList();
  if (!SelectionValid || init == nullptr || cur == nullptr) return;
  BeforeChange.Take();
  if (EditMode == 1) {
    TextElement t = ReadTextBytes(init + SelPtr0 + kElementHeaderBytes);
    t.FontSize = static_cast<float>(EditW);
    WriteTextBytes(t, init + SelPtr0 + kElementHeaderBytes);
  } else {
    ElementHeader h = ReadHeaderBytes(cur + SelPtr1);
    if (h.Type == kTypeText) {
      StoreByte(h.Thickness, NewElemThickness);
      WriteHeaderBytes(h, cur + SelPtr1);
    }
    h = ReadHeaderBytes(init + SelPtr0);
    h.W = EditW;
    h.H = EditH;
    WriteHeaderBytes(h, init + SelPtr0);
  }
  RerenderCorrectedWindow();
}

}  // namespace velmora::correction

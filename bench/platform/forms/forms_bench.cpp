// Drawing on an 800 x 600 form (AutoRedraw on and off), picture copies, and
// an idle pump of the message loop.
#include <benchmark/benchmark.h>

#include "platform/core/cp932.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"

using namespace vforms;

namespace {

Form* MakeForm(bool autoRedraw) {
  vplat::ResetDesktop();
  ResetForms();
  FormDescription d = *ParseFormDescription(
      "form BENCH\nborder sizable\nposition 10 10\nsize 816 645\nbackcolor &HF0F0F0\nend\n");
  Form* f = Form::Load(d);
  f->SetAutoRedraw(autoRedraw);
  f->Show();
  return f;
}

void BM_LineAcrossTheForm(benchmark::State& st) {
  Form* f = MakeForm(st.range(0) != 0);
  int y = 0;
  for (auto _ : st) {
    f->Line(0, y, 799, y, 0x808080);
    y = (y + 1) % 600;
  }
}
BENCHMARK(BM_LineAcrossTheForm)->Arg(1)->Arg(0);

void BM_PrintTenCharacters(benchmark::State& st) {
  Form* f = MakeForm(st.range(0) != 0);
  f->SetFontSize(16);
  const std::string text = vplat::Utf8ToCp932("分数作成テキスト入力");
  for (auto _ : st) f->PrintAt(48, 55, text);
}
BENCHMARK(BM_PrintTenCharacters)->Arg(1)->Arg(0);

void BM_PaintPicture800x580(benchmark::State& st) {
  Form* f = MakeForm(true);
  Picture p = Picture::New(800, 580, 0x336699);
  for (auto _ : st) f->PaintPicture(p, 0, 0);
}
BENCHMARK(BM_PaintPicture800x580);

// One idle pass of the message loop with a main form and N borderless
// windows on it (the font windows of a session): independent of N.
void BM_IdlePump(benchmark::State& st) {
  Form* main = MakeForm(true);
  FormDescription small = *ParseFormDescription("form SMALL\nborder none\nsize 60 30\nend\n");
  for (int i = 0; i < st.range(0); ++i) {
    Form* f = Form::Load(small);
    vplat::SetParent(f->hWnd(), main->hWnd());
    f->Move(10 + (i % 20) * 30, 10 + (i / 20) * 20);
    f->Show();
  }
  DoEvents();
  for (auto _ : st) DoEvents();
}
BENCHMARK(BM_IdlePump)->Arg(0)->Arg(100)->Arg(300);

}  // namespace

BENCHMARK_MAIN();

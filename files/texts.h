// The texts of opening, saving and pasting (code page 932 at run time), and
// the status-bar note.
#pragma once
#include <string>

#include "platform/forms/shell.h"
#include "shell/state.h"
#include "shell/text.h"

namespace velmora::files::text {

inline std::string OpenTitle() { return J("記号ファイルのＯＰＥＮ"); }
inline std::string OpenFilter() {
  return J("ビットマップ ファイル(*.BMP,*.DIB);ＪＰＥＧ     ファイル(*.JPG,*.JPEG);ＰＮＧ       ファイル(*.PNG);"
           "ＧＩＦ       ファイル(*.GIF);全てのファイル(*.*)");
}
inline std::string SaveTitle() { return J("名前を付けて保存"); }
inline std::string SaveFilter() {
  return J("ビットマップ ファイル(*.BMP,*.DIB);ＪＰＥＧ     ファイル(*.JPG,*.JPEG);ＰＮＧ       ファイル(*.PNG);"
           "ＧＩＦ       ファイル(*.GIF)");
}
inline std::string FormatMismatch() { return J("形式の不一致"); }
inline std::string NotImportable() { return J("処理対象となるデータではありません。"); }
inline std::string NoExtensionTitle() { return J("拡張子の未指定"); }
inline std::string NoExtension() { return J("拡張子を指定して下さい。"); }
inline std::string Refused() { return J("禁止"); }
inline std::string NoMemory() { return J("メモリーが確保出来ません。"); }
// Failures of saving, with the file concerned.
inline std::string SaveErrorTitle() { return J("保存の失敗"); }
inline std::string PictureNotWritten(const std::string& path) {
  return path + J(" を書き込めませんでした。元のファイルはそのままです。");
}
inline std::string SymbolNotWritten(const std::string& path) {
  return path + J(" (記号ファイル) を書き込めませんでした。画像は保存されています。");
}
inline std::string NothingToSave() { return J("保存する画像がありません。"); }
inline std::string NoSourceFile() { return J("このウィンドウには保存先のファイルがありません。名前を付けて保存して下さい。"); }
inline std::string SlotAbove255() {
  return J("ファイル番号が 255 を超えたため、このウィンドウは上書き保存できません (名前を付けて保存はできます)");
}
inline std::string SlotTableFull() {
  return J("ファイル表 (500 件) が一杯のため、このウィンドウは上書き保存できません (名前を付けて保存はできます)");
}

// A note in part 0 of the main form's status bar.
inline void Status(const std::string& t) {
  if (StatusHwnd[0] != 0) vforms::SendMessageA(StatusHwnd[0], vforms::SB_SETTEXTA, 0, t);
}

}  // namespace velmora::files::text

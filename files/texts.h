// The texts of opening, saving and pasting (code page 932 at run time), and
// the status-bar note.
#pragma once
#include <cstdint>
#include <string>

#include "files/symfile.h"
#include "ground/state.h"
#include "ground/status.h"
#include "ground/text.h"
#include "ground/workfiles.h"
#include "platform/forms/shell.h"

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
inline std::string TooSlow() { return J("読み込みに時間がかかりすぎるため開けません。"); }
// Failures of saving, with the file concerned.
inline std::string SaveErrorTitle() { return J("保存の失敗"); }
inline std::string PictureNotWritten(const std::string& path) {
  return path + J(" を書き込めませんでした。元のファイルはそのままです。");
}
// Saves that ran out of memory: writing the picture (the file saved over,
// if any, is as it was), writing the symbol file (the picture is saved), or
// at another step.
inline std::string NoMemoryToSave(const std::string& path) {
  return path + J(" を書き込むメモリーが確保出来ません。元のファイルはそのままです。");
}
inline std::string SymbolNoMemory(const std::string& path) {
  return path + J(" (記号ファイル) を書き込むメモリーが確保出来ません。画像は保存されています。");
}
inline std::string NoMemoryForSave(const std::string& path) {
  return path + J(" を保存するメモリーが確保出来ません。");
}
inline std::string SymbolNotWritten(const std::string& path) {
  return path + J(" (記号ファイル) を書き込めませんでした。画像は保存されています。");
}
// What stands at the name of the picture or of its symbol file is no regular
// file (a folder, a FIFO, a device, or a link to one): the save writes nothing.
inline std::string NotARegularFile(const std::string& path) {
  return path + J(" は通常のファイルではない（フォルダ、FIFO、デバイスなど）ため、保存しませんでした。何も変えていません。");
}
inline std::string SymbolFileNotARegularFile(const std::string& path) {
  return path + J(" (記号ファイル) は通常のファイルではない（フォルダ、FIFO、デバイスなど）ため、保存しませんでした。画像も書き込んでいません。");
}
// The symbol file's name leads to the picture's own file (a link to the
// picture): the save writes nothing rather than one file over the other.
inline std::string SymbolFileIsThePicture(const std::string& path) {
  return path + J(" (記号ファイル) は画像と同じファイルを指しているため、保存しませんでした。何も変えていません。");
}
// The new file could not be given the permissions of the file it replaces
// (or of a new file): it is not put in the old one's place.
inline std::string ModeNotSet(const std::string& path) {
  return path + J(" にアクセス権を設定できないため、書き込みませんでした。元のファイルはそのままです。");
}
inline std::string SymbolModeNotSet(const std::string& path) {
  return path + J(" (記号ファイル) にアクセス権を設定できないため、書き込みませんでした。画像は保存されています。");
}
// The refused symbol file beside the picture could not be moved aside, so the
// new one was not written over it.
inline std::string RefusedSymbolFileNotMoved(const std::string& path) {
  return path + J(" (使えなかった記号ファイル) を別の名前に移せないため、記号ファイルを書き込んでいません。画像は保存されています。");
}
// The work picture a save converts through could not be made: why, and the
// file saved over is as it was.
inline std::string WorkFileRefusedSave(const std::string& path, vplat::WorkFileFault why) {
  return WorkFileNotWritten(TempBmpFile, why) + J("。") + path + J(" を保存しませんでした。元のファイルはそのままです。");
}
inline std::string NothingToSave() { return J("保存する画像がありません。"); }
inline std::string NoSourceFile() { return J("このウィンドウには保存先のファイルがありません。名前を付けて保存して下さい。"); }
// Both short enough for the status bar's last part.
inline std::string SlotAbove255() {
  return J("ファイル番号 255 超：上書き不可 (名前を付けて保存は可)");
}
inline std::string SlotTableFull() {
  return J("ファイル表 500 件が一杯：上書き不可 (名前を付けて保存は可)");
}

// Why a symbol file is refused, in a few words ("" for image elements,
// which are no fault of the file, and for no refusal).
inline std::string RefusalReason(SymbolRefusal why) {
  std::string reason;
  switch (why) {
    case SymbolRefusal::Unreadable: reason = J("読み込めません"); break;
    case SymbolRefusal::Short: reason = J("途中で切れています"); break;
    case SymbolRefusal::Record: reason = J("記録が壊れています"); break;
    case SymbolRefusal::Elements: reason = J("要素が記録と合いません"); break;
    case SymbolRefusal::Geometry: reason = J("大きさか位置が範囲外"); break;
    case SymbolRefusal::TooMuchDrawing: reason = J("描画する量が大きすぎます"); break;
    case SymbolRefusal::Legacy: reason = J("旧形式を変換できません"); break;
    case SymbolRefusal::NoStorage: reason = J("メモリーが確保出来ません"); break;
    case SymbolRefusal::NotDrawable: reason = J("要素を描画できません"); break;
    case SymbolRefusal::Images:
    case SymbolRefusal::None: break;
  }
  return reason;
}

// A refused symbol file beside the opened picture: its name and why, in one
// line short enough for the status bar's last part.
inline std::string SymbolFileRefused(const std::string& name, SymbolRefusal why) {
  return J("記号ファイル ") + name + J(" を使えません：") + RefusalReason(why);
}

// A save not made because the symbol file it would write could not be
// opened again: the file and why.
inline std::string SymbolWouldNotOpen(const std::string& path, SymbolRefusal why) {
  return path + J(" (記号ファイル) は開き直せない内容になるため（") + RefusalReason(why) +
         J("）、保存していません。元のファイルはそのままです。");
}

// A change of a window's look not made because the window could then not
// be saved and opened again: why.
inline std::string ChangeWouldNotReopen(SymbolRefusal why) {
  return J("この変更をすると保存したファイルを開き直せなくなるため（") + RefusalReason(why) +
         J("）、変更しません。");
}

// Where a save moved the refused symbol file beside the picture: both names
// (the same folder), for the status bar's last part.
inline std::string RefusedSymbolFileMoved(const std::string& name, const std::string& aside) {
  return J("使えない記号ファイル ") + name + J(" を ") + aside + J(" に移しました");
}

// A picture refused because its import would take more than it may: its
// name and size, for the status bar's last part beside the message.
inline std::string PictureTooLarge(const std::string& name, std::int64_t w, std::int64_t h) {
  return J("画像 ") + name + J(" は大きすぎて開けません（") + std::to_string(w) + " x " + std::to_string(h) +
         J(" ピクセル）");
}

// What an opened file is called in a note: a symbol file when it is one
// (".sym" in any letter case), else a picture.
inline std::string OpenedFileWord(const std::string& name) {
  return LowerAscii(Split(name).ext) == ".sym" ? J("記号ファイル ") : J("画像 ");
}

// A file whose reading took longer than an open may: what it is and its
// name, for the status bar's last part beside the message.
inline std::string TooSlowToOpen(const std::string& name) {
  return OpenedFileWord(name) + name + J(" は読み込みに時間がかかりすぎるため開けません");
}

// A file whose open ran out of memory, for the status bar's last part beside
// the message.
inline std::string NoMemoryToOpen(const std::string& name) {
  return OpenedFileWord(name) + name + J(" を開くメモリーが確保出来ません");
}

// A note in part 0 of the main form's status bar.
inline void Status(const std::string& t) {
  if (StatusHwnd[0] != 0) vforms::SendMessageA(StatusHwnd[0], vforms::SB_SETTEXTA, 0, t);
}

// A note of a whole line, across the main form's status bar.
inline void StatusLine(const std::string& t) { ShowStatusLine(t); }

}  // namespace velmora::files::text

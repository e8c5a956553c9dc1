// File names.
//
// The program names files in CP932 with "\" as the separator ("数学記号ライブラリ\INDEX").
// On disk the names are UTF-8 with "/". A "\" byte that is the second byte of a
// double-byte character ("表" is 95 5C) is part of the character, not a
// separator. "/" is accepted as a separator too.
//
// Windows matches names without regard to case; the disk does not. When a name
// does not exist as written, each component is looked up in its directory
// ignoring ASCII case, and the first match (by sorted name) is used. A component
// with no match, and everything after it, is kept as written, so a file about
// to be created gets the name the program gave it.
#pragma once
#include <string>
#include <string_view>

namespace vplat {

// The CP932 name split at its separators, without resolving anything:
// "a\表\b" -> UTF-8 "a/表/b". A leading separator makes an absolute path.
std::string ToUtf8Path(std::string_view cp932Path);

// The disk path (UTF-8, "/") of a CP932 file name, with the case-insensitive
// fallback above. Relative names stay relative to the current directory.
std::string ToDiskPath(std::string_view cp932Path);

// True when the name begins with a drive: a letter and ':' standing alone as
// its first component ("C:", "C:\x", "c:/x"). A colon anywhere else is part
// of a name, as the disk allows ("a:b.png", "1:\x").
bool StartsWithDrive(std::string_view cp932Path);

// The program's form of a disk path: CP932 with "\" separators
// ("/opt/v/bin" -> "\opt\v\bin"). Characters without a CP932 form become "?".
std::string ToProgramPath(std::string_view diskPath);

// The program directory: the directory of the running executable, as a disk
// path without a trailing "/". SetProgramDir overrides it (tests); an empty
// argument restores the real one.
std::string ProgramDir();
void SetProgramDir(std::string diskPath);

}  // namespace vplat

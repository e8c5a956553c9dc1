// Small helpers shared by the parts of the correction dialog.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vforms {
class Form;
}

namespace velmora::correction {

// The form of window n when it exists, else null.
vforms::Form* Win(int n);
// The initial (slot 0) and current (slot 1) element lists of CurWin, null when
// the record's list address does not hold its ListBytes bytes.
std::uint8_t* InitialList();
std::uint8_t* CurrentList();
std::size_t ListSize();
// Whether the left mouse button is down (asked of the system).
bool LeftButtonDown();

// Both element lists of CurWin as they were before a change, so that a
// change the renderer cannot draw can be taken back.
struct ListSnapshot {
  std::vector<std::uint8_t> initial, current;
  void Take();
  void Restore() const;
};
extern ListSnapshot BeforeChange;

}  // namespace velmora::correction

// A look at the program in the middle of one of its waiting loops: while a
// probe lives, every pass of message pumping (DoEvents, which every drag,
// hover and modal loop runs) first calls the probe's function.
#pragma once
#include <functional>
#include <utility>

#include "platform/forms/events.h"
#include "platform/forms/form.h"

namespace progstart {

class PumpProbe {
 public:
  explicit PumpProbe(std::function<void()> look) {
    vforms::SetPumpHook([look = std::move(look)] {
      look();
      vforms::PumpMessages();
    });
  }
  ~PumpProbe() { vforms::SetPumpHook(vforms::PumpMessages); }
  PumpProbe(const PumpProbe&) = delete;
  PumpProbe& operator=(const PumpProbe&) = delete;
};

}  // namespace progstart

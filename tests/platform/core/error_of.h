// The run-time error number a call raises, or 0 when it returns normally.
#pragma once
#include "platform/core/errors.h"

template <class F>
int ErrorOf(F&& f) {
  try {
    f();
  } catch (const vplat::RuntimeError& e) {
    return e.number();
  }
  return 0;
}

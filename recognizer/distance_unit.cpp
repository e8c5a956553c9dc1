// The choice of the distance unit: the widest one whose every processor
// feature the processor reports.
#include "recognizer/distance_unit.h"

#include <cstring>
#include <string>
#include <string_view>

namespace norvel {

namespace {

// The units in order of preference.
const DistanceUnit* const kUnits[] = {
#if NORVEL_X86
    &kAvx512Unit,
    &kAvx2Unit,
    &kSse2Unit,
#endif
    &kScalarUnit,
};

// A feature the test seam makes read as missing ("" for none).
std::string& MaskedFeature() {
  static std::string masked;
  return masked;
}

// Whether the processor reports the named feature; a name not known here
// reads as missing, so that a unit compiled for it is never used.
bool ProcessorHas(std::string_view feature) {
  if (feature == MaskedFeature()) return false;
#if NORVEL_X86
  __builtin_cpu_init();
  if (feature == "sse2") return __builtin_cpu_supports("sse2");
  if (feature == "popcnt") return __builtin_cpu_supports("popcnt");
  if (feature == "bmi") return __builtin_cpu_supports("bmi");
  if (feature == "avx2") return __builtin_cpu_supports("avx2");
  if (feature == "avx512f") return __builtin_cpu_supports("avx512f");
  if (feature == "avx512bw") return __builtin_cpu_supports("avx512bw");
#endif
  return false;
}

// Every feature of the unit's list (a hypervisor may hide any one of them).
bool UnitSupported(const DistanceUnit& u) {
  std::string_view rest = u.features;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    if (!ProcessorHas(rest.substr(0, comma))) return false;
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return true;
}

}  // namespace

std::atomic<const DistanceUnit*> currentUnit{nullptr};

const DistanceUnit* ChooseDistanceUnit() {
  for (const DistanceUnit* u : kUnits)
    if (UnitSupported(*u)) return u;
  return &kScalarUnit;
}

std::int32_t L1Distance(const std::int16_t* a, const std::int16_t* b, int n) { return Unit().fn(a, b, n); }

const char* L1DistanceUnit() { return Unit().name; }

bool UseDistanceUnit(const char* name) {
  for (const DistanceUnit* u : kUnits)
    if (std::strcmp(u->name, name) == 0 && UnitSupported(*u)) {
      currentUnit.store(u, std::memory_order_relaxed);
      return true;
    }
  return false;
}

const char* DistanceUnitFeatures(const char* name) {
  for (const DistanceUnit* u : kUnits)
    if (std::strcmp(u->name, name) == 0) return u->features;
  return nullptr;
}

void MaskProcessorFeature(const char* feature) { MaskedFeature() = feature != nullptr ? feature : ""; }

}  // namespace norvel

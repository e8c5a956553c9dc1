// The distance units: for each instruction set the routines the search and
// the report call through (the distances of records and centroids, the look
// at the bests of the records' characters, the ordering of keys), with the
// processor features the routines are compiled for. The unit of the widest
// instruction set the processor has all the features of is chosen at the
// first use; tests and measurements may choose another. The units take plain
// arrays and the few records below, so that they stand on the tables' layout
// alone and any stage may call them.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "recognizer/norvel_core.h"
#include "recognizer/vector_lanes.h"

// What each unit's routines are compiled for, as the target attribute takes
// it; the same lists are checked before a unit is used (every name in them
// must be one the check knows, or the unit is never used).
#define NORVEL_SSE2_FEATURES "sse2"
#define NORVEL_AVX2_FEATURES "avx2,bmi,popcnt"
#define NORVEL_AVX512_FEATURES "avx512f,avx512bw,avx2,bmi,popcnt"
#define NORVEL_AVX2 __attribute__((target(NORVEL_AVX2_FEATURES)))
#define NORVEL_AVX512 __attribute__((target(NORVEL_AVX512_FEATURES)))

#if defined(__GNUC__) && !defined(__clang__)
#define NORVEL_UNPACKED_UPDATES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define NORVEL_UNPACKED_UPDATES
#endif

namespace norvel {

// L1 distance of two int16 vectors: the widest vector unit of the machine
// (chosen once at run time), equal to the plain loop of L1DistanceScalar.
std::int32_t L1Distance(const std::int16_t* a, const std::int16_t* b, int n);
// The vector unit L1Distance uses: "avx512bw", "avx2", "sse2" or "scalar".
const char* L1DistanceUnit();
// Makes the distances use the named unit from now on, when the machine has
// every processor feature of it (false otherwise, nothing changed); for
// tests and measurements.
bool UseDistanceUnit(const char* name);
// The processor features the named unit is compiled for and checked for,
// comma-separated ("" for none; null for a name that is not a unit).
const char* DistanceUnitFeatures(const char* name);
// Test seam: the named processor feature reads as missing to the checks from
// now on, as a hypervisor hiding it would make it (null: none hidden).
void MaskProcessorFeature(const char* feature);

// The plain L1 distance of two int16 vectors, which every distance unit
// equals; inline, for the reference path's loops of distances.
inline std::int32_t L1DistanceScalar(const std::int16_t* a, const std::int16_t* b, int n) {
  std::int32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const std::int32_t d = static_cast<std::int32_t>(a[i]) - b[i];
    sum += d < 0 ? -d : d;
  }
  return sum;
}

// What the matching keeps per identity number: the best Total of its records
// (largest value: none yet), its candidate (-1: none yet), and the places in
// the packed order of the record that gave that Total and of the record that
// made the candidate (whose kind it takes). One identity's state fills 16
// bytes, so a record's update reads and writes one place.
struct alignas(16) IdentityState {
  std::int32_t best;
  std::int32_t candidate;
  std::int32_t bestAt;
  std::int32_t firstAt;
};

// A run of records of the packed order.
struct RunSpan {
  int first;
  int count;
};

using DistanceFn = std::int32_t (*)(const std::int16_t* a, const std::int16_t* b, int n);
// The weighted totals of count vectors of len values, back to back, against
// f with weights w: one call for a whole cluster, so that the records' sums
// overlap in the processor.
using TotalsFn = void (*)(const std::int16_t* v, int count, int len, const std::int16_t* f, const std::int16_t* w,
                          std::int32_t* out);
// The same over the byte copies (RecordByteStride(strokes) bytes a record),
// weights per 8 bytes. The vector forms take eight records at a time and
// write the totals of the records past count up to the next multiple of
// eight, for the caller to ignore.
using RecordTotalsFn = void (*)(const std::uint8_t* v, int count, int strokes, const std::uint8_t* f,
                                const std::uint64_t* w, std::int32_t* out);
// The places i < count whose total is below the best total of their
// character, best[4 * ids[i]] (the bests lie among the other fields of
// IdentityState), in order; returns how many (out has room for count + 8).
using SurvivorsFn = int (*)(const std::int32_t* totals, const int* ids, const std::int32_t* best, int count,
                            int* out);
// The records of cluster runs offered to the states of their identities,
// run after run, as RecordTotalsFn, SurvivorsFn and UpdateIdentity would one
// after the other; -1 for a stroke count it does not take.
using ClusterRunsFn = int (*)(int strokes, const std::uint8_t* v, const RunSpan* runs, int runCount,
                              const std::uint8_t* f, const std::uint64_t* w, const int* ids, IdentityState* states,
                              int* used, int n, int cap, int* places, std::int32_t* totals);
// The keys of the n centroid distances d (distance << 15 | number; all ones
// from kSearchedMark on) written to keys, and those that may be among the
// kMatchPasses smallest written to out in number order (room for n + 8);
// returns how many.
using CloseKeysFn = int (*)(const std::int32_t* d, int n, std::uint32_t* keys, std::uint32_t* out);
// rank[i] = how many of the n keys v are below v[i]; v holds all ones from n
// up to the next multiple of eight.
using KeyRanksFn = void (*)(const std::uint32_t* v, int n, std::uint32_t* rank);
// The k-th smallest of 16 keys that differ but for all ones.
using KthOf16Fn = std::uint32_t (*)(const std::uint32_t* v, int k);
// The keys of the reported order of the c candidates' Totals (Total << 16 |
// number; all ones for a Total outside 0 .. kReportedMark - 1) written to
// keys, all ones up to the next multiple of 16; the smallest key of each
// group of numbers g, g + 16, g + 32, ... written to low[g]. Returns how many
// Totals lie below the mark.
using ReportKeysFn = int (*)(const std::int32_t* totals, int c, std::uint32_t* keys, std::uint32_t* low);
// The first c keys up to bound moved to the front, in order; returns how many.
using KeepKeysUpToFn = int (*)(std::uint32_t* keys, int c, std::uint32_t bound);

struct DistanceUnit {
  DistanceFn fn;
  TotalsFn totals;
  RecordTotalsFn recordTotals;
  ClusterRunsFn clusterRuns;  // null: totals, survivors and updates one after the other
  SurvivorsFn survivors;
  CloseKeysFn closeKeys;
  KeyRanksFn keyRanks;
  KthOf16Fn kthOf16;
  ReportKeysFn reportKeys;  // null: the keys of the reported order one at a time
  KeepKeysUpToFn keepKeysUpTo;
  const char* name;
  const char* features;  // comma-separated, as the target attribute takes them; "" for none
};

// The units, each defined beside its routines.
extern const DistanceUnit kScalarUnit;
#if NORVEL_X86
extern const DistanceUnit kSse2Unit;
extern const DistanceUnit kAvx2Unit;
extern const DistanceUnit kAvx512Unit;

// The AVX2 routines the AVX-512 unit takes as they are.
NORVEL_AVX2 void TotalsAvx2(const std::int16_t* v, int count, int stride, const std::int16_t* f,
                            const std::int16_t* w, std::int32_t* out);
NORVEL_AVX2 void RecordTotalsAvx2(const std::uint8_t* v, int count, int strokes, const std::uint8_t* f,
                                  const std::uint64_t* w, std::int32_t* out);
NORVEL_AVX2 int ClusterRunsAvx2(int strokes, const std::uint8_t* v, const RunSpan* runs, int runCount,
                                const std::uint8_t* f, const std::uint64_t* w, const int* ids,
                                IdentityState* states, int* used, int n, int cap, int* places,
                                std::int32_t* totals);
NORVEL_AVX2 int SurvivorsAvx2(const std::int32_t* totals, const int* ids, const std::int32_t* best, int count,
                              int* out);
NORVEL_AVX2 int CloseKeysAvx2(const std::int32_t* d, int n, std::uint32_t* keys, std::uint32_t* out);
NORVEL_AVX2 void KeyRanksAvx2(const std::uint32_t* v, int n, std::uint32_t* rank);
NORVEL_AVX2 std::uint32_t KthOf16Avx2(const std::uint32_t* v, int k);
NORVEL_AVX2 int ReportKeysAvx2(const std::int32_t* totals, int c, std::uint32_t* keys, std::uint32_t* low);
NORVEL_AVX2 int KeepKeysUpToAvx2(std::uint32_t* keys, int c, std::uint32_t bound);
#endif

// The scalar routines the SSE2 unit takes as they are.
int SurvivorsScalar(const std::int32_t* totals, const int* ids, const std::int32_t* best, int count, int* out);
int CloseKeysScalar(const std::int32_t* d, int n, std::uint32_t* keys, std::uint32_t* out);
void KeyRanksScalar(const std::uint32_t* v, int n, std::uint32_t* rank);
std::uint32_t KthOf16Scalar(const std::uint32_t* v, int k);

const DistanceUnit* ChooseDistanceUnit();

// Chosen at the first use, so that callers during static initialisation find
// it (a zero-initialised atomic needs no constructor to run first). Threads
// racing at the first use choose the same unit.
extern std::atomic<const DistanceUnit*> currentUnit;

inline const DistanceUnit& Unit() {
  const DistanceUnit* u = currentUnit.load(std::memory_order_relaxed);
  if (u == nullptr) [[unlikely]] {
    u = ChooseDistanceUnit();
    currentUnit.store(u, std::memory_order_relaxed);
  }
  return *u;
}

// A record's update of its identity's state: total is the weighted distance
// of the record at place `at` of the packed order, id its identity number,
// n the candidate count. The identity keeps its best total (the largest
// value while it has no candidate), its candidate, the place of the record
// that gave that total and of the record that made the candidate. A total
// equal to the best changes nothing, so the first of equal totals is kept.
// Whether a record makes a candidate, improves one or changes nothing
// depends on the handwriting and cannot be foreseen, so every case writes
// the same places, with the values it keeps. A new candidate always has
// room: there are no more identities than records, and used holds one per
// record.
//
// The compiler would pack the four writes into one vector store, which the
// next record's read of its identity's best then waits on: the search's file
// is built without that packing, and so is every other routine that takes
// this update in (NORVEL_UNPACKED_UPDATES).
inline void UpdateIdentity(IdentityState* states, int* used, int at, int id, std::int32_t total, int& n) {
  IdentityState& state = states[static_cast<std::size_t>(id)];
  const std::int32_t best = state.best, candidate = state.candidate;
  const std::int32_t bestAt = state.bestAt, firstAt = state.firstAt;
  // All ones for a new candidate, for a better total: the choices are made
  // with them as masks, which the compiler keeps free of jumps.
  const std::int32_t fresh = candidate >> 31;
  const std::int32_t better = -static_cast<std::int32_t>(total < best);
  state.best = (total & better) | (best & ~better);
  state.candidate = (n & fresh) | (candidate & ~fresh);
  state.bestAt = (at & better) | (bestAt & ~better);
  state.firstAt = (at & fresh) | (firstAt & ~fresh);
  // Written for every record; only a new candidate's stays, as n moves on.
  used[static_cast<std::size_t>(n)] = id;
  n -= fresh;
}

}  // namespace norvel

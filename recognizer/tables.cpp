// Pattern table files: reading through read-only mappings, loading the
// index and the tables of each stroke count, writing them for the builder.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "recognizer/norvel_core.h"

namespace norvel {

namespace {

// A code of 0 means no fault is injected. Otherwise g_faultAfter counts down one per read, and
// once it reaches 0 the fault repeats on every read until SetReadFault is called again. With a
// count of 2, two reads go through and the third and later ones get the code.
int g_faultCode = 0;
int g_faultAfter = 0;

// The code of an injected fault for this read, or 0.
int InjectedFault() {
  if (g_faultCode == 0) return 0;
  if (g_faultAfter > 0) {
    --g_faultAfter;
    return 0;
  }
  return g_faultCode;
}

// Joins byte pairs low byte first, so FE FF becomes -2. An odd last byte is dropped by the
// halving.
std::vector<std::int16_t> Words(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> w(bytes.size() / 2);
  for (std::size_t i = 0; i < w.size(); ++i)
    w[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return w;
}

void PutWord(std::vector<std::uint8_t>& out, std::int16_t v) {
  // The unsigned copy makes the split into low and high byte independent of the sign: -2 is
  // written as FE FF, which Words turns back into -2.
  const auto u = static_cast<std::uint16_t>(v);
  out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  out.push_back(static_cast<std::uint8_t>(u >> 8));
}

// Replaces the file's whole content. A failure part way leaves what was already written on disk;
// error may be null when the caller wants no text.
bool WriteFile(const std::string& cp932Path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  const std::string disk = DiskPath(cp932Path);
  FILE* f = std::fopen(disk.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + disk + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts too, because buffered bytes may reach the disk only at this point.
  if (std::fclose(f) != 0 || !ok) {
    if (error) *error = "cannot write " + disk;
    return false;
  }
  return true;
}

}  // namespace

void SetReadFault(int code, int afterReads) {
  g_faultCode = code;
  g_faultAfter = afterReads;
}

std::string Numbered(const char* stem, int strokes) { return std::string(stem) + std::to_string(strokes); }

std::string SampleFileName(int year, int month, int day) {
  char digits[16];
  // The remainders keep each field to two digits, and the added 100 keeps a negative year from
  // giving a sign. 2007, 3, 9 gives 070309; year -1 gives 99.
  std::snprintf(digits, sizeof digits, "%02d%02d%02d", ((year % 100) + 100) % 100, month % 100, day % 100);
  return std::string(names::kSampleStem) + digits;
}

// Copies a whole file into out and returns kSuccess or the code of the step that failed. When
// opening, checking or mapping fails, out keeps its old content; when memory runs out it is
// emptied.
int ReadTableFile(const std::string& cp932Path, std::vector<std::uint8_t>& out) {
  // Asked once per call, before anything can fail, so each call counts as one read in the fault
  // countdown. Faults other than kOpenFailed take effect at the step they stand for, so the real
  // clean-up of that step runs.
  const int fault = InjectedFault();
  if (fault == kOpenFailed) return kOpenFailed;
  const int fd = ::open(DiskPath(cp932Path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kOpenFailed;
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {  // a directory is no file to open
    ::close(fd);
    return kOpenFailed;
  }
  // An empty file is turned away here because mmap refuses a length of 0.
  if (!known || !S_ISREG(st.st_mode) || st.st_size == 0 || fault == kMapFailed) {
    ::close(fd);
    return kMapFailed;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* view = fault == kViewFailed ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (view == MAP_FAILED) {
    ::close(fd);
    return kViewFailed;
  }
  int result = kSuccess;
  // The exception is caught here so that the unmapping and closing below happen on both paths.
  try {
    if (fault == kNoMemory) throw std::bad_alloc();
    // Clearing the lowest bit of the size drops an odd last byte, so 7 bytes give 6 and a file of
    // one byte gives an empty result with kSuccess. The bytes are copied, so out stays valid after
    // the view is unmapped.
    out.assign(static_cast<const std::uint8_t*>(view), static_cast<const std::uint8_t*>(view) + (size & ~std::size_t{1}));
  } catch (const std::bad_alloc&) {
    out.clear();
    result = kNoMemory;
  }
  ::munmap(view, size);
  ::close(fd);
  return result;
}

// ------------------------------------------------------------------ tables

void StrokeTables::BuildLookups() {
  // The records are grouped by cluster with a counting sort: count, sum up, then fill. Cluster c
  // ends up in clusterRecords from clusterStart[c] up to but not including clusterStart[c + 1].
  // Counts of 2, 0 and 3 give starts 0, 2, 2, 5.
  clusterStart.assign(centroidCount + 1, 0);
  clusterRecords.clear();
  excludedRecords.clear();
  dotRecords.clear();
  std::vector<int> perCluster(centroidCount, 0);
  for (int s = 0; s < symbolCount; ++s) {
    const std::int16_t* r = Symbol(s);
    // Word 0 of a record is its cluster number and word 8 its kind. The kind is tested first, so a
    // dot or excluded record goes to its own list whatever its cluster number says.
    const std::int16_t kind = r[8], cluster = r[0];
    if (kind == kDotKind) dotRecords.push_back(s);
    else if (kind == kExcludedKind) excludedRecords.push_back(s);
    else if (cluster >= 0 && cluster < centroidCount) ++perCluster[cluster];
  }
  for (int c = 0; c < centroidCount; ++c) clusterStart[c + 1] = clusterStart[c] + perCluster[c];
  clusterRecords.assign(clusterStart[centroidCount], 0);
  // One write position per cluster, starting at the cluster's first place; the last element of
  // clusterStart is only an end and is left out.
  std::vector<int> fill(clusterStart.begin(), clusterStart.end() - 1);
  for (int s = 0; s < symbolCount; ++s) {
    const std::int16_t* r = Symbol(s);
    const std::int16_t kind = r[8], cluster = r[0];
    // This condition must select exactly the records counted in the first pass, or a cluster would
    // run into the next one's places. Going through s in rising order keeps each cluster in table
    // order.
    if (kind != kDotKind && kind != kExcludedKind && cluster >= 0 && cluster < centroidCount)
      clusterRecords[fill[cluster]++] = s;
  }
  // For each clustered record, how many excluded records stand before it in the table. The binary
  // search relies on excludedRecords being in rising order, which the first pass ensures. With
  // excluded records 3 and 8, record 5 gets 1.
  excludedBefore.assign(clusterRecords.size(), 0);
  for (std::size_t i = 0; i < clusterRecords.size(); ++i)
    excludedBefore[i] = static_cast<int>(std::lower_bound(excludedRecords.begin(), excludedRecords.end(), clusterRecords[i]) -
                                         excludedRecords.begin());
  // Identity numbers: words 1..7 of the record (code count, five codes,
  // stroke count).
  std::map<std::array<std::int16_t, 7>, int> numbers;
  identity.assign(static_cast<std::size_t>(symbolCount), 0);
  for (int s = 0; s < symbolCount; ++s) {
    std::array<std::int16_t, 7> key;
    std::copy_n(Symbol(s) + 1, 7, key.begin());
    // The size is taken before the insertion, so a new key gets the next free number, and a key
    // already present keeps its old one. Numbers therefore run from 0 without gaps in order of
    // first appearance, and records with equal words share one.
    const auto [it, added] = numbers.emplace(key, static_cast<int>(numbers.size()));
    identity[static_cast<std::size_t>(s)] = it->second;
  }
  identityCount = static_cast<int>(numbers.size());
  const int len = FeatureLength(strokes);
  const int stride = PackedStride(strokes);
  packedAt.assign(static_cast<std::size_t>(symbolCount), 0);
  packedPlace.assign(static_cast<std::size_t>(symbolCount), 0);
  // Every row is stride words long and starts as zeros; only the first len words are filled, so
  // the rest of a row stays zero padding.
  packed.assign(static_cast<std::size_t>(symbolCount) * static_cast<std::size_t>(stride), 0);
  std::size_t at = 0;
  std::vector<char> placed(static_cast<std::size_t>(symbolCount), 0);
  packedIdentity.clear();
  packedIdentity.reserve(static_cast<std::size_t>(symbolCount));
  packedKinds.clear();
  packedKinds.reserve(static_cast<std::size_t>(symbolCount));
  identityHeads.assign(static_cast<std::size_t>(identityCount), Head{});
  // The map runs in key order, not number order, so each head is stored by its number rather than
  // appended.
  for (const auto& [words, number] : numbers)
    identityHeads[static_cast<std::size_t>(number)] =
        Head{words[0], {words[1], words[2], words[3], words[4], words[5]}, words[6], 0};
  // Appends record s as the next packed row. packedIdentity and packedKinds are indexed by the
  // row, packedAt and packedPlace by the table number s. With a stride of 32, the third record
  // placed has packedAt 64 and packedPlace 2.
  const auto place = [&](int s) {
    placed[static_cast<std::size_t>(s)] = 1;
    packedIdentity.push_back(identity[static_cast<std::size_t>(s)]);
    const std::int16_t* w = Symbol(s);
    packedKinds.push_back(w[8]);
    packedAt[static_cast<std::size_t>(s)] = static_cast<int>(at);
    packedPlace[static_cast<std::size_t>(s)] = static_cast<int>(at / static_cast<std::size_t>(stride));
    std::copy_n(Symbol(s) + kSymbolHeadWords, len, packed.begin() + static_cast<std::ptrdiff_t>(at));
    at += static_cast<std::size_t>(stride);
  };
  // The order matters: with the clustered records first, clusterRecords[i] lies in packed row i,
  // so a cluster is one unbroken run of rows beginning at clusterStart[c]. The excluded records
  // follow directly, then the dots.
  for (const std::vector<int>* list : {&clusterRecords, &excludedRecords, &dotRecords})
    for (int s : *list) place(s);
  // Records of a cluster number the table does not have are in no list; the
  // plain scan still compares them.
  for (int s = 0; s < symbolCount; ++s)
    if (!placed[static_cast<std::size_t>(s)]) place(s);
  packedCentroids.assign(static_cast<std::size_t>(centroidCount) * static_cast<std::size_t>(stride), 0);
  for (int c = 0; c < centroidCount; ++c)
    std::copy_n(Centroid(c), len, packedCentroids.begin() + static_cast<std::ptrdiff_t>(c) * stride);
  // The byte copies, when every value fits a byte.
  packedBytes.clear();
  // Both byte copies are emptied before the test, so they are either both built or both empty; a
  // single value outside -128..127 in records or centroids leaves them empty.
  packedCentroidBytes.clear();
  const auto fitsByte = [](std::int16_t v) { return v >= -128 && v <= 127; };
  if (!std::all_of(packed.begin(), packed.end(), fitsByte) ||
      !std::all_of(packedCentroids.begin(), packedCentroids.end(), fitsByte))
    return;
  // copies: the values in order, then zeros; after the zero rows 32 bytes
  // more for the last step of 32 bytes of the last one.
  const int bytes = RecordByteStride(strokes);
  // Adding 128 maps -128, 0 and 127 to 0, 128 and 255, which keeps differences between values
  // unchanged. The bytes after len in a row stay 0. The source rows are stride words apart, the
  // target rows bytes apart.
  const auto toBytes = [&](const std::vector<std::int16_t>& from, int rows, std::vector<std::uint8_t>& to) {
    to.assign(static_cast<std::size_t>(rows + kBatch) * static_cast<std::size_t>(bytes) + 32, 0);
    for (int r = 0; r < rows; ++r) {
      std::uint8_t* out = to.data() + static_cast<std::size_t>(r) * bytes;
      const std::int16_t* in = from.data() + static_cast<std::size_t>(r) * stride;
      for (int i = 0; i < len; ++i) out[i] = static_cast<std::uint8_t>(in[i] + 128);
    }
  };
  toBytes(packed, symbolCount, packedBytes);
  toBytes(packedCentroids, centroidCount, packedCentroidBytes);
}

// The largest count over all slots, 0 when nothing is loaded.
int PatternTables::MaxCentroids() const {
  int m = 0;
  for (const auto& s : strokes) m = std::max(m, s.centroidCount);
  return m;
}

int PatternTables::MaxSymbols() const {
  int m = 0;
  for (const auto& s : strokes) m = std::max(m, s.symbolCount);
  return m;
}

void PatternTables::Clear() {
  pairCount = 0;
  index.fill(PatternIndexEntry{0, 0});
  for (auto& s : strokes) s = StrokeTables{};
  blob.clear();
}

int LoadTableBlob(const std::string& baseDir, PatternTables& t) {
  return ReadTableFile(baseDir + names::kTableBlob, t.blob);
}

int LoadPatternIndex(const std::string& baseDir, PatternTables& t) {
  // Reads into a local buffer, so a failed read leaves t as it was.
  std::vector<std::uint8_t> bytes;
  const int r = ReadTableFile(baseDir + names::kIndex, bytes);
  if (r != kSuccess) return r;
  // Slots exist for 40 stroke counts; further entries are ignored, and so
  // are negative counts.
  t.pairCount = std::min<int>(static_cast<int>(bytes.size() / 4), kStrokeSlots);
  const std::vector<std::int16_t> w = Words(bytes);
  // Each entry is two words, centroid count then symbol count, and entry k starts at word 2 * (k -
  // 1): stroke count 3 uses words 4 and 5. Slots past the file's end are zeroed so that no counts
  // of an earlier load remain.
  for (int k = 1; k <= kStrokeSlots; ++k) {
    if (k <= t.pairCount) {
      t.index[k].CentroidCount = std::max<std::int16_t>(w[2 * (k - 1)], 0);
      t.index[k].SymbolCount = std::max<std::int16_t>(w[2 * (k - 1) + 1], 0);
    } else {
      t.index[k] = PatternIndexEntry{0, 0};
    }
  }
  return kSuccess;
}

// Needs the index loaded first, since the counts there decide which files are read. The tables are
// built in a local object and moved into t at the end, so a failed read leaves t unchanged. A k
// outside the slots is ignored and counts as success.
int LoadStrokeCountPatterns(const std::string& baseDir, int k, PatternTables& t) {
  if (k < 1 || k > kStrokeSlots) return kSuccess;
  StrokeTables st;
  st.strokes = k;
  std::vector<std::uint8_t> bytes;
  const std::string centroidPath = baseDir + Numbered(names::kCentroidStem, k);
  const std::string symbolPath = baseDir + Numbered(names::kSymbolStem, k);
  // With a count of 0 the file is not opened and may be absent; WritePatternTables creates none
  // for an empty list.
  if (t.index[k].CentroidCount != 0) {
    const int r = ReadTableFile(centroidPath, bytes);
    if (r != kSuccess) return r;
    st.centroids = Words(bytes);
    // A file shorter than its count holds only so many vectors.
    const int held = static_cast<int>(st.centroids.size() / FeatureLength(k));
    // The smaller of the two counts is used: an index count of 10 with words for 7 and a half
    // vectors gives 7, and the resize cuts off the half vector or any surplus.
    st.centroidCount = std::min<int>(t.index[k].CentroidCount, held);
    st.centroids.resize(static_cast<std::size_t>(st.centroidCount) * FeatureLength(k));
  }
  if (t.index[k].SymbolCount != 0) {
    const int r = ReadTableFile(symbolPath, bytes);
    if (r != kSuccess) return r;
    st.symbols = Words(bytes);
    const int held = static_cast<int>(st.symbols.size() / SymbolRecordWords(k));
    st.symbolCount = std::min<int>(t.index[k].SymbolCount, held);
    st.symbols.resize(static_cast<std::size_t>(st.symbolCount) * SymbolRecordWords(k));
  }
  // Must come after both counts are set and the arrays cut to size, because the lookups run over
  // exactly those counts.
  st.BuildLookups();
  // The counts actually held go back into the index, so index and tables agree. They fit 16 bits,
  // being no larger than the index counts they replace.
  t.index[k].CentroidCount = static_cast<std::int16_t>(st.centroidCount);
  t.index[k].SymbolCount = static_cast<std::int16_t>(st.symbolCount);
  t.strokes[k] = std::move(st);
  return kSuccess;
}

// Loads the blob, then the index, then each stroke count in turn, stopping at the first failure
// with its code. What was loaded before the failure stays in t. counter, if given, then holds the
// stroke count that failed, and pairCount + 1 after full success; a failure in the blob or index
// leaves it untouched.
int LoadPatternTables(const std::string& baseDir, PatternTables& t, int* counter) {
  t.Clear();
  int r = LoadTableBlob(baseDir, t);
  if (r != kSuccess) return r;
  r = LoadPatternIndex(baseDir, t);
  if (r != kSuccess) return r;
  for (int k = 1; k <= t.pairCount; ++k) {
    if (counter) *counter = k;
    r = LoadStrokeCountPatterns(baseDir, k, t);
    if (r != kSuccess) return r;
  }
  if (counter) *counter = t.pairCount + 1;
  return kSuccess;
}

// Element i of perStroke is stroke count i + 1. Files are written as the loop goes, the index and
// the blob last, so a failure leaves the files already written in place.
bool WritePatternTables(const std::string& baseDir, const std::vector<StrokeTableData>& perStroke,
                        const std::vector<std::uint8_t>& blob, std::string* error) {
  if (perStroke.size() > static_cast<std::size_t>(kStrokeSlots)) {
    if (error) *error = "at most 40 stroke counts";
    return false;
  }
  const std::string dir = DiskPath(baseDir + names::kTableDir);
  // A directory that already exists is fine, so tables can be written over earlier ones.
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> index;
  for (std::size_t i = 0; i < perStroke.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    const StrokeTableData& d = perStroke[i];
    // The index stores counts as signed 16-bit words, and the loader takes negative ones as 0, so
    // 32767 is the largest count that survives the round trip.
    if (d.centroids.size() > 32767 || d.symbols.size() > 32767) {
      if (error) *error = "more than 32767 records for stroke count " + std::to_string(k);
      return false;
    }
    // The entry is written even when both lists are empty, because an entry's position in the
    // index is what gives its stroke count.
    PutWord(index, static_cast<std::int16_t>(d.centroids.size()));
    PutWord(index, static_cast<std::int16_t>(d.symbols.size()));
    const std::size_t length = FeatureLength(k);
    if (!d.centroids.empty()) {
      std::vector<std::uint8_t> bytes;
      for (const auto& c : d.centroids) {
        if (c.size() != length) {
          if (error) *error = "centroid of the wrong length for stroke count " + std::to_string(k);
          return false;
        }
        for (std::int16_t v : c) PutWord(bytes, v);
      }
      if (!WriteFile(baseDir + Numbered(names::kCentroidStem, k), bytes, error)) return false;
    }
    if (!d.symbols.empty()) {
      std::vector<std::uint8_t> bytes;
      for (const auto& s : d.symbols) {
        if (s.features.size() != length) {
          if (error) *error = "symbol record of the wrong length for stroke count " + std::to_string(k);
          return false;
        }
        // The offset is remembered rather than a pointer, since the resize may move the buffer.
        // The head goes in as its bytes stand in memory, and the features follow it word by word.
        const std::size_t at = bytes.size();
        bytes.resize(at + sizeof(SymbolRecordHead));
        std::memcpy(bytes.data() + at, &s.head, sizeof(SymbolRecordHead));
        for (std::int16_t v : s.features) PutWord(bytes, v);
      }
      if (!WriteFile(baseDir + Numbered(names::kSymbolStem, k), bytes, error)) return false;
    }
  }
  if (!WriteFile(baseDir + names::kIndex, index, error)) return false;
  // The blob must hold at least one byte for the tables to open.
  return WriteFile(baseDir + names::kTableBlob, blob.empty() ? std::vector<std::uint8_t>{0} : blob, error);
}

}  // namespace norvel

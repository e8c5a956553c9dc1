// Opening and closing, the recognition call, sample registration and the
// dated sample file.
#include "recognizer/library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "recognizer/distance_unit.h"

namespace norvel {

namespace {

// The first four bytes of a code text, zero-padded, and its length (at most 4).
struct CodeText {
  unsigned char b[4] = {0, 0, 0, 0};
  int length = 0;
  explicit CodeText(const char* text) {
    if (!text) return;
    while (length < 4 && text[length] != 0) {
      b[length] = static_cast<unsigned char>(text[length]);
      ++length;
    }
  }
  std::uint16_t Word1() const { return static_cast<std::uint16_t>(b[0] << 8 | b[1]); }
  std::uint16_t Word2() const { return static_cast<std::uint16_t>(b[2] << 8 | b[3]); }
};

int CodeClass(const CodeText& t) {
  if (t.length >= 4) return 5;
  const std::uint16_t c = t.Word1();
  if (c <= 0x824E) return 0;
  if (c <= 0x829E) return 1;
  if (c <= 0x833E) return 2;
  if (c <= 0x889E) return 3;
  return 4;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int OpenAppend(const std::string& cp932Path, bool create) {
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0);
  return ::open(DiskPath(cp932Path).c_str(), flags, 0666);
}

void AppendWords(std::vector<std::uint8_t>& out, const void* data, std::size_t bytes) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + bytes);
}

}  // namespace

Library::Library() : tables_(std::make_unique<PatternTables>()), engine_(std::make_unique<Engine>()) {}

int Library::Open(const char* baseDir) {
  // The composed paths must stay below 256 bytes.
  if (baseDir == nullptr || std::strlen(baseDir) > static_cast<std::size_t>(kMaxBaseDirBytes)) return kOpenFailed;
  baseDir_ = baseDir;
  int year = 0, month = 0, day = 0;
  LocalDate(year, month, day);
  sampleFile_ = baseDir_ + SampleFileName(year, month, day);
  try {
    // Load into a fresh set; the tables in use change only when all of it loaded.
    auto fresh = std::make_unique<PatternTables>();
    int counter = engine_->StrokeCount();
    const int r = LoadPatternTables(baseDir_, *fresh, &counter);
    engine_->SetStrokeCount(counter);
    if (r != kSuccess) return r;
    engine_->Reserve(*fresh);
    tables_ = std::move(fresh);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  open_ = true;
  return kSuccess;
}

int Library::Close() {
  if (!open_) return kNotOpen;
  // Every count goes with its table, so no stroke count points at freed data.
  tables_->Clear();
  open_ = false;
  return kSuccess;
}

int Library::Preprocess(int count, const PenPoint* points) {
  if (!open_) return kNotOpen;
  return engine_->Preprocess(count, points, tables_.get());
}

int Library::Recognize(int count, const PenPoint* points, RecognitionResult* results) {
  RecognitionResult scratch[kMaxReported];
  RecognitionResult* out = results ? results : scratch;
  int r = Preprocess(count, points);
  if (r < kSuccess) {
    Notify(std::to_string(engine_->StrokeCount()).c_str(), "test1");
  } else {
    const int c = engine_->Match(*tables_);
    if (c == 0) {
      Notify(std::to_string(engine_->StrokeCount()).c_str(), "test2");
      r = kNothing;
    } else {
      r = engine_->Report(c, out);
    }
  }
  out[1].Marker = 11;
  out[2].Marker = 12;
  return r;
}

void Library::ReloadStrokeCount(int k) {
  try {
    PatternTables fresh;
    if (LoadPatternIndex(baseDir_, fresh) != kSuccess || k > fresh.pairCount) return;
    if (LoadStrokeCountPatterns(baseDir_, k, fresh) != kSuccess) return;
    tables_->index[k] = fresh.index[k];
    tables_->strokes[k] = std::move(fresh.strokes[k]);
    engine_->Reserve(*tables_);
  } catch (const std::bad_alloc&) {
  }
}

int Library::Entry(int count, const PenPoint* points, const char* codeText) {
  if (!open_) return kNotOpen;
  const int r = Preprocess(count, points);
  if (r < kSuccess) return r;
  const int k = engine_->StrokeCount();
  const int length = FeatureLength(k);
  const CodeText code(codeText);
  const StrokeTables& st = tables_->strokes[k];
  std::vector<std::int32_t>& dist = engine_->CentroidDistances();
  for (int i = 0; i < st.centroidCount; ++i) dist[i] = L1Distance(st.Centroid(i), engine_->Features().data(), length);

  const int countFd = ::open(DiskPath(baseDir_ + names::kCountFile).c_str(), O_RDWR | O_CLOEXEC);
  if (countFd < 0) return kLearnOpenFailed;
  // A count file without an entry for k counts as nothing learned yet.
  LearnCountEntry entry{0, 0};
  const off_t offset = static_cast<off_t>(4) * (k - 1);
  if (::pread(countFd, &entry, sizeof entry, offset) != static_cast<ssize_t>(sizeof entry)) entry = {0, 0};
  const int m = entry.LearnedCentroids;
  const auto features = engine_->Features();

  // The data goes out first and the counts after it, so a failed write never
  // leaves the counts ahead of the files.
  if (m < kMaxLearnedCentroids) {
    const int fd = OpenAppend(baseDir_ + Numbered(names::kLearnedCentroidStem, k), true);
    if (fd < 0) {
      ::close(countFd);
      return kLearnOpenFailed;
    }
    const bool ok = WriteAll(fd, features.data(), features.size_bytes());
    ::close(fd);
    if (!ok) {
      ::close(countFd);
      return kLearnWriteFailed;
    }
  }
  {
    std::vector<std::uint8_t> records;
    LbgRecordHead head{};
    head.LongCode = code.length >= 4 ? -1 : 0;
    head.CodeClass = static_cast<std::int16_t>(CodeClass(code));
    head.Code1 = static_cast<std::int16_t>(code.Word1());
    head.Code2 = code.length >= 4 ? static_cast<std::int16_t>(code.Word2()) : 0;
    const int copies = m < kMaxLearnedCentroids ? 1 : 2;
    for (int i = 0; i < copies; ++i) {
      if (m < kMaxLearnedCentroids) {
        head.Cluster = static_cast<std::int16_t>(m);
      } else {
        const int c = engine_->NearestCentroid(st.centroidCount);
        head.Cluster = static_cast<std::int16_t>(c);
        dist[c] = kSearchedMark;
      }
      AppendWords(records, &head, sizeof head);
      AppendWords(records, features.data(), features.size_bytes());
    }
    const int fd = OpenAppend(baseDir_ + Numbered(names::kLearningRecordStem, k), true);
    if (fd < 0) {
      ::close(countFd);
      return kLearnOpenFailed;
    }
    const bool ok = WriteAll(fd, records.data(), records.size());
    ::close(fd);
    if (!ok) {
      ::close(countFd);
      return kLearnWriteFailed;
    }
  }
  if (m < kMaxLearnedCentroids) {
    entry.LearnedCentroids = static_cast<std::int16_t>(m + 1);
    entry.LearnedSamples = static_cast<std::int16_t>(entry.LearnedSamples + 1);
  } else {
    entry.LearnedSamples = static_cast<std::int16_t>(entry.LearnedSamples + 2);
  }
  const bool counted = ::pwrite(countFd, &entry, sizeof entry, offset) == static_cast<ssize_t>(sizeof entry);
  ::close(countFd);
  if (!counted) return kLearnWriteFailed;

  ReloadStrokeCount(k);
  if (code.length >= 4) return kSuccess;
  const int fd = OpenAppend(baseDir_ + names::kRegisteredCodes, false);
  if (fd >= 0) {
    WriteAll(fd, code.b, 2);
    ::close(fd);
  }
  return kSuccess;
}

int Library::WriteSample(const char* codeText) {
  const CodeText code(codeText);
  // The record holds as many points as the last checked call passed, taken
  // from the working list: the rebuilt list at its front and, behind it, the
  // input copy the check made, in which a pen-up record carries the position
  // of the record before it. Rebuilt() reads the front of the working list;
  // the input copy behind it follows from the caller's points.
  const auto original = engine_->Original();
  const auto front = engine_->Rebuilt();
  std::vector<PenPoint> points(original.begin(), original.end());
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i < front.size()) points[i] = front[i];
    else if (points[i].code == 3 && i > 0) points[i].x = original[i - 1].x, points[i].y = original[i - 1].y;
  }
  std::vector<std::uint8_t> record;
  SampleRecordHead head{static_cast<std::int16_t>(code.Word1()), static_cast<std::int16_t>(points.size())};
  AppendWords(record, &head, sizeof head);
  AppendWords(record, points.data(), points.size() * sizeof(PenPoint));
  if (sampleFile_.empty()) return kLearnOpenFailed;
  const int fd = OpenAppend(sampleFile_, true);
  if (fd < 0) return kLearnOpenFailed;
  const bool ok = WriteAll(fd, record.data(), record.size());
  ::close(fd);
  return ok ? kSuccess : kLearnWriteFailed;
}

}  // namespace norvel

// The library's state between calls and the bodies of its five exports.
// libnorvel.so holds one Library; tests make their own.
#pragma once
#include <memory>
#include <string>

#include "recognizer/engine.h"

namespace norvel {

// The local date from the platform clock.
void LocalDate(int& year, int& month, int& day);

class Library {
 public:
  Library();

  int Open(const char* baseDir);
  int Close();
  int Recognize(int count, const PenPoint* points, RecognitionResult* results);
  int Entry(int count, const PenPoint* points, const char* codeText);
  int WriteSample(const char* codeText);

  bool IsOpen() const { return open_; }
  const std::string& BaseDir() const { return baseDir_; }
  const std::string& SampleFile() const { return sampleFile_; }
  int StrokeCount() const { return engine_->StrokeCount(); }
  const PatternTables& Tables() const { return *tables_; }
  Engine& WorkEngine() { return *engine_; }

 private:
  // Runs the check and normalisation on the open tables.
  int Preprocess(int count, const PenPoint* points);
  // Re-reads the index and the tables of stroke count k; the tables in use
  // are replaced only when every file was read.
  void ReloadStrokeCount(int k);

  bool open_ = false;
  std::string baseDir_;
  std::string sampleFile_;
  std::unique_ptr<PatternTables> tables_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace norvel

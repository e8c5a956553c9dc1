// tablebuilder: writes the recogniser's pattern tables from the handwriting
// samples of a data directory and our own stroke templates.
//
//   tablebuilder --out DIR [--data DIR] [--templates DIR] [--leave-out FILE]
//                [--held-out PERCENT [--write-held-out FILE]] [--max-per-class N]
//
// --held-out leaves a share of the writers (chosen by a stable hash) out of
// the tables, so that evaluate --held-out PERCENT measures on writers the
// tables have never seen; --write-held-out lists those writers. --threads
// sets the threads of the parallel steps (the tables are the same for any).
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "tools/tablebuilder/builder.h"

using namespace inkset;

namespace {
// Returns the exit status for a faulty command line, so callers can return it directly. Status 1
// is kept for failures in reading, building or writing.
int Usage() {
  std::fprintf(stderr,
               "usage: tablebuilder --out DIR [--data DIR] [--templates DIR] [--leave-out FILE]\n"
               "                    [--held-out PERCENT [--write-held-out FILE]] [--max-per-class N]\n"
               "                    [--prototypes-per-root X] [--max-prototypes N] [--centroid-factor X]\n"
               "                    [--scarce-target N] [--all-copies N] [--multi-copies N]\n"
               "                    [--no-rejects] [--harm-weight X] [--reject-prototypes X] [--threads N]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  CorpusOptions co;
  BuildOptions bo;
  std::string writeHeldOut;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the current option and moves i past it, so the loop does not read
    // the value as an option. Whatever follows is accepted, even text starting with dashes; if
    // nothing follows, the process ends here with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tablebuilder: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--out") bo.outDir = value();
    else if (a == "--data") co.dataDir = value();
    else if (a == "--templates") co.templateDir = value();
    else if (a == "--leave-out") {
      std::string err;
      // The list is read while the options are still being parsed, so an unreadable file stops the
      // run before any samples are loaded.
      if (!ReadWriterList(value(), bo.selection.leaveOut, err)) {
        std::fprintf(stderr, "tablebuilder: %s\n", err.c_str());
        return 1;
      }
    } else if (a == "--held-out") bo.selection.heldOutPercent = std::atoi(value().c_str());
    else if (a == "--write-held-out") writeHeldOut = value();
    else if (a == "--max-per-class") bo.selection.maxPerClass = std::atoi(value().c_str());
    else if (a == "--quiet") quiet = true;
    else if (a == "--threads") SetWorkerThreads(static_cast<unsigned>(std::max(0, std::atoi(value().c_str()))));
    else if (a == "--prototypes-per-root") bo.prototypesPerRoot = std::atof(value().c_str());
    else if (a == "--max-prototypes") bo.maxPrototypes = std::atoi(value().c_str());
    else if (a == "--centroid-factor") bo.centroidFactor = std::atof(value().c_str());
    else if (a == "--scarce-target") bo.scarceTarget = std::atoi(value().c_str());
    else if (a == "--no-rejects") bo.rejects = false;
    else if (a == "--harm-weight") bo.rejectOptions.harmWeight = std::atof(value().c_str());
    else if (a == "--take-margin") bo.rejectOptions.takeMargin = std::atof(value().c_str());
    else if (a == "--reject-prototypes") bo.rejectOptions.prototypesPerRoot = std::atof(value().c_str());
    else if (a == "--all-copies") bo.allCopies = std::atoi(value().c_str());
    else if (a == "--multi-copies") bo.multiStrokeCopies = std::atoi(value().c_str());
    else return Usage();
  }
  // The output directory has no default and is the one required option.
  if (bo.outDir.empty()) return Usage();
  // Zero passes and means that no writer is held out. At 100 every writer would fall into the
  // held-out share, leaving no handwriting for the tables.
  if (bo.selection.heldOutPercent < 0 || bo.selection.heldOutPercent >= 100) {
    std::fprintf(stderr, "tablebuilder: --held-out takes a percentage from 1 to 99\n");
    return 2;
  }
  // This default is a relative path, so it depends on the directory the program is started from.
  if (co.templateDir.empty()) co.templateDir = "resources/inktemplates";
  Corpus corpus;
  std::string err;
  if (!LoadCorpus(co, corpus, err)) {
    std::fprintf(stderr, "tablebuilder: %s\n", err.c_str());
    return 1;
  }
  // Missing handwriting is not an error, because the templates alone can still give tables. The
  // notice appears even with --quiet.
  if (!corpus.haveData)
    std::printf("tablebuilder: no handwriting data%s%s: tables from our own templates alone\n",
                co.dataDir.empty() ? "" : " in ", co.dataDir.c_str());
  // The list is written before the build starts, so it exists even when the build then fails.
  if (!writeHeldOut.empty()) {
    // A set lists each writer once, in sorted order, however many samples that writer has.
    std::set<std::string> writers;
    // Templates have no place in the writer split and are skipped. The choice uses the same
    // percentage and salt that are passed to the build in bo.selection. Full ids are stored
    // although the hash sees only the WriterKey part, so one person filed under two contributors
    // appears as two lines. With a percentage of 0 the file comes out empty.
    for (const Sample& s : corpus.samples)
      if (s.source != "template" && bo.selection.heldOutPercent > 0 &&
          InHeldOutShare(s.writer, bo.selection.heldOutPercent, bo.selection.salt))
        writers.insert(s.writer);
    std::ofstream out(writeHeldOut);
    for (const auto& w : writers) out << w << "\n";
    // A stream that could not be opened stays failed through the writes, so this one test after
    // the loop covers that case as well.
    if (!out) {
      std::fprintf(stderr, "tablebuilder: cannot write %s\n", writeHeldOut.c_str());
      return 1;
    }
  }
  BuildReport rep;
  if (!BuildTables(corpus, bo, rep, err)) {
    std::fprintf(stderr, "tablebuilder: %s\n", err.c_str());
    return 1;
  }
  // Only the summary is silenced by --quiet; errors still go to stderr and set the exit status.
  if (!quiet) {
    for (const auto& n : corpus.notes) std::printf("%s\n", n.c_str());
    std::printf("samples used %ld (refused by the input check %ld, more strokes than tables %ld)\n",
                rep.samplesUsed, rep.samplesRefused, rep.tooManyStrokes);
    // One line per stroke count; the byte figure adds the centroid and symbol parts together.
    for (const auto& r : rep.perStroke)
      std::printf("  %d strokes: %ld samples, %d centroids, %d records (%d dot, %d no character), %ld bytes\n",
                  r.strokes, r.samples, r.centroids, r.records, r.dotRecords, r.rejectRecords,
                  r.centroidBytes + r.symbolBytes);
    for (const auto& n : rep.notes) std::printf("note: %s\n", n.c_str());
    std::printf("tables: %ld bytes in %.1f s\n", rep.totalBytes, rep.seconds);
  }
  return 0;
}

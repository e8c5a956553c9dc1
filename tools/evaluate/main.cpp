// evaluate: recognition accuracy of a table set on handwriting samples of
// writers the tables leave out: the library's answers, and the recognition
// dialog's answer as the user meets it (each sample as one ink window through
// the dialog's own grouping, scoring and choice, and lines of three
// characters of one writer).
//
//   evaluate --tables DIR [--data DIR] [--templates DIR]
//            (--writers FILE | --held-out PERCENT) [--max-per-class N] [--no-templates]
//
// --writers takes the writer list that the tables were built without
// (tablebuilder --leave-out); --held-out takes the writers of the share that
// tablebuilder --held-out PERCENT left out. Templates are measured on fresh
// jittered copies, apart from the handwriting data.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/tablebuilder/evaluation.h"

using namespace inkset;

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: evaluate --tables DIR [--data DIR] [--templates DIR]\n"
               "                (--writers FILE | --held-out PERCENT) [--max-per-class N] [--no-templates]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  CorpusOptions co;
  EvalOptions eo;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "evaluate: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--tables") eo.tablesDir = value();
    else if (a == "--data") co.dataDir = value();
    else if (a == "--templates") co.templateDir = value();
    else if (a == "--writers") {
      std::string err;
      if (!ReadWriterList(value(), eo.selection.onlyWriters, err)) {
        std::fprintf(stderr, "evaluate: %s\n", err.c_str());
        return 1;
      }
      if (eo.selection.onlyWriters.empty()) {
        std::fprintf(stderr, "evaluate: the writer list is empty\n");
        return 1;
      }
    } else if (a == "--held-out") {
      eo.selection.heldOutPercent = std::atoi(value().c_str());
      eo.selection.heldOutSide = true;
    } else if (a == "--max-per-class") eo.selection.maxPerClass = std::atoi(value().c_str());
    else if (a == "--no-templates") eo.selection.templates = false;
    else return Usage();
  }
  if (eo.tablesDir.empty()) return Usage();
  if (eo.selection.heldOutPercent < 0 || eo.selection.heldOutPercent >= 100) {
    std::fprintf(stderr, "evaluate: --held-out takes a percentage from 1 to 99\n");
    return 2;
  }
  if (eo.selection.onlyWriters.empty() && eo.selection.heldOutPercent <= 0) {
    std::fprintf(stderr, "evaluate: name the writers the tables left out (--writers or --held-out)\n");
    return 2;
  }
  if (co.templateDir.empty()) co.templateDir = "resources/inktemplates";
  Corpus corpus;
  std::string err;
  if (!LoadCorpus(co, corpus, err)) {
    std::fprintf(stderr, "evaluate: %s\n", err.c_str());
    return 1;
  }
  EvalReport rep;
  if (!Evaluate(corpus, eo, rep, err)) {
    std::fprintf(stderr, "evaluate: %s\n", err.c_str());
    return 1;
  }
  if (rep.data.n == 0 && (!corpus.haveData || !eo.selection.onlyWriters.empty())) {
    std::fprintf(stderr, "evaluate: no handwriting samples of the chosen writers%s\n",
                 corpus.haveData ? "" : " (no data directory)");
    if (rep.all.n == 0) return 1;
  }
  for (const auto& l : FormatReport(corpus, rep)) std::printf("%s\n", l.c_str());
  return 0;
}

// Writes the palettes' data into the program directory:
//   symbolgen --out DIR
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/symbolgen/symbolgen.h"

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
  if (out.empty()) {
    std::fprintf(stderr, "usage: %s --out DIR\n", argv[0]);
    return 2;
  }
  symbolgen::BeginDrawing();
  std::string error;
  if (!symbolgen::WriteAll(out, &error)) {
    std::fprintf(stderr, "symbolgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

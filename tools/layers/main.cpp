// velmora_layers SOURCE_DIR: prints the include graph of the source tree's
// top-level folders (one line an edge: "ink -> fontwin  11") and fails (exit
// status 1) when the folders include each other round a cycle, naming the
// folders of the cycle and an include line of each of its edges.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tools/layers/layers.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora_layers SOURCE_DIR\n");
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    const layers::FolderGraph graph = layers::ReadGraph(root, layers::TopFolders(root));
    for (const auto& [from, edges] : graph)
      for (const auto& [to, lines] : edges) std::printf("%s -> %s  %zu\n", from.c_str(), to.c_str(), lines.size());
    const std::vector<std::string> cycle = layers::FindCycle(graph);
    if (cycle.empty()) {
      std::printf("no folder includes itself round a cycle\n");
      return 0;
    }
    std::fprintf(stderr, "the folders include each other round a cycle:");
    for (const std::string& f : cycle) std::fprintf(stderr, " %s", f.c_str());
    std::fprintf(stderr, "\n");
    for (std::size_t i = 0; i + 1 < cycle.size(); ++i) {
      const layers::IncludeLine& l = graph.at(cycle[i]).at(cycle[i + 1]).front();
      std::fprintf(stderr, "  %s:%d includes \"%s\"\n", l.file.c_str(), l.line, l.target.c_str());
    }
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora_layers: %s\n", e.what());
    return 2;
  }
}

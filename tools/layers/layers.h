// The include graph of the source tree's top-level folders, and the check that
// it has no cycle: every folder stands on the ones it includes, and none of
// those includes it back, directly or round a circle.
//
// An edge a -> b is a line `#include "b/..."` (or <b/...>) in a source file
// under folder a, b being another top-level folder. Files of the same folder
// are not edges.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace layers {

// Where one include line of an edge is.
struct IncludeLine {
  std::string file;  // relative to the source tree, '/'-separated
  int line = 0;      // 1-based
  std::string target;  // the included path as written
};

// Folder -> folder it includes -> the include lines that make the edge.
using FolderGraph = std::map<std::string, std::map<std::string, std::vector<IncludeLine>>>;

// The top-level folders of the source tree: every directory directly under
// root except hidden ones and build trees (names starting with "build").
std::vector<std::string> TopFolders(const std::filesystem::path& root);

// The folder a path names (the part before the first '/'), or "" when the path
// has no folder part.
std::string FolderOf(const std::string& includePath);

// The included paths of one source text, with their line numbers.
std::vector<std::pair<int, std::string>> IncludesOf(const std::string& text);

// The graph of the given top-level folders under root, from their C and C++
// sources and headers (.h .hpp .c .cc .cpp).
FolderGraph ReadGraph(const std::filesystem::path& root, const std::vector<std::string>& folders);

// A cycle of the graph as the folders round it, the first repeated at the end
// ("a", "b", "a"); empty when there is none. The folders are visited in name
// order, so the answer is the same on every run.
std::vector<std::string> FindCycle(const FolderGraph& graph);

}  // namespace layers

// The folder include graph and its cycle check (layers.h).
#include "tools/layers/layers.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace layers {

namespace fs = std::filesystem;

// Looks one level deep only. The test on "build" is a prefix test, so "build-debug" is skipped as
// well. Sorting is needed because directory iteration has no fixed order.
std::vector<std::string> TopFolders(const fs::path& root) {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(root)) {
    if (!e.is_directory()) continue;
    const std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.' || name.rfind("build", 0) == 0) continue;
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// "platform/core/clock.h" gives "platform"; a bare "clock.h" gives an empty string, which
// ReadGraph passes over.
std::string FolderOf(const std::string& includePath) {
  const std::size_t slash = includePath.find('/');
  return slash == std::string::npos ? std::string() : includePath.substr(0, slash);
}

// Works on lines alone, without preprocessing, so an include under #if counts whatever its
// condition. Line numbers start at 1.
std::vector<std::pair<int, std::string>> IncludesOf(const std::string& text) {
  static const std::regex include(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
  std::vector<std::pair<int, std::string>> out;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  std::smatch m;
  while (std::getline(in, line)) {
    ++number;
    if (std::regex_search(line, m, include)) out.emplace_back(number, m[1].str());
  }
  return out;
}

namespace {

bool IsSource(const fs::path& p) {
  static const std::set<std::string> kinds{".h", ".hpp", ".c", ".cc", ".cpp"};
  return kinds.count(p.extension().string()) != 0;
}

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

// Builds an edge from folder to folder, each holding the include lines that cause it. Only names
// in `folders` can become nodes.
FolderGraph ReadGraph(const fs::path& root, const std::vector<std::string>& folders) {
  const std::set<std::string> known(folders.begin(), folders.end());
  FolderGraph graph;
  for (const std::string& folder : folders) {
    graph[folder];  // every folder is a node, also one that includes nothing
    const fs::path dir = root / folder;
    // A folder missing on disk stays in the graph as a node without edges.
    if (!fs::is_directory(dir)) continue;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && IsSource(e.path())) files.push_back(e.path());
    // Keeps the order of the include lines the same from run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string rel = fs::relative(file, root).generic_string();
      for (const auto& [line, target] : IncludesOf(ReadText(file))) {
        const std::string to = FolderOf(target);
        // Drops includes without a folder, those within the same folder, and those into folders
        // not listed, such as system headers.
        if (to.empty() || to == folder || known.count(to) == 0) continue;
        graph[folder][to].push_back(IncludeLine{rel, line, target});
      }
    }
  }
  return graph;
}

// Returns the cycle with its first folder repeated at the end, or an empty list when there is
// none. For a -> b -> c -> b the result is b, c, b.
std::vector<std::string> FindCycle(const FolderGraph& graph) {
  // Depth-first search; a folder met again while it is still on the path
  // closes a cycle.
  enum class Mark { kNone, kOnPath, kDone };
  std::map<std::string, Mark> mark;
  std::vector<std::string> path;
  std::vector<std::string> cycle;
  // A lambda cannot name itself, so it is passed in as `self` to recurse.
  auto visit = [&](auto&& self, const std::string& node) -> bool {
    mark[node] = Mark::kOnPath;
    path.push_back(node);
    if (auto it = graph.find(node); it != graph.end()) {
      for (const auto& [next, lines] : it->second) {
        // mark[next] adds an unseen folder as kNone, the enumerator with value 0.
        if (mark[next] == Mark::kOnPath) {
          // Cuts off the folders that merely lead to the cycle.
          cycle.assign(std::find(path.begin(), path.end(), next), path.end());
          cycle.push_back(next);
          return true;
        }
        if (mark[next] == Mark::kNone && self(self, next)) return true;
      }
    }
    path.pop_back();
    // A finished folder leads to no cycle, so later searches need not enter it again.
    mark[node] = Mark::kDone;
    return false;
  };
  // Tries each folder as a start, since one search may not reach them all.
  for (const auto& [node, edges] : graph)
    if (mark[node] == Mark::kNone && visit(visit, node)) return cycle;
  return {};
}

}  // namespace layers

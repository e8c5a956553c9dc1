/*
 * Checks how the include lines of a source tree become a graph of its top folders, and how a
 * circle in that graph is found. In the graph the outer key is the including folder, the inner key
 * the included one, and the value lists the include lines behind that edge. The parameterised
 * cases build graphs from short edge strings, while the FolderTree test writes real files and
 * takes them through TopFolders, ReadGraph and FindCycle in that order.
 */
#include "tools/layers/layers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using layers::FolderGraph;

namespace {

// A graph of folders from edges "a>b".
FolderGraph Graph(const std::vector<std::string>& edges) {
  FolderGraph g;
  for (const std::string& e : edges) {
    const std::size_t gt = e.find('>');
    // An edge must contain '>': without it npos + 1 wraps to 0 and both halves become the whole
    // string, a folder including itself.
    const std::string from = e.substr(0, gt), to = e.substr(gt + 1);
    g[from][to].push_back(layers::IncludeLine{from + "/x.cpp", 1, to + "/y.h"});
    // Enters the target as a folder even if it includes nothing, as ReadGraph does for the folders
    // it is given.
    g[to];
  }
  return g;
}

struct CycleCase {
  const char* name;
  std::vector<std::string> edges;
  // The first folder stands again at the end, and the circle starts at its alphabetically first
  // folder: ink>fontwin, fontwin>shell, shell>ink is written fontwin, shell, ink, fontwin.
  std::vector<std::string> cycle;  // empty: none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CycleCase.
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class FolderCycles : public testing::TestWithParam<CycleCase> {};

TEST_P(FolderCycles, FoundExactlyWhenTheFoldersIncludeEachOtherRoundACircle) {
  EXPECT_EQ(layers::FindCycle(Graph(GetParam().edges)), GetParam().cycle);
}

// The names become parts of test names, so they must be unique and free of blanks and punctuation.
// In BelowAnAcyclicPart the folders a and b lead to the circle but must not appear in it.
INSTANTIATE_TEST_SUITE_P(
    Graphs, FolderCycles,
    testing::Values(
        CycleCase{"NoEdges", {}, {}},
        CycleCase{"Layers", {"shell>ground", "shell>ink", "ink>fontwin", "fontwin>ground", "ground>platform",
                             "ink>ground", "editing>ink", "editing>fontwin"}, {}},
        CycleCase{"TwoFoldersEachOther", {"fontwin>shell", "shell>fontwin"}, {"fontwin", "shell", "fontwin"}},
        CycleCase{"RoundThree", {"ink>fontwin", "fontwin>shell", "shell>ink", "shell>platform"},
                  {"fontwin", "shell", "ink", "fontwin"}},
        CycleCase{"BelowAnAcyclicPart", {"a>b", "b>c", "c>d", "d>c"}, {"c", "d", "c"}},
        CycleCase{"DiamondIsNoCycle", {"a>b", "a>c", "b>d", "c>d"}, {}}),
    [](const testing::TestParamInfo<CycleCase>& i) { return std::string(i.param.name); });

// A source tree of its own in a temporary directory.
class FolderTree : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmora_layers_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process number may have left.
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  fs::path root_;
};

TEST_F(FolderTree, EdgesAreTheIncludesOfOtherTopFolders) {
  Write("shell/main.cpp", "#include \"shell/program.h\"\n#include \"ground/state.h\"\n#include <vector>\n");
  // Blanks around the # and angle brackets must not hide an include of a top folder.
  Write("shell/program.h", "  #  include <ink/ink.h>\n");
  Write("ink/sub/deep.cpp", "\n\n#include \"ground/state.h\"\n#include \"nowhere/x.h\"\n#include \"local.h\"\n");
  Write("ground/state.h",
        "#pragma once\n#include \"platform/core/wintypes.h\"\n// #include \"shell/program.h\" in a comment\n");
  Write("ground/notes.txt", "#include \"shell/program.h\"\n");  // not a source
  Write("build/x.cpp", "#include \"shell/program.h\"\n");       // a build tree
  Write(".git/x.cpp", "#include \"shell/program.h\"\n");

  const std::vector<std::string> folders = layers::TopFolders(root_);
  EXPECT_EQ(folders, (std::vector<std::string>{"ground", "ink", "shell"}));
  const FolderGraph g = layers::ReadGraph(root_, folders);
  ASSERT_EQ(g.size(), 3u);
  // The edges go to ground and ink; shell's include of its own header gives none.
  EXPECT_EQ(g.at("shell").size(), 2u);
  EXPECT_EQ(g.at("shell").at("ground").size(), 1u);
  ASSERT_EQ(g.at("shell").at("ink").size(), 1u);
  EXPECT_EQ(g.at("shell").at("ink")[0].file, "shell/program.h");
  EXPECT_EQ(g.at("shell").at("ink")[0].line, 1);
  EXPECT_EQ(g.at("shell").at("ink")[0].target, "ink/ink.h");
  ASSERT_EQ(g.at("ink").size(), 1u);
  EXPECT_EQ(g.at("ink").at("ground")[0].file, "ink/sub/deep.cpp");
  EXPECT_EQ(g.at("ink").at("ground")[0].line, 3);
  EXPECT_TRUE(g.at("ground").empty());  // platform is no folder of this tree
  EXPECT_TRUE(layers::FindCycle(g).empty());

  // Closes a circle with shell>ground. The folder list read before still holds, since the new file
  // lies in a folder already in it.
  Write("ground/status.cpp", "#include \"shell/program.h\"\n");
  EXPECT_EQ(layers::FindCycle(layers::ReadGraph(root_, folders)),
            (std::vector<std::string>{"ground", "shell", "ground"}));
}

}  // namespace

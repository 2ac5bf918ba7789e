#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/pdf/pdf_outline.h"

namespace velto {
namespace {

// The tree as nested indices ("0(1 2) 3"), walked through First and Next from the first entry;
// every link the walk does not follow (Parent, Prev, Last, Count) is checked against it.
std::string Walk(const std::vector<TOutlineNode>& Tree, std::int32_t First, std::int32_t Parent,
                 std::int32_t& Below) {
  std::string s;
  std::int32_t prev = -1;
  Below = 0;
  for (std::int32_t i = First; i >= 0; i = Tree[static_cast<std::size_t>(i)].Next) {
    const TOutlineNode& node = Tree[static_cast<std::size_t>(i)];
    EXPECT_EQ(node.Parent, Parent) << "entry " << i;
    EXPECT_EQ(node.Prev, prev) << "entry " << i;
    if (!s.empty()) s += ' ';
    s += std::to_string(i);
    std::int32_t below = 0;
    if (node.First >= 0) s += "(" + Walk(Tree, node.First, i, below) + ")";
    EXPECT_EQ(node.Count, below) << "entry " << i;
    if (node.Next < 0 && Parent >= 0) EXPECT_EQ(Tree[static_cast<std::size_t>(Parent)].Last, i);
    if (node.First < 0) EXPECT_EQ(node.Last, -1) << "entry " << i;
    Below += 1 + below;
    prev = i;
  }
  return s;
}

TEST(OutlineTree, EntriesNestUnderTheNearestLowerLevelBeforeThem) {
  struct {
    std::vector<std::int32_t> Levels;
    const char* Tree;
  } cases[] = {
      {{}, ""},
      {{1}, "0"},
      {{1, 1, 1}, "0 1 2"},
      {{1, 2, 2, 1, 2}, "0(1 2) 3(4)"},
      {{1, 2, 3, 2, 1}, "0(1(2) 3) 4"},
      // a level skipped: the 3 is a child of the 1, and the 2 after it its sibling
      {{1, 3, 2}, "0(1 2)"},
      // the first entry below the top, and a later one above it: both at the top
      {{2, 3, 1}, "0(1) 2"},
      {{3, 2, 1}, "0 1 2"},
      // back up several levels at once
      {{1, 2, 3, 4, 2, 1}, "0(1(2(3)) 4) 5"},
      {{5, 5, 7, 6, 5}, "0 1(2 3) 4"},
  };
  for (const auto& c : cases) {
    const std::vector<TOutlineNode> tree = OutlineTree(c.Levels);
    ASSERT_EQ(tree.size(), c.Levels.size());
    std::int32_t all = 0;
    EXPECT_EQ(Walk(tree, tree.empty() ? -1 : 0, -1, all), c.Tree) << "levels of case " << c.Tree;
    EXPECT_EQ(all, static_cast<std::int32_t>(tree.size())) << c.Tree;
  }
}

// A long chain, one level deeper each entry, is built without recursion and counts every entry
// below each one.
TEST(OutlineTree, ADeepChainCountsEveryEntryBelow) {
  std::vector<std::int32_t> levels(100000);
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::int32_t>(i + 1);
  const std::vector<TOutlineNode> tree = OutlineTree(levels);
  EXPECT_EQ(tree.front().Count, 99999);
  EXPECT_EQ(tree[500].Parent, 499);
  EXPECT_EQ(tree[500].First, 501);
  EXPECT_EQ(tree.back().Count, 0);
  EXPECT_EQ(tree.back().First, -1);
}

}  // namespace
}  // namespace velto

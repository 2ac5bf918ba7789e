#include "formats/pdf/pdf_outline.h"

#include <algorithm>
#include <limits>

#include "formats/pdf/pdf_links.h"
#include "formats/pdf/pdf_syntax.h"
#include "platform/classlib/number_format.h"
#include <velto/exceptions.h>

namespace velto {

std::vector<TOutlineNode> OutlineTree(std::span<const std::int32_t> Levels) {
  const auto n = static_cast<std::int32_t>(Levels.size());
  std::vector<TOutlineNode> tree(Levels.size());
  // The entries from the root down to the last one, each of a higher level than the one before:
  // the entries a new one may lie under. A subtree is the run of entries after its head until one
  // of no higher level, which is where its count is known.
  std::vector<std::int32_t> open;
  std::int32_t lastTop = -1;  // the root's last child
  for (std::int32_t i = 0; i <= n; ++i) {
    while (!open.empty() &&
           (i == n || Levels[static_cast<std::size_t>(open.back())] >= Levels[static_cast<std::size_t>(i)])) {
      tree[static_cast<std::size_t>(open.back())].Count = i - open.back() - 1;
      open.pop_back();
    }
    if (i == n) break;
    TOutlineNode& node = tree[static_cast<std::size_t>(i)];
    node.Parent = open.empty() ? -1 : open.back();
    std::int32_t& last = node.Parent < 0 ? lastTop : tree[static_cast<std::size_t>(node.Parent)].Last;
    if (last >= 0) {
      node.Prev = last;
      tree[static_cast<std::size_t>(last)].Next = i;
    } else if (node.Parent >= 0) {
      tree[static_cast<std::size_t>(node.Parent)].First = i;
    }
    last = i;
    open.push_back(i);
  }
  return tree;
}

void TPDFOutline::Add(std::size_t PageIndex, std::int64_t TopPt, std::int32_t Level,
                      const TSplitText& Title) {
  if (Mode == TPDFOutlineMode::None) return;
  const std::size_t before = Titles.size();
  if (Title.Unicode.empty())
    AppendInfoString(Titles, Title.Cp1252);
  else
    AppendUnicodeInfoString(Titles, Title.Unicode);
  if (Titles.size() - before > std::numeric_limits<std::uint32_t>::max())
    throw ERangeError("an outline entry's title is longer than a PDF reader takes");
  constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
  Entries.push_back({static_cast<std::int32_t>(PageIndex),
                     static_cast<std::int32_t>(std::clamp(TopPt, lowest, highest)), Level,
                     static_cast<std::uint32_t>(Titles.size() - before)});
}

std::int32_t TPDFOutline::WriteObjects(const std::vector<std::int32_t>& PageKids, std::int64_t HeightPt) {
  if (Mode == TPDFOutlineMode::Pages && Entries.empty()) {
    for (std::size_t p = 0; p < PageKids.size(); ++p) {
      const std::string title = "Page " + IntToStr(static_cast<std::int64_t>(p + 1));
      Entries.push_back({static_cast<std::int32_t>(p), static_cast<std::int32_t>(HeightPt), 1,
                         static_cast<std::uint32_t>(title.size() + 2)});
      Titles += '(';
      Titles += title;
      Titles += ')';
    }
  }
  if (Mode == TPDFOutlineMode::None || Entries.empty()) return 0;
  std::vector<std::int32_t> levels(Entries.size());
  std::transform(Entries.begin(), Entries.end(), levels.begin(), [](const TEntry& e) { return e.Level; });
  const std::vector<TOutlineNode> tree = OutlineTree(levels);
  levels = {};

  // The root, then each entry: entry i is object root + 1 + i.
  const std::int32_t root = Objects.NewObject();
  auto objOf = [&](std::int32_t Index) { return root + 1 + Index; };
  std::int32_t firstTop = -1, lastTop = -1;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(tree.size()); ++i) {
    Objects.NewObject();
    if (tree[static_cast<std::size_t>(i)].Parent < 0) {
      if (firstTop < 0) firstTop = i;
      lastTop = i;
    }
  }
  Objects.OpenObject(root);
  Objects.WriteLine("<< /Type /Outlines ");
  Objects.WriteLine(RefLine("/First ", objOf(firstTop), " "));
  Objects.WriteLine(RefLine("/Last ", objOf(lastTop), " "));
  Objects.WriteLine("/Count " + IntToStr(static_cast<std::int64_t>(tree.size())) + " >> ");
  Objects.CloseObject();

  std::size_t titleAt = 0;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const TOutlineNode& node = tree[i];
    const TEntry& entry = Entries[i];
    Objects.OpenObject(objOf(static_cast<std::int32_t>(i)));
    Objects.WriteLine("<< /Title " + Titles.substr(titleAt, entry.TitleSize) + " ");
    titleAt += entry.TitleSize;
    Objects.WriteLine(RefLine("/Parent ", node.Parent < 0 ? root : objOf(node.Parent), " "));
    if (node.Prev >= 0) Objects.WriteLine(RefLine("/Prev ", objOf(node.Prev), " "));
    if (node.Next >= 0) Objects.WriteLine(RefLine("/Next ", objOf(node.Next), " "));
    if (node.First >= 0) {
      Objects.WriteLine(RefLine("/First ", objOf(node.First), " "));
      Objects.WriteLine(RefLine("/Last ", objOf(node.Last), " "));
      Objects.WriteLine("/Count " + IntToStr(node.Count) + " ");  // positive: shown open
    }
    // The destination's top within the page: a mark below the foot or above the head shows the
    // page from its foot or its head.
    const std::int64_t top = std::clamp<std::int64_t>(entry.TopPt, 0, HeightPt);
    Objects.WriteLine(PageDestination(PageKids[static_cast<std::size_t>(entry.Page)], top) + " >> ");
    Objects.CloseObject();
  }
  Entries = {};
  Titles = {};
  return root;
}

}  // namespace velto

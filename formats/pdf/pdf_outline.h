// The outline of a PDF file (its bookmarks): the entries the report marked on its pages, or one
// entry a page, which readers list beside the pages and follow to the place each points at.
//
// An entry is kept in a few numbers and its title's string, so that a job of many pages with an
// entry each holds little; the objects are written at the end of the job, when every page has its
// object number: the outline's root, then its entries in order, each with its parent, its
// neighbours, its first and last children, how many entries it holds, its title and a destination
// on its page. Entries nest by level: an entry lies under the nearest entry before it of a lower
// level, so one that skips levels (1, then 3) is a child of the 1. Every entry is shown open.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/text_encoding.h"
#include "formats/pdf/pdf_objects.h"
#include <velto/pdf_options.h>

namespace velto {

// Where an entry lies in the outline's tree: indices of other entries, -1 for none (a Parent of
// -1 is the root), and Count, how many entries it holds at any depth.
struct TOutlineNode {
  std::int32_t Parent = -1, First = -1, Last = -1, Prev = -1, Next = -1;
  std::int32_t Count = 0;
  friend bool operator==(const TOutlineNode&, const TOutlineNode&) = default;
};
// The tree of entries of the levels given (each from 1), in their order.
std::vector<TOutlineNode> OutlineTree(std::span<const std::int32_t> Levels);

class TPDFOutline {
 public:
  // Numbers and writes the outline's objects through Objects, which must outlive it.
  TPDFOutline(TPDFObjectWriter& Objects, TPDFOutlineMode Mode) : Objects(Objects), Mode(Mode) {}

  // An entry of the report on page PageIndex (from 0, in page order), TopPt points above the
  // page's foot, at Level (from 1), titled Title (the host's text, split).
  void Add(std::size_t PageIndex, std::int64_t TopPt, std::int32_t Level, const TSplitText& Title);
  // Writes the outline for the pages PageKids (their object numbers, in page order), HeightPt
  // points high, and returns its root's object number; 0, writing nothing, when there is none.
  std::int32_t WriteObjects(const std::vector<std::int32_t>& PageKids, std::int64_t HeightPt);

 private:
  struct TEntry {
    std::int32_t Page;   // index into the pages
    std::int32_t TopPt;  // the destination's top
    std::int32_t Level;
    std::uint32_t TitleSize;  // of its string in Titles, which holds them one after another
  };
  TPDFObjectWriter& Objects;
  const TPDFOutlineMode Mode;
  std::vector<TEntry> Entries;
  std::string Titles;
};

}  // namespace velto

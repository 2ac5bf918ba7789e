#include "platform/classlib/palette.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/classlib/bitmap.h"

namespace velto {

namespace {

// The pixels of one colour at 5 bits a channel: how many, and the sums of their 8-bit channels.
struct TBin {
  std::uint32_t Key = 0;  // 0bRRRRRGGGGGBBBBB
  std::uint64_t Count = 0;
  std::uint64_t Red = 0, Green = 0, Blue = 0;
};

unsigned Channel5(std::uint32_t Key, int C) { return (Key >> (10 - 5 * C)) & 31; }

// A box of the median cut: the bins [Begin, End) and their extent.
struct TBox {
  std::size_t Begin = 0, End = 0;
  std::uint64_t Count = 0;
  int Axis = 0;   // the channel of the widest extent: 0 red, 1 green, 2 blue
  int Range = 0;  // that extent, in 5-bit steps
};

TBox MakeBox(const std::vector<TBin>& Bins, std::size_t Begin, std::size_t End) {
  TBox box{Begin, End};
  std::array<unsigned, 3> low{31, 31, 31}, high{0, 0, 0};
  for (std::size_t i = Begin; i < End; ++i) {
    box.Count += Bins[i].Count;
    for (int c = 0; c < 3; ++c) {
      low[c] = std::min(low[c], Channel5(Bins[i].Key, c));
      high[c] = std::max(high[c], Channel5(Bins[i].Key, c));
    }
  }
  for (int c = 0; c < 3; ++c)
    if (static_cast<int>(high[c] - low[c]) > box.Range) {
      box.Range = static_cast<int>(high[c] - low[c]);
      box.Axis = c;
    }
  return box;
}

// Splits the bins into at most Boxes boxes, each time the box whose pixels spread widest (pixels
// times extent) at the pixel median of its widest channel, and gives each box's mean colour.
std::vector<TColor> MedianCut(std::vector<TBin> Bins, std::size_t Boxes) {
  std::vector<TBox> boxes{MakeBox(Bins, 0, Bins.size())};
  while (boxes.size() < Boxes) {
    auto widest = boxes.end();
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
      if (it->End - it->Begin >= 2 && it->Range > 0 &&
          (widest == boxes.end() || it->Count * static_cast<std::uint64_t>(it->Range) >
                                        widest->Count * static_cast<std::uint64_t>(widest->Range)))
        widest = it;
    if (widest == boxes.end()) break;
    const TBox box = *widest;
    std::sort(Bins.begin() + static_cast<std::ptrdiff_t>(box.Begin),
              Bins.begin() + static_cast<std::ptrdiff_t>(box.End),
              [axis = box.Axis](const TBin& A, const TBin& B) {
                return Channel5(A.Key, axis) != Channel5(B.Key, axis)
                           ? Channel5(A.Key, axis) < Channel5(B.Key, axis)
                           : A.Key < B.Key;
              });
    std::size_t at = box.Begin + 1;
    std::uint64_t below = Bins[box.Begin].Count;
    while (at + 1 < box.End && 2 * below < box.Count) below += Bins[at++].Count;
    *widest = MakeBox(Bins, box.Begin, at);
    boxes.push_back(MakeBox(Bins, at, box.End));
  }
  std::vector<TColor> colours;
  colours.reserve(boxes.size());
  for (const TBox& box : boxes) {
    std::uint64_t red = 0, green = 0, blue = 0;
    for (std::size_t i = box.Begin; i < box.End; ++i) {
      red += Bins[i].Red;
      green += Bins[i].Green;
      blue += Bins[i].Blue;
    }
    const std::uint64_t n = box.Count, half = n / 2;
    colours.push_back(RGB(static_cast<unsigned>((red + half) / n), static_cast<unsigned>((green + half) / n),
                          static_cast<unsigned>((blue + half) / n)));
  }
  return colours;
}

}  // namespace

std::vector<TColor> ChoosePalette(const TBitmap& Picture, std::span<const TColor> Kept, std::size_t Size) {
  Size = std::clamp<std::size_t>(Size, 1, 256);
  std::vector<TColor> palette;
  for (TColor c : Kept) {
    const TColor rgb = ColorToRGB(c) & 0xFFFFFF;
    if (palette.size() < Size && std::find(palette.begin(), palette.end(), rgb) == palette.end())
      palette.push_back(rgb);
  }
  const std::size_t free = Size - palette.size();

  // The colours met, in a small open-addressed table (at most 256 kept and 257 others, so never
  // more than half full): the kept ones marked, the others given up once there are more of them
  // than entries left, when only the 5-bit bins count. A hash table of the standard library costs
  // more than the rest of the choice on a page of text, whose glyphs' edges make many short runs
  // (bench_image's BM_ReduceLedgerPage).
  constexpr std::uint32_t Filled = 0x01000000, IsKept = 0x02000000;
  std::array<std::uint32_t, 1024> seen{};
  const auto slotOf = [&seen](TColor C) -> std::uint32_t& {
    std::size_t at = ((C * 2654435761u) >> 22) & (seen.size() - 1);
    while (seen[at] != 0 && (seen[at] & 0xFFFFFF) != C) at = (at + 1) & (seen.size() - 1);
    return seen[at];
  };
  for (TColor c : palette) slotOf(c) = c | Filled | IsKept;
  std::vector<TColor> others;
  bool overflow = free == 0;
  std::vector<TBin> bins(32768);
  const auto add = [&](TColor C, std::uint64_t N) {
    std::uint32_t& slot = slotOf(C);
    if (slot & IsKept) return;
    const unsigned r = C & 0xFF, g = (C >> 8) & 0xFF, b = (C >> 16) & 0xFF;
    TBin& bin = bins[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
    bin.Count += N;
    bin.Red += r * N;
    bin.Green += g * N;
    bin.Blue += b * N;
    if (overflow || slot != 0) return;
    slot = C | Filled;
    others.push_back(C);
    if (others.size() > free) overflow = true;
  };
  // Runs of one colour (most of a page) are counted at once, passed over two pixels at a time.
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(Picture.Width()) * 4);
  TColor run = 0;
  std::uint64_t length = 0;
  const int width = Picture.Width();
  for (int y = 0; y < Picture.Height(); ++y) {
    const std::uint8_t* row = Picture.RowRGBX(y, scratch.data());
    int x = 0;
    while (x < width) {
      if (length != 0) {
        const std::uint64_t pair = static_cast<std::uint64_t>(run) << 32 | run;
        std::uint64_t two;
        while (x + 2 <= width && (std::memcpy(&two, row + 4 * x, 8), (two & 0x00FFFFFF00FFFFFFull) == pair)) {
          x += 2;
          length += 2;
        }
        if (x == width) break;
      }
      std::uint32_t word;
      std::memcpy(&word, row + 4 * x, 4);
      ++x;
      const TColor c = word & 0xFFFFFF;
      if (c == run && length != 0) {
        ++length;
        continue;
      }
      if (length != 0) add(run, length);
      run = c;
      length = 1;
    }
  }
  if (length != 0) add(run, length);

  if (!overflow) {
    palette.insert(palette.end(), others.begin(), others.end());
  } else if (free != 0) {
    for (std::size_t i = 0; i < bins.size(); ++i) bins[i].Key = static_cast<std::uint32_t>(i);
    std::erase_if(bins, [](const TBin& B) { return B.Count == 0; });
    const std::vector<TColor> means = MedianCut(std::move(bins), free);
    palette.insert(palette.end(), means.begin(), means.end());
  }
  if (palette.empty()) palette.push_back(clWhite);
  return palette;
}

}  // namespace velto

/*
 * Resamples a rectangle of RGBA pixels in two passes, computing only the wanted part of the
 * result. ScalePixels clips the part, then asks WeightsOf for one table per direction. The
 * vertical table decides which source rows are read; each is premultiplied and scaled across into
 * an 8-bit buffer, which the second pass combines down the columns. Both tables count their
 * entries from the clipped part's edge, while the source positions they hold count from the
 * picture's edge.
 */
#include "platform/classlib/picture_scaling.h"

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

// The weights of the source pixels that make output pixels From to To (exclusive) of a side
// scaled from InSize to OutSize: output pixel i takes Count[i] pixels from First[i], weighed by
// Weights[i * Stride ...].
struct TWeights {
  std::vector<std::int32_t> First;
  std::vector<std::int32_t> Count;
  std::vector<double> Weights;
  std::size_t Stride = 0;
};

TWeights WeightsOf(std::int32_t InSize, std::int32_t OutSize, std::int32_t From, std::int32_t To) {
  const double scale = static_cast<double>(InSize) / OutSize;
  // Never below 1, so an enlarged picture still blends neighbouring pixels. Going from 2 pixels to
  // 4, output pixel 1 has its centre at 0.75 and takes source pixels 0 and 1 at 0.75 and 0.25.
  const double filterScale = std::max(scale, 1.0);
  const double support = filterScale;  // the triangle's half-width, 1 source pixel, widened
  const double inverse = 1.0 / filterScale;
  TWeights w;
  w.Stride = static_cast<std::size_t>(std::ceil(support)) * 2 + 1;
  const std::size_t n = static_cast<std::size_t>(To - From);
  w.First.resize(n);
  w.Count.resize(n);
  w.Weights.assign(n * w.Stride, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    // Adding From gives a part the same weights as the whole picture would have there; the 0.5
    // measures from pixel centres.
    const double centre = (static_cast<double>(From) + static_cast<double>(i) + 0.5) * scale;
    const auto first = std::max(static_cast<std::int64_t>(centre - support + 0.5), std::int64_t{0});
    const auto last = std::min(static_cast<std::int64_t>(centre + support + 0.5), std::int64_t{InSize});
    // The count is held within Stride, so one pixel's weights cannot run into the next one's.
    const auto count = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(last - first, 0, static_cast<std::int64_t>(w.Stride)));
    double* weights = &w.Weights[i * w.Stride];
    double total = 0;
    for (std::int32_t k = 0; k < count; ++k) {
      const double x = std::abs((static_cast<double>(first + k) - centre + 0.5) * inverse);
      weights[k] = x < 1 ? 1 - x : 0;
      total += weights[k];
    }
    // Makes the weights sum to 1, also where the picture's edge cuts the window short. Going from
    // 4 pixels to 2, output pixel 0 gets 0.75, 0.75 and 0.25, which become 3/7, 3/7 and 1/7.
    if (total != 0)
      for (std::int32_t k = 0; k < count; ++k) weights[k] /= total;
    w.First[i] = static_cast<std::int32_t>(first);
    w.Count[i] = count;
  }
  return w;
}

// Halves round up; clamping comes before the cast, since converting an out-of-range double is
// undefined.
inline std::uint8_t Round8(double V) {
  return static_cast<std::uint8_t>(std::clamp(std::floor(V + 0.5), 0.0, 255.0));
}

}  // namespace

TScaledPixels ScalePixels(const TPicturePixels& Source, std::int32_t Width, std::int32_t Height,
                          const TRect& Part) {
  TScaledPixels out;
  out.Width = Width;
  out.Height = Height;
  out.Part = TRect{std::max(Part.Left, 0), std::max(Part.Top, 0), std::min(Part.Right, Width),
                   std::min(Part.Bottom, Height)};
  TRect& part = out.Part;
  // Leaving here also keeps WeightsOf from dividing by zero and front() from reading an empty
  // table.
  if (Width <= 0 || Height <= 0 || Source.Width <= 0 || Source.Height <= 0 || part.Left >= part.Right ||
      part.Top >= part.Bottom) {
    part = TRect{};
    return out;
  }
  const TWeights across = WeightsOf(Source.Width, Width, part.Left, part.Right);
  const TWeights down = WeightsOf(Source.Height, Height, part.Top, part.Bottom);
  const std::size_t partWidth = static_cast<std::size_t>(part.Right - part.Left);
  const std::size_t partHeight = static_cast<std::size_t>(part.Bottom - part.Top);

  // The source rows the part's rows draw on, their colours multiplied by alpha as Pillow rounds it.
  const std::int32_t firstRow = down.First.front();
  // Centres rise with i, so the first entry holds the lowest row.
  std::int32_t endRow = firstRow;
  for (std::size_t i = 0; i < partHeight; ++i) endRow = std::max(endRow, down.First[i] + down.Count[i]);
  const std::size_t sourceWidth = static_cast<std::size_t>(Source.Width);
  std::vector<std::uint8_t> row(sourceWidth * 4);
  // Pass one: each needed source row scaled across, into 8 bits.
  std::vector<std::uint8_t> across8(static_cast<std::size_t>(endRow - firstRow) * partWidth * 4);
  for (std::int32_t y = firstRow; y < endRow; ++y) {
    const std::uint8_t* s = Source.Rgba.data() + static_cast<std::size_t>(y) * sourceWidth * 4;
    for (std::size_t x = 0; x < sourceWidth; ++x) {
      const unsigned a = s[x * 4 + 3];
      for (int c = 0; c < 3; ++c) {
        // Divides by 255 with rounding, in integers: colour 200 at alpha 128 gives 100.
        const unsigned t = s[x * 4 + c] * a + 128;
        row[x * 4 + c] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
      }
      row[x * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    std::uint8_t* o = across8.data() + static_cast<std::size_t>(y - firstRow) * partWidth * 4;
    for (std::size_t i = 0; i < partWidth; ++i) {
      const double* weights = &across.Weights[i * across.Stride];
      const std::uint8_t* from = row.data() + static_cast<std::size_t>(across.First[i]) * 4;
      double sum[4] = {0, 0, 0, 0};
      for (std::int32_t k = 0; k < across.Count[i]; ++k)
        for (int c = 0; c < 4; ++c) sum[c] += from[k * 4 + c] * weights[k];
      for (int c = 0; c < 4; ++c) o[i * 4 + c] = Round8(sum[c]);
    }
  }
  // Pass two: down the columns.
  out.Rgba.resize(partWidth * partHeight * 4);
  for (std::size_t j = 0; j < partHeight; ++j) {
    const double* weights = &down.Weights[j * down.Stride];
    std::uint8_t* o = out.Rgba.data() + j * partWidth * 4;
    // The buffer starts at firstRow, so that row is subtracted from the source position.
    const std::uint8_t* from =
        across8.data() + static_cast<std::size_t>(down.First[j] - firstRow) * partWidth * 4;
    for (std::size_t i = 0; i < partWidth * 4; i += 4) {
      double sum[4] = {0, 0, 0, 0};
      for (std::int32_t k = 0; k < down.Count[j]; ++k)
        for (int c = 0; c < 4; ++c)
          sum[c] += from[static_cast<std::size_t>(k) * partWidth * 4 + i + c] * weights[k];
      const std::uint8_t a = Round8(sum[3]);
      o[i + 3] = a;
      // A colour never exceeds its alpha once multiplied by it.
      for (int c = 0; c < 3; ++c) o[i + c] = std::min(Round8(sum[c]), a);
    }
  }
  return out;
}

}  // namespace velto

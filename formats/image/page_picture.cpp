/*
 * Draws a page's items into a bitmap at 96 pixels per inch and writes the bitmap to a file. A page
 * picture is made or reused, filled by DrawRuns in drawing order, reduced to a palette where 8
 * bits call for it, then saved in one go or as a write followed by a close. Text boxes are
 * converted to whole pixels at once, while drawings keep fractions up to the canvas. The canvas
 * brush carries over from item to item, so each step must leave it as the next expects.
 * TPagePictureCache keeps decoded and scaled pictures across pages and threads under its own
 * locks.
 */
#include "formats/image/page_picture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>

#include "core/page_file_error.h"
#include "core/text_encoding.h"
#include "core/text_helpers.h"
#include "platform/classlib/jpeg_image.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/palette.h"
#include "platform/classlib/png_image.h"
#include "platform/classlib/units.h"
#include <velto/exceptions.h>

namespace velto {

// Without UseFileName the job's own name plays no part: page 7 of out/Sales.bmp becomes
// out/IMG0007.bmp, and two jobs with the same folder and extension get the same page names. Page
// 12345 simply takes five digits.
std::string PicturePageFileName(std::string_view FileName, std::int32_t PageNo, bool UseFileName) {
  if (UseFileName) return PageFileName(FileName, PageNo, true);
  std::string name(ExtractFilePath(FileName));
  name += "IMG";
  AppendZeroPadded(name, PageNo, 4);
  name += ExtractFileExt(FileName);
  return name;
}

std::int32_t PagePixels(std::int32_t Microns) { return std::max(1, MicronsToPixels(Microns)); }

std::int64_t PagePictureBytes(std::int32_t PageWidth, std::int32_t PageHeight) {
  return TBitmap::BytesOf(PagePixels(PageWidth), PagePixels(PageHeight));
}

std::unique_ptr<TBitmap> CreatePagePicture(std::int32_t PageWidth, std::int32_t PageHeight,
                                           TPixelFormat PixelFormat) {
  auto picture = std::make_unique<TBitmap>();
  // Both sides at once: the size is checked, and named in its failure, as the page has it.
  picture->SetSize(PagePixels(PageWidth), PagePixels(PageHeight));
  picture->SetPixelFormat(PixelFormat);
  return picture;
}

std::unique_ptr<TBitmap> ReusePagePicture(std::unique_ptr<TBitmap> Previous, std::int32_t PageWidth,
                                          std::int32_t PageHeight, TPixelFormat PixelFormat) {
  const std::int32_t width = PagePixels(PageWidth), height = PagePixels(PageHeight);
  // Sizes are compared in pixels, so papers that differ by less than a pixel can share a picture.
  // Previous is owned here: on a mismatch it is released, also when making the new picture throws,
  // and the caller is then left without one.
  if (!Previous || Previous->Width() != width || Previous->Height() != height)
    return CreatePagePicture(PageWidth, PageHeight, PixelFormat);
  // An 8-bit page was drawn in true colour and reduced to its own palette when it was saved: the
  // next one is drawn in true colour again, in the same memory, and a picture asked for at 8 bits
  // has the default palette.
  const bool ownPalette =
      Previous->BitsPerPixel() == 8 && Previous->Palette().data() != DefaultPalette(8).data();
  if (ownPalette) Previous->SetPixelFormat(pf24bit);
  Previous->SetPixelFormat(PixelFormat);
  Previous->FillRect(TRect{0, 0, width, height}, TRect{0, 0, width, height}, clWhite);
  Previous->Canvas.Font = TFont{};
  Previous->Canvas.Brush = TBrush{};
  return Previous;
}

TPixelFormat PageDrawingFormat(TPixelFormat PixelFormat) {
  return PixelFormat == pf8bit ? pf24bit : PixelFormat;
}

// Text colours go straight into the result while pens and fills wait in a second list, so a red
// line drawn before black text on yellow still gives white, yellow, black, red. Colours are
// resolved to plain RGB before the comparison, so a system colour and its RGB equal count once.
std::vector<TColor> PageColors(const TReportBand& Band) {
  std::vector<TColor> colours{clWhite}, drawn;
  const auto add = [](std::vector<TColor>& List, TColor C) {
    if (C == clNone) return;
    C = ColorToRGB(C) & 0xFFFFFF;
    if (std::find(List.begin(), List.end(), C) == List.end()) List.push_back(C);
  };
  for (const TReportItem* item : Band) {
    if (item->ItemType == riText) {
      if (item->Color != clWhite) add(colours, item->Color);
      add(colours, item->Font->Color);
    } else if (item->Drawing != nullptr && (item->ItemType == riLine || item->ItemType == riShape)) {
      add(drawn, item->Drawing->PenColor);
      if (item->ItemType == riShape) add(drawn, item->Drawing->Fill);
    }
  }
  for (TColor c : drawn) add(colours, c);
  return colours;
}

void ReducePagePicture(TBitmap& Picture, TPixelFormat PixelFormat, TPictureFile Kind,
                       std::span<const TColor> Colors) {
  if (PixelFormat != pf8bit || Kind == TPictureFile::pfJPEG || Kind == TPictureFile::pfNone) return;
  Picture.ConvertToPalette(ChoosePalette(Picture, Colors));
}

std::uint32_t RunTextFlags() {
  return DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE | DT_WORDBREAK | DT_NOCLIP;
}

std::int32_t PixelsOf(std::int32_t Microns) {
  std::int32_t pixels = MicronsToPixels(Microns);
  while (PixelsToMicrons(pixels) < Microns) ++pixels;
  return pixels;
}

// Width and height are converted on their own, not as the difference of two rounded edges, so a
// run has the same pixel size wherever it stands on the page.
TRect RunRect(const TReportItem& Item) {
  const std::int32_t left = MicronsToPixels(Item.TextLeft);
  const std::int32_t top = MicronsToPixels(Item.Top);
  return TRect{left, top, left + PixelsOf(Item.Width), top + PixelsOf(Item.Height)};
}

// Works in three locked steps: find or add the entry, decode and scale under the entry's own lock,
// then settle the byte count and evict. The two locks are never held together, so a slow decoding
// blocks only users of that picture. The shared pointers keep an entry and its pixels alive for
// threads still using them after eviction.
std::shared_ptr<const TScaledPixels> TPagePictureCache::Scaled(const TPicture& Picture, std::int32_t Width,
                                                               std::int32_t Height, const TRect& Part) {
  std::shared_ptr<TEntry> entry;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    for (const auto& e : Entries)
      if (SamePicture(e->Picture, Picture)) {
        entry = e;
        break;
      }
    if (!entry) {
      entry = std::make_shared<TEntry>();
      entry->Picture = Picture;
      Entries.push_back(entry);
    }
    entry->Used = ++Clock;
  }
  std::shared_ptr<const TScaledPixels> scaled;
  std::int64_t bytes = 0;
  {
    std::lock_guard<std::mutex> lock(entry->Mutex);
    if (!entry->Decoded) {
      try {
        entry->Pixels = std::make_unique<const TPicturePixels>(DecodePicture(entry->Picture));
        ++DecodeCount;
      } catch (...) {
        // The failure is kept and Decoded is set all the same, so later uses rethrow it without
        // decoding again. The rethrow leaves before the accounting below, so a corrupt picture
        // counts for no bytes.
        entry->Error = std::current_exception();
      }
      entry->Decoded = true;
    }
    if (entry->Error) std::rethrow_exception(entry->Error);
    auto& sizes = entry->Sizes;
    // Part as the scaling clips it: a part found is the part asked for.
    const TRect part{std::max(Part.Left, 0), std::max(Part.Top, 0), std::min(Part.Right, Width),
                     std::min(Part.Bottom, Height)};
    auto at = std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) {
      return s->Width == Width && s->Height == Height && s->Part == part;
    });
    if (at != sizes.end()) {
      scaled = *at;
      // Taken out here and appended again below, which keeps the list ordered by last use and
      // makes its front the scaling to drop when a fifth size comes.
      sizes.erase(at);
    } else {
      scaled = std::make_shared<const TScaledPixels>(ScalePixels(*entry->Pixels, Width, Height, Part));
      ++ScaleCount;
      if (sizes.size() >= MaxSizes) sizes.erase(sizes.begin());
    }
    sizes.push_back(scaled);
    bytes = static_cast<std::int64_t>(entry->Pixels->Rgba.size());
    for (const auto& s : sizes) bytes += s->Bytes();
  }
  std::lock_guard<std::mutex> lock(Mutex);
  if (std::find(Entries.begin(), Entries.end(), entry) == Entries.end())
    return scaled;  // given way meanwhile
  // Only the change is added: an entry counted at 3 MB that now holds 5 MB adds 2 MB. The total
  // thus stays the sum of the entries' Bytes, even when two threads finish with the same entry in
  // either order.
  Bytes += bytes - entry->Bytes;
  entry->Bytes = bytes;
  // The pictures used longest ago give way; the one just drawn stays, however large.
  while (Entries.size() > 1 && (Entries.size() > MaxPictures || Bytes > MaxBytes)) {
    auto oldest = Entries.end();
    // The current entry is skipped explicitly because other threads may have used theirs later.
    // With at least two entries left another one is always found, so oldest is valid below.
    for (auto it = Entries.begin(); it != Entries.end(); ++it)
      if (*it != entry && (oldest == Entries.end() || (*it)->Used < (*oldest)->Used)) oldest = it;
    Bytes -= (*oldest)->Bytes;
    Entries.erase(oldest);
  }
  return scaled;
}

// The product is formed in double because a 32-bit one would overflow for an A4 width of 210000
// µm. As an example, 10000 µm gives 37.7952 pixels.
double DrawingPixels(std::int32_t Microns) { return static_cast<double>(Microns) * 11811.0 / 3125000.0; }

// A pen of 500 µm is 1.89 pixels and becomes 2; one of 100 µm is 0.38, rounds to 0 and is raised
// to 1. Zero or negative widths give 0.
int PenPixels(std::int32_t Microns) {
  if (Microns <= 0) return 0;
  return static_cast<int>(std::clamp<double>(std::floor(DrawingPixels(Microns) + 0.5), 1, 1 << 20));
}

namespace {
// The corners may come in either order. Each edge is rounded by itself, so boxes sharing an edge
// meet without gap or overlap. Widths are held in 64 bits until they are known to fit the 32-bit
// scaling.
void DrawPicture(TBitmap& Bitmap, const TReportDrawing& D, TPagePictureCache& Pictures) {
  const std::int64_t left = TCanvas::Boundary(DrawingPixels(std::min(D.X1, D.X2)));
  const std::int64_t top = TCanvas::Boundary(DrawingPixels(std::min(D.Y1, D.Y2)));
  const std::int64_t right = TCanvas::Boundary(DrawingPixels(std::max(D.X1, D.X2)));
  const std::int64_t bottom = TCanvas::Boundary(DrawingPixels(std::max(D.Y1, D.Y2)));
  const std::int64_t width = right - left, height = bottom - top;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return;
  // Only the part on the page is scaled: the box may reach far beyond it.
  const TRect part{static_cast<std::int32_t>(std::clamp<std::int64_t>(-left, 0, width)),
                   static_cast<std::int32_t>(std::clamp<std::int64_t>(-top, 0, height)),
                   static_cast<std::int32_t>(std::clamp<std::int64_t>(Bitmap.Width() - left, 0, width)),
                   static_cast<std::int32_t>(std::clamp<std::int64_t>(Bitmap.Height() - top, 0, height))};
  if (part.Left >= part.Right || part.Top >= part.Bottom) return;
  const auto scaled =
      Pictures.Scaled(D.Picture, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), part);
  Bitmap.Canvas.DrawPixels(left, top, *scaled);
}

void DrawDrawing(TBitmap& Bitmap, const TReportItem& Item, TPagePictureCache& Pictures) {
  if (Item.Drawing == nullptr) return;
  const TReportDrawing& d = *Item.Drawing;
  TCanvas& canvas = Bitmap.Canvas;
  const bool dashed = d.PenStyle == TPenStyle::psDash;
  const double x1 = DrawingPixels(d.X1), y1 = DrawingPixels(d.Y1), x2 = DrawingPixels(d.X2),
               y2 = DrawingPixels(d.Y2);
  switch (Item.ItemType) {
    case riLine:
      if (d.PenColor != clNone) canvas.DrawLine(x1, y1, x2, y2, PenPixels(d.PenWidth), d.PenColor, dashed);
      break;
    case riShape:
      if (d.Fill != clNone) {
        // The brush is restored after the fill, since a following text run with a white background
        // sets none and would otherwise inherit this colour.
        const TBrush brush = canvas.Brush;
        canvas.Brush.Color = d.Fill;
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.FillRect(x1, y1, x2, y2);
        canvas.Brush = brush;
      }
      // The frame comes after the fill, which would otherwise cover the inner half of the border.
      if (d.PenColor != clNone) canvas.FrameRect(x1, y1, x2, y2, PenPixels(d.PenWidth), d.PenColor, dashed);
      break;
    case riImage:
      DrawPicture(Bitmap, d, Pictures);
      break;
    default:
      break;
  }
}
}  // namespace

void DrawRuns(TBitmap& Picture, const TReportBand& Band, TPagePictureCache& Pictures) {
  TCanvas& canvas = Picture.Canvas;
  for (const TReportItem* item : Band) {
    if (item->ItemType != riText) {
      DrawDrawing(Picture, *item, Pictures);
      continue;
    }
    canvas.Font = *item->Font;
    // The host's value is compared as it is: a system colour is never taken for white.
    if (item->Color != clWhite) {
      canvas.Brush.Color = item->Color;
      canvas.Brush.Style = TBrushStyle::bsSolid;
    }
    // A run beyond Windows-1252 is drawn from its UTF-8 form, as it was measured.
    if (item->Unicode.empty())
      canvas.DrawText(item->Text, RunRect(*item), RunTextFlags());
    else
      // Right-to-left letters are drawn in the order they are read, as the PDF draws them.
      canvas.DrawTextUtf8(VisualOrderUtf8(item->Unicode), RunRect(*item), RunTextFlags());
    // Cleared so that the next run with a white background lets what lies below show through
    // instead of painting this run's colour.
    canvas.Brush.Style = TBrushStyle::bsClear;
  }
}

void DrawRuns(TBitmap& Picture, const TReportBand& Band) {
  TPagePictureCache pictures;
  DrawRuns(Picture, Band, pictures);
}

// Ext is matched with its dot, so "BMP" or an empty extension gives pfNone, and so does ".PNG".
TPictureFile PictureFileOfExtension(std::string_view Ext) {
  if (SameText(Ext, ".BMP")) return TPictureFile::pfBitmap;
  if (SameText(Ext, ".JPG") || SameText(Ext, ".JPEG")) return TPictureFile::pfJPEG;
  return TPictureFile::pfNone;
}

// The last branch takes every remaining kind, so pfNone would be written as a JPEG; callers must
// sort it out first, as SavePagePicture does. On a failure the unclosed stream is destroyed before
// the handler runs, and its temporary file goes with it.
std::unique_ptr<TFileStream> WritePagePicture(const TBitmap& Picture, TPictureFile Kind,
                                              const std::string& Name) {
  try {
    auto file = std::make_unique<TFileStream>(Name);
    if (Kind == TPictureFile::pfBitmap)
      Picture.SaveToStream(*file);
    else if (Kind == TPictureFile::pfPNG)
      TPNGImage().SaveBitmapToStream(Picture, *file);
    else
      TJPEGImage().SaveBitmapToStream(Picture, *file);
    return file;
  } catch (...) {
    ThrowPageFileError(Name);
  }
}

// Closing is a step of its own so that pages written out of order can still be put in place in
// page order.
void ClosePagePicture(TFileStream& File) {
  try {
    File.Close();
  } catch (...) {
    ThrowPageFileError(File.FileName());
  }
}

void SavePagePicture(const TBitmap& Picture, TPictureFile Kind, const std::string& Name) {
  if (Kind == TPictureFile::pfNone) return;
  // The temporary stream lives to the end of this statement, so it is destroyed only after it has
  // been closed.
  ClosePagePicture(*WritePagePicture(Picture, Kind, Name));
}

}  // namespace velto

#include "formats/image/page_picture.h"

#include <algorithm>
#include <exception>

#include "core/page_file_error.h"
#include "core/text_encoding.h"
#include "core/text_helpers.h"
#include "platform/classlib/jpeg_image.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/png_image.h"
#include "platform/classlib/units.h"
#include <velto/exceptions.h>

namespace velto {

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
  if (!Previous || Previous->Width() != width || Previous->Height() != height ||
      Previous->PixelFormat() != PixelFormat)
    return CreatePagePicture(PageWidth, PageHeight, PixelFormat);
  Previous->FillRect(TRect{0, 0, width, height}, TRect{0, 0, width, height}, clWhite);
  Previous->Canvas.Font = TFont{};
  Previous->Canvas.Brush = TBrush{};
  return Previous;
}

std::uint32_t RunTextFlags() {
  return DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE | DT_WORDBREAK | DT_NOCLIP;
}

std::int32_t PixelsOf(std::int32_t Microns) {
  std::int32_t pixels = MicronsToPixels(Microns);
  while (PixelsToMicrons(pixels) < Microns) ++pixels;
  return pixels;
}

TRect RunRect(const TReportItem& Item) {
  const std::int32_t left = MicronsToPixels(Item.TextLeft);
  const std::int32_t top = MicronsToPixels(Item.Top);
  return TRect{left, top, left + PixelsOf(Item.Width), top + PixelsOf(Item.Height)};
}

void DrawRuns(TBitmap& Picture, const TReportBand& Band) {
  TCanvas& canvas = Picture.Canvas;
  for (const TReportItem* item : Band) {
    if (item->ItemType != riText) continue;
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
    canvas.Brush.Style = TBrushStyle::bsClear;
  }
}

TPictureFile PictureFileOfExtension(std::string_view Ext) {
  if (SameText(Ext, ".BMP")) return TPictureFile::pfBitmap;
  if (SameText(Ext, ".JPG") || SameText(Ext, ".JPEG")) return TPictureFile::pfJPEG;
  return TPictureFile::pfNone;
}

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

void ClosePagePicture(TFileStream& File) {
  try {
    File.Close();
  } catch (...) {
    ThrowPageFileError(File.FileName());
  }
}

void SavePagePicture(const TBitmap& Picture, TPictureFile Kind, const std::string& Name) {
  if (Kind == TPictureFile::pfNone) return;
  ClosePagePicture(*WritePagePicture(Picture, Kind, Name));
}

}  // namespace velto

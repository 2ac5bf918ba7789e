// Pictures read back through Pillow, for the interop tests that look at pixels: a page image of
// ours, or a page a reader rendered as PNG.
#pragma once

#include <string>
#include <vector>

#include "interop/placement.h"
#include <velto/graphics.h>

namespace velto::test {

// A picture as RGB bytes, rows top-down, and the format Pillow found it in.
struct TPicture {
  std::string Format;
  int Width = 0, Height = 0;
  std::string RGB;
  // The colour of pixel (X, Y); white outside the picture.
  TColor Pixel(int X, int Y) const;
};

// Decodes the picture file Path with Pillow, its scratch files in the folder Scratch; saves it
// as PNG at Png too, for a look, when Png is given.
TPicture DecodePicture(const std::string& Path, const std::string& Scratch, const std::string& Png = "");

// The largest difference of the two colours' red, green and blue.
int ColourDifference(TColor A, TColor B);

// Where a page picture must show a run, in pixels at 96 per inch, from its independent expectation
// (ExpectedRuns), its left edge and top truncated to whole pixels as the picture starts a run. The
// pictures draw every face at a whole-pixel em, hinted: 10 pt at 13 px, not 13.33, so an Arial run
// comes out 2.5 to 3.5 % narrower than the face's advances at its exact size say (5.4 % for a run
// of digits, each hinted from 7.2 to 7 px), while 11 pt at 15 px and hinting that rounds advances up
// (9 pt, 12 px: digits from 6.7 to 7 px) make runs up to 7 % wider. So only the edge that alignment
// fixes, or the centre, is held to Exact (the centre to half a pixel more: the left edge is
// truncated on its own); the far edge gets FarShare of the width on top. The edges of a background
// (its top included) are held to Exact; the ink's, drawn from hinted outlines, to Exact plus
// InkSlack: most lie within 0.7 px of the outlines, but hinting lifts the dot of İ 1.7 px above its
// outline and moves the stem of an italic P at 15 px by 1.1 px, and the strokes of a fallback face
// (Noto CJK) blur into a row below their foot.
struct TPictureRules {
  double Exact = 1;
  double InkSlack = 1;
  double FarShare = 0.08;
  int Threshold = 64;  // how far a channel must differ from the background for a pixel to be ink
  int Noise = 2;       // how far a pixel of a background may stray from its colour (compression)
};

// Every fault of the runs' places in Picture, one line each: a run's ink or background away from
// where its expectation puts it, ink outside its room, a background that does not fill its box,
// and ink away from every run. Drawn: the recording's runs (their colours), in drawing order.
std::vector<std::string> CheckPictureRuns(const TPicture& Picture, const std::vector<TExpectedRun>& Runs,
                                          const std::vector<TRun>& Drawn, const TPictureRules& Rules);

}  // namespace velto::test

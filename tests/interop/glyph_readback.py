"""Compares each run's glyphs in a page picture with the same text rendered by FreeType through
Pillow, in the face fontconfig's own command-line tools name for the run's font, at the same size.

Usage: glyph_readback.py JOB

JOB is a text file. Its first lines set the page:
  picture PATH        the page picture (any format Pillow reads)
  dpi N               its resolution
  size muldiv|exact   the em in pixels: points * dpi / 72 rounded half up (a screen canvas) or as it
                      is (a PDF renderer; dpi must then make it whole)
  slant 0|1           1 when a face without italic is slanted for an italic run (as a PDF writer
                      does); 0 when it is drawn upright
then one line a run, its fields separated by tabs:
  run INDEX TEXT FAMILY BOLD ITALIC POINTS X Y ALIGN COLOUR BACKGROUND
X and Y are the run's anchor in tenths of a millimetre as recorded, ALIGN is l, r or c, the
colours are RRGGBB. A right-aligned run ends 2 mm left of its anchor, a centred one is centred on
it; the run's top is Y. Right-to-left text is given in reading order and compared in the order it
is seen.

For every run it prints a line "run INDEX pass|FAIL SCORE WORST DETAIL": SCORE is the lowest
score of its glyphs (the normalised correlation of the reference's ink and the picture's ink in the
glyph's cell, after aligning the glyph within a small window of its place) and WORST the glyph that
scored it.
"""

import math
import os
import subprocess
import sys
from functools import lru_cache

from PIL import Image, ImageChops, ImageDraw, ImageFont, ImageStat

BASIC = ImageFont.Layout.BASIC


def fc(*args):
    return subprocess.run(["fc-match", *args], check=True, capture_output=True, text=True).stdout


def pattern(family, bold, italic):
    return "%s:weight=%d:slant=%d:scalable=true" % (family.replace(":", r"\:"), 200 if bold else 80,
                                                      100 if italic else 0)


@lru_cache(maxsize=None)
def load(path, index, pixels):
    return ImageFont.truetype(path, pixels, index=index, layout_engine=BASIC)


@lru_cache(maxsize=None)
def primary(family, bold, italic):
    """The file, face index and slant of the face fontconfig gives the run's font."""
    path, index, slant = fc("-f", "%{file}|%{index}|%{slant}", pattern(family, bold, italic)).split("|")
    return path, int(index), int(slant)


@lru_cache(maxsize=None)
def fallbacks(path, index, bold, italic):
    """The faces fontconfig sorts after a face for its own family, weight and slant: the faces that
    draw the characters the face lacks, the first that has one drawing it (outline faces in sfnt
    files only, which a writer can embed)."""
    family = load(path, index, 20).getname()[0]
    out = []
    for line in fc("-s", "-f", "%{file}|%{index}|%{fontformat}|%{slant}\n", pattern(family, bold, italic)).splitlines():
        f, i, form, slant = line.split("|")
        if form in ("TrueType", "CFF") and (f, int(i)) != (path, index):
            out.append((f, int(i), int(slant)))
    return out


@lru_cache(maxsize=None)
def has_glyph(path, index, char):
    font = load(path, index, 40)
    mask = font.getmask(char)
    missing = font.getmask("\U0010FFFF")
    return not (mask.size == missing.size and bytes(mask) == bytes(missing))


def face_of(run, char):
    path, index, slant = primary(run["family"], run["bold"], run["italic"])
    if ord(char) < 0x80 or char == " " or has_glyph(path, index, char):
        return path, index, slant
    for f, i, s in fallbacks(path, index, run["bold"], run["italic"]):
        if has_glyph(f, i, char):
            return f, i, s
    return path, index, slant


def is_rtl(c):
    return 0x0590 <= ord(c) <= 0x08FF


def visual(text):
    # The fixture's right-to-left runs are all letters and spaces: seen from the left they read
    # backwards.
    return text[::-1] if any(is_rtl(c) for c in text) else text


class Glyph:
    """One character rendered alone: its ink as an L image, the image's offset from the pen and the
    baseline, and the pen's advance."""

    def __init__(self, char, font, slant):
        self.char = char
        self.advance = font.getlength(char)
        ascent, descent = font.getmetrics()
        em = ascent + descent
        w, h = int(self.advance) + 2 * em, 3 * em
        im = Image.new("L", (w, h), 0)
        ImageDraw.Draw(im).text((em, 2 * em), char, font=font, fill=255, anchor="ls")
        if slant:
            # The writer's slant: x moves right by 0.21 of the height above the baseline.
            im = im.transform(im.size, Image.AFFINE, (1, 0.21, -0.21 * 2 * em, 0, 1, 0), Image.BILINEAR)
        box = im.getbbox()
        if box:
            self.ink = im.crop(box)
            self.dx, self.dy = box[0] - em, box[1] - 2 * em
            self.energy = ImageStat.Stat(self.ink).sum2[0]
        else:
            self.ink = None


def ink_image(picture, box, colour, background):
    """The picture's ink in box as an L image: how far each pixel lies from the background towards
    the run's colour."""
    region = picture.crop(box)
    d = [c - b for c, b in zip(colour, background)]
    norm = sum(x * x for x in d) or 1
    out = Image.new("L", region.size)
    px = region.load()
    opx = out.load()
    for y in range(region.size[1]):
        for x in range(region.size[0]):
            p = px[x, y]
            t = sum((p[k] - background[k]) * d[k] for k in range(3)) / norm
            opx[x, y] = max(0, min(255, int(t * 255 + 0.5)))
    return out


def correlation(ref, energy, ink, x, y, cell):
    """The normalised correlation of ref placed at (x, y) of ink with ink over cell, a box that
    holds it."""
    window = ink.crop(cell)
    placed = Image.new("L", window.size, 0)
    placed.paste(ref, (x - cell[0], y - cell[1]))
    both = ImageStat.Stat(ImageChops.multiply(placed, window)).sum[0] * 255
    seen = ImageStat.Stat(window).sum2[0]
    return both / math.sqrt(energy * seen) if seen > 0 else 0.0


def check(run, picture, dpi, size_rule, slant_missing_italic):
    points = run["points"]
    pixels = (points * dpi + 36) // 72 if size_rule == "muldiv" else points * dpi // 72
    text = visual(run["text"])
    glyphs, pens, pen = [], [], 0.0
    for c in text:
        path, index, slant = face_of(run, c)
        font = load(path, index, pixels)
        emulate = slant_missing_italic and run["italic"] and slant == 0
        g = Glyph(c, font, emulate)
        glyphs.append(g)
        pens.append(pen)
        pen += g.advance
    width = pen
    mm = dpi / 25.4
    x = run["x"] / 10 * mm
    if run["align"] == "r":
        left = x - 2 * mm - width
    elif run["align"] == "c":
        left = x - width / 2
    else:
        left = x
    ascent, descent = load(*primary(run["family"], run["bold"], run["italic"])[:2], pixels).getmetrics()
    top = run["y"] / 10 * mm
    base = top + ascent
    # The picture's ink around the run, wide enough for every search below.
    margin = int(pixels * 1.5) + 4
    area = (int(left) - margin, int(top) - margin, int(left + width) + margin, int(top + ascent + descent) + margin)
    ink = ink_image(picture, area, run["colour"], run["background"])
    ox, oy = area[0], area[1]

    def cell(g, gx, gy):
        # The glyph's ink grown by a pixel, and the column of its advance over the line's height:
        # ink of a wrong glyph there counts against it.
        x0 = min(gx + g.dx - 1, gx)
        x1 = max(gx + g.dx + g.ink.size[0] + 1, gx + int(round(g.advance)))
        y0 = min(gy + g.dy - 1, gy - ascent)
        y1 = max(gy + g.dy + g.ink.size[1] + 1, gy + descent)
        return (x0, y0, x1, y1)

    def score(g, gx, gy):
        return correlation(g.ink, g.energy, ink, gx + g.dx, gy + g.dy, cell(g, gx, gy))

    # The whole run first: the reader's widths and ascents move it a little from where the recording
    # puts it, more for runs aligned at their right end or centre.
    reach = 2 * dpi // 96
    across = reach + 1 + (int(0.03 * width) if run["align"] != "l" else 0)
    down = 4 * dpi // 96
    inked = [(k, g) for k, g in enumerate(glyphs) if g.ink is not None]
    if not inked:
        return None, 1.0, "", ""
    # The run's glyphs at their pens, as one picture, for the search of the whole run.
    first = min(int(round(pens[k])) + g.dx for k, g in inked)
    high = min(g.dy for _, g in inked)
    whole = Image.new("L", (max(int(round(pens[k])) + g.dx + g.ink.size[0] for k, g in inked) - first,
                            max(g.dy + g.ink.size[1] for _, g in inked) - high), 0)
    for k, g in inked:
        at = (int(round(pens[k])) + g.dx - first, g.dy - high)
        layer = Image.new("L", whole.size, 0)
        layer.paste(g.ink, at)
        whole = ImageChops.lighter(whole, layer)
    energy = ImageStat.Stat(whole).sum2[0]
    best = None
    for sy in range(-down, down + 1):
        for sx in range(-across, across + 1):
            wx = int(round(left)) + first - ox + sx
            wy = int(round(base)) + high - oy + sy
            s = correlation(whole, energy, ink, wx, wy, (wx - 1, wy - 1, wx + whole.size[0] + 1, wy + whole.size[1] + 1))
            if best is None or s > best[0]:
                best = (s, sx, sy)
    _, sx, sy = best
    # Then each glyph within reach of where the one before it was found, by its advance.
    placed = []
    shift_x = sx
    for k, g in inked:
        gx0 = int(round(left + pens[k])) - ox + shift_x
        gy0 = int(round(base)) - oy + sy
        found = max(((score(g, gx0 + dx, gy0 + dy), dx, dy) for dy in (-1, 0, 1)
                     for dx in range(-reach, reach + 1)), key=lambda t: t[0])
        placed.append((g, gx0 + found[1], gy0 + found[2]))
        shift_x += found[1]
    # Each glyph is scored in its cell against all the run's glyphs where they were found, so that a
    # neighbour reaching into the cell (an italic's overhang, a narrow letter's neighbour) is in
    # both pictures. On a background of its own the cell stays inside the run's box: the paper
    # beyond it is no ink.
    reference = Image.new("L", ink.size, 0)
    for g, gx, gy in placed:
        layer = Image.new("L", ink.size, 0)
        layer.paste(g.ink, (gx + g.dx, gy + g.dy))
        reference = ImageChops.lighter(reference, layer)
    coloured = tuple(run["background"]) != (255, 255, 255)
    box = (int(round(left)) - ox + sx, int(round(top)) - oy + sy,
           int(round(left + width)) - ox + sx, int(round(top)) + ascent + descent - oy + sy)
    scores = []
    for g, gx, gy in placed:
        c = cell(g, gx, gy)
        if coloured:
            c = (max(c[0], box[0]), max(c[1], box[1]), min(c[2], box[2]), min(c[3], box[3]))
        mine = reference.crop(c)
        theirs = ink.crop(c)
        both = ImageStat.Stat(ImageChops.multiply(mine, theirs)).sum[0] * 255
        norm = math.sqrt(ImageStat.Stat(mine).sum2[0] * ImageStat.Stat(theirs).sum2[0])
        scores.append((both / norm if norm > 0 else 0.0, g.char))
    worst = min(scores)
    mean = sum(s for s, _ in scores) / len(scores)
    return worst[0], mean, worst[1], " ".join("%s%.2f" % (c, s) for s, c in scores)


def main():
    job = {"slant": 0, "size": "exact"}
    runs = []
    for line in open(sys.argv[1], encoding="utf-8"):
        line = line.rstrip("\n")
        if not line:
            continue
        if line.startswith("run\t"):
            _, index, text, family, bold, italic, points, x, y, align, colour, background = line.split("\t")
            runs.append({"index": int(index), "text": text, "family": family, "bold": bold == "1",
                         "italic": italic == "1", "points": int(points), "x": float(x), "y": float(y),
                         "align": align, "colour": tuple(bytes.fromhex(colour)),
                         "background": tuple(bytes.fromhex(background))})
        else:
            key, value = line.split(" ", 1)
            job[key] = value
    picture = Image.open(job["picture"]).convert("RGB")
    dpi = int(job["dpi"])
    for run in runs:
        worst, mean, char, detail = check(run, picture, dpi, job["size"], job["slant"] == "1")
        if worst is None:
            print("run %d pass 1.000 - blank" % run["index"])
            continue
        print("run %d %s %.3f %s mean %.3f: %s" % (run["index"], "pass" if worst >= float(job.get("threshold", 0.6))
                                                     else "FAIL", worst, char, mean, detail))


if __name__ == "__main__":
    main()

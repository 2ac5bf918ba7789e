"""Where LibreOffice shows the lines, boxes and pictures of an RTF document, and where its links lead.

Usage: rtf_graphics_check.py EXPECTED PREFIX DPI
       rtf_graphics_check.py links EXPECTED CONTENT_XML

EXPECTED holds one item a line, millimetres from the page's top left corner:
  line PAGE LEFT TOP RIGHT BOTTOM RRGGBB DASHED    a rule: its box as the pen covers it; DASHED
                                                  1 when its dashes must show
  box PAGE LEFT TOP RIGHT BOTTOM RRGGBB            a filled box, or a frame in its border's colour
  picture PAGE LEFT TOP RIGHT BOTTOM FILE           a picture scaled to its box
  white PAGE LEFT TOP RIGHT BOTTOM                  a white text on a dark ground: it must show
PREFIX-N.png is page N rendered at DPI.

For links, EXPECTED holds tab-separated lines, CONTENT_XML is the document as LibreOffice saved it
as OpenDocument (content.xml):
  link PAGE TEXT TARGET     a run's text and where its link leads: an address, or #pageN
  text PAGE TEXT            a run of page PAGE
A link must hold its run's text and lead to its target; a page's bookmark must stand after every
text of the page before and before every text of its own page. Prints one line for each fault.
"""
import sys
import xml.etree.ElementTree as ET

from PIL import Image, ImageChops, ImageStat

Tolerance = 0.5  # mm
Search = 2.0     # mm around an item where its pixels are looked for


def near(p, c, limit=40):
    return max(abs(p[0] - c[0]), abs(p[1] - c[1]), abs(p[2] - c[2])) <= limit


def main():
    expected, prefix, dpi = sys.argv[1], sys.argv[2], float(sys.argv[3])
    mm = dpi / 25.4
    pages = {}
    faults = []

    def page(n):
        if n not in pages:
            pages[n] = Image.open("%s-%d.png" % (prefix, n)).convert("RGB")
        return pages[n]

    for line in open(expected):
        f = line.split()
        if not f:
            continue
        kind, n = f[0], int(f[1])
        left, top, right, bottom = (float(v) for v in f[2:6])
        what = "%s on page %d at %.1f,%.1f-%.1f,%.1f mm" % (kind, n, left, top, right, bottom)
        img = page(n)
        px = img.load()
        x0 = max(0, int((left - Search) * mm))
        y0 = max(0, int((top - Search) * mm))
        x1 = min(img.width, int((right + Search) * mm) + 1)
        y1 = min(img.height, int((bottom + Search) * mm) + 1)
        if kind in ("line", "box"):
            c = tuple(int(f[6][i:i + 2], 16) for i in (0, 2, 4))

            def extent(x0, y0, x1, y1):
                xs, ys = [], []
                for y in range(max(0, y0), min(img.height, y1)):
                    for x in range(max(0, x0), min(img.width, x1)):
                        if near(px[x, y], c):
                            xs.append(x)
                            ys.append(y)
                return (min(xs) / mm, min(ys) / mm, (max(xs) + 1) / mm, (max(ys) + 1) / mm) if xs else None

            found = extent(x0, y0, x1, y1)
            if kind == "line" and found:
                # A rule's width is looked for away from its ends, its ends close to its middle, so
                # that the edge of a neighbouring box in the search area does not count.
                inset, band = int(1.0 * mm), int(Tolerance * mm)
                if right - left > bottom - top:
                    across = extent(int(left * mm) + inset, y0, int(right * mm) - inset, y1)
                    along = extent(x0, int(top * mm) - band, x1, int(bottom * mm) + band + 1)
                    found = across and along and (along[0], across[1], along[2], across[3])
                else:
                    across = extent(x0, int(top * mm) + inset, x1, int(bottom * mm) - inset)
                    along = extent(int(left * mm) - band, y0, int(right * mm) + band + 1, y1)
                    found = across and along and (across[0], along[1], across[2], along[3])
            if not found:
                faults.append("%s: no pixel of its colour #%s" % (what, f[6]))
                continue
            for name, want, got in zip(("left", "top", "right", "bottom"), (left, top, right, bottom), found):
                if abs(want - got) > Tolerance:
                    faults.append("%s: its %s edge at %.2f mm" % (what, name, got))
            if kind == "line" and f[7] == "1":
                # Along a dashed rule, ink and gaps alternate.
                horizontal = right - left > bottom - top
                middle = int((top + bottom) / 2 * mm) if horizontal else int((left + right) / 2 * mm)
                run = range(int(left * mm) + 2, int(right * mm) - 2) if horizontal else \
                    range(int(top * mm) + 2, int(bottom * mm) - 2)
                ink = [near(px[(i, middle) if horizontal else (middle, i)], c) for i in run]
                changes = sum(1 for a, b in zip(ink, ink[1:]) if a != b)
                if changes < 10 or not (0.3 < sum(ink) / len(ink) < 0.95):
                    faults.append("%s: not dashed (%d changes, %.0f %% ink)" % (
                        what, changes, 100.0 * sum(ink) / max(1, len(ink))))
        elif kind == "picture":
            # The source as it shows on white paper, scaled to the box; the best place for it
            # within the search area must be the box's, and its pixels must match there.
            source = Image.open(f[6]).convert("RGBA")
            ground = Image.new("RGBA", source.size, (255, 255, 255, 255))
            source = Image.alpha_composite(ground, source).convert("RGB")
            w, h = int(round((right - left) * mm)), int(round((bottom - top) * mm))
            scaled = source.resize((w, h), Image.BILINEAR)
            best = None
            step = int(Search * mm)
            bx, by = int(round(left * mm)), int(round(top * mm))
            for dy in range(-step, step + 1):
                for dx in range(-step, step + 1):
                    if bx + dx < 0 or by + dy < 0 or bx + dx + w > img.width or by + dy + h > img.height:
                        continue
                    crop = img.crop((bx + dx, by + dy, bx + dx + w, by + dy + h))
                    d = sum(ImageStat.Stat(ImageChops.difference(crop, scaled)).mean) / 3
                    if best is None or d < best[0]:
                        best = (d, dx, dy)
            d, dx, dy = best
            if abs(dx) / mm > Tolerance or abs(dy) / mm > Tolerance:
                faults.append("%s: best placed %.2f mm right, %.2f mm down" % (what, dx / mm, dy / mm))
            if d > 12:
                faults.append("%s: its pixels differ from the source by %.1f on average" % (what, d))
        elif kind == "white":
            white = sum(1 for y in range(int(top * mm), int(bottom * mm))
                        for x in range(int(left * mm), int(right * mm)) if min(px[x, y]) > 200)
            if white < 20:
                faults.append("%s: only %d white pixels: the text is hidden" % (what, white))
    for fault in faults:
        print(fault)


def links():
    expected, content = sys.argv[2], sys.argv[3]
    text_ns = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
    xlink = "{http://www.w3.org/1999/xlink}href"
    root = ET.parse(content).getroot()
    # The paragraphs in document order, each with its text, its links and its bookmarks.
    paragraphs = []
    for p in root.iter():
        if p.tag not in ("{%s}p" % text_ns, "{%s}h" % text_ns):
            continue
        anchors = [("".join(a.itertext()), a.get(xlink)) for a in p.iter("{%s}a" % text_ns)]
        marks = [b.get("{%s}name" % text_ns) for b in p.iter() if b.tag in (
            "{%s}bookmark-start" % text_ns, "{%s}bookmark" % text_ns)]
        paragraphs.append(("".join(p.itertext()), anchors, marks))
    texts, wanted = {}, []
    for line in open(expected):
        f = line.rstrip("\n").split("\t")
        if f[0] == "text":
            texts.setdefault(int(f[1]), []).append(f[2])
        elif f[0] == "link":
            wanted.append((int(f[1]), f[2], f[3]))
    faults = []

    # A text that stands within another run's text cannot tell the two apart: it is not used.
    every = [t for page in texts.values() for t in page]
    for page in texts:
        texts[page] = [t for t in texts[page] if not any(t in u for u in every if u != t)]

    def where(text):
        return [i for i, p in enumerate(paragraphs) if text in p[0]]

    for n, text, target in wanted:
        found = [a for p in paragraphs for a in p[1] if text in a[0]]
        if not found:
            faults.append("link %r of page %d: no link holds its text" % (text, n))
        elif found[0][1] != target:
            faults.append("link %r of page %d leads to %r, not %r" % (text, n, found[0][1], target))
        if target.startswith("#"):
            name = target[1:]
            page = int(name[len("page"):])
            marked = [i for i, p in enumerate(paragraphs) if name in p[2]]
            if not marked:
                faults.append("link %r: no bookmark %s" % (text, name))
                continue
            for t in texts.get(page, []):
                if any(i < marked[0] for i in where(t)):
                    faults.append("bookmark %s stands after %r of its page" % (name, t))
            for t in texts.get(page - 1, []):
                if any(i > marked[0] for i in where(t)):
                    faults.append("bookmark %s stands before %r of page %d" % (name, t, page - 1))
    for fault in faults:
        print(fault)


if sys.argv[1] == "links":
    links()
else:
    main()

"""Reads a tagged PDF back through qpdf's JSON and checks that its structure and its content agree.

Usage: pdf_structure_check.py FILE.json (the output of qpdf --json=2 --json-stream-data=inline
--decode-level=generalized). Prints one line per fault and then a summary line
"elements N mcids N figures N links N artifacts N" with what was found; exits 1 on any fault.

Checks: every element's /P is the element that lists it; every element that holds marked content
names its page in /Pg; every page names its entry in the parent tree (/StructParents), and every
MCID of its content is listed there as the element that holds it, with that element's /Pg the
page; every MCID is held by exactly one element; every text object (BT ... ET) and every image
drawn (Do) lies inside marked content with an MCID or inside an artifact; every fill and stroke
outside a text object lies inside an artifact; every link annotation names its element through
/StructParent, and that element holds it as an object reference; the figures' /Alt texts are
printed, one line "alt TEXT" each, in reading order, and the texts that marked content gives for
what it draws (/ActualText), one line "actual TEXT" each, in the order of the content.
"""
import base64
import json
import re
import sys


def main():
    doc = json.load(open(sys.argv[1]))
    objs = {k[4:]: v for k, v in doc["qpdf"][1].items() if k.startswith("obj:")}
    trailer = doc["qpdf"][1]["trailer"]["value"]
    faults = []

    def value(ref):
        return objs[ref].get("value")

    def deref(v):
        return value(v) if isinstance(v, str) and v.endswith(" R") else v

    def stream(ref):
        o = objs[ref]
        return base64.b64decode(o["stream"]["data"]).decode("latin-1")

    def text_of(s):
        return s[2:] if s.startswith("u:") else s

    catalog = value(trailer["/Root"])
    for key in ("/StructTreeRoot", "/MarkInfo", "/Lang", "/ViewerPreferences"):
        if key not in catalog:
            print("catalog without " + key)
            sys.exit(1)
    root = value(catalog["/StructTreeRoot"])
    nums = []

    def collect(tree):
        tree = deref(tree)
        nums.extend(tree.get("/Nums", []))
        for kid in tree.get("/Kids", []):
            collect(kid)

    collect(root["/ParentTree"])
    parent_tree = {nums[i]: nums[i + 1] for i in range(0, len(nums), 2)}
    if root.get("/ParentTreeNextKey", -1) <= max(parent_tree, default=-1):
        faults.append("ParentTreeNextKey %s not above the keys" % root.get("/ParentTreeNextKey"))

    held = {}  # (page, mcid) -> element
    objr = {}  # annotation -> element
    counts = {"elements": 0, "figures": 0, "links": 0}
    alts = []

    def walk(ref, parent):
        e = value(ref)
        counts["elements"] += 1
        if e.get("/P") != parent:
            faults.append("%s: /P %s, listed by %s" % (ref, e.get("/P"), parent))
        kids = e.get("/K", [])
        kids = kids if isinstance(kids, list) else [kids]
        s = e.get("/S")
        if s == "/Figure":
            counts["figures"] += 1
            alts.append(text_of(e.get("/Alt", "")))
            if "/BBox" not in deref(e.get("/A", {})):
                faults.append("%s: figure without /BBox" % ref)
        if s == "/Link":
            counts["links"] += 1
        for kid in kids:
            if isinstance(kid, int):
                if "/Pg" not in e:
                    faults.append("%s: MCID %d without /Pg" % (ref, kid))
                key = (e.get("/Pg"), kid)
                if key in held:
                    faults.append("MCID %s held by %s and %s" % (key, held[key], ref))
                held[key] = ref
            elif isinstance(kid, dict):
                if kid.get("/Type") == "/OBJR":
                    objr[kid["/Obj"]] = ref
                else:
                    faults.append("%s: marked-content reference kids are not expected" % ref)
            else:
                walk(kid, ref)

    walk(root["/K"], catalog["/StructTreeRoot"])

    # The pages, in order.
    pages = []

    def pages_of(ref):
        node = value(ref)
        if node.get("/Type") == "/Page":
            pages.append(ref)
        for kid in node.get("/Kids", []):
            pages_of(kid)

    pages_of(catalog["/Pages"])
    mcids = artifacts = 0
    actual_texts = []
    token = re.compile(r"/(\w+) << /MCID (\d+)[^\r\n]*?>> BDC|/Artifact BMC|\bEMC\b|\bBT\b|\bET\b|\bDo\b|"
                       r"\b(?:f|S|B)\b(?=\r?\n)")
    for page in pages:
        p = value(page)
        if "/StructParents" not in p:
            faults.append("%s: no /StructParents" % page)
            continue
        array = deref(parent_tree.get(p["/StructParents"], []))
        contents = p["/Contents"]
        content = "".join(stream(c) for c in (contents if isinstance(contents, list) else [contents]))
        stack = []
        in_text = False
        for m in token.finditer(content):
            t = m.group(0)
            if m.group(1):
                mcid = int(m.group(2))
                actual = re.search(r"/ActualText <FEFF([0-9A-F]*)>", t)
                if actual:
                    actual_texts.append(bytes.fromhex(actual.group(1)).decode("utf-16-be"))
                mcids += 1
                stack.append("mcid")
                element = held.get((page, mcid))
                if element is None:
                    faults.append("%s: MCID %d held by no element" % (page, mcid))
                elif mcid >= len(array) or array[mcid] != element:
                    faults.append("%s: MCID %d not in the parent tree as %s" % (page, mcid, element))
                elif "/" + m.group(1) != value(element).get("/S"):
                    faults.append("%s: MCID %d tagged %s in an element %s" % (page, mcid, m.group(1),
                                                                           value(element).get("/S")))
            elif t == "/Artifact BMC":
                artifacts += 1
                stack.append("artifact")
            elif t == "EMC":
                if not stack:
                    faults.append("%s: EMC without BDC" % page)
                else:
                    stack.pop()
            elif t in ("BT", "Do") and not stack:
                faults.append("%s: %s outside marked content" % (page, t))
            elif t == "BT":
                in_text = True
                if stack[-1] != "mcid":
                    faults.append("%s: text in an artifact" % page)
            elif t == "ET":
                in_text = False
            elif not in_text and "artifact" not in stack and t != "Do":
                faults.append("%s: painting (%s) outside an artifact" % (page, t))
        if stack:
            faults.append("%s: marked content left open" % page)
        for mcid, element in enumerate(array):
            if value(element).get("/Pg") != page:
                faults.append("%s: parent-tree entry %d is an element of page %s" % (page, mcid,
                                                                                   value(element).get("/Pg")))
        for annot in deref(p.get("/Annots", [])):
            a = value(annot)
            element = parent_tree.get(a.get("/StructParent"))
            if element is None or objr.get(annot) != element:
                faults.append("%s: annotation %s not tied to its element" % (page, annot))
            if "/Contents" not in a:
                faults.append("%s: annotation %s without /Contents" % (page, annot))
    if len(held) != mcids:
        faults.append("elements hold %d MCIDs, the content marks %d" % (len(held), mcids))
    for f in faults:
        print(f)
    for a in alts:
        print("alt " + a)
    for a in actual_texts:
        print("actual " + a)
    print("elements %d mcids %d figures %d links %d artifacts %d" %
          (counts["elements"], mcids, counts["figures"], counts["links"], artifacts))
    sys.exit(1 if faults else 0)


main()

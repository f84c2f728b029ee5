#!/usr/bin/python3
# Prints an office document as text lines the export tests compare: page orientation, pictures,
# paragraphs outside tables, then each table (sheet) with its cells' value types, values, texts
# and spans. Covered cells and trailing empty cells are left out.
import sys
from odf.opendocument import load
from odf import table, text, draw, style, teletype

doc = load(sys.argv[1])
out = []

backgrounds = {}
for st in doc.automaticstyles.getElementsByType(style.Style):
    for p in st.getElementsByType(style.TableCellProperties):
        if p.getAttribute("backgroundcolor"):
            backgrounds[st.getAttribute("name")] = p.getAttribute("backgroundcolor")

for layout in doc.automaticstyles.getElementsByType(style.PageLayout):
    for p in layout.getElementsByType(style.PageLayoutProperties):
        w = p.getAttribute("pagewidth")
        h = p.getAttribute("pageheight")
        if w and h:
            out.append("page {0} {1} {2}".format(layout.getAttribute("name"), p.getAttribute("printorientation"),
                                                  "wide" if float(w.rstrip("cmin")) > float(h.rstrip("cmin")) else "tall"))

def millimetres(length):
    for unit, factor in (("mm", 1.0), ("cm", 10.0), ("in", 25.4), ("pt", 25.4 / 72)):
        if length.endswith(unit):
            return "{0:.1f}mm".format(float(length[:-len(unit)]) * factor)
    return length

for frame in doc.body.getElementsByType(draw.Frame):
    out.append("picture {0} x {1}".format(millimetres(frame.getAttribute("width")), millimetres(frame.getAttribute("height"))))

body = getattr(doc, "text", None) or doc.spreadsheet
for node in body.childNodes:
    if node.qname[1] in ("p", "h"):
        s = teletype.extractText(node)
        if s:
            out.append("para " + repr(s))

for t in body.getElementsByType(table.Table):
    out.append("table " + t.getAttribute("name"))
    r = 0
    for row in t.getElementsByType(table.TableRow):
        repeat_rows = int(row.getAttribute("numberrowsrepeated") or 1)
        c = 0
        cells = []
        for cell in row.childNodes:
            if cell.qname[1] not in ("table-cell", "covered-table-cell"):
                continue
            repeat = int(cell.getAttribute("numbercolumnsrepeated") or 1)
            if cell.qname[1] == "table-cell":
                vt = cell.getAttribute("valuetype") or "-"
                value = cell.getAttribute("value") or ""
                s = teletype.extractText(cell)
                rs = cell.getAttribute("numberrowsspanned") or "1"
                cs = cell.getAttribute("numbercolumnsspanned") or "1"
                if vt != "-" or s or rs != "1" or cs != "1":
                    span = "" if rs == "1" and cs == "1" else " span {0}x{1}".format(rs, cs)
                    back = backgrounds.get(cell.getAttribute("stylename"), "")
                    back = "" if back in ("", "transparent", "#ffffff") else " on " + back
                    cells.append("  {0},{1} {2} {3} {4}{5}{6}".format(r, c, vt, value, repr(s), span, back))
            c += repeat if repeat < 1000 else 1
        out.extend(cells)
        r += repeat_rows if repeat_rows < 100000 else 1

print("\n".join(out))

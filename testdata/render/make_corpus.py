#!/usr/bin/python3
"""Writes the rendering fidelity corpus into a folder: one PDF per category,
each compared page by page with pdftoppm and mutool by the raster oracle
test. Files are named CATEGORY.pdf. Made with a small hand-written PDF writer
(exact control of operators) and with cairo and reportlab for embedded fonts,
images, patterns and shadings.

Usage: make_corpus.py OUTDIR
"""
import math
import os
import sys
import zlib


def pdf_file(path, pages, extra_objects=None, page_size=(400, 400)):
    """pages: list of (content bytes, resources text, page extra text).
    extra_objects: {num: body bytes or (dict text, stream bytes)}; numbers
    from 100 up are free."""
    objs = {}
    kids = []
    num = 3
    for content, resources, page_extra in pages:
        page_num, content_num = num, num + 1
        num += 2
        kids.append(page_num)
        objs[page_num] = (
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources %s /Contents %d 0 R %s >>"
            % (page_size[0], page_size[1], resources, content_num, page_extra)
        ).encode()
        objs[content_num] = ("", content if isinstance(content, bytes) else content.encode())
    objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = ("<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))).encode()
    for k, v in (extra_objects or {}).items():
        objs[k] = v
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for k in sorted(objs):
        offsets[k] = len(out)
        v = objs[k]
        out += b"%d 0 obj\n" % k
        if isinstance(v, tuple):
            d, data = v
            if isinstance(d, str):
                d = d.encode()
            if isinstance(data, str):
                data = data.encode()
            out += b"<< " + d + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
        else:
            out += v
        out += b"\nendobj\n"
    size = max(objs) + 1
    xref = len(out)
    out += b"xref\n0 %d\n" % size
    for k in range(size):
        if k in offsets:
            out += b"%010d 00000 n \n" % offsets[k]
        else:
            out += b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(path, "wb") as f:
        f.write(out)


LOREM = ("Rendering fidelity depends on glyph outlines, subpixel placement and "
         "anti-aliasing; every line here is ordinary running text of a page. ")


def strokes(path):
    c = []
    # Widths, caps and joins.
    for i, w in enumerate([0, 0.5, 1, 2.5, 6, 12]):
        for cap in range(3):
            y = 370 - i * 22
            x = 20 + cap * 120
            c.append("%g w %d J %d j 0 0 0.6 RG %d %d m %d %d l %d %d l S" % (w, cap, cap, x, y, x + 40, y - 8, x + 90, y))
    # Dashes, with phases.
    for i, (arr, phase) in enumerate([("[3]", 0), ("[6 2]", 1), ("[1 3 5]", 0), ("[10 2 2 2]", 4), ("[0.5 0.5]", 0)]):
        y = 220 - i * 14
        c.append("1.5 w 0 J %s %d d 0.7 0 0 RG 20 %d m 380 %d l S" % (arr, phase, y, y))
    c.append("[] 0 d")
    # Curves, closed shapes, even-odd and non-zero fills.
    c.append("0 0.5 0 rg 40 40 m 40 120 140 120 140 40 c 90 10 l h f")
    c.append("0.2 0.2 0.8 rg 200 30 m 300 130 l 320 30 l 180 90 l 340 90 l h f*")
    c.append("3 w 1 j 0.8 0.4 0 RG 0.9 0.9 0.2 rg 250 100 m 270 150 l 360 120 l h B")
    # Many thin rules as in tables.
    for i in range(20):
        c.append("0.25 w 0 g %g 5 m %g 25 l S" % (150 + i * 2.3, 150 + i * 2.3))
    # Rotated and scaled strokes.
    c.append("q 0.8 0.6 -0.6 0.8 200 250 cm 0.5 0 0.5 RG 4 w 2 J [8 4] 0 d 0 0 m 80 0 l S Q")
    pdf_file(path, [("\n".join(c), "<<>>", "")])


def text_type1(path):
    pages = []
    fonts = ["Helvetica", "Times-Roman", "Courier", "Helvetica-Bold", "Times-Italic", "Helvetica-Oblique"]
    res = "<< /Font << %s >> >>" % " ".join(
        "/F%d << /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>" % (i, f)
        for i, f in enumerate(fonts))
    c = ["BT"]
    y = 770
    for i, f in enumerate(fonts):
        size = [9, 10, 11, 12, 14, 8][i]
        c.append("/F%d %d Tf" % (i, size))
        for line in range(4):
            c.append("1 0 0 1 36 %g Tm (%s) Tj" % (y, (LOREM * 2)[line * 7: line * 7 + 95]))
            y -= size * 1.25
        y -= 8
    # Render modes: stroke, fill and stroke, invisible.
    c.append("/F3 28 Tf 0.5 w 1 0 0 RG 1 Tr 1 0 0 1 36 %g Tm (Outlined) Tj" % (y - 30))
    c.append("2 Tr 0 0 1 rg 1 0 0 1 250 %g Tm (Filled+) Tj" % (y - 30))
    c.append("3 Tr 1 0 0 1 36 %g Tm (invisible) Tj 0 Tr" % (y - 60))
    # Character and word spacing, scaling, rise, a rotated line.
    c.append("0 g /F0 12 Tf 2 Tc 6 Tw 80 Tz 1 0 0 1 36 %g Tm (spaced and scaled words) Tj" % (y - 90))
    c.append("0 Tc 0 Tw 100 Tz 3 Ts (risen) Tj 0 Ts")
    c.append("0.866 0.5 -0.5 0.866 300 150 Tm (rotated text line) Tj")
    c.append("ET")
    pages.append(("\n".join(c), res, ""))
    pdf_file(path, pages, page_size=(612, 792))


def text_cairo(path, family, size):
    import cairo
    s = cairo.PDFSurface(path, 612, 792)
    c = cairo.Context(s)
    c.select_font_face(family)
    c.set_font_size(size)
    c.set_source_rgb(0.05, 0.05, 0.1)
    y = 50
    words = (LOREM * 6).split()
    line = ""
    for w in words:
        if c.text_extents(line + " " + w).x_advance > 530:
            c.move_to(40, y)
            c.show_text(line)
            line = w
            y += size * 1.35
            if y > 560:
                break
        else:
            line = (line + " " + w).strip()
    c.set_font_size(size * 3)
    c.move_to(40, 650)
    c.show_text("Large Glyphs 0123")
    c.set_source_rgb(0.6, 0, 0)
    c.set_font_size(size * 0.8)
    c.move_to(40, 700)
    c.show_text("Small coloured text, " + family)
    s.finish()


def text_cid(path):
    """Composite (Type 0) fonts: cairo writes CID-keyed fonts for text
    outside the simple encodings."""
    import cairo
    s = cairo.PDFSurface(path, 612, 792)
    c = cairo.Context(s)
    c.set_source_rgb(0, 0, 0)
    for i, (family, text) in enumerate([
            ("Noto Sans CJK JP", "日本語の文章と Latin text が混在する行です。"),
            ("Noto Serif CJK JP", "縦横の描画、ひらがな、カタカナ、漢字。"),
            ("DejaVu Sans", "Ελληνικά και Кириллица: ĀČĒĞĪŁŇŌŘŠŪŽ ẞ ƒ ∑ ≠ √"),
            ("DejaVu Serif", "Combining marks ạ ẹ ị ọ ụ and arrows ← ↑ → ↓")]):
        c.select_font_face(family)
        for j, size in enumerate([9, 12, 16]):
            c.set_font_size(size)
            c.move_to(40, 60 + i * 140 + j * 36)
            c.show_text(text)
    s.finish()


def text_reportlab(path):
    from reportlab.lib.pagesizes import letter
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
    pdfmetrics.registerFont(TTFont("DejaVuSerif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"))
    c = canvas.Canvas(path, pagesize=letter)
    t = c.beginText(40, 740)
    t.setFont("DejaVuSerif", 10.5)
    words = (LOREM * 8).split()
    line = ""
    for w in words:
        if c.stringWidth(line + " " + w, "DejaVuSerif", 10.5) > 530:
            t.textLine(line)
            line = w
        else:
            line = (line + " " + w).strip()
    c.drawText(t)
    c.setFont("Times-Bold", 16)
    c.drawString(40, 300, "Standard font beside an embedded TrueType subset")
    c.save()


def text_type3(path):
    # Glyph a: a filled square shape (d1); b: a triangle (d1); c: coloured (d0).
    procs = {
        100: ("", "100 0 0 0 80 80 d1 10 0 70 80 re f"),
        101: ("", "100 0 0 0 80 80 d1 0 0 m 80 0 l 40 80 l h f"),
        102: ("", "100 0 d0 1 0 0 rg 0 0 40 80 re f 0 0 1 rg 40 0 40 80 re f"),
    }
    font = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
            "/CharProcs << /a 100 0 R /b 101 0 R /c 102 0 R >> /Encoding << /Type /Encoding "
            "/Differences [97 /a /b /c] >> /FirstChar 97 /LastChar 99 /Widths [100 100 100] >>")
    objs = dict(procs)
    objs[103] = font.encode()
    c = ["BT /T3 12 Tf 0 0.3 0 rg"]
    for i in range(12):
        c.append("1 0 0 1 20 %d Tm (abcabcabcabcabcabcabcabc) Tj" % (370 - i * 16))
    c.append("/T3 40 Tf 1 0 0 1 20 120 Tm (abc) Tj 1 Tr 1 w 0 0 1 RG 1 0 0 1 200 120 Tm (ab) Tj ET")
    pdf_file(path, [("\n".join(c), "<< /Font << /T3 103 0 R >> >>", "")], objs)


def masks(path):
    objs = {
        # A luminosity group: a white disc-like polygon and a grey bar.
        100: ("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Group << /S /Transparency /CS /DeviceGray >>",
              "1 g 200 200 m 300 200 300 300 200 300 c 100 300 100 200 200 200 c f 0.5 g 20 20 360 40 re f"),
        # An alpha group: a half-transparent shape.
        101: ("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Group << /S /Transparency >> "
              "/Resources << /ExtGState << /A << /ca 0.5 >> >> >>",
              "/A gs 0 g 50 100 300 80 re f 1 ca 150 60 100 200 re f"),
        102: b"<< /Type /ExtGState /SMask << /S /Luminosity /G 100 0 R >> >>",
        103: b"<< /Type /ExtGState /SMask << /S /Alpha /G 101 0 R >> >>",
        # White backdrop: outside the group everything shows.
        104: b"<< /Type /ExtGState /SMask << /S /Luminosity /G 100 0 R /BC [1] >> >>",
        # A transfer function inverting the mask.
        105: b"<< /Type /ExtGState /SMask << /S /Luminosity /G 100 0 R /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >> >>",
        106: b"<< /Type /ExtGState /SMask /None >>",
    }
    res = "<< /ExtGState << /L 102 0 R /Al 103 0 R /W 104 0 R /T 105 0 R /N 106 0 R >> >>"
    pages = []
    for gs in ["L", "Al", "W", "T"]:
        pages.append(("0.9 0.9 0.6 rg 0 0 400 400 re f q /%s gs 0.8 0.1 0.1 rg 0 0 400 400 re f /N gs Q "
                      "0 0 0.8 rg 10 380 50 10 re f" % gs, res, ""))
    pdf_file(path, pages, objs)


def groups(path):
    objs = {
        100: ("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Group << /S /Transparency /I true >> "
              "/Resources << /ExtGState << /A << /ca 0.6 >> >> >>",
              "1 0 0 rg 50 50 200 200 re f /A gs 0 0 1 rg 150 150 200 200 re f"),
        101: ("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Group << /S /Transparency >> "
              "/Resources << /XObject << /G 100 0 R >> >>",
              "q 0.5 0 0 0.5 100 0 cm /G Do Q 0 0.6 0 rg 20 300 100 80 re f"),
        102: b"<< /ca 0.5 /CA 0.5 >>",
    }
    res = "<< /XObject << /G 100 0 R /H 101 0 R >> /ExtGState << /H 102 0 R >> >>"
    c = "0.95 0.9 0.8 rg 0 0 400 400 re f q /H gs /G Do Q q 0.6 0 0 0.6 150 150 cm /H Do Q"
    pdf_file(path, [(c, res, "")], objs)


MODES = ["Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorDodge", "ColorBurn",
         "HardLight", "SoftLight", "Difference", "Exclusion", "Hue", "Saturation", "Color", "Luminosity"]


def blend(path):
    res = "<< /ExtGState << %s >> >>" % " ".join("/B%d << /BM /%s >>" % (i, m) for i, m in enumerate(MODES))
    c = []
    for i in range(16):
        x = 20 + (i % 4) * 95
        y = 300 - (i // 4) * 95
        c.append("q 0.2 0.6 0.9 rg %d %d 60 60 re f 0.9 0.8 0.1 rg %d %d 30 60 re f" % (x, y, x + 30, y))
        c.append("/B%d gs 0.8 0.3 0.3 rg %d %d 60 30 re f 0.5 g %d %d 20 20 re f Q" % (i, x + 15, y + 15, x + 5, y + 40))
    pdf_file(path, [("\n".join(c), res, "")])


def knockout(path):
    disc = lambda cx, cy, r: ("%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c f" % (
        cx + r, cy, cx + r, cy + 0.55 * r, cx + 0.55 * r, cy + r, cx, cy + r, cx - 0.55 * r, cy + r, cx - r, cy + 0.55 * r,
        cx - r, cy, cx - r, cy - 0.55 * r, cx - 0.55 * r, cy - r, cx, cy - r, cx + 0.55 * r, cy - r, cx + r, cy - 0.55 * r, cx + r, cy))
    body = "/A gs 1 0 0 rg %s 0 0.7 0 rg %s 0 0 1 rg %s" % (disc(150, 200, 80), disc(230, 200, 80), disc(190, 130, 80))
    objs = {
        100: ("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Group << /S /Transparency /K true >> "
              "/Resources << /ExtGState << /A << /ca 0.6 >> >> >>", body),
        101: ("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Group << /S /Transparency /K false >> "
              "/Resources << /ExtGState << /A << /ca 0.6 >> >> >>", body),
    }
    res = "<< /XObject << /K 100 0 R /N 101 0 R >> >>"
    c = "0.9 g 0 0 400 400 re f q 0.5 0 0 0.5 0 100 cm /K Do Q q 0.5 0 0 0.5 200 100 cm /N Do Q"
    pdf_file(path, [(c, res, "")], objs)


def annotations(path):
    objs = {
        100: ("/Type /XObject /Subtype /Form /BBox [0 0 100 50]", "0 0 0.8 rg 0 0 100 50 re f 1 g 10 10 80 30 re f"),
        101: ("/Type /XObject /Subtype /Form /BBox [0 0 60 60]", "2 w 0.8 0 0 RG 5 5 m 55 55 l 5 55 m 55 5 l S"),
        110: b"<< /Type /Annot /Subtype /Square /Rect [20 300 180 380] /AP << /N 100 0 R >> >>",
        111: b"<< /Type /Annot /Subtype /Ink /Rect [220 300 280 360] /AP << /N 101 0 R >> >>",
        112: b"<< /Type /Annot /Subtype /Stamp /Rect [300 300 380 340] /F 2 /AP << /N 100 0 R >> >>",
        113: b"<< /Type /Annot /Subtype /Widget /Rect [20 200 120 240] /AS /On /AP << /N << /On 100 0 R /Off 101 0 R >> >> >>",
    }
    res = "<<>>"
    c = "0 g 20 100 360 10 re f 0.3 g 20 60 300 20 re f"
    pdf_file(path, [(c, res, "/Annots [110 0 R 111 0 R 112 0 R 113 0 R]")], objs)


def images(path):
    import cairo
    s = cairo.PDFSurface(path, 400, 400)
    c = cairo.Context(s)
    img = cairo.ImageSurface(cairo.FORMAT_RGB24, 64, 48)
    ic = cairo.Context(img)
    for y in range(48):
        for x in range(0, 64, 8):
            ic.set_source_rgb(x / 64, y / 48, 0.5)
            ic.rectangle(x, y, 8, 1)
            ic.fill()
    c.save(); c.translate(20, 20); c.scale(2.5, 2.5); c.set_source_surface(img); c.paint(); c.restore()
    c.save(); c.translate(220, 40); c.rotate(0.3); c.scale(1.5, 1.5); c.set_source_surface(img); c.paint(); c.restore()
    alpha = cairo.ImageSurface(cairo.FORMAT_ARGB32, 32, 32)
    ac = cairo.Context(alpha)
    ac.set_source_rgba(0, 0.4, 0, 0.6); ac.arc(16, 16, 14, 0, 2 * math.pi); ac.fill()
    c.save(); c.translate(40, 220); c.scale(4, 4); c.set_source_surface(alpha); c.paint(); c.restore()
    s.finish()


def patterns(path):
    import cairo
    s = cairo.PDFSurface(path, 400, 400)
    c = cairo.Context(s)
    tile = cairo.RecordingSurface(cairo.CONTENT_COLOR_ALPHA, cairo.Rectangle(0, 0, 20, 20))
    tc = cairo.Context(tile)
    tc.set_source_rgb(0.9, 0.2, 0.2); tc.rectangle(0, 0, 10, 10); tc.fill()
    tc.set_source_rgb(0.2, 0.2, 0.9); tc.arc(15, 15, 4, 0, 2 * math.pi); tc.fill()
    p = cairo.SurfacePattern(tile); p.set_extend(cairo.EXTEND_REPEAT)
    c.set_source(p); c.rectangle(20, 20, 360, 160); c.fill()
    c.set_line_width(12); c.move_to(40, 250); c.line_to(360, 350); c.stroke()
    s.finish()


def shadings(path):
    import cairo
    s = cairo.PDFSurface(path, 400, 400)
    c = cairo.Context(s)
    g = cairo.LinearGradient(20, 0, 380, 0)
    g.add_color_stop_rgb(0, 1, 0, 0); g.add_color_stop_rgb(0.5, 0, 1, 0); g.add_color_stop_rgb(1, 0, 0, 1)
    c.set_source(g); c.rectangle(20, 20, 360, 150); c.fill()
    r = cairo.RadialGradient(200, 290, 10, 200, 290, 100)
    r.add_color_stop_rgb(0, 1, 1, 0); r.add_color_stop_rgb(1, 0, 0.3, 0.6)
    c.set_source(r); c.arc(200, 290, 100, 0, 2 * math.pi); c.fill()
    s.finish()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    strokes(os.path.join(out, "strokes.pdf"))
    text_type1(os.path.join(out, "text_type1.pdf"))
    text_cairo(os.path.join(out, "text_truetype_cairo.pdf"), "DejaVu Sans", 10)
    text_cairo(os.path.join(out, "text_cff.pdf"), "Nimbus Roman", 11)
    text_cid(os.path.join(out, "text_cid.pdf"))
    text_reportlab(os.path.join(out, "text_truetype.pdf"))
    text_type3(os.path.join(out, "text_type3.pdf"))
    masks(os.path.join(out, "masks.pdf"))
    groups(os.path.join(out, "groups.pdf"))
    blend(os.path.join(out, "blend.pdf"))
    knockout(os.path.join(out, "knockout.pdf"))
    annotations(os.path.join(out, "annotations.pdf"))
    images(os.path.join(out, "images.pdf"))
    patterns(os.path.join(out, "patterns.pdf"))
    shadings(os.path.join(out, "shadings.pdf"))


if __name__ == "__main__":
    main()

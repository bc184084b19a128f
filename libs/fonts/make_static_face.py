#!/usr/bin/python3
"""Makes one static TrueType face from a variable font at build time.

    make_static_face.py VARIABLE_FONT WEIGHT STYLE OUTPUT

Pins every axis (weight to WEIGHT, the others to their defaults), drops the
variation tables and writes the name records of a plain static face of the
family: family "<family>" with style STYLE, PostScript name "<family>-<STYLE>".
"""
import sys

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer


def main() -> int:
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    source, weight, style, output = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
    font = TTFont(source)
    if "fvar" not in font:
        print(f"error: {source} is not a variable font", file=sys.stderr)
        return 1
    location = {axis.axisTag: axis.defaultValue for axis in font["fvar"].axes}
    location["wght"] = weight
    static = instancer.instantiateVariableFont(font, location)
    if "fvar" in static or "glyf" not in static:
        print(f"error: {source} did not give a static TrueType face", file=sys.stderr)
        return 1

    name = static["name"]
    family = name.getDebugName(16) or name.getDebugName(1)
    ribbi = style in ("Regular", "Bold", "Italic", "Bold Italic")
    records = {
        1: family if ribbi else f"{family} {style}",
        2: style if ribbi else "Regular",
        4: f"{family} {style}",
        6: f"{family}-{style}".replace(" ", ""),
    }
    for name_id in (16, 17, 25):
        name.removeNames(nameID=name_id)
    if not ribbi:
        records[16] = family
        records[17] = style
    for name_id, text in records.items():
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    static["OS/2"].usWeightClass = int(weight)
    # Same input, same bytes: keep the source's modification time.
    static.recalcTimestamp = False
    static.save(output)
    return 0


if __name__ == "__main__":
    sys.exit(main())

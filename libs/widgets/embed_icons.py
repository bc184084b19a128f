#!/usr/bin/env python3
"""Writes the C++ table of the built-in icon set from the installed packages.

Usage: embed_icons.py NAMES NODE_MODULES OUT.cpp

NAMES lists the icon names in table order. Plain names come from Lucide,
"tool-t-" names from Tabler's outline icons, "tool-p-" names from Phosphor's
regular icons. Phosphor draws on a 256-unit grid: its paths are scaled into
the 24-unit box and outlined in their own colour so they sit beside the
outline icons. A name whose source is missing (packages not installed) gets
empty bytes, and the program falls back to its fallback icon for it.
"""
import os
import re
import sys


def source_of(name, modules):
    if name.startswith("tool-t-"):
        path = os.path.join(modules, "@tabler/icons/icons/outline", name[7:] + ".svg")
    elif name.startswith("tool-p-"):
        path = os.path.join(modules, "@phosphor-icons/core/assets/regular", name[7:] + ".svg")
    else:
        path = os.path.join(modules, "lucide-static/icons", name + ".svg")
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return None
    if name.startswith("tool-p-"):
        inner = re.search(r"<svg[^>]*>(.*)</svg>", text, re.S)
        if not inner:
            return None
        text = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" '
                'viewBox="0 0 24 24"><g transform="scale(0.09375)" fill="currentColor" '
                'stroke="currentColor" stroke-width="2.6666667">' + inner.group(1) + "</g></svg>")
    return text


def main():
    names_path, modules, out = sys.argv[1:4]
    with open(names_path, encoding="utf-8") as f:
        names = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    rows = []
    missing = []
    for name in names:
        text = source_of(name, modules)
        if text is None:
            missing.append(name)
            text = ""
        if ')svg"' in text:
            sys.exit("icon source %s holds the literal's end marker" % name)
        rows.append('    {"%s", R"svg(%s)svg"},' % (name, text))
    body = "\n".join(rows)
    code = (
        "// Generated from icon_names.txt and the installed icon packages. Do not edit.\n"
        '#include "widgets/icon_table.hpp"\n\n'
        "namespace quillery::widgets {\n\n"
        "const std::array<IconSource, %d> icon_table{{\n%s\n}};\n\n"
        "const std::size_t icon_sources_missing = %d;\n\n"
        "} // namespace quillery::widgets\n" % (len(names), body, len(missing)))
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(code)
    os.replace(tmp, out)
    if missing:
        print("icons: %d of %d icon sources are missing (first: %s); they draw as the fallback"
              % (len(missing), len(names), missing[0]), file=sys.stderr)


if __name__ == "__main__":
    main()

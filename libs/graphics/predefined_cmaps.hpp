// Encoding CMaps of composite fonts as drawing reads them: predefined CMaps
// through the interpreter settings' CMap resolver, usecmap parents resolved
// the same way, Identity-H and Identity-V built in, and the writing mode.
//
// The CMap text itself is read by the fonts component (read_encoding_cmap);
// only where the bytes come from differs: here every name, parents included,
// goes through the resolver.
#pragma once

#include <optional>
#include <string_view>

#include "base/bytes.hpp"
#include "fonts/encoding_cmap.hpp"
#include "graphics/draw_font.hpp"

namespace quillery::graphics {

// An Encoding CMap with its writing mode.
struct DrawCMap {
    fonts::EncodingCMap cmap;
    bool vertical = false; // WMode 1
};

// Identity-H / Identity-V: two-byte codes, CID = code.
DrawCMap identity_cmap(bool vertical);

// The predefined CMap of a name: built in for Identity-H and Identity-V, else
// the resolver's bytes with their usecmap chain (at most
// fonts::MAX_USECMAP_DEPTH levels). Nothing when the resolver has no such CMap.
std::optional<DrawCMap> predefined_draw_cmap(std::string_view name, const CMapResolver& resolver);

// CMap text (an embedded Encoding CMap stream), with a usecmap parent taken
// from the resolver. `depth` counts the levels above it.
DrawCMap read_draw_cmap(base::ByteSpan text, const CMapResolver& resolver, unsigned depth = 0);

// Adds a parent's codespace ranges (those not already there) and CID entries
// after the CMap's own, as the fonts component does for its own parents.
void add_parent_cmap(fonts::EncodingCMap& out, const fonts::EncodingCMap& parent);

// Whether CMap text says "/WMode 1".
bool cmap_text_vertical(base::ByteSpan text);

} // namespace quillery::graphics

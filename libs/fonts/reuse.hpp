// Finding again the composite fonts and font programs that embedding wrote
// into a document earlier, so that embedding the same font again writes
// nothing new and a program is stored once.
//
// Our own objects are recognised by the resource names QLFull<n> and the
// stream key QLFullFont; their data is compared by decoding streams under a
// size budget. A ProgramMatch serves one embedding: it remembers every verdict
// and decodes at most MAX_PROGRAM_DECODES streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/bytes.hpp"
#include "cos/document.hpp"

namespace quillery::fonts {

// Stream decodings for program comparison in one embedding.
inline constexpr std::size_t MAX_PROGRAM_DECODES = 16;
// Resource entries looked at in one search of a font resource dictionary.
inline constexpr std::size_t MAX_REUSE_CANDIDATES = 256;
// Objects of the document looked at when searching for a program stream.
inline constexpr std::size_t MAX_REUSE_OBJECT_SCAN = 8192;

class ProgramMatch {
public:
    // The program is borrowed: it must outlive the match.
    explicit ProgramMatch(base::ByteSpan program)
        : program_(program) {}

    // Whether the object (read under num and generation) is a font program
    // stream that embedding wrote, holding exactly the program.
    bool is(const cos::Document& doc, std::uint32_t num, std::uint16_t generation,
            const cos::Object& object);

    std::size_t decodes() const { return decodes_; }

private:
    base::ByteSpan program_;
    std::map<std::pair<std::uint32_t, std::uint16_t>, bool> verdicts_;
    std::size_t decodes_ = 0;
};

// A composite font found in a font resource dictionary.
struct Written {
    std::string name; // the resource key as UTF-8
    cos::Dict type0;
    cos::Dict cid_font;
    cos::Object program; // the reference in FontFile2, else FontFile3
};

std::optional<Written> written(const cos::Document& doc, std::string_view key,
                               const cos::Object& value);

// The resource name of a font of ours in `fonts` identical to the one about to
// be written: same font name, ToUnicode data, glyph data (the glyph map for
// TrueType, the QLGlyphs CMap for CFF) and program.
std::optional<std::string> same_resource(const cos::Document& doc, const cos::Dict& fonts,
                                         std::string_view font_name, ProgramMatch& match,
                                         base::ByteSpan glyph_data, base::ByteSpan to_unicode);

// A font program stream of ours holding the program: first among the fonts of
// `fonts`, then among the document's first objects.
std::optional<cos::ObjRef> existing_program(const cos::Document& doc, const cos::Dict& fonts,
                                            ProgramMatch& match);

// Whether the object resolves to a stream whose decoded data is exactly the
// expected bytes.
bool stream_is(const cos::Document& doc, const cos::Object* object, base::ByteSpan expected);

} // namespace quillery::fonts

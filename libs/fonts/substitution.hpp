// Which faces of this system are the typeface a PDF font names, and which
// font stands in for a PDF font when a page is shown, with the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "fonts/dorix.hpp"
#include "fonts/std14.hpp"

namespace quillery::fonts {

// The faces (built-in, then installed) whose family, or family and style, has
// the face key of the name; in that order.
FaceList matching_faces(std::string_view name);
FaceList matching_faces(std::string_view name, const FaceSources& sources);

struct SubstituteRequest {
    std::string name;                    // BaseFont without its subset tag
    std::optional<std::string> ordering; // CIDSystemInfo Ordering of the descendant font
    std::uint32_t flags = 0;             // FontDescriptor Flags
    bool embedded = false;               // FontFile, FontFile2 or FontFile3 present
};

struct SubstituteEmbedded {
    bool operator==(const SubstituteEmbedded&) const = default;
};
struct SubstituteMissing {
    bool operator==(const SubstituteMissing&) const = default;
};
// Embedded, a standard 14 font, a face, or nothing drawn.
using Substitution = std::variant<SubstituteEmbedded, Std14, const DorixFont*, SubstituteMissing>;

enum class SubstitutionReason : std::uint8_t {
    Embedded,
    StandardName,
    StandardHint,
    SameFamily,
    ScriptFace,
    NoScriptFace,
    DescriptorFlags,
};

struct SubstituteAnswer {
    Substitution substitution;
    SubstitutionReason reason;
};

SubstituteAnswer substitute(const SubstituteRequest& request);
SubstituteAnswer substitute(const SubstituteRequest& request, const FaceSources& sources);

} // namespace quillery::fonts

#include "fonts/substitution.hpp"

#include "fonts/validate.hpp"

namespace quillery::fonts {
namespace {

// FontDescriptor flags that choose the nearest standard font.
constexpr std::uint32_t FIXED_PITCH = 0x1;
constexpr std::uint32_t SERIF = 0x2;
constexpr std::uint32_t ITALIC = 0x40;
constexpr std::uint32_t FORCE_BOLD = 0x40000;

Std14 from_flags(std::uint32_t flags) {
    const bool italic = (flags & ITALIC) != 0;
    const bool bold = (flags & FORCE_BOLD) != 0;
    const int member = (bold ? 1 : 0) + (italic ? 2 : 0);
    if ((flags & FIXED_PITCH) != 0) {
        constexpr Std14::Value courier[] = {Std14::Courier, Std14::CourierBold,
                                            Std14::CourierOblique, Std14::CourierBoldOblique};
        return courier[member];
    }
    if ((flags & SERIF) != 0) {
        constexpr Std14::Value times[] = {Std14::TimesRoman, Std14::TimesBold, Std14::TimesItalic,
                                          Std14::TimesBoldItalic};
        return times[member];
    }
    constexpr Std14::Value helvetica[] = {Std14::Helvetica, Std14::HelveticaBold,
                                          Std14::HelveticaOblique, Std14::HelveticaBoldOblique};
    return helvetica[member];
}

} // namespace

FaceList matching_faces(std::string_view name, const FaceSources& sources) {
    const std::string key = face_key(name);
    FaceList out;
    for (const auto list : {sources.built_in, sources.installed}) {
        for (const DorixFont& f : list) {
            if (key == face_key(f.family) || key == face_key(f.family + " " + f.style))
                out.push_back(&f);
        }
    }
    return out;
}

FaceList matching_faces(std::string_view name) {
    return matching_faces(name, FaceSources::process());
}

SubstituteAnswer substitute(const SubstituteRequest& r, const FaceSources& sources) {
    if (r.embedded) return {SubstituteEmbedded{}, SubstitutionReason::Embedded};
    if (const auto match = Std14::recognise(r.name))
        return {match->font, match->approximate ? SubstitutionReason::StandardHint
                                                : SubstitutionReason::StandardName};
    if (const FaceList faces = matching_faces(r.name, sources); !faces.empty())
        return {faces.front(), SubstitutionReason::SameFamily};
    if (r.ordering == "Japan1" && !sources.built_in.empty())
        return {&sources.built_in.front(), SubstitutionReason::ScriptFace};
    if (r.ordering == "GB1" || r.ordering == "CNS1" || r.ordering == "Korea1" || r.ordering == "KR")
        return {SubstituteMissing{}, SubstitutionReason::NoScriptFace};
    return {from_flags(r.flags), SubstitutionReason::DescriptorFlags};
}

SubstituteAnswer substitute(const SubstituteRequest& request) {
    return substitute(request, FaceSources::process());
}

} // namespace quillery::fonts

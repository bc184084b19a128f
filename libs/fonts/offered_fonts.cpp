#include "fonts/offered_fonts.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "fonts/installed.hpp"
#include "fonts/name_table.hpp"
#include "fonts/opentype.hpp"
#include "fonts/validate.hpp"

namespace quillery::fonts {
namespace {

constexpr std::array<std::string_view, 5> BARRED = {"sourcehan", "sourcesans", "sourceserif",
                                                    "notosanscjk", "notoserifcjk"};
constexpr std::array<std::string_view, 6> OPEN_LICENCES = {"SIL OPEN FONT",  "SIL Open Font",
                                                           "Apache License", "Ubuntu Font Licence",
                                                           "Bitstream Vera", "MIT License"};

// The texts of every record of the ID, in table order, joined.
std::string joined(const OpenTypeFace& face, std::uint16_t id) {
    std::string out;
    for (const LocalizedName& n : localized_names(face, id)) out += n.text;
    return out;
}

} // namespace

FontResult<void> validate_document_input(base::ByteSpan program,
                                         std::span<const DorixFont> installed) {
    auto font_names = names(program);
    if (!font_names) return std::unexpected(font_names.error());
    const std::string key = face_key(font_names->family);
    if (std::any_of(BARRED.begin(), BARRED.end(),
                    [&](std::string_view p) { return key.starts_with(p); }))
        return std::unexpected(
            FontError("this font family is excluded by the project's asset policy"));
    for (const DorixFont& f : installed) {
        const auto data = f.data();
        if (data && std::equal(data->begin(), data->end(), program.begin(), program.end()))
            return {};
    }
    auto face = OpenTypeFace::open_single(program);
    if (!face) return std::unexpected(face.error());
    std::string provenance = joined(*face, 0) + joined(*face, 8);
    for (char& c : provenance)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (provenance.find("adobe") != std::string::npos)
        return std::unexpected(
            FontError("This font is excluded by the project's asset provenance policy"));
    const std::string licence = joined(*face, 13);
    if (std::any_of(OPEN_LICENCES.begin(), OPEN_LICENCES.end(), [&](std::string_view phrase) {
            return licence.find(phrase) != std::string::npos;
        }))
        return {};
    return std::unexpected(
        FontError("select an openly licensed font whose name table declares its licence (OFL, "
                  "Apache, Ubuntu, Bitstream Vera or MIT)"));
}

FontResult<void> validate_document_input(base::ByteSpan program) {
    return validate_document_input(program, installed_faces());
}

} // namespace quillery::fonts

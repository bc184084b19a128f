#include "fonts/pack_validation.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "crypt/primitives.hpp"
#include "fonts/name_table.hpp"
#include "fonts/utf.hpp"
#include "fonts/validate.hpp"

namespace quillery::fonts::installed {
namespace {

constexpr std::array<std::string_view, 19> BARRED_PREFIXES = {
    "sourcehan",    "sourceserif", "sourcesans",   "sourcecode", "notosanscjk",
    "notoserifcjk", "notosanssc",  "notosanstc",   "notosansjp", "notosanskr",
    "notoserifsc",  "ubuntu",      "laylathuluth", "microsoft",  "adobe",
    "linotype",     "monotype",    "gess",         "dubai"};

constexpr std::array<std::string_view, 13> REQUESTED_NOTO = {
    "Noto Sans Math",      "Noto Sans Mono",     "Noto Sans Tamil",    "Noto Kufi Arabic",
    "Noto Sans Syriac",    "Noto Sans Bengali",  "Noto Sans Symbols",  "Noto Nastaliq Urdu",
    "Noto Sans Ethiopic",  "Noto Sans Armenian", "Noto Sans Georgian", "Noto Sans Symbols 2",
    "Noto Sans Devanagari"};

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

std::string as_text(const base::ByteVector& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

FontError font_error(std::string_view font_path, std::string_view message) {
    return FontError(fmt::format("{}: {}", font_path, message));
}

} // namespace

// The release's address and the digest of its notice are not pinned in this
// build: with them empty, the exception matches no face, so a Frank Ruhl Libre
// font without a licence description is refused like any other.
const LicenceException FRANK_RUHL_LIBRE{"Frank Ruhl Libre", "", "",
                                        "frank ruhl libre project authors"};

std::string sha256_hex(base::ByteSpan bytes) {
    const auto digest = crypt::sha256({bytes});
    std::string out;
    out.reserve(64);
    for (const std::uint8_t b : digest) out += fmt::format("{:02x}", b);
    return out;
}

FontResult<std::string> metadata_text(const OpenTypeFace& face, std::uint16_t name_id) {
    std::string out;
    const auto table = face.table("name");
    if (!table) return out;
    std::size_t count = 0;
    for (const NameRecord& record : name_records(*table)) {
        if (record.name_id != name_id) continue;
        const auto text = name_text(record);
        if (!text) break;
        if (++count > MAX_METADATA_RECORDS)
            return std::unexpected(FontError("font metadata has too many localized entries"));
        if (out.size() + text->size() > MAX_METADATA_BYTES)
            return std::unexpected(FontError("font metadata exceeds 64 KiB"));
        out += ascii_lower(*text);
    }
    return out;
}

bool barred_family(std::string_view name) {
    const std::string key = face_key(name);
    return std::any_of(BARRED_PREFIXES.begin(), BARRED_PREFIXES.end(),
                       [&](std::string_view prefix) { return key.starts_with(prefix); });
}

bool requested_noto(std::string_view family) {
    return std::find(REQUESTED_NOTO.begin(), REQUESTED_NOTO.end(), family) != REQUESTED_NOTO.end();
}

bool licence_exception_holds(const LicenceException& exception, std::string_view family,
                             std::string_view source, std::string_view notice_sha256,
                             std::string_view copyright) {
    if (exception.source.empty() || exception.notice_sha256.empty()) return false;
    return family == exception.family && source == exception.source &&
           notice_sha256 == exception.notice_sha256 && contains(copyright, exception.author);
}

FontResult<AcceptedFace> validate_face(const PackDir& dir, std::uint64_t& budget, PackState& state,
                                       const FaceLine& line) {
    // 1. The notice, read and checked once per pack.
    auto notice = state.notices.find(line.notice_path);
    if (notice == state.notices.end()) {
        auto file = read_bounded(dir, line.notice_path, MAX_NOTICE_BYTES, budget);
        if (!file) return std::unexpected(file.error());
        std::string text = as_text(file->bytes);
        if (!utf::valid(text)) return std::unexpected(FontError("OFL notice must be UTF-8"));
        const std::string upper = ascii_upper(text);
        if (!contains(upper, "SIL OPEN FONT LICENSE") || !contains(upper, "VERSION 1.1"))
            return std::unexpected(
                FontError("installed OFL notice is missing the SIL Open Font License 1.1 text"));
        if (const auto pin = state.pins.find(line.notice_path);
            pin != state.pins.end() && sha256_hex(file->bytes) != pin->second)
            return std::unexpected(
                FontError(fmt::format("{}: OFL SHA-256 mismatch", line.notice_path)));
        notice =
            state.notices.emplace(line.notice_path, PackState::Notice{file->path, std::move(text)})
                .first;
    }

    // 2-4. The font file, the pack's allowance and the checksum.
    auto font = read_bounded(dir, line.font_path, MAX_FONT_FILE_BYTES, budget);
    if (!font) return std::unexpected(font.error());
    if (state.start_budget - std::min(state.start_budget, budget) > MAX_PACK_READ)
        return std::unexpected(FontError("pack exceeds 64 MiB validation budget"));
    const base::ByteSpan bytes(font->bytes);
    if (sha256_hex(bytes) != ascii_lower(line.checksum))
        return std::unexpected(FontError(fmt::format("{}: SHA-256 mismatch", line.font_path)));
    const auto& notice_text = notice->second.text;
    const std::string notice_sha = sha256_hex(base::ByteSpan(
        reinterpret_cast<const std::uint8_t*>(notice_text.data()), notice_text.size()));

    // 6-9. A usable font of an allowed family that is the family the manifest names.
    if (auto ok = validate(bytes); !ok)
        return std::unexpected(font_error(line.font_path, ok.error().text()));
    auto font_names = names(bytes);
    if (!font_names) return std::unexpected(font_error(line.font_path, font_names.error().text()));
    if (barred_family(line.family) || barred_family(font_names->family) ||
        barred_family(font_names->postscript))
        return std::unexpected(
            font_error(line.font_path, "font family is excluded by the asset policy"));
    if (face_key(line.family) != face_key(font_names->family))
        return std::unexpected(font_error(
            line.font_path, fmt::format("manifest family {} differs from the font's own family {}",
                                        line.family, font_names->family)));

    // 10-14. Authorship, maker and the licence the name table declares.
    auto face = OpenTypeFace::open_single(bytes);
    if (!face) return std::unexpected(font_error(line.font_path, face.error().text()));
    auto copyright = metadata_text(*face, 0);
    if (!copyright) return std::unexpected(font_error(line.font_path, copyright.error().text()));
    auto maker = metadata_text(*face, 8);
    if (!maker) return std::unexpected(font_error(line.font_path, maker.error().text()));
    const std::string& c = *copyright;
    const std::string& m = *maker;
    if (contains(c, "adobe") || contains(c, "microsoft") || contains(c, "monotype") ||
        contains(c, "linotype") || contains(m, "adobe") || contains(m, "microsoft"))
        return std::unexpected(
            font_error(line.font_path, "font authorship is excluded by the asset policy"));
    const bool noto_exception = requested_noto(line.family) && contains(c, "google") &&
                                contains(m, "monotype imaging inc.");
    if ((contains(m, "monotype") || contains(m, "linotype")) && !noto_exception)
        return std::unexpected(
            font_error(line.font_path, "font manufacturer is excluded by the asset policy"));
    auto licence = metadata_text(*face, 13);
    if (!licence) return std::unexpected(font_error(line.font_path, licence.error().text()));
    const bool declared =
        contains(*licence, "sil open font license") ||
        (licence->empty() &&
         licence_exception_holds(FRANK_RUHL_LIBRE, line.family, line.source, notice_sha, c));
    if (!declared)
        return std::unexpected(font_error(
            line.font_path,
            "installed fonts must declare the SIL Open Font License in their name table"));

    // 15-16. The records.
    AcceptedFace out;
    if (state.licensed_families.insert(line.family).second)
        out.license = InstalledLicense{state.pack,  line.family,         notice_text,
                                       line.source, notice->second.path, "OFL-1.1"};
    out.font.family = line.family;
    out.font.style = line.style;
    out.font.scripts = line.scripts;
    out.font.file = InstalledFontFile{font->path, line.family, font_names->postscript};
    out.font.data = std::move(font->bytes);
    return out;
}

} // namespace quillery::fonts::installed

// The default font resolver: the standard 14 fonts and the fallback faces
// from the URW base-35 Type 1 programs (Debian package fonts-urw-base35),
// metric-compatible with the standard fonts glyph for glyph.
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "graphics/draw_font.hpp"

namespace quillery::graphics {
namespace {

// In the order of fonts::Std14.
constexpr std::array<const char*, fonts::Std14::COUNT> URW_FILES{
    "NimbusSans-Regular.t1",   "NimbusSans-Bold.t1",
    "NimbusSans-Italic.t1",    "NimbusSans-BoldItalic.t1",
    "NimbusRoman-Regular.t1",  "NimbusRoman-Bold.t1",
    "NimbusRoman-Italic.t1",   "NimbusRoman-BoldItalic.t1",
    "NimbusMonoPS-Regular.t1", "NimbusMonoPS-Bold.t1",
    "NimbusMonoPS-Italic.t1",  "NimbusMonoPS-BoldItalic.t1",
    "StandardSymbolsPS.t1",    "D050000L.t1",
};

// Type 1 programs are at most this long (the URW files are about 150 KiB).
constexpr std::uintmax_t MAX_BUILT_IN_FILE = std::uintmax_t{4} << 20;

const std::filesystem::path URW_FOLDERS[] = {"/usr/share/fonts/type1/urw-base35",
                                             "/usr/share/fonts/X11/Type1"};

std::optional<base::SharedBuffer> read_program(const char* file_name) {
    for (const auto& folder : URW_FOLDERS) {
        const auto path = folder / file_name;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        const auto size = std::filesystem::file_size(path, ec);
        if (ec || size == 0 || size > MAX_BUILT_IN_FILE) continue;
        std::ifstream in(path, std::ios::binary);
        base::ByteVector bytes(static_cast<std::size_t>(size));
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
            continue;
        return base::share(std::move(bytes));
    }
    return std::nullopt;
}

// The fourteen programs of one resolver, each read on first use and kept
// (a file that is missing is looked for again next time).
struct BuiltInPrograms {
    std::mutex mutex;
    std::array<base::SharedBuffer, fonts::Std14::COUNT> programs;

    std::optional<base::SharedBuffer> get(fonts::Std14 font) {
        std::lock_guard lock(mutex);
        auto& slot = programs[font.index()];
        if (!slot) {
            auto bytes = read_program(URW_FILES[font.index()]);
            if (!bytes) return std::nullopt;
            slot = std::move(*bytes);
        }
        return slot;
    }
};

} // namespace

// The standard font a fallback query stands for.
fonts::Std14 fallback_standard_font(const FontQuery& query) {
    unsigned base = fonts::Std14::Helvetica;
    if (query.fixed_pitch)
        base = fonts::Std14::Courier;
    else if (query.serif)
        base = fonts::Std14::TimesRoman;
    // Regular, bold, italic, bold italic follow each other in each family.
    const unsigned style = (query.bold ? 1u : 0u) + (query.italic ? 2u : 0u);
    return fonts::Std14(static_cast<fonts::Std14::Value>(base + style));
}

SharedFontResolver default_font_resolver() {
    auto programs = std::make_shared<BuiltInPrograms>();
    return std::make_shared<const FontResolver>(
        [programs](const FontQuery& query) -> std::optional<FontProgramData> {
            const fonts::Std14 font = query.kind == FontQuery::Kind::Standard
                                          ? query.standard
                                          : fallback_standard_font(query);
            auto bytes = programs->get(font);
            if (!bytes) return std::nullopt;
            return FontProgramData::shared(std::move(*bytes), 0);
        });
}

} // namespace quillery::graphics

// The width tables against the URW base-35 metric files, the free metric
// clones of the core-14 fonts (Debian package fonts-urw-base35).
#include "fonts/std14_metrics.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace quillery::fonts {
namespace {

const std::filesystem::path URW = "/usr/share/fonts/type1/urw-base35";

// The glyph that WinAnsiEncoding assigns to each code from 0x20; empty where none.
std::array<std::string, 256> win_ansi_glyph_names() {
    std::array<std::string, 256> names;
    std::istringstream ascii(
        "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft "
        "parenright asterisk plus comma hyphen period slash zero one two three four five six "
        "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K L "
        "M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore "
        "grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright "
        "asciitilde");
    for (int code = 0x20; ascii >> names[code]; ++code) {}
    std::istringstream high(
        "Euro - quotesinglbase florin quotedblbase ellipsis dagger daggerdbl circumflex "
        "perthousand Scaron guilsinglleft OE - Zcaron - - quoteleft quoteright quotedblleft "
        "quotedblright bullet endash emdash tilde trademark scaron guilsinglright oe - zcaron "
        "Ydieresis space exclamdown cent sterling currency yen brokenbar section dieresis "
        "copyright ordfeminine guillemotleft logicalnot hyphen registered macron degree "
        "plusminus twosuperior threesuperior acute mu paragraph periodcentered cedilla "
        "onesuperior ordmasculine guillemotright onequarter onehalf threequarters questiondown "
        "Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex "
        "Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex "
        "Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn "
        "germandbls agrave aacute acircumflex atilde adieresis aring ae ccedilla egrave eacute "
        "ecircumflex edieresis igrave iacute icircumflex idieresis eth ntilde ograve oacute "
        "ocircumflex otilde odieresis divide oslash ugrave uacute ucircumflex udieresis yacute "
        "thorn ydieresis");
    for (int code = 0x80; high >> names[code]; ++code)
        if (names[code] == "-") names[code].clear();
    return names;
}

struct Afm {
    std::map<std::string, int> by_name;
    std::map<int, int> by_code;
};

// "C 32 ; WX 278 ; N space ; ..." lines of an AFM file.
Afm read_afm(const std::filesystem::path& path) {
    Afm afm;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("C ")) continue;
        int code = 0, width = 0;
        char name[64] = {};
        if (std::sscanf(line.c_str(), "C %d ; WX %d ; N %63s", &code, &width, name) != 3) continue;
        afm.by_name.emplace(name, width);
        if (code >= 0) afm.by_code.emplace(code, width);
    }
    return afm;
}

TEST(Std14Metrics, LatinRowsEqualTheUrwMetricsForEveryAssignedCode) {
    ASSERT_TRUE(std::filesystem::exists(URW)) << "install fonts-urw-base35";
    const std::array<std::string, 12> files{
        "NimbusSans-Regular",    "NimbusSans-Bold",        "NimbusSans-Italic",
        "NimbusSans-BoldItalic", "NimbusRoman-Regular",    "NimbusRoman-Bold",
        "NimbusRoman-Italic",    "NimbusRoman-BoldItalic", "NimbusMonoPS-Regular",
        "NimbusMonoPS-Bold",     "NimbusMonoPS-Italic",    "NimbusMonoPS-BoldItalic"};
    const auto names = win_ansi_glyph_names();
    int assigned = 0;
    for (const std::string& n : names) assigned += !n.empty();
    ASSERT_EQ(assigned, 218);
    for (std::size_t font = 0; font < files.size(); ++font) {
        const Afm afm = read_afm(URW / (files[font] + ".afm"));
        ASSERT_FALSE(afm.by_name.empty()) << files[font];
        for (int code = 0; code < 256; ++code) {
            const std::uint16_t ours = std14_metrics::WIDTHS[font][code];
            if (names[code].empty()) {
                EXPECT_EQ(ours, 0) << std14_metrics::BASE_FONTS[font] << " code " << code;
                continue;
            }
            const auto it = afm.by_name.find(names[code]);
            ASSERT_NE(it, afm.by_name.end()) << files[font] << " lacks " << names[code];
            EXPECT_EQ(ours, it->second)
                << std14_metrics::BASE_FONTS[font] << " code " << code << " " << names[code];
        }
    }
}

TEST(Std14Metrics, SymbolRowsEqualTheUrwMetricsByBuiltInCode) {
    const std::array<std::pair<int, std::string>, 2> fonts{
        {{12, "StandardSymbolsPS"}, {13, "D050000L"}}};
    for (const auto& [row, file] : fonts) {
        const Afm afm = read_afm(URW / (file + ".afm"));
        ASSERT_FALSE(afm.by_code.empty()) << file;
        for (int code = 0; code < 256; ++code) {
            const auto it = afm.by_code.find(code);
            EXPECT_EQ(std14_metrics::WIDTHS[row][code], it == afm.by_code.end() ? 0 : it->second)
                << file << " code " << code;
        }
    }
}

} // namespace
} // namespace quillery::fonts

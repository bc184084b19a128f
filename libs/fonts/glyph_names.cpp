#include "fonts/glyph_names.hpp"

#include <algorithm>
#include <array>

#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace {

// The Latin text glyph names of the standard PDF encodings plus minus, nbspace
// and sfthyphen, with their Adobe Glyph List values.
constexpr std::array<std::pair<std::string_view, char32_t>, 231> GLYPHS{{
    {"A", 0x0041},
    {"AE", 0x00C6},
    {"Aacute", 0x00C1},
    {"Acircumflex", 0x00C2},
    {"Adieresis", 0x00C4},
    {"Agrave", 0x00C0},
    {"Aring", 0x00C5},
    {"Atilde", 0x00C3},
    {"B", 0x0042},
    {"C", 0x0043},
    {"Ccedilla", 0x00C7},
    {"D", 0x0044},
    {"E", 0x0045},
    {"Eacute", 0x00C9},
    {"Ecircumflex", 0x00CA},
    {"Edieresis", 0x00CB},
    {"Egrave", 0x00C8},
    {"Eth", 0x00D0},
    {"Euro", 0x20AC},
    {"F", 0x0046},
    {"G", 0x0047},
    {"H", 0x0048},
    {"I", 0x0049},
    {"Iacute", 0x00CD},
    {"Icircumflex", 0x00CE},
    {"Idieresis", 0x00CF},
    {"Igrave", 0x00CC},
    {"J", 0x004A},
    {"K", 0x004B},
    {"L", 0x004C},
    {"Lslash", 0x0141},
    {"M", 0x004D},
    {"N", 0x004E},
    {"Ntilde", 0x00D1},
    {"O", 0x004F},
    {"OE", 0x0152},
    {"Oacute", 0x00D3},
    {"Ocircumflex", 0x00D4},
    {"Odieresis", 0x00D6},
    {"Ograve", 0x00D2},
    {"Oslash", 0x00D8},
    {"Otilde", 0x00D5},
    {"P", 0x0050},
    {"Q", 0x0051},
    {"R", 0x0052},
    {"S", 0x0053},
    {"Scaron", 0x0160},
    {"T", 0x0054},
    {"Thorn", 0x00DE},
    {"U", 0x0055},
    {"Uacute", 0x00DA},
    {"Ucircumflex", 0x00DB},
    {"Udieresis", 0x00DC},
    {"Ugrave", 0x00D9},
    {"V", 0x0056},
    {"W", 0x0057},
    {"X", 0x0058},
    {"Y", 0x0059},
    {"Yacute", 0x00DD},
    {"Ydieresis", 0x0178},
    {"Z", 0x005A},
    {"Zcaron", 0x017D},
    {"a", 0x0061},
    {"aacute", 0x00E1},
    {"acircumflex", 0x00E2},
    {"acute", 0x00B4},
    {"adieresis", 0x00E4},
    {"ae", 0x00E6},
    {"agrave", 0x00E0},
    {"ampersand", 0x0026},
    {"aring", 0x00E5},
    {"asciicircum", 0x005E},
    {"asciitilde", 0x007E},
    {"asterisk", 0x002A},
    {"at", 0x0040},
    {"atilde", 0x00E3},
    {"b", 0x0062},
    {"backslash", 0x005C},
    {"bar", 0x007C},
    {"braceleft", 0x007B},
    {"braceright", 0x007D},
    {"bracketleft", 0x005B},
    {"bracketright", 0x005D},
    {"breve", 0x02D8},
    {"brokenbar", 0x00A6},
    {"bullet", 0x2022},
    {"c", 0x0063},
    {"caron", 0x02C7},
    {"ccedilla", 0x00E7},
    {"cedilla", 0x00B8},
    {"cent", 0x00A2},
    {"circumflex", 0x02C6},
    {"colon", 0x003A},
    {"comma", 0x002C},
    {"copyright", 0x00A9},
    {"currency", 0x00A4},
    {"d", 0x0064},
    {"dagger", 0x2020},
    {"daggerdbl", 0x2021},
    {"degree", 0x00B0},
    {"dieresis", 0x00A8},
    {"divide", 0x00F7},
    {"dollar", 0x0024},
    {"dotaccent", 0x02D9},
    {"dotlessi", 0x0131},
    {"e", 0x0065},
    {"eacute", 0x00E9},
    {"ecircumflex", 0x00EA},
    {"edieresis", 0x00EB},
    {"egrave", 0x00E8},
    {"eight", 0x0038},
    {"ellipsis", 0x2026},
    {"emdash", 0x2014},
    {"endash", 0x2013},
    {"equal", 0x003D},
    {"eth", 0x00F0},
    {"exclam", 0x0021},
    {"exclamdown", 0x00A1},
    {"f", 0x0066},
    {"fi", 0xFB01},
    {"five", 0x0035},
    {"fl", 0xFB02},
    {"florin", 0x0192},
    {"four", 0x0034},
    {"fraction", 0x2044},
    {"g", 0x0067},
    {"germandbls", 0x00DF},
    {"grave", 0x0060},
    {"greater", 0x003E},
    {"guillemotleft", 0x00AB},
    {"guillemotright", 0x00BB},
    {"guilsinglleft", 0x2039},
    {"guilsinglright", 0x203A},
    {"h", 0x0068},
    {"hungarumlaut", 0x02DD},
    {"hyphen", 0x002D},
    {"i", 0x0069},
    {"iacute", 0x00ED},
    {"icircumflex", 0x00EE},
    {"idieresis", 0x00EF},
    {"igrave", 0x00EC},
    {"j", 0x006A},
    {"k", 0x006B},
    {"l", 0x006C},
    {"less", 0x003C},
    {"logicalnot", 0x00AC},
    {"lslash", 0x0142},
    {"m", 0x006D},
    {"macron", 0x00AF},
    {"minus", 0x2212},
    {"mu", 0x00B5},
    {"multiply", 0x00D7},
    {"n", 0x006E},
    {"nbspace", 0x00A0},
    {"nine", 0x0039},
    {"ntilde", 0x00F1},
    {"numbersign", 0x0023},
    {"o", 0x006F},
    {"oacute", 0x00F3},
    {"ocircumflex", 0x00F4},
    {"odieresis", 0x00F6},
    {"oe", 0x0153},
    {"ogonek", 0x02DB},
    {"ograve", 0x00F2},
    {"one", 0x0031},
    {"onehalf", 0x00BD},
    {"onequarter", 0x00BC},
    {"onesuperior", 0x00B9},
    {"ordfeminine", 0x00AA},
    {"ordmasculine", 0x00BA},
    {"oslash", 0x00F8},
    {"otilde", 0x00F5},
    {"p", 0x0070},
    {"paragraph", 0x00B6},
    {"parenleft", 0x0028},
    {"parenright", 0x0029},
    {"percent", 0x0025},
    {"period", 0x002E},
    {"periodcentered", 0x00B7},
    {"perthousand", 0x2030},
    {"plus", 0x002B},
    {"plusminus", 0x00B1},
    {"q", 0x0071},
    {"question", 0x003F},
    {"questiondown", 0x00BF},
    {"quotedbl", 0x0022},
    {"quotedblbase", 0x201E},
    {"quotedblleft", 0x201C},
    {"quotedblright", 0x201D},
    {"quoteleft", 0x2018},
    {"quoteright", 0x2019},
    {"quotesinglbase", 0x201A},
    {"quotesingle", 0x0027},
    {"r", 0x0072},
    {"registered", 0x00AE},
    {"ring", 0x02DA},
    {"s", 0x0073},
    {"scaron", 0x0161},
    {"section", 0x00A7},
    {"semicolon", 0x003B},
    {"seven", 0x0037},
    {"sfthyphen", 0x00AD},
    {"six", 0x0036},
    {"slash", 0x002F},
    {"space", 0x0020},
    {"sterling", 0x00A3},
    {"t", 0x0074},
    {"thorn", 0x00FE},
    {"three", 0x0033},
    {"threequarters", 0x00BE},
    {"threesuperior", 0x00B3},
    {"tilde", 0x02DC},
    {"trademark", 0x2122},
    {"two", 0x0032},
    {"twosuperior", 0x00B2},
    {"u", 0x0075},
    {"uacute", 0x00FA},
    {"ucircumflex", 0x00FB},
    {"udieresis", 0x00FC},
    {"ugrave", 0x00F9},
    {"underscore", 0x005F},
    {"v", 0x0076},
    {"w", 0x0077},
    {"x", 0x0078},
    {"y", 0x0079},
    {"yacute", 0x00FD},
    {"ydieresis", 0x00FF},
    {"yen", 0x00A5},
    {"z", 0x007A},
    {"zcaron", 0x017E},
    {"zero", 0x0030},
}};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::uint32_t> hex_number(std::string_view digits) {
    std::uint32_t v = 0;
    for (const char c : digits) {
        const int d = hex_value(c);
        if (d < 0) return std::nullopt;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
}

bool surrogate(std::uint32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Appends the text of one component; false when it has none.
bool component_text(std::string_view c, std::string& out) {
    const auto it = std::lower_bound(GLYPHS.begin(), GLYPHS.end(), c,
                                     [](const auto& e, std::string_view n) { return e.first < n; });
    if (it != GLYPHS.end() && it->first == c) {
        utf::append(out, it->second);
        return true;
    }
    if (c.size() > 3 && c.starts_with("uni") && (c.size() - 3) % 4 == 0) {
        std::string text;
        for (std::size_t i = 3; i < c.size(); i += 4) {
            const auto v = hex_number(c.substr(i, 4));
            if (!v || surrogate(*v)) return false;
            utf::append(text, *v);
        }
        out += text;
        return true;
    }
    if (c.size() >= 5 && c.size() <= 7 && c.front() == 'u') {
        const auto v = hex_number(c.substr(1));
        if (!v || surrogate(*v) || *v > 0x10FFFF) return false;
        utf::append(out, *v);
        return true;
    }
    return false;
}

} // namespace

std::optional<std::string> glyph_text(std::string_view name) {
    name = name.substr(0, name.find('.'));
    if (name.empty()) return std::nullopt;
    std::string out;
    while (true) {
        const std::size_t sep = name.find('_');
        if (!component_text(name.substr(0, sep), out)) return std::nullopt;
        if (sep == std::string_view::npos) break;
        name.remove_prefix(sep + 1);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::span<const std::pair<std::string_view, char32_t>> glyph_name_table() {
    return GLYPHS;
}

} // namespace quillery::fonts

// Verbs of font embedding: a text set in a font file, shaped, subset and
// embedded as a composite font into a new one-page PDF.
#include "qbench.hpp"

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/result.hpp"
#include "cos/document.hpp"
#include "cos/writer_full.hpp"
#include "fonts/embed.hpp"
#include "fonts/embedded_shaping.hpp"
#include "fonts/subset.hpp"
#include "fonts/utf.hpp"
#include "fonts/validate.hpp"

namespace {

using namespace quillery;
using cos::Array;
using cos::Dict;
using cos::Object;
using cos::ObjRef;

constexpr double FONT_SIZE = 24;
constexpr double LEFT = 72, BASELINE = 720;

// Four upper-case hexadecimal digits per UTF-16 unit.
std::string utf16_hex(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = fonts::utf::next(text, pos);
        if (c >= 0x10000)
            out += fmt::format("{:04X}{:04X}", 0xD800 + ((c - 0x10000) >> 10),
                               0xDC00 + ((c - 0x10000) & 0x3FF));
        else
            out += fmt::format("{:04X}", static_cast<std::uint32_t>(c));
    }
    return out;
}

// A number for content streams: four decimals at most, no trailing zeros.
std::string num(double v) {
    if (std::abs(v) < 0.00005) return "0";
    std::string s = fmt::format("{:.4f}", v);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Names the font just embedded as a subset (a tag of six letters from the
// Type0 font's object number), and drops the whole-program mark from its
// program stream so that it is never taken for the whole font.
cos::CosResult<std::string> mark_subset(cos::Document& doc, const Dict& fonts,
                                        const std::string& name) {
    const ObjRef type0 = *fonts.reference(name);
    const Dict font = *doc.dict(Object(type0));
    const ObjRef cid = *font.get("DescendantFonts")->as_array()->front().as_ref();
    const ObjRef descriptor = *doc.dict(Object(cid))->reference("FontDescriptor");
    const ObjRef program = *doc.dict(Object(descriptor))->reference("FontFile2");
    std::string tag;
    for (std::uint32_t n = type0.num, i = 0; i < 6; ++i, n /= 26)
        tag.push_back(static_cast<char>('A' + n % 26));
    const std::string tagged = tag + "+" + std::string(font.name("BaseFont").value_or("Font"));
    QTRY_VOID(doc.update_dict(program, [](Dict& d) { d.remove("QLFullFont"); }));
    QTRY_VOID(
        doc.update_dict(descriptor, [&](Dict& d) { d.set("FontName", Object::name(tagged)); }));
    QTRY_VOID(doc.update_dict(cid, [&](Dict& d) { d.set("BaseFont", Object::name(tagged)); }));
    QTRY_VOID(doc.update_dict(type0, [&](Dict& d) { d.set("BaseFont", Object::name(tagged)); }));
    return tagged;
}

int embed_text(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 3) return qbench::fail("usage: qbench embed-text FONTFILE TEXT OUT.pdf");
    auto program = qbench::read_input(pos[0]);
    if (!program) return 1;
    const std::string& text = pos[1];
    const auto start = std::chrono::steady_clock::now();

    const auto names = fonts::names(*program);
    if (!names) return qbench::fail(names.error().text());
    const auto shaped = fonts::shape(*program, text);
    if (!shaped) return qbench::fail(shaped.error().text());

    // One code per distinct (text, glyph); further glyphs of a cluster stand for U+200B.
    std::vector<fonts::MappingEntry> entries;
    std::map<std::pair<std::string, std::uint32_t>, std::size_t> codes;
    std::vector<std::size_t> shown;
    std::set<std::uint16_t> glyphs;
    for (const auto& g : shaped->glyphs) {
        const std::string entry_text = g.text.empty() ? "\u200B" : g.text;
        const auto [it, added] = codes.try_emplace({entry_text, g.gid}, entries.size() + 1);
        if (added) entries.push_back({entry_text, g.gid});
        shown.push_back(it->second);
        glyphs.insert(static_cast<std::uint16_t>(g.gid));
    }
    const auto subset = fonts::retain_gids(*program, glyphs);
    if (!subset) return qbench::fail(subset.error().text());

    cos::Document doc = cos::Document::new_empty();
    Dict fonts;
    const auto name = fonts::embed_mapping(doc, fonts, *subset, names->family, entries);
    if (!name) return qbench::fail(name.error().text());
    const auto tagged = mark_subset(doc, fonts, *name);
    if (!tagged) return qbench::fail(tagged.error().text());

    std::string content = "/Span << /ActualText <FEFF" + utf16_hex(text) + "> >> BDC\nBT\n";
    for (std::size_t i = 0; i < shaped->glyphs.size(); ++i) {
        const auto& g = shaped->glyphs[i];
        content +=
            fmt::format("/{} {} Tf 1 0 0 1 {} {} Tm <{:04X}> Tj\n", *name, num(FONT_SIZE),
                        num(LEFT + g.x * FONT_SIZE), num(BASELINE + g.y * FONT_SIZE), shown[i]);
    }
    content += "ET\nEMC\n";
    const ObjRef contents = doc.add(Object(cos::Stream::flate(Dict{}, base::as_span(content))));
    const ObjRef page = doc.add(Dict{{"Type", Object::name("Page")},
                                     {"Parent", Object(ObjRef{1, 0})},
                                     {"MediaBox", Object(Array{0, 0, 612, 792})},
                                     {"Resources", Object(Dict{{"Font", Object(fonts)}})},
                                     {"Contents", Object(contents)}});
    doc.set(1, 0,
            Dict{{"Type", Object::name("Pages")},
                 {"Kids", Object(Array{Object(page)})},
                 {"Count", Object(1)}});
    const auto bytes = cos::write_full_with_flate_level(doc, {}, cos::default_flate_level);
    if (!bytes) return qbench::fail(bytes.error().text());
    if (!qbench::write_output(pos[2], *bytes)) return 1;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    fmt::print(
        "font={} glyphs={} codes={} program_bytes={} subset_bytes={} pdf_bytes={} ms={:.2f}\n",
        *tagged, shaped->glyphs.size(), entries.size(), program->size(), subset->size(),
        bytes->size(), ms);
    return 0;
}

QBENCH_VERB("embed-text",
            "FONTFILE TEXT OUT.pdf  (TEXT shaped and set in the font, embedded as "
            "a subset composite font in a one-page PDF)",
            embed_text);

// A file mapped read-only, as hb-subset reads its input: reading it into a
// vector would zero-fill and copy several megabytes before any work starts.
class MappedFile {
public:
    static std::optional<MappedFile> open(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        struct stat st{};
        std::optional<MappedFile> out;
        if (::fstat(fd, &st) == 0 && st.st_size >= 0) {
            const auto size = static_cast<std::size_t>(st.st_size);
            void* data = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) out.emplace(MappedFile(data, size));
        }
        ::close(fd);
        return out;
    }
    MappedFile(MappedFile&& other) noexcept
        : data_(std::exchange(other.data_, nullptr))
        , size_(std::exchange(other.size_, 0)) {}
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile() {
        if (data_) ::munmap(data_, size_);
    }
    base::ByteSpan bytes() const { return {static_cast<const std::uint8_t*>(data_), size_}; }

private:
    MappedFile(void* data, std::size_t size)
        : data_(data)
        , size_(size) {}
    void* data_;
    std::size_t size_;
};

// Subsetting alone, for comparison with hb-subset --retain-gids: the first
// COUNT glyphs that the character map reaches, kept with their IDs.
int subset_glyphs(qbench::Args args) {
    const auto pos = qbench::positional(args);
    if (pos.size() != 3) return qbench::fail("usage: qbench subset-glyphs FONTFILE COUNT OUT.ttf");
    const auto file = MappedFile::open(pos[0]);
    if (!file) return qbench::fail("cannot read " + pos[0]);
    const base::ByteSpan program = file->bytes();
    const std::size_t want = std::stoul(pos[1]);
    std::set<std::uint16_t> glyphs;
    for (std::uint16_t g = 1; glyphs.size() < want && g < 0xFFFF; ++g) glyphs.insert(g);
    const auto start = std::chrono::steady_clock::now();
    const auto subset = fonts::retain_gids(program, glyphs);
    if (!subset) return qbench::fail(subset.error().text());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!qbench::write_output(pos[2], *subset)) return 1;
    fmt::print("glyphs={} program_bytes={} subset_bytes={} ms={:.2f}\n", glyphs.size(),
               program.size(), subset->size(), ms);
    return 0;
}

QBENCH_VERB("subset-glyphs", "FONTFILE COUNT OUT.ttf  (glyphs 1..COUNT kept with their IDs)",
            subset_glyphs);

} // namespace

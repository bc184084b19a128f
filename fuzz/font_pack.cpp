// Font packs are folders anyone can drop beside the program: outside data. The
// input is either a manifest, loaded against a pack holding one valid font
// and its notice, or (after a first line "FONT") a font file, put in a pack
// whose manifest names it with its true checksum so that it reaches the face
// validation. A pack either loads whole or gives one message; whatever it
// does, it reads only inside the pack and within its budget.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "fonts/installed.hpp"
#include "fonts/test_programs.hpp"

namespace {

using namespace quillery;
namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One pack folder per process, with a valid font and its OFL notice.
const fs::path& pack() {
    static const fs::path dir = [] {
        const fs::path d =
            fs::temp_directory_path() / fmt::format("quillery-fuzz-pack-{}", ::getpid());
        fs::create_directories(d / "sub");
        fonts::test::Program p;
        p.names = {{.id = 1, .text = "Test Sans"}, {.id = 13, .text = "SIL Open Font License"}};
        write(d / "a.ttf", p.build());
        write(d / "OFL.txt",
              "This Font Software is licensed under the SIL Open Font License, Version 1.1.\n");
        write(d / "sub" / "OFL.txt", "SIL OPEN FONT LICENSE VERSION 1.1\n");
        std::atexit([] { fs::remove_all(pack()); });
        return fs::canonical(d);
    }();
    return dir;
}

void check(const fs::path& dir, std::uint64_t start) {
    std::uint64_t budget = start;
    auto report = fonts::installed::load_pack(dir, "fuzz", budget);
    if (budget > start) std::abort();
    if (report) {
        if (report->fonts.empty() || !report->skipped.empty()) std::abort();
        if (report->licenses.empty() || report->licenses.size() > report->fonts.size())
            std::abort();
        for (const auto& f : report->fonts)
            if (f.family.empty() || f.scripts.empty() || f.data.empty()) std::abort();
    } else if (report.error().text().empty()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const fs::path& dir = pack();
    if (input.starts_with("FONT\n")) {
        const std::string_view font = input.substr(5);
        write(dir / "b.ttf", font);
        const std::string sum = fonts::installed::sha256_hex(
            base::ByteSpan(reinterpret_cast<const std::uint8_t*>(font.data()), font.size()));
        write(dir / "manifest.txt", fmt::format("Test Sans | Regular | b.ttf | Latn | OFL-1.1 | "
                                                "OFL.txt | {} | https://example.org/b\n",
                                                sum));
    } else {
        write(dir / "manifest.txt", input);
        // The manifest's parts on their own.
        (void)fonts::installed::read_pins(input);
        std::size_t start = 0;
        for (std::size_t line = 0; start <= input.size() && line < 256; ++line) {
            const std::size_t end = std::min(input.find('\n', start), input.size());
            (void)fonts::installed::parse_face_line(
                fonts::installed::trim_white(input.substr(start, end - start)), line);
            start = end + 1;
        }
    }
    check(dir, fonts::installed::MAX_TOTAL_READ);
    check(dir, size % 4096); // a budget that runs out part way
    return 0;
}

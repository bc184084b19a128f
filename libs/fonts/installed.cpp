#include "fonts/installed.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/log.hpp"
#include "fonts/utf.hpp"

namespace quillery::fonts {
namespace installed {
namespace {

constexpr std::string_view PIN_PREFIX = "# license-sha256:";
constexpr std::string_view SEPARATOR = " | ";

std::string os_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

FontError fail(std::string_view message) {
    return FontError(std::string(message));
}

bool is_white(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool has_control(std::string_view text) {
    bool found = false;
    utf::for_each(text, [&](char32_t c) {
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) found = true;
    });
    return found;
}

bool hex64(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// The lines of a manifest: LF ends a line, a CR right before it is dropped.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::string_view line : split(text, "\n")) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
    }
    return out;
}

bool valid_pack_name(std::string_view name) {
    return !name.empty() && name.size() <= MAX_PACK_NAME &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
}

} // namespace

std::string_view trim_white(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        if (!is_white(utf::next(text, pos))) {
            begin = std::min(begin, at);
            end = pos;
        }
    }
    return begin >= end ? std::string_view{} : text.substr(begin, end - begin);
}

void reject(DirectoryReport& report, std::string_view name, std::string_view message) {
    std::string line = fmt::format("installed font pack {} skipped: {}", name, message);
    base::log::warn(LOG_TARGET, "{}", line);
    report.skipped.push_back(std::move(line));
}

FontResult<std::map<std::string, std::string>> read_pins(std::string_view manifest) {
    std::map<std::string, std::string> pins;
    for (const std::string_view raw : lines(manifest)) {
        const std::string_view line = trim_white(raw);
        if (!line.starts_with(PIN_PREFIX)) continue;
        const std::string_view rest = trim_white(line.substr(PIN_PREFIX.size()));
        const std::size_t at = rest.find(SEPARATOR);
        if (at == std::string_view::npos)
            return std::unexpected(fail("malformed OFL SHA-256 comment"));
        const std::string_view path = rest.substr(0, at);
        const std::string_view digits = rest.substr(at + SEPARATOR.size());
        if (path.size() > MAX_PACK_PATH || !hex64(digits) || pins.size() >= MAX_NOTICE_PINS)
            return std::unexpected(fail("invalid OFL SHA-256 comment"));
        if (!pins.emplace(std::string(path), ascii_lower(digits)).second)
            return std::unexpected(fail("duplicate OFL SHA-256 comment"));
    }
    return pins;
}

FontResult<FaceLine> parse_face_line(std::string_view line, std::size_t faces_so_far) {
    if (line.size() > MAX_FACE_LINE || faces_so_far >= MAX_PACK_FACES)
        return std::unexpected(fail("manifest exceeds the line or face limit"));
    std::vector<std::string_view> fields = split(line, SEPARATOR);
    if (fields.size() != 8)
        return std::unexpected(fail("manifest needs exactly eight dorix-fonts fields per face"));
    for (std::string_view& f : fields) f = trim_white(f);
    const auto name_ok = [](std::string_view s) {
        return !s.empty() && s.size() <= MAX_FAMILY_BYTES && !has_control(s);
    };
    if (!name_ok(fields[0]) || !name_ok(fields[1]) || barred_family(fields[0]))
        return std::unexpected(
            fail("manifest family or style is invalid or excluded by the asset policy"));
    const std::string_view source = fields[7];
    if (fields[4] != "OFL-1.1" || source.size() < MIN_SOURCE_BYTES ||
        source.size() > MAX_SOURCE_BYTES || !source.starts_with("https://") || has_control(source))
        return std::unexpected(fail("installed packs require OFL-1.1 and an HTTPS source URL"));
    if (!hex64(fields[6])) return std::unexpected(fail("manifest must contain a 64-digit SHA-256"));
    FaceLine out;
    for (const std::string_view code : split(fields[3], ",")) {
        const std::string_view c = trim_white(code);
        if (c.size() != 4 || !std::all_of(c.begin(), c.end(), ascii_letter) ||
            out.scripts.size() >= MAX_FACE_SCRIPTS)
            return std::unexpected(fail("manifest scripts must be ISO 15924 four-letter codes"));
        out.scripts.emplace_back(c);
    }
    out.family = fields[0];
    out.style = fields[1];
    out.font_path = fields[2];
    out.notice_path = fields[5];
    out.checksum = fields[6];
    out.source = source;
    return out;
}

FontResult<DirectoryReport> load_pack(const std::filesystem::path& pack, std::string_view name,
                                      std::uint64_t& budget) {
    struct stat st {};
    if (::lstat(pack.c_str(), &st) != 0) return std::unexpected(FontError(os_text(errno)));
    if (!S_ISDIR(st.st_mode))
        return std::unexpected(fail("pack must be a real directory, not a link"));
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(pack, ec);
    if (ec) return std::unexpected(FontError(ec.message()));
    auto dir = PackDir::open(canonical);
    if (!dir) return std::unexpected(dir.error());

    PackState state;
    state.pack = std::string(name);
    state.start_budget = budget;
    auto manifest = read_bounded(*dir, "manifest.txt", MAX_MANIFEST_BYTES, budget);
    if (!manifest) return std::unexpected(manifest.error());
    const std::string text(manifest->bytes.begin(), manifest->bytes.end());
    if (!utf::valid(text)) return std::unexpected(fail("manifest must be UTF-8"));
    auto pins = read_pins(text);
    if (!pins) return std::unexpected(pins.error());
    state.pins = std::move(*pins);

    DirectoryReport report;
    std::set<std::pair<std::string, std::string>> faces;
    std::set<std::string> font_paths;
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = trim_white(raw);
        if (line.empty() || line.starts_with('#')) continue;
        auto face = parse_face_line(line, report.fonts.size());
        if (!face) return std::unexpected(face.error());
        if (!faces.emplace(ascii_lower(face->family), ascii_lower(face->style)).second ||
            !font_paths.insert(face->font_path).second)
            return std::unexpected(fail("manifest repeats a face or font path"));
        auto accepted = validate_face(*dir, budget, state, *face);
        if (!accepted) return std::unexpected(accepted.error());
        report.fonts.push_back(std::move(accepted->font));
        if (accepted->license) report.licenses.push_back(std::move(*accepted->license));
    }
    if (report.fonts.empty()) return std::unexpected(fail("manifest contains no font faces"));
    return report;
}

DirectoryReport inspect_directory(const std::filesystem::path& folder) {
    DirectoryReport report;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            base::log::debug(LOG_TARGET,
                             "installed font packs skipped: optional fonts directory is absent");
        } else {
            reject(report, "root", os_text(errno));
        }
        return report;
    }
    if (!S_ISDIR(st.st_mode)) {
        reject(report, "root", "the font directory must be a real directory, not a link");
        return report;
    }
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(folder, ec);
    if (ec) {
        reject(report, "root", ec.message());
        return report;
    }
    const int fd = ::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reject(report, "root", os_text(errno));
        return report;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        reject(report, "root", os_text(error));
        return report;
    }
    std::vector<std::string> names;
    int read_error = 0;
    while (names.size() <= MAX_PACK_ENTRIES) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            read_error = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    if (read_error != 0) {
        reject(report, "root", os_text(read_error));
        return report;
    }
    if (names.size() > MAX_PACK_ENTRIES) {
        reject(report, "root", "more than 32 pack directory entries");
        return report;
    }
    std::sort(names.begin(), names.end());

    std::uint64_t budget = MAX_TOTAL_READ;
    for (const std::string& name : names) {
        // A name that is not UTF-8 is refused like any other bad name, and
        // never printed.
        if (!utf::valid(name) || !valid_pack_name(name)) {
            reject(report, "invalid-name",
                   "pack names must use lowercase ASCII letters, digits or hyphens");
            continue;
        }
        auto pack = load_pack(canonical / name, name, budget);
        if (!pack) {
            reject(report, name, pack.error().text());
            continue;
        }
        if (report.fonts.size() + pack->fonts.size() > MAX_INSTALLED_FACES) {
            reject(report, name, "more than 512 installed faces");
            continue;
        }
        std::move(pack->fonts.begin(), pack->fonts.end(), std::back_inserter(report.fonts));
        std::move(pack->licenses.begin(), pack->licenses.end(),
                  std::back_inserter(report.licenses));
    }
    return report;
}

Catalog into_catalog(DirectoryReport report) {
    Catalog out;
    out.faces.reserve(report.fonts.size());
    for (ValidatedFont& font : report.fonts) {
        const std::string label = font.family + " " + font.style;
        auto file = std::make_shared<const FontFile>(label, base::share(std::move(font.data)));
        out.faces.push_back(DorixFont{std::move(font.family), std::move(font.style),
                                      std::move(font.scripts), std::move(file)});
        out.files.push_back(std::move(font.file));
    }
    out.licenses = std::move(report.licenses);
    return out;
}

const Catalog& catalog() {
    // Built once; the records are handed out by reference for the rest of the
    // process.
    static const Catalog* const built = [] {
        std::error_code ec;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec || !program.has_parent_path()) {
            base::log::warn(LOG_TARGET,
                            "installed font packs skipped: executable directory is unavailable");
            return new Catalog();
        }
        return new Catalog(into_catalog(inspect_directory(program.parent_path() / "fonts")));
    }();
    return *built;
}

} // namespace installed

std::span<const DorixFont> installed_faces() {
    return installed::catalog().faces;
}

} // namespace quillery::fonts

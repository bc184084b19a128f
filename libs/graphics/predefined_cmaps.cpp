#include "graphics/predefined_cmaps.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "fonts/cmap.hpp"

namespace quillery::graphics {
namespace {

// A CMap name that is safe as a file name.
bool plain_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

std::optional<base::SharedBuffer> read_small_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > fonts::MAX_PREDEFINED_FILE) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    base::ByteVector bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
    return base::share(std::move(bytes));
}

// The file of a predefined CMap: <folder>/<collection>/<name>.
std::optional<base::SharedBuffer> find_cmap_file(std::string_view name) {
    if (!plain_name(name)) return std::nullopt;
    for (const auto& folder : fonts::cmap_folders()) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (!it->is_directory(ec)) continue;
            if (auto bytes = read_small_file(it->path() / std::string(name))) return bytes;
        }
    }
    return std::nullopt;
}

// The resolver's own cache of CMap files, misses included.
struct CMapFiles {
    std::mutex mutex;
    std::map<std::string, std::optional<base::SharedBuffer>, std::less<>> entries;

    std::optional<base::SharedBuffer> get(std::string_view name) {
        {
            std::lock_guard lock(mutex);
            if (auto it = entries.find(name); it != entries.end()) return it->second;
        }
        auto bytes = find_cmap_file(name);
        std::lock_guard lock(mutex);
        if (entries.size() < fonts::MAX_CACHED_PREDEFINED)
            entries.emplace(std::string(name), bytes);
        return bytes;
    }
};

// The name written before the first "usecmap", if any.
std::optional<std::string> usecmap_name(base::ByteSpan text) {
    fonts::Lexer lexer(text);
    std::string_view last_name;
    while (auto tok = lexer.next()) {
        const std::string_view before = last_name;
        last_name = {};
        if (tok->kind != fonts::Tok::Kind::Word) continue;
        if (tok->word.starts_with('/'))
            last_name = tok->word.substr(1);
        else if (tok->is_word("usecmap") && !before.empty())
            return std::string(before);
    }
    return std::nullopt;
}

} // namespace

void add_parent_cmap(fonts::EncodingCMap& out, const fonts::EncodingCMap& parent) {
    for (const fonts::CodeRange& r : parent.codespace) {
        if (out.codespace.size() >= fonts::MAX_CODESPACE_RANGES) break;
        if (std::find(out.codespace.begin(), out.codespace.end(), r) == out.codespace.end())
            out.codespace.push_back(r);
    }
    for (const auto& e : parent.cids) {
        if (out.cids.size() >= fonts::MAX_CID_RANGES) break;
        out.cids.push_back(e);
    }
    if (out.collection.empty()) out.collection = parent.collection;
}

namespace {

std::optional<DrawCMap> predefined_at(std::string_view name, const CMapResolver& resolver,
                                      unsigned depth) {
    if (name == "Identity-H") return identity_cmap(false);
    if (name == "Identity-V") return identity_cmap(true);
    if (depth > fonts::MAX_USECMAP_DEPTH) return std::nullopt;
    const auto bytes = resolver(name);
    if (!bytes || !*bytes) return std::nullopt;
    return read_draw_cmap(**bytes, resolver, depth);
}

} // namespace

DrawCMap identity_cmap(bool vertical) {
    DrawCMap out;
    out.cmap.codespace.push_back({2, std::string("\0\0", 2), std::string("\xFF\xFF", 2)});
    out.cmap.cids.push_back({0, 0xFFFF, 0});
    out.vertical = vertical;
    return out;
}

bool cmap_text_vertical(base::ByteSpan text) {
    fonts::Lexer lexer(text);
    bool after_key = false;
    while (auto tok = lexer.next()) {
        if (after_key) {
            if (tok->kind == fonts::Tok::Kind::Word) {
                if (const auto n = fonts::number(*tok)) return *n == 1;
            }
            after_key = false;
        }
        if (tok->is_word("/WMode")) after_key = true;
    }
    return false;
}

DrawCMap read_draw_cmap(base::ByteSpan text, const CMapResolver& resolver, unsigned depth) {
    DrawCMap out;
    // At the deepest level the fonts reader follows no usecmap of its own:
    // parents come from the resolver below.
    fonts::read_encoding_cmap(text, out.cmap, fonts::MAX_USECMAP_DEPTH);
    out.vertical = cmap_text_vertical(text);
    if (const auto parent_name = usecmap_name(text);
        parent_name && depth < fonts::MAX_USECMAP_DEPTH) {
        if (const auto parent = predefined_at(*parent_name, resolver, depth + 1))
            add_parent_cmap(out.cmap, parent->cmap);
    }
    return out;
}

std::optional<DrawCMap> predefined_draw_cmap(std::string_view name, const CMapResolver& resolver) {
    return predefined_at(name, resolver, 0);
}

SharedCMapResolver default_cmap_resolver() {
    auto files = std::make_shared<CMapFiles>();
    return std::make_shared<const CMapResolver>(
        [files](std::string_view name) { return files->get(name); });
}

} // namespace quillery::graphics

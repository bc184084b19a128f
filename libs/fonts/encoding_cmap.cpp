#include "fonts/encoding_cmap.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

namespace quillery::fonts {
namespace {

// The big-endian value of a hex string's last four bytes.
std::uint32_t value_of(const std::string& bytes) {
    std::uint32_t v = 0;
    for (const char c : bytes) v = v << 8 | static_cast<std::uint8_t>(c);
    return v;
}

// A CMap or collection name that is safe as a file name.
bool plain_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > MAX_PREDEFINED_FILE) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
    return bytes;
}

std::shared_ptr<const EncodingCMap> identity() {
    auto m = std::make_shared<EncodingCMap>();
    m->codespace.push_back({2, std::string("\0\0", 2), std::string("\xFF\xFF", 2)});
    m->cids.push_back({0, 0xFFFF, 0});
    return m;
}

// A small per-process cache of what was read from the predefined files,
// misses included.
template <class T>
class PredefinedCache {
public:
    template <class Load>
    std::shared_ptr<const T> get(std::string_view name, Load&& load) {
        {
            std::lock_guard lock(mutex_);
            if (auto it = entries_.find(name); it != entries_.end()) return it->second;
        }
        // Loaded outside the lock: a usecmap chain loads its parents through
        // the same cache.
        std::shared_ptr<const T> value = load();
        std::lock_guard lock(mutex_);
        if (entries_.size() < MAX_CACHED_PREDEFINED) entries_.emplace(std::string(name), value);
        return value;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const T>, std::less<>> entries_;
};

PredefinedCache<EncodingCMap>& cmap_cache() {
    static PredefinedCache<EncodingCMap> cache;
    return cache;
}

PredefinedCache<CidCollectionText>& text_cache() {
    static PredefinedCache<CidCollectionText> cache;
    return cache;
}

std::shared_ptr<const EncodingCMap> load_predefined(std::string_view name, unsigned depth) {
    if (name == "Identity-H" || name == "Identity-V") return identity();
    if (!plain_name(name) || depth > MAX_USECMAP_DEPTH) return nullptr;
    for (const auto& folder : cmap_folders()) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (!it->is_directory(ec)) continue;
            auto text = read_small_file(it->path() / std::string(name));
            if (!text) continue;
            auto m = std::make_shared<EncodingCMap>();
            read_encoding_cmap(base::as_span(*text), *m, depth);
            m->collection = it->path().filename().string();
            return m;
        }
    }
    return nullptr;
}

std::shared_ptr<const EncodingCMap> predefined_at(std::string_view name, unsigned depth) {
    return cmap_cache().get(name, [&] { return load_predefined(name, depth); });
}

} // namespace

std::vector<std::filesystem::path> cmap_folders() {
    return {"/usr/share/poppler/cMap"};
}

std::vector<std::filesystem::path> cid_text_folders() {
    return {"/usr/share/poppler/cidToUnicode"};
}

std::optional<std::uint32_t> number(const Tok& token) {
    if (token.kind != Tok::Kind::Word) return std::nullopt;
    std::string_view w = token.word;
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    if (w.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : w) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

void read_encoding_cmap(base::ByteSpan text, EncodingCMap& out, unsigned depth) {
    Lexer lexer(text);
    std::shared_ptr<const EncodingCMap> parent;
    std::string_view last_name;
    while (auto tok = lexer.next()) {
        // usecmap takes the name written just before it.
        const std::string_view name_before = last_name;
        last_name = {};
        if (tok->kind != Tok::Kind::Word) continue;
        if (tok->word.starts_with('/')) {
            last_name = tok->word.substr(1);
        } else if (tok->is_word("usecmap")) {
            if (!parent && !name_before.empty() && depth < MAX_USECMAP_DEPTH)
                parent = predefined_at(name_before, depth + 1);
        } else if (tok->is_word("begincodespacerange")) {
            while (auto e = entry<2>(lexer, "endcodespacerange")) {
                const Tok &lo = (*e)[0], &hi = (*e)[1];
                if (lo.kind != Tok::Kind::Hex || hi.kind != Tok::Kind::Hex ||
                    lo.hex.size() != hi.hex.size())
                    continue;
                if (out.codespace.size() < MAX_CODESPACE_RANGES)
                    out.codespace.push_back({lo.hex.size(), lo.hex, hi.hex});
            }
        } else if (tok->is_word("begincidrange")) {
            while (auto e = entry<3>(lexer, "endcidrange")) {
                const Tok &lo = (*e)[0], &hi = (*e)[1];
                const auto cid = number((*e)[2]);
                if (lo.kind != Tok::Kind::Hex || hi.kind != Tok::Kind::Hex || !cid) continue;
                if (out.cids.size() < MAX_CID_RANGES)
                    out.cids.push_back({value_of(lo.hex), value_of(hi.hex), *cid});
            }
        } else if (tok->is_word("begincidchar")) {
            while (auto e = entry<2>(lexer, "endcidchar")) {
                const auto cid = number((*e)[1]);
                if ((*e)[0].kind != Tok::Kind::Hex || !cid) continue;
                const std::uint32_t code = value_of((*e)[0].hex);
                if (out.cids.size() < MAX_CID_RANGES) out.cids.push_back({code, code, *cid});
            }
        }
    }
    if (!parent) return;
    // The CMap's own ranges come first: they override what it uses.
    for (const CodeRange& r : parent->codespace) {
        if (out.codespace.size() >= MAX_CODESPACE_RANGES) break;
        if (std::find(out.codespace.begin(), out.codespace.end(), r) == out.codespace.end())
            out.codespace.push_back(r);
    }
    for (const auto& e : parent->cids) {
        if (out.cids.size() >= MAX_CID_RANGES) break;
        out.cids.push_back(e);
    }
    if (out.collection.empty()) out.collection = parent->collection;
}

void sort_by_length(std::vector<CodeRange>& ranges) {
    // A plain sort over (length, position): stable without a temporary buffer.
    std::vector<std::pair<std::size_t, std::size_t>> keys;
    keys.reserve(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) keys.emplace_back(ranges[i].length, i);
    std::sort(keys.begin(), keys.end());
    std::vector<CodeRange> sorted;
    sorted.reserve(ranges.size());
    for (const auto& key : keys) sorted.push_back(std::move(ranges[key.second]));
    ranges = std::move(sorted);
}

void parse_cmap(base::ByteSpan cmap, Metrics& m) {
    EncodingCMap read;
    read_encoding_cmap(cmap, read);
    sort_by_length(read.codespace);
    if (!read.codespace.empty()) {
        m.code_space.kind = Codes::Kind::Ranges;
        m.code_space.ranges = std::move(read.codespace);
    }
    m.cid_ranges.entries = std::move(read.cids);
    m.cid_ranges.rebuild();
}

std::shared_ptr<const EncodingCMap> predefined_cmap(std::string_view name) {
    return predefined_at(name, 0);
}

std::shared_ptr<const CidCollectionText> collection_text(std::string_view collection) {
    return text_cache().get(collection, [&]() -> std::shared_ptr<const CidCollectionText> {
        if (!plain_name(collection)) return nullptr;
        for (const auto& folder : cid_text_folders()) {
            auto text = read_small_file(folder / std::string(collection));
            if (!text) continue;
            auto out = std::make_shared<CidCollectionText>();
            out->name = std::string(collection);
            std::size_t pos = 0;
            while (pos < text->size() && out->by_cid.size() < MAX_COLLECTION_CIDS) {
                std::size_t end = text->find('\n', pos);
                if (end == std::string::npos) end = text->size();
                std::vector<char32_t> chars;
                std::uint32_t v = 0;
                bool digits = false;
                for (std::size_t i = pos; i <= end; ++i) {
                    const char c = i < end ? (*text)[i] : ' ';
                    int d = -1;
                    if (c >= '0' && c <= '9') d = c - '0';
                    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
                    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
                    if (d >= 0) {
                        v = (v << 4 | static_cast<std::uint32_t>(d)) & 0x1FFFFF;
                        digits = true;
                    } else if (digits) {
                        // 0 stands for "no text"; surrogates are not characters.
                        if (v != 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF))
                            chars.push_back(v);
                        v = 0;
                        digits = false;
                    }
                }
                out->by_cid.push_back(std::move(chars));
                pos = end + 1;
            }
            return out;
        }
        return nullptr;
    });
}

} // namespace quillery::fonts

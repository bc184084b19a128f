// The JBIG2 decoder over jbig2dec, with the globals stream as a global
// context. Every allocation goes through a counting allocator that refuses
// past a cap, so a hostile page or symbol dictionary cannot take more than
// its share of memory.
#include <fmt/format.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "filters/image_codecs.hpp"

extern "C" {
#include <jbig2.h>
}
// jbig2.h defines `inline` away for old C compilers.
#undef inline

namespace quillery::filters::jbig2 {
namespace {

constexpr std::string_view filter_name = "JBIG2Decode";

// jbig2dec's working memory: the page image (about the output's size), the
// symbol dictionaries and the region bitmaps may take twice the output limit
// plus this for tables and small pages, and never more than the hard cap.
// Decoding time follows the memory (a hostile symbol dictionary decodes
// bitmaps until the cap refuses), so the allowance is kept small.
constexpr std::uint64_t memory_allowance = 8u << 20;
constexpr std::uint64_t memory_hard_cap = 1u << 30;

// jbig2dec reports each step it takes (segments, height classes, regions)
// to the message callback; a stream may make it report this many plus a
// number per input byte. Some damaged symbol dictionaries make it loop
// without end, reporting each round: the budget stops those.
constexpr std::uint64_t message_allowance = 1u << 20;
constexpr std::uint64_t messages_per_byte = 64;

// Every block is linked into the state's list, so that a decoding stopped
// in the middle can still be freed; the header keeps malloc's alignment.
struct Block {
    Block* prev;
    Block* next;
    std::size_t size;
};
constexpr std::size_t header = (sizeof(Block) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

struct State {
    Jbig2Allocator allocator; // first: jbig2dec hands back this pointer
    std::uint64_t used = 0;
    std::uint64_t cap = 0;
    bool refused = false;
    Block* blocks = nullptr;
    std::uint64_t messages_left = 0;
    bool stopped = false;
    std::jmp_buf jump;
    std::string fatal;
    std::vector<std::string> warnings;

    void link(Block* b) {
        b->prev = nullptr;
        b->next = blocks;
        if (blocks != nullptr) blocks->prev = b;
        blocks = b;
    }
    void unlink(Block* b) {
        if (b->prev != nullptr) b->prev->next = b->next;
        if (b->next != nullptr) b->next->prev = b->prev;
        if (blocks == b) blocks = b->next;
    }
    // Frees what a stopped decoding left behind.
    void free_all() {
        while (blocks != nullptr) {
            Block* b = blocks;
            blocks = b->next;
            std::free(b);
        }
        used = 0;
    }
};

State& state_of(Jbig2Allocator* a) {
    return *reinterpret_cast<State*>(a);
}

Block* block_of(void* p) {
    return reinterpret_cast<Block*>(static_cast<unsigned char*>(p) - header);
}

void* payload(Block* b) {
    return reinterpret_cast<unsigned char*>(b) + header;
}

void* allocate(Jbig2Allocator* a, std::size_t size) {
    State& s = state_of(a);
    if (size > s.cap - s.used || size > s.cap) {
        s.refused = true;
        return nullptr;
    }
    auto* b = static_cast<Block*>(std::malloc(size + header));
    if (b == nullptr) {
        s.refused = true;
        return nullptr;
    }
    b->size = size;
    s.link(b);
    s.used += size;
    return payload(b);
}

void release(Jbig2Allocator* a, void* p) {
    if (p == nullptr) return;
    State& s = state_of(a);
    Block* b = block_of(p);
    s.unlink(b);
    s.used -= b->size;
    std::free(b);
}

void* reallocate(Jbig2Allocator* a, void* p, std::size_t size) {
    if (p == nullptr) return allocate(a, size);
    State& s = state_of(a);
    Block* b = block_of(p);
    const std::size_t old = b->size;
    if (size > old && (size - old > s.cap - s.used || size > s.cap)) {
        s.refused = true;
        return nullptr;
    }
    s.unlink(b);
    auto* grown = static_cast<Block*>(std::realloc(b, size + header));
    if (grown == nullptr) {
        s.link(b);
        s.refused = true;
        return nullptr;
    }
    grown->size = size;
    s.link(grown);
    s.used = s.used - old + size;
    return payload(grown);
}

void on_message(void* data, const char* msg, Jbig2Severity severity, uint32_t) {
    auto& s = *static_cast<State*>(data);
    // Out of budget: back to run() across jbig2dec's frames (plain C, no
    // destructors to skip); nothing is created in this frame before it.
    if (s.messages_left == 0) {
        s.stopped = true;
        std::longjmp(s.jump, 1);
    }
    --s.messages_left;
    if (msg == nullptr) return;
    if (severity == JBIG2_SEVERITY_FATAL) {
        if (s.fatal.empty()) s.fatal = msg;
    } else if (severity == JBIG2_SEVERITY_WARNING) {
        if (s.warnings.size() < max_codec_warnings) s.warnings.emplace_back(msg);
    }
}

// Owners of jbig2dec's objects, freed in the right order.
struct Contexts {
    Jbig2Ctx* page = nullptr;
    Jbig2GlobalCtx* globals = nullptr;
    Jbig2Image* image = nullptr;
    ~Contexts() {
        if (image != nullptr) jbig2_release_page(page, image);
        if (page != nullptr) jbig2_ctx_free(page);
        if (globals != nullptr) jbig2_global_ctx_free(globals);
    }
};

// Runs jbig2dec over the globals and the page. After a stop for the message
// budget its objects are in no state to be used: they are all freed here
// and the contexts emptied.
void run(State& s, Contexts& ctx, ByteSpan globals, ByteSpan data) {
    if (setjmp(s.jump) != 0) {
        ctx.image = nullptr;
        ctx.page = nullptr;
        ctx.globals = nullptr;
        s.free_all();
        return;
    }
    if (!globals.empty()) {
        Jbig2Ctx* g = jbig2_ctx_new(&s.allocator, JBIG2_OPTIONS_EMBEDDED, nullptr, on_message, &s);
        if (g == nullptr) return;
        jbig2_data_in(g, globals.data(), globals.size());
        ctx.globals = jbig2_make_global_ctx(g);
    }
    ctx.page = jbig2_ctx_new(&s.allocator, JBIG2_OPTIONS_EMBEDDED, ctx.globals, on_message, &s);
    if (ctx.page == nullptr) return;
    if (!data.empty()) jbig2_data_in(ctx.page, data.data(), data.size());
    // A page without its end-of-page segment is taken as it stands.
    jbig2_complete_page(ctx.page);
    ctx.image = jbig2_page_out(ctx.page);
}

std::uint32_t be32(ByteSpan d, std::size_t at) {
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) |
           (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
}

// Segment types whose data starts with a region's width and height.
bool is_region(std::uint8_t type) {
    switch (type) {
    case 4:
    case 6:
    case 7:
    case 20:
    case 22:
    case 23:
    case 36:
    case 38:
    case 39:
    case 40:
    case 42:
    case 43: return true;
    default: return false;
    }
}

// Symbols a stream may place (text-region instances and halftone grid
// cells together): a page of small print has tens of thousands, and each
// costs jbig2dec a decoding step even after the data has run out, so a
// hostile count in a few bytes could keep it busy for minutes.
constexpr std::uint64_t max_placements = 1u << 22;

std::uint16_t be16(ByteSpan d, std::size_t at) {
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

// The symbols a text or halftone region segment places, from its data.
std::uint64_t placements(std::uint8_t type, ByteSpan body) {
    constexpr std::size_t region_info = 17;
    if (type == 4 || type == 6 || type == 7) {
        if (body.size() < region_info + 2) return 0;
        const std::uint16_t flags = be16(body, region_info);
        std::size_t at = region_info + 2;
        if ((flags & 0x0001) != 0) at += 2;                          // Huffman table choices
        if ((flags & 0x0002) != 0 && (flags & 0x8000) == 0) at += 4; // refinement AT pixels
        return at + 4 <= body.size() ? be32(body, at) : 0;
    }
    if (type == 20 || type == 22 || type == 23) {
        if (body.size() < region_info + 9) return 0;
        return std::uint64_t{be32(body, region_info + 1)} * be32(body, region_info + 5);
    }
    return 0;
}

// Walks the segment headers of an embedded stream and refuses, before
// jbig2dec allocates anything, a page or region whose bitmap would pass the
// output limit, and streams that place more symbols than max_placements.
// Stops quietly where the headers cannot be followed (a segment of unknown
// length, damage): jbig2dec reports those itself.
std::optional<FilterError> check_sizes(ByteSpan d, std::uint64_t limit, std::uint64_t& placed) {
    std::size_t at = 0;
    while (at + 6 <= d.size()) {
        const std::uint32_t number = be32(d, at);
        const std::uint8_t flags = d[at + 4];
        const std::uint8_t type = flags & 0x3F;
        std::size_t pos = at + 5;
        std::uint64_t referred = d[pos] >> 5;
        if (referred == 7) {
            if (pos + 4 > d.size()) return std::nullopt;
            referred = be32(d, pos) & 0x1FFFFFFF;
            pos += 4 + (referred + 8) / 8;
        } else {
            pos += 1;
        }
        const std::size_t ref_size = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        if (referred > d.size()) return std::nullopt;
        pos += static_cast<std::size_t>(referred) * ref_size;
        pos += (flags & 0x40) != 0 ? 4 : 1;
        if (pos + 4 > d.size()) return std::nullopt;
        const std::uint32_t length = be32(d, pos);
        pos += 4;
        if ((type == 48 || is_region(type)) && pos + 8 <= d.size()) {
            const std::uint32_t width = be32(d, pos), height = be32(d, pos + 4);
            // A striped page of unknown height grows with its stripes.
            if (!(type == 48 && height == 0xFFFFFFFF)) {
                if ((std::uint64_t{width} + 7) / 8 * height > limit)
                    return FilterError::limit_exceeded(limit);
            }
        }
        placed += placements(type, d.subspan(pos, std::min<std::size_t>(length, d.size() - pos)));
        if (placed > max_placements) {
            return FilterError::corrupt(
                std::string(filter_name),
                fmt::format("more than {} symbol placements", max_placements));
        }
        if (length == 0xFFFFFFFF || length > d.size() - pos) return std::nullopt;
        at = pos + length;
    }
    return std::nullopt;
}

} // namespace

std::expected<DecodedImage, FilterError> decode(ByteSpan data, const Params& params,
                                                std::uint64_t limit) {
    const auto corrupt = [](std::string detail) {
        return std::unexpected(FilterError::corrupt(std::string(filter_name), std::move(detail)));
    };
    std::uint64_t placed = 0;
    for (const ByteSpan part : {params.globals, data}) {
        if (auto refused = check_sizes(part, limit, placed)) return std::unexpected(*refused);
    }
    auto state = std::make_unique<State>();
    state->allocator = {allocate, release, reallocate};
    const std::uint64_t wanted = limit > (memory_hard_cap - memory_allowance) / 2
                                     ? memory_hard_cap
                                     : 2 * limit + memory_allowance;
    state->cap = std::min(wanted, memory_hard_cap);
    state->messages_left = message_allowance +
                           messages_per_byte * (std::uint64_t{params.globals.size()} + data.size());
    Contexts ctx;
    run(*state, ctx, params.globals, data);
    if (state->stopped) {
        return corrupt(fmt::format("decoding did not end within {} steps",
                                   message_allowance +
                                       messages_per_byte *
                                           (std::uint64_t{params.globals.size()} + data.size())));
    }
    if (ctx.page == nullptr) return std::unexpected(FilterError::limit_exceeded(limit));
    // A refused allocation left the page incomplete, whatever came out.
    if (state->refused) return std::unexpected(FilterError::limit_exceeded(limit));
    if (ctx.image == nullptr)
        return corrupt(state->fatal.empty() ? "no page in the data" : state->fatal);

    const Jbig2Image& page = *ctx.image;
    if (page.width == 0 || page.height == 0 || page.width > max_image_side ||
        page.height > max_image_side) {
        return corrupt(fmt::format("a page of {} x {} pixels", page.width, page.height));
    }
    const std::size_t row = (std::size_t{page.width} + 7) / 8;
    if (std::uint64_t{row} * page.height > limit)
        return std::unexpected(FilterError::limit_exceeded(limit));
    if (page.stride < row) return corrupt("a page narrower than its width");

    DecodedImage image;
    image.bytes.resize(row * page.height);
    // JBIG2's 1 is black; PDF's gray 0 is. The bits past the width are 0.
    const auto pad = static_cast<std::uint8_t>(page.width % 8 ? 0xFF00 >> (page.width % 8) : 0xFF);
    for (std::uint32_t y = 0; y < page.height; ++y) {
        const std::uint8_t* from = page.data + std::size_t{y} * page.stride;
        std::uint8_t* to = image.bytes.data() + std::size_t{y} * row;
        for (std::size_t i = 0; i < row; ++i) to[i] = static_cast<std::uint8_t>(~from[i]);
        to[row - 1] &= pad;
    }
    image.width = page.width;
    image.height = page.height;
    image.components = 1;
    image.bits_per_component = 1;
    image.family = ColorFamily::Gray;
    image.warnings = std::move(state->warnings);
    if (!state->fatal.empty() && image.warnings.size() < max_codec_warnings)
        image.warnings.push_back(state->fatal);
    return image;
}

} // namespace quillery::filters::jbig2

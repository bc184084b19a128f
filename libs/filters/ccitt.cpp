// The fax decoder: ITU-T T.4 one- and two-dimensional coding (Group 3) and
// T.6 (Group 4). A row is held as its changing elements, the positions where
// the colour changes, starting with a change to black; two-dimensional rows
// are coded against the previous row's changes.
#include <fmt/format.h>

#include <array>
#include <cstring>

#include "filters/ccitt_codes.hpp"
#include "filters/image_codecs.hpp"

namespace quillery::filters::ccitt {
namespace {

constexpr std::string_view filter_name = "CCITTFaxDecode";

// A row whose codes do not advance (zero-length runs) is damaged once it
// has used this many codes per pixel.
constexpr std::int64_t codes_per_pixel = 4;

constexpr int run_bits = 13; // the longest run code
constexpr int mode_bits = 7; // the longest mode code

// An EOL is eleven or more zeros (fill included) and a one.
constexpr std::uint64_t eol_zeros = 11;

struct Entry {
    std::int16_t value = -1; // -1: no code
    std::uint8_t length = 0;
};

struct Tables {
    std::array<Entry, 1 << run_bits> white{};
    std::array<Entry, 1 << run_bits> black{};
    std::array<Entry, 1 << mode_bits> modes{}; // value: a Mode
};

template <std::size_t N>
void fill(std::array<Entry, N>& table, int bits, const char* code, int value) {
    const int length = static_cast<int>(std::strlen(code));
    unsigned prefix = 0;
    for (int i = 0; i < length; ++i) prefix = (prefix << 1) | (code[i] == '1' ? 1u : 0u);
    const unsigned spare = static_cast<unsigned>(bits - length);
    for (unsigned rest = 0; rest < (1u << spare); ++rest) {
        table[(prefix << spare) | rest] = {static_cast<std::int16_t>(value),
                                           static_cast<std::uint8_t>(length)};
    }
}

// Lookup tables indexed by the next 13 (runs) or 7 (modes) bits; built once,
// read-only after.
const Tables& tables() {
    static const Tables built = [] {
        Tables t;
        for (const Code& c : codes::white) fill(t.white, run_bits, c.bits, c.value);
        for (const Code& c : codes::black) fill(t.black, run_bits, c.bits, c.value);
        for (const Code& c : codes::extended) {
            fill(t.white, run_bits, c.bits, c.value);
            fill(t.black, run_bits, c.bits, c.value);
        }
        for (const Code& c : codes::modes) fill(t.modes, mode_bits, c.bits, c.value);
        return t;
    }();
    return built;
}

class Bits {
public:
    explicit Bits(ByteSpan data)
        : data_(data)
        , total_(std::uint64_t{data.size()} * 8) {}

    // The next n bits (n <= 24), zeros past the end.
    std::uint32_t peek(int n) const {
        std::uint32_t v = 0;
        const std::uint64_t byte = pos_ >> 3;
        for (std::uint64_t i = 0; i < 4; ++i) {
            v = (v << 8) | (byte + i < data_.size() ? data_[byte + i] : 0u);
        }
        return (v << (pos_ & 7)) >> (32 - n);
    }
    std::uint64_t left() const { return pos_ < total_ ? total_ - pos_ : 0; }
    void skip(std::uint64_t n) { pos_ += n; }
    void align() { pos_ = (pos_ + 7) & ~std::uint64_t{7}; }
    // The number of 0 bits from here to the next 1 bit, or none when only
    // zeros are left.
    std::optional<std::uint64_t> zeros_ahead() const {
        std::uint64_t p = pos_;
        while (p < total_) {
            if ((p & 7) == 0 && data_[p >> 3] == 0) {
                p += 8;
                continue;
            }
            if ((data_[p >> 3] >> (7 - (p & 7))) & 1) return p - pos_;
            ++p;
        }
        return std::nullopt;
    }

private:
    ByteSpan data_;
    std::uint64_t total_;
    std::uint64_t pos_ = 0;
};

class Decoder {
public:
    Decoder(ByteSpan data, const Params& p)
        : bits_(data)
        , p_(p)
        , columns_(static_cast<std::int32_t>(p.columns))
        , t_(tables()) {
        ref_.reserve(static_cast<std::size_t>(columns_) + 4);
        cur_.reserve(static_cast<std::size_t>(columns_) + 4);
        finish_row(); // the row above the first is white
    }

    enum class Start : std::uint8_t { Row1D, Row2D, End, MissingEol };

    // Reads what comes before a row: alignment, EOL codes, the tag bit.
    Start row_start() {
        if (p_.k < 0) {
            if (p_.encoded_byte_align) bits_.align();
            const auto zeros = bits_.zeros_ahead();
            if (!zeros) return Start::End; // only fill is left
            if (*zeros >= eol_zeros) {
                // Group 4 has no EOLs but the end-of-block mark; a stray
                // one is passed over when no end mark is expected.
                if (p_.end_of_block) return Start::End;
                bits_.skip(*zeros + 1);
                if (!bits_.zeros_ahead()) return Start::End;
            }
            return Start::Row2D;
        }
        if (p_.encoded_byte_align && !p_.end_of_line) bits_.align();
        int eols = 0;
        for (;;) {
            const auto zeros = bits_.zeros_ahead();
            if (!zeros) return Start::End;
            if (*zeros < eol_zeros) break;
            bits_.skip(*zeros + 1);
            // EOLs with nothing between them end the data (RTC); in mixed
            // coding each carries its tag bit.
            if (++eols >= 2) return Start::End;
            if (p_.k > 0 && bits_.left() >= 1 && bits_.peek(1) == 1) {
                Bits probe = bits_;
                probe.skip(1);
                const auto z = probe.zeros_ahead();
                if (z && *z >= eol_zeros) bits_.skip(1);
            }
        }
        if (p_.end_of_line && eols == 0) return Start::MissingEol;
        if (p_.k > 0) {
            if (bits_.left() < 1) return Start::End;
            const bool one_d = bits_.peek(1) == 1;
            bits_.skip(1);
            return one_d ? Start::Row1D : Start::Row2D;
        }
        return Start::Row1D;
    }

    // Whether an EOL (or the end of the data) comes next: in Group 3 data
    // with EOLs, a row that ends elsewhere was damaged.
    bool at_eol_or_end() const {
        const auto zeros = bits_.zeros_ahead();
        return !zeros || *zeros >= eol_zeros;
    }

    // Moves to the next EOL after a damaged row (Group 3 only).
    bool resync() {
        for (;;) {
            const auto zeros = bits_.zeros_ahead();
            if (!zeros) return false;
            if (*zeros >= eol_zeros) return true;
            bits_.skip(*zeros + 1);
        }
    }

    // Decodes one row into the current changes; the text of the damage when
    // the row cannot be decoded.
    std::optional<std::string> decode_1d() {
        cur_.clear();
        std::int32_t pos = 0;
        bool black = false;
        std::int64_t codes = 0;
        while (pos < columns_) {
            if (++codes > codes_per_pixel * columns_ + 8) return "the row does not advance";
            std::int32_t run = 0;
            if (auto d = read_run(black, run)) return d;
            pos = add(pos, run);
            cur_.push_back(pos);
            black = !black;
        }
        return std::nullopt;
    }

    std::optional<std::string> decode_2d() {
        cur_.clear();
        std::int32_t a0 = -1;
        bool black = false;
        std::size_t bi = 0;
        std::int64_t codes = 0;
        while (a0 < columns_) {
            if (++codes > codes_per_pixel * columns_ + 8) return "the row does not advance";
            if (bits_.left() == 0) return "the data ends inside a row";
            const Entry e = t_.modes[bits_.peek(mode_bits)];
            if (e.value < 0 || e.length > bits_.left()) return "an invalid mode code";
            const auto mode = static_cast<Mode>(e.value);
            if (mode == Mode::Extension) return "uncompressed mode is not supported";
            bits_.skip(e.length);
            // b1: the first change on the reference row right of a0 to the
            // colour opposite a0's; b2: the change after it.
            while (ref_[bi] <= a0 && bi + 3 < ref_.size()) ++bi;
            std::size_t j = bi;
            if ((j & 1) != (black ? 1u : 0u)) ++j;
            const std::int32_t b1 = ref_[j];
            const std::int32_t b2 = ref_[j + 1];
            if (mode == Mode::Pass) {
                a0 = b2;
            } else if (mode == Mode::Horizontal) {
                std::int32_t run1 = 0, run2 = 0;
                if (auto d = read_run(black, run1)) return d;
                if (auto d = read_run(!black, run2)) return d;
                const std::int32_t a1 = add(std::max(a0, 0), run1);
                const std::int32_t a2 = add(a1, run2);
                cur_.push_back(a1);
                cur_.push_back(a2);
                a0 = a2;
            } else {
                const std::int32_t a1 = b1 + vertical_shift(mode);
                if (a1 < 0 || a1 < a0 || a1 > columns_) return "a vertical code off the row";
                cur_.push_back(a1);
                a0 = a1;
                black = !black;
            }
        }
        return std::nullopt;
    }

    // The row just decoded becomes the reference of the next.
    void finish_row() {
        ref_.swap(cur_);
        ref_.insert(ref_.end(), 3, columns_);
    }
    // A damaged row repeats the row above it, which stays the reference.
    std::vector<std::int32_t> reference_changes() const {
        return std::vector<std::int32_t>(ref_.begin(), ref_.end() - 3);
    }
    const std::vector<std::int32_t>& changes() const { return cur_; }

private:
    std::int32_t add(std::int32_t pos, std::int32_t run) const {
        return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{pos} + run, columns_));
    }

    // One run: make-up codes, then a terminating code.
    std::optional<std::string> read_run(bool black, std::int32_t& run) {
        const auto& table = black ? t_.black : t_.white;
        std::int64_t total = 0;
        for (;;) {
            if (bits_.left() == 0) return "the data ends inside a row";
            const Entry e = table[bits_.peek(run_bits)];
            if (e.value < 0 || e.length > bits_.left()) return "an invalid run code";
            bits_.skip(e.length);
            total = std::min<std::int64_t>(total + e.value, columns_);
            if (e.value < 64) break;
        }
        run = static_cast<std::int32_t>(total);
        return std::nullopt;
    }

    Bits bits_;
    const Params& p_;
    std::int32_t columns_;
    const Tables& t_;
    std::vector<std::int32_t> ref_;
    std::vector<std::int32_t> cur_;
};

// Sets (or clears) the bits of pixels [from, to) of a row.
void span_bits(std::uint8_t* row, std::int32_t from, std::int32_t to, bool set) {
    if (from >= to) return;
    const std::int32_t first = from >> 3, last = (to - 1) >> 3;
    const auto head = static_cast<std::uint8_t>(0xFF >> (from & 7));
    const auto tail = static_cast<std::uint8_t>(0xFF00 >> (((to - 1) & 7) + 1));
    const auto apply = [&](std::int32_t i, std::uint8_t mask) {
        row[i] = set ? static_cast<std::uint8_t>(row[i] | mask)
                     : static_cast<std::uint8_t>(row[i] & ~mask);
    };
    if (first == last) {
        apply(first, static_cast<std::uint8_t>(head & tail));
        return;
    }
    apply(first, head);
    if (last - first > 1)
        std::memset(row + first + 1, set ? 0xFF : 0x00, static_cast<std::size_t>(last - first - 1));
    apply(last, tail);
}

// Paints a row from its changes: white is 1 unless black_is_1; the bits past
// the last column are 0.
void paint(std::uint8_t* row, std::size_t row_bytes, std::int32_t columns,
           const std::vector<std::int32_t>& changes, bool black_is_1) {
    std::memset(row, black_is_1 ? 0x00 : 0xFF, row_bytes);
    for (std::size_t i = 0; i < changes.size(); i += 2) {
        const std::int32_t to = i + 1 < changes.size() ? changes[i + 1] : columns;
        span_bits(row, changes[i], to, black_is_1);
    }
    if (columns % 8 != 0) row[row_bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (columns % 8));
}

} // namespace

std::expected<DecodedImage, FilterError> decode(ByteSpan data, const Params& params,
                                                std::uint64_t limit) {
    const auto corrupt = [](std::string detail) {
        return std::unexpected(FilterError::corrupt(std::string(filter_name), std::move(detail)));
    };
    if (params.columns < 1 || params.columns > max_image_side)
        return corrupt(fmt::format("{} columns", params.columns));
    if (params.rows < 0 || params.rows > max_image_side)
        return corrupt(fmt::format("{} rows", params.rows));
    const auto columns = static_cast<std::int32_t>(params.columns);
    const std::size_t row_bytes = (static_cast<std::size_t>(columns) + 7) / 8;
    if (row_bytes > limit ||
        std::uint64_t{row_bytes} * static_cast<std::uint64_t>(params.rows) > limit)
        return std::unexpected(FilterError::limit_exceeded(limit));

    DecodedImage image;
    ByteVector out;
    if (params.rows > 0) out.reserve(row_bytes * static_cast<std::size_t>(params.rows));
    Decoder decoder(data, params);
    std::int64_t damaged = 0;
    std::uint32_t rows = 0;
    std::optional<std::string> stopped;
    while (params.rows == 0 || rows < params.rows) {
        if (rows >= max_image_side) break;
        const auto start = decoder.row_start();
        if (start == Decoder::Start::End) break;
        std::optional<std::string> damage;
        if (start == Decoder::Start::MissingEol) {
            damage = "a missing EOL";
        } else {
            damage = start == Decoder::Start::Row1D ? decoder.decode_1d() : decoder.decode_2d();
            if (!damage && params.k >= 0 && params.end_of_line && !decoder.at_eol_or_end())
                damage = "the row is longer than Columns";
        }
        if (out.size() + row_bytes > limit)
            return std::unexpected(FilterError::limit_exceeded(limit));
        out.resize(out.size() + row_bytes);
        std::uint8_t* row = out.data() + out.size() - row_bytes;
        if (!damage) {
            paint(row, row_bytes, columns, decoder.changes(), params.black_is_1);
            decoder.finish_row();
            ++rows;
            continue;
        }
        std::string where = fmt::format("row {}: {}", rows + 1, *damage);
        // Group 3 data resynchronises at the next EOL; the damaged row
        // repeats the row above it.
        if (params.k >= 0 && damaged < params.damaged_rows_before_error && decoder.resync()) {
            ++damaged;
            if (image.warnings.size() < max_codec_warnings) image.warnings.push_back(where);
            paint(row, row_bytes, columns, decoder.reference_changes(), params.black_is_1);
            ++rows;
            continue;
        }
        out.resize(out.size() - row_bytes);
        stopped = std::move(where);
        break;
    }
    if (rows == 0) return corrupt(stopped.value_or("no rows"));
    // The rows before the damage are kept, the damage is reported.
    if (stopped && image.warnings.size() < max_codec_warnings) image.warnings.push_back(*stopped);
    image.width = static_cast<std::uint32_t>(columns);
    image.height = rows;
    image.components = 1;
    image.bits_per_component = 1;
    image.family = ColorFamily::Gray;
    image.bytes = std::move(out);
    return image;
}

} // namespace quillery::filters::ccitt

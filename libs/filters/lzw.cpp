#include "filters/lzw.hpp"

#include <fmt/format.h>

#include <array>
#include <memory>

#include "filters/codec.hpp"

namespace quillery::filters::lzw {
namespace {

// Reads codes most significant bit first, one input byte at a time.
class BitReader {
public:
    explicit BitReader(ByteSpan data)
        : data_(data) {}

    // False when the input ends inside the code.
    bool read(int width, unsigned& code) {
        while (bits_ < width) {
            if (pos_ == data_.size()) return false;
            buffer_ = (buffer_ << 8) | data_[pos_++];
            bits_ += 8;
        }
        bits_ -= width;
        code = (buffer_ >> bits_) & ((1u << width) - 1);
        buffer_ &= (1u << bits_) - 1;
        return true;
    }

private:
    ByteSpan data_;
    std::size_t pos_ = 0;
    std::uint32_t buffer_ = 0;
    int bits_ = 0;
};

class BitWriter {
public:
    explicit BitWriter(ByteVector& out)
        : out_(out) {}
    void write(unsigned code, int width) {
        buffer_ = (buffer_ << width) | code;
        bits_ += width;
        while (bits_ >= 8) {
            bits_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(buffer_ >> bits_));
        }
        buffer_ &= (1u << bits_) - 1;
    }
    // Fills the last byte with zero bits.
    void flush() {
        if (bits_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_ << (8 - bits_)));
        bits_ = 0;
        buffer_ = 0;
    }

private:
    ByteVector& out_;
    std::uint32_t buffer_ = 0;
    int bits_ = 0;
};

// The encoder's dictionary from (code, next byte) to code: open addressing
// over twice the number of codes, emptied at every clear code.
class Dictionary {
public:
    static constexpr std::size_t slots = 2 * table_size;

    Dictionary() { clear(); }
    void clear() { keys_.fill(0); }

    // The slot of the pair: the one holding it, or the empty one where it goes.
    std::size_t find(unsigned code, std::uint8_t byte) const {
        const std::uint32_t key = ((code << 8) | byte) + 1;
        std::size_t i = (key * 2654435761u) >> (32 - 13);
        while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & (slots - 1);
        return i;
    }
    bool occupied(std::size_t slot) const { return keys_[slot] != 0; }
    std::uint16_t value(std::size_t slot) const { return values_[slot]; }
    void insert(std::size_t slot, unsigned code, std::uint8_t byte, std::uint16_t value) {
        keys_[slot] = ((code << 8) | byte) + 1;
        values_[slot] = value;
    }

private:
    std::array<std::uint32_t, slots> keys_;
    std::array<std::uint16_t, slots> values_{};
};
static_assert(Dictionary::slots == 1u << 13);

} // namespace

std::expected<ByteVector, Failure> decode(ByteSpan data, std::uint64_t limit, bool early_change) {
    // Each entry: the code of its string without the last byte, the last
    // byte, the first byte and the string length.
    std::array<std::uint16_t, table_size> prev;
    std::array<std::uint8_t, table_size> last;
    std::array<std::uint8_t, table_size> first;
    std::array<std::uint16_t, table_size> length;
    for (unsigned i = 0; i < 256; ++i) {
        prev[i] = 0;
        last[i] = first[i] = static_cast<std::uint8_t>(i);
        length[i] = 1;
    }

    detail::Output out(2 * static_cast<std::uint64_t>(data.size()), limit);
    BitReader reader(data);
    unsigned next = first_free;
    int width = 9;
    bool have_prev = false;
    unsigned previous = 0;
    unsigned code = 0;
    while (reader.read(width, code)) {
        if (code == clear_code) {
            next = first_free;
            width = 9;
            have_prev = false;
            continue;
        }
        if (code == end_code) break;
        if (!have_prev) {
            if (code > 255) {
                return detail::corrupt(name, out.take(),
                                       fmt::format("code {} before any table entry", code));
            }
        } else if (code < next) {
            if (next < table_size) {
                prev[next] = static_cast<std::uint16_t>(previous);
                last[next] = first[code];
                first[next] = first[previous];
                length[next] = static_cast<std::uint16_t>(length[previous] + 1);
                ++next;
            }
        } else if (code == next) {
            prev[next] = static_cast<std::uint16_t>(previous);
            last[next] = first[previous];
            first[next] = first[previous];
            length[next] = static_cast<std::uint16_t>(length[previous] + 1);
            ++next;
        } else {
            return detail::corrupt(name, out.take(),
                                   fmt::format("code {} not in table (next {})", code, next));
        }

        const std::size_t len = length[code];
        if (out.size() + len > limit) return detail::over_limit(limit);
        // The string is written from its last byte back along the links.
        std::uint8_t* const start = out.extend(len);
        std::uint8_t* p = start + len;
        for (unsigned c = code;; c = prev[c]) {
            *--p = last[c];
            if (p == start) break;
        }
        previous = code;
        have_prev = true;
        width = code_width(next, early_change);
    }
    return out.take();
}

ByteVector encode(ByteSpan data, bool early_change) {
    ByteVector out;
    out.reserve(data.size() / 2 + 8);
    BitWriter writer(out);
    auto dict = std::make_unique<Dictionary>();

    // `n` follows the decoder's next free code; `written` counts codes since
    // the last clear code, as the decoder adds no entry for the first one.
    unsigned n = first_free;
    unsigned written = 0;
    const auto emit = [&](unsigned code) {
        writer.write(code, code_width(n, early_change));
        if (written > 0 && n < table_size) ++n;
        ++written;
    };
    writer.write(clear_code, 9);
    if (data.empty()) {
        writer.write(end_code, 9);
        writer.flush();
        return out;
    }

    unsigned entry = first_free; // the encoder's next dictionary entry
    unsigned current = data[0];
    for (std::size_t i = 1; i < data.size(); ++i) {
        const std::uint8_t byte = data[i];
        const std::size_t slot = dict->find(current, byte);
        if (dict->occupied(slot)) {
            current = dict->value(slot);
            continue;
        }
        emit(current);
        dict->insert(slot, current, byte, static_cast<std::uint16_t>(entry));
        if (entry == table_size - 1) {
            writer.write(clear_code, code_width(n, early_change));
            dict->clear();
            entry = first_free;
            n = first_free;
            written = 0;
        } else {
            ++entry;
        }
        current = byte;
    }
    emit(current);
    writer.write(end_code, code_width(n, early_change));
    writer.flush();
    return out;
}

} // namespace quillery::filters::lzw

// FlateDecode through zlib: raw inflate with partial output and an output
// limit, and the zlib-format encoder.
#define ZLIB_CONST
#include "filters/flate.hpp"
#include "base/saturating.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "filters/codec.hpp"

namespace quillery::filters::flate {

using base::saturating_add;
namespace {

// zlib counts input and output in 32-bit units; larger buffers go in slices.
constexpr std::size_t max_slice = UINT_MAX;

class Inflater {
public:
    Inflater() {
        // -15: raw deflate data (no header) with a 32 KiB window.
        const int rc = inflateInit2(&z_, -15);
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        if (rc != Z_OK) throw std::logic_error("inflateInit2 failed");
    }
    ~Inflater() { inflateEnd(&z_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* operator->() { return &z_; }
    z_stream* get() { return &z_; }

private:
    z_stream z_{};
};

class Deflater {
public:
    explicit Deflater(int level) {
        const int rc = deflateInit2(&z_, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        if (rc != Z_OK) throw std::logic_error("deflateInit2 failed");
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    z_stream* operator->() { return &z_; }
    z_stream* get() { return &z_; }

private:
    z_stream z_{};
};

// The inflater's output buffer. It grows with realloc, which moves large
// blocks by remapping pages instead of copying and zero-filling them; the
// result is copied once into a vector of exactly its length.
class OutputBuffer {
public:
    OutputBuffer() = default;
    ~OutputBuffer() { std::free(data_); }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    std::uint8_t* data() { return data_; }
    std::size_t capacity() const { return capacity_; }
    void grow_to(std::size_t capacity) {
        void* grown = std::realloc(data_, capacity);
        if (grown == nullptr) throw std::bad_alloc();
        data_ = static_cast<std::uint8_t*>(grown);
        capacity_ = capacity;
    }
    ByteVector take(std::size_t length) const {
        return length == 0 ? ByteVector() : ByteVector(data_, data_ + length);
    }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t capacity_ = 0;
};

} // namespace

std::expected<ByteVector, Failure> inflate_raw(ByteSpan data, std::uint64_t limit) {
    // The buffer may hold one byte past the limit, so a stream of exactly
    // `limit` bytes ends inside the buffer and one byte more is seen.
    const std::uint64_t capacity_cap = std::min<std::uint64_t>(
        saturating_add(limit, 1), std::numeric_limits<std::ptrdiff_t>::max());
    const std::uint64_t input_growth = saturating_add(data.size(), data.size());

    Inflater z;
    OutputBuffer out;
    std::size_t produced = 0;
    std::size_t in_pos = 0;
    for (;;) {
        if (produced == out.capacity()) {
            if (out.capacity() >= capacity_cap) return detail::over_limit(limit);
            const std::uint64_t growth =
                std::max({static_cast<std::uint64_t>(min_growth),
                          static_cast<std::uint64_t>(out.capacity()), input_growth});
            out.grow_to(static_cast<std::size_t>(
                std::min(saturating_add(out.capacity(), growth), capacity_cap)));
        }
        const std::size_t in_slice = std::min(data.size() - in_pos, max_slice);
        const std::size_t out_slice = std::min(out.capacity() - produced, max_slice);
        z->next_in = data.data() + in_pos;
        z->avail_in = static_cast<uInt>(in_slice);
        z->next_out = out.data() + produced;
        z->avail_out = static_cast<uInt>(out_slice);
        const int rc = inflate(z.get(), Z_NO_FLUSH);
        const std::size_t consumed = in_slice - z->avail_in;
        const std::size_t wrote = out_slice - z->avail_out;
        in_pos += consumed;
        produced += wrote;

        if (produced > limit) return detail::over_limit(limit);
        switch (rc) {
        case Z_STREAM_END:
            // Whatever follows the deflate data (the zlib checksum) is ignored.
            return out.take(produced);
        case Z_NEED_DICT:
            return detail::corrupt(name, out.take(produced),
                                   "deflate decompression error: requires a dictionary");
        case Z_MEM_ERROR: throw std::bad_alloc();
        case Z_DATA_ERROR:
        case Z_STREAM_ERROR: {
            std::string detail = "deflate decompression error";
            if (z->msg != nullptr) detail += std::string(": ") + z->msg;
            return detail::corrupt(name, out.take(produced), std::move(detail));
        }
        default: break; // Z_OK, Z_BUF_ERROR: decide by progress
        }
        const bool full = produced == out.capacity();
        const bool input_left = in_pos < data.size();
        const bool progress =
            consumed > 0 ? (full || input_left) : (full || (input_left && wrote > 0));
        if (!progress) {
            return detail::corrupt(name, out.take(produced), "unexpected end of deflate data");
        }
    }
}

std::expected<ByteVector, Failure> decode(ByteSpan data, std::uint64_t limit) {
    const bool zlib_header = data.size() >= 2 && (data[0] & 0x0F) == 8 && (data[0] & 0x80) == 0 &&
                             (data[0] * 256u + data[1]) % 31 == 0;
    if (!zlib_header) return inflate_raw(data, limit);
    if ((data[1] & 0x20) != 0) {
        return detail::corrupt(name, {}, "zlib preset dictionary is not allowed in PDF");
    }
    auto first = inflate_raw(data.subspan(2), limit);
    if (first || first.error().error.kind() != FilterError::Kind::Corrupt ||
        !first.error().partial.empty()) {
        return first;
    }
    // Raw deflate data whose first two bytes happen to look like a header.
    auto second = inflate_raw(data, limit);
    if (second || second.error().error.kind() == FilterError::Kind::LimitExceeded) return second;
    return first;
}

ByteVector encode_level(ByteSpan data, std::uint8_t level) {
    Deflater z(std::min<int>(level, 9));
    ByteVector out(data.size() / 2 + 64);
    std::size_t produced = 0;
    std::size_t in_pos = 0;
    for (;;) {
        if (produced == out.size())
            out.resize(out.size() + std::max<std::size_t>(out.size(), 4096));
        const std::size_t in_slice = std::min(data.size() - in_pos, max_slice);
        const std::size_t out_slice = std::min(out.size() - produced, max_slice);
        const bool last = in_pos + in_slice == data.size();
        z->next_in = data.data() + in_pos;
        z->avail_in = static_cast<uInt>(in_slice);
        z->next_out = out.data() + produced;
        z->avail_out = static_cast<uInt>(out_slice);
        const int rc = deflate(z.get(), last ? Z_FINISH : Z_NO_FLUSH);
        in_pos += in_slice - z->avail_in;
        produced += out_slice - z->avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::logic_error("deflate failed");
    }
    out.resize(produced);
    return out;
}

} // namespace quillery::filters::flate

// A small JBIG2 arithmetic encoder for the tests: the MQ coder, the integer
// and symbol-ID coders and generic-region coding with template 0, enough to
// write generic regions, symbol dictionaries and text regions that jbig2dec
// and our decoder then read. Context numbers only need to be distinct for
// distinct neighbourhoods, so they need not follow the decoder's bit order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "filters/filters.hpp"

namespace quillery::filters::test {

class MqEncoder {
public:
    struct Context {
        std::uint8_t index = 0;
        std::uint8_t mps = 0;
    };

    MqEncoder() { out_.push_back(0); } // the byte before the start

    void encode(Context& cx, int d) {
        const Row& row = table[cx.index];
        a_ -= row.qe;
        if (d == cx.mps) {
            if ((a_ & 0x8000) == 0) {
                if (a_ < row.qe) {
                    a_ = row.qe;
                } else {
                    c_ += row.qe;
                }
                cx.index = row.nmps;
                renormalise();
            } else {
                c_ += row.qe;
            }
        } else {
            if (a_ < row.qe) {
                c_ += row.qe;
            } else {
                a_ = row.qe;
            }
            if (row.switch_mps) cx.mps = static_cast<std::uint8_t>(1 - cx.mps);
            cx.index = row.nlps;
            renormalise();
        }
    }

    ByteVector finish() {
        const std::uint32_t temp = c_ + a_;
        c_ |= 0xFFFF;
        if (c_ >= temp) c_ -= 0x8000;
        c_ <<= ct_;
        byte_out();
        c_ <<= ct_;
        byte_out();
        if (out_.back() != 0xFF) out_.push_back(0xFF);
        out_.push_back(0xAC);
        return ByteVector(out_.begin() + 1, out_.end());
    }

private:
    struct Row {
        std::uint16_t qe;
        std::uint8_t nmps, nlps, switch_mps;
    };
    static constexpr Row table[47] = {
        {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
        {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
        {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
        {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
        {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
        {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
        {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
        {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
        {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
        {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
        {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
        {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
    };

    void renormalise() {
        do {
            a_ <<= 1;
            c_ <<= 1;
            if (--ct_ == 0) byte_out();
        } while ((a_ & 0x8000) == 0);
    }

    void byte_out() {
        if (out_.back() == 0xFF) {
            out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
            c_ &= 0xFFFFF;
            ct_ = 7;
        } else if (c_ < 0x8000000) {
            out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
            c_ &= 0x7FFFF;
            ct_ = 8;
        } else {
            ++out_.back();
            if (out_.back() == 0xFF) {
                c_ &= 0x7FFFFFF;
                out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
                c_ &= 0xFFFFF;
                ct_ = 7;
            } else {
                out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
                c_ &= 0x7FFFF;
                ct_ = 8;
            }
        }
    }

    std::uint32_t a_ = 0x8000;
    std::uint32_t c_ = 0;
    int ct_ = 12;
    ByteVector out_;
};

// One integer coding procedure (IADH, IADW, IAEX, IADT, IAFS, IADS, ...).
class IntegerCoder {
public:
    void encode(MqEncoder& mq, std::int64_t value) { code(mq, value, false); }
    void encode_oob(MqEncoder& mq) { code(mq, 0, true); }

private:
    void bit(MqEncoder& mq, int d) {
        mq.encode(contexts_[prev_], d);
        prev_ = prev_ < 256 ? (prev_ << 1) | d : (((prev_ << 1) | d) & 511) | 256;
    }
    void code(MqEncoder& mq, std::int64_t value, bool oob) {
        prev_ = 1;
        const int s = oob || value < 0 ? 1 : 0;
        const std::uint64_t v = oob ? 0 : static_cast<std::uint64_t>(value < 0 ? -value : value);
        bit(mq, s);
        struct Range {
            int prefix_ones;
            int bits;
            std::uint64_t offset;
        };
        static constexpr Range ranges[] = {{0, 2, 0},  {1, 4, 4},    {2, 6, 20},
                                           {3, 8, 84}, {4, 12, 340}, {5, 32, 4436}};
        for (const Range& r : ranges) {
            const bool last = r.prefix_ones == 5;
            if (last || v < r.offset + (std::uint64_t{1} << r.bits)) {
                for (int i = 0; i < r.prefix_ones; ++i) bit(mq, 1);
                if (!last) bit(mq, 0);
                const std::uint64_t rest = v - r.offset;
                for (int i = r.bits - 1; i >= 0; --i) bit(mq, static_cast<int>((rest >> i) & 1));
                return;
            }
        }
    }

    std::array<MqEncoder::Context, 512> contexts_{};
    int prev_ = 1;
};

// Symbol IDs of a fixed code length (IAID).
class IdCoder {
public:
    explicit IdCoder(int length)
        : length_(length)
        , contexts_(std::size_t{1} << (length + 1)) {}
    void encode(MqEncoder& mq, std::uint32_t id) {
        std::uint32_t prev = 1;
        for (int i = length_ - 1; i >= 0; --i) {
            const int d = static_cast<int>((id >> i) & 1);
            mq.encode(contexts_[prev], d);
            prev = (prev << 1) | static_cast<std::uint32_t>(d);
        }
    }

private:
    int length_;
    std::vector<MqEncoder::Context> contexts_;
};

// A bitmap, one byte per pixel (1 = black).
struct Bitmap {
    std::uint32_t w = 0, h = 0;
    std::vector<std::uint8_t> px;
    int at(std::int64_t x, std::int64_t y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return px[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)];
    }
};

// Generic-region coding with template 0 and the nominal AT pixels (3,-1),
// (-3,-1), (2,-2), (-2,-2), without typical prediction.
class GenericCoder {
public:
    void encode(MqEncoder& mq, const Bitmap& b) {
        for (std::uint32_t y = 0; y < b.h; ++y) {
            for (std::uint32_t x = 0; x < b.w; ++x) {
                const std::int64_t X = x, Y = y;
                unsigned cx = 0;
                const auto add = [&](std::int64_t dx, std::int64_t dy) {
                    cx = (cx << 1) | static_cast<unsigned>(b.at(X + dx, Y + dy));
                };
                for (int dx = -4; dx <= -1; ++dx) add(dx, 0);
                for (int dx = -2; dx <= 2; ++dx) add(dx, -1);
                for (int dx = -1; dx <= 1; ++dx) add(dx, -2);
                add(3, -1);
                add(-3, -1);
                add(2, -2);
                add(-2, -2);
                mq.encode(contexts_[cx], b.at(X, Y));
            }
        }
    }

private:
    std::vector<MqEncoder::Context> contexts_ = std::vector<MqEncoder::Context>(1 << 16);
};

// The AT bytes of the nominal template 0 pixels.
inline constexpr std::uint8_t nominal_at[8] = {3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};

} // namespace quillery::filters::test

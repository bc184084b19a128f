// Bytes: a byte range inside a shared, immutable, reference-counted buffer.
//
// The raw data of every stream. A stream parsed from a file refers into the
// file's bytes and copies nothing; copying a Bytes takes another reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/bytes.hpp"

namespace quillery::cos {

using base::ByteSpan;
using base::ByteVector;
using base::SharedBuffer;

struct Bytes {
    SharedBuffer buffer;
    std::size_t start = 0;
    std::size_t end = 0;

    Bytes() = default;
    Bytes(SharedBuffer buf, std::size_t s, std::size_t e)
        : buffer(std::move(buf))
        , start(s)
        , end(e) {}
    // A buffer of its own holding the data, start 0, end the data length.
    static Bytes own(ByteVector data);
    static Bytes own(std::string_view data);

    // The bytes of the range; empty when the range is invalid (start after
    // end, end beyond the buffer) or there is no buffer.
    ByteSpan view() const;
    std::string_view chars() const { return base::as_chars(view()); }
    std::size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }

    // Same allocation and range compare equal without reading the bytes;
    // otherwise the views are compared.
    friend bool operator==(const Bytes& a, const Bytes& b);
};

} // namespace quillery::cos

// The in-memory model of PDF objects: Object with its ten variants, the
// ordered dictionary Dict with its key index, PdfString with its hex flag,
// Name, the indirect reference ObjRef and the stream carrier Stream.
//
// Plain values: no input or output, references are never followed here (that
// is the object store's work). Copies are deep, except that stream data
// buffers are shared by reference count.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "cos/bytes.hpp"
#include "cos/error.hpp"
#include "cos/objref.hpp"
#include "filters/filters.hpp"

namespace quillery::cos {

// A string object: its bytes (escapes and hex digits resolved) and whether it
// is to be written in hexadecimal form. The flag takes part in equality.
struct PdfString {
    std::string content;
    bool hex = false;

    bool operator==(const PdfString&) const = default;

    // A string object holding the text (UTF-8) in the plainest encoding that
    // holds it: the bytes themselves for printable ASCII with tab, LF and CR,
    // otherwise FE FF and UTF-16BE. `hex` is false.
    static PdfString text(std::string_view utf8);
    // The text (UTF-8) the bytes stand for: UTF-16BE after FE FF, UTF-8 with
    // or without a mark, or PDFDocEncoding. Never fails; undecodable input
    // becomes U+FFFD.
    std::string to_text() const;
};

// A name object: its bytes without the slash, as the parser decoded them.
struct Name {
    std::string bytes;
    bool operator==(const Name&) const = default;
};

struct Null {
    bool operator==(const Null&) const = default;
};

class Object;
using Array = std::vector<Object>;

// Dictionary: entries in insertion (file) order with unique keys. A key index
// is built when a 32nd key is appended by set() and is kept from then on.
class Dict {
public:
    using Entry = std::pair<std::string, Object>;

    Dict();
    ~Dict();
    Dict(const Dict& other);
    Dict(Dict&& other) noexcept;
    Dict& operator=(const Dict& other);
    Dict& operator=(Dict&& other) noexcept;
    // Applies set() to each pair in turn.
    Dict(std::initializer_list<std::pair<std::string_view, Object>> pairs);

    // Position of a key in the entries.
    std::optional<std::size_t> position(std::string_view key) const;
    // The value under a key, or null when absent.
    const Object* get(std::string_view key) const;
    Object* get_mut(std::string_view key);
    bool contains(std::string_view key) const { return position(key).has_value(); }

    // A whole number (as Object::as_int) under the key.
    std::optional<std::int64_t> integer(std::string_view key) const;
    // The bytes of a Name under the key.
    std::optional<std::string_view> name(std::string_view key) const;
    // The reference under the key.
    std::optional<ObjRef> reference(std::string_view key) const;

    // Replaces the value of an existing key in place, or appends the pair.
    void set(std::string key, Object value);
    // Removes a key and gives back its value.
    std::optional<Object> remove(std::string_view key);

    const std::vector<Entry>& entries() const { return entries_; }
    // Defined below Object: some compilers instantiate vector members at
    // once and need Object complete.
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    std::size_t size() const;
    bool empty() const;
    bool has_index() const { return index_ != nullptr; }

    // Same entries in the same order; the index plays no part.
    friend bool operator==(const Dict& a, const Dict& b);

    // A dictionary without index holds at most this many entries.
    static constexpr std::size_t linear_limit = 31;

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Index = std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>;

    std::vector<Entry> entries_;
    std::unique_ptr<Index> index_;
};

// Decoded bytes with the number of bytes the filters produced (charged to a
// decode budget), or the filter error with that number.
struct CountedDecode {
    std::expected<ByteVector, filters::FilterError> result;
    std::uint64_t produced = 0;
};

// No decode produces more than this: a hostile stream cannot exhaust memory.
inline constexpr std::uint64_t max_decoded_size = 1073741824;

// A stream: its dictionary and its raw, still encoded data.
struct Stream {
    Dict dict;
    Bytes data;

    friend bool operator==(const Stream&, const Stream&) = default;

    // Decoding and construction (stream.cpp).
    static Stream from_raw(Dict dict, ByteVector data);
    static Stream flate(Dict dict, ByteSpan data);
    filters::Chain filters() const;
    std::expected<filters::Chain, filters::FilterError> readable_filters() const;
    CosResult<ByteVector> decoded_strict() const;
    CosResult<ByteVector> decoded_within(std::uint64_t limit) const;
    CosResult<ByteVector> decoded_strict_within(std::uint64_t limit) const;
    CosResult<ByteVector> decoded_first_filter_strict(std::uint64_t limit) const;
    CountedDecode decoded_within_counted(std::uint64_t limit) const;
    CountedDecode decoded_strict_within_counted(std::uint64_t limit) const;
};

namespace detail {
// Holds a stream on the heap so that Object stays small; copies are deep.
class StreamBox {
public:
    explicit StreamBox(Stream s)
        : p_(std::make_unique<Stream>(std::move(s))) {}
    StreamBox(const StreamBox& o)
        : p_(o.p_ ? std::make_unique<Stream>(*o.p_) : nullptr) {}
    StreamBox(StreamBox&&) noexcept = default;
    StreamBox& operator=(const StreamBox& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<Stream>(*o.p_) : nullptr;
        return *this;
    }
    StreamBox& operator=(StreamBox&&) noexcept = default;
    Stream* get() const { return p_.get(); }
    friend bool operator==(const StreamBox& a, const StreamBox& b) {
        if (!a.p_ || !b.p_) return a.p_ == b.p_;
        return *a.p_ == *b.p_;
    }

private:
    std::unique_ptr<Stream> p_;
};
} // namespace detail

// A PDF object.
class Object {
public:
    // The variants, in the order of their tags.
    enum class Type : std::uint8_t {
        Null,
        Boolean,
        Integer,
        Real,
        String,
        Name,
        Array,
        Dict,
        Stream,
        Reference,
    };
    using Variant = std::variant<Null, bool, std::int64_t, double, PdfString, cos::Name, cos::Array,
                                 cos::Dict, detail::StreamBox, ObjRef>;

    Object() = default;
    Object(Null) {}
    Object(bool b)
        : v_(b) {}
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) Object(I i)
        : v_(static_cast<std::int64_t>(i)) {}
    Object(double d)
        : v_(d) {}
    Object(PdfString s)
        : v_(std::move(s)) {}
    Object(cos::Name n)
        : v_(std::move(n)) {}
    Object(cos::Array a)
        : v_(std::move(a)) {}
    Object(cos::Dict d)
        : v_(std::move(d)) {}
    Object(cos::Stream s)
        : v_(detail::StreamBox(std::move(s))) {}
    Object(ObjRef r)
        : v_(r) {}
    // A pointer would silently become a Boolean.
    Object(const char*) = delete;

    // A Name object with a copy of the bytes.
    static Object name(std::string_view bytes) { return Object(cos::Name{std::string(bytes)}); }
    // A String object (literal form) with a copy of the bytes.
    static Object string(std::string_view bytes, bool hex = false) {
        return Object(PdfString{std::string(bytes), hex});
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool is_null() const { return type() == Type::Null; }
    const Variant& variant() const { return v_; }

    // A number as a float: Integer converted, Real unchanged.
    std::optional<double> as_f64() const;
    // A whole number: Integer unchanged; a finite Real without fractional
    // part, saturated to the signed 64-bit range.
    std::optional<std::int64_t> as_int() const;
    std::optional<bool> as_bool() const;
    std::optional<std::string_view> as_name() const;
    std::optional<ObjRef> as_ref() const;

    const PdfString* as_string() const { return std::get_if<PdfString>(&v_); }
    PdfString* as_string() { return std::get_if<PdfString>(&v_); }
    const cos::Array* as_array() const { return std::get_if<cos::Array>(&v_); }
    cos::Array* as_array() { return std::get_if<cos::Array>(&v_); }
    const cos::Dict* as_dict() const { return std::get_if<cos::Dict>(&v_); }
    cos::Dict* as_dict() { return std::get_if<cos::Dict>(&v_); }
    const cos::Stream* as_stream() const;
    cos::Stream* as_stream();
    // The dictionary of a Dict, or the dictionary of a Stream.
    const cos::Dict* dict_or_stream_dict() const;
    cos::Dict* dict_or_stream_dict();

    // Variant by variant; Integer never equals Real; Real uses IEEE equality.
    friend bool operator==(const Object& a, const Object& b) { return a.v_ == b.v_; }

private:
    Variant v_;
};

inline std::vector<Dict::Entry>::const_iterator Dict::begin() const {
    return entries_.begin();
}
inline std::vector<Dict::Entry>::const_iterator Dict::end() const {
    return entries_.end();
}
inline std::size_t Dict::size() const {
    return entries_.size();
}
inline bool Dict::empty() const {
    return entries_.empty();
}

// Objects handed out by the object store: shared and immutable.
using SharedObject = std::shared_ptr<const Object>;

// Whole number of a float by the rule of as_int: finite, no fractional part,
// saturated.
std::optional<std::int64_t> whole_number(double value);

// Typed reading of arrays, in the two forms the system uses. Skipping form:
// elements that give nothing are left out. All-or-nothing form: the first
// element that gives nothing makes the whole result absent (an empty array
// gives an empty list).
std::vector<double> numbers_skipping(const Array& array);
std::optional<std::vector<double>> numbers_all(const Array& array);
std::vector<std::int64_t> ints_skipping(const Array& array);
std::vector<std::string_view> names_skipping(const Array& array);
std::optional<std::vector<std::string_view>> names_all(const Array& array);
std::vector<ObjRef> refs_skipping(const Array& array);
std::optional<std::vector<ObjRef>> refs_all(const Array& array);

} // namespace quillery::cos

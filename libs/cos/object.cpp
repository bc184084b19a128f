#include "cos/object.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace quillery::cos {

// ---- Bytes ----

Bytes Bytes::own(ByteVector data) {
    const std::size_t n = data.size();
    return Bytes(base::share(std::move(data)), 0, n);
}

Bytes Bytes::own(std::string_view data) {
    return own(ByteVector(data.begin(), data.end()));
}

ByteSpan Bytes::view() const {
    if (!buffer || start > end || end > buffer->size()) return {};
    return ByteSpan(buffer->data() + start, end - start);
}

bool operator==(const Bytes& a, const Bytes& b) {
    if (a.buffer == b.buffer && a.start == b.start && a.end == b.end) return true;
    const ByteSpan x = a.view(), y = b.view();
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0);
}

// ---- ObjRef ----

std::string ObjRef::display() const {
    return fmt::format("{} {} R", num, generation);
}

std::string ObjRef::debug() const {
    return fmt::format("ObjRef {{ num: {}, generation: {} }}", num, generation);
}

// ---- Dict ----

Dict::Dict() = default;
Dict::~Dict() = default;
Dict::Dict(Dict&& other) noexcept = default;
Dict& Dict::operator=(Dict&& other) noexcept = default;

Dict::Dict(const Dict& other)
    : entries_(other.entries_)
    , index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}

Dict& Dict::operator=(const Dict& other) {
    if (this != &other) {
        entries_ = other.entries_;
        index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
    }
    return *this;
}

Dict::Dict(std::initializer_list<std::pair<std::string_view, Object>> pairs) {
    for (const auto& [key, value] : pairs) set(std::string(key), value);
}

std::optional<std::size_t> Dict::position(std::string_view key) const {
    if (index_) {
        auto it = index_->find(key);
        if (it == index_->end()) return std::nullopt;
        return it->second;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) return i;
    }
    return std::nullopt;
}

const Object* Dict::get(std::string_view key) const {
    const auto pos = position(key);
    if (!pos || *pos >= entries_.size()) return nullptr;
    return &entries_[*pos].second;
}

Object* Dict::get_mut(std::string_view key) {
    const auto pos = position(key);
    if (!pos || *pos >= entries_.size()) return nullptr;
    return &entries_[*pos].second;
}

std::optional<std::int64_t> Dict::integer(std::string_view key) const {
    const Object* v = get(key);
    return v ? v->as_int() : std::nullopt;
}

std::optional<std::string_view> Dict::name(std::string_view key) const {
    const Object* v = get(key);
    return v ? v->as_name() : std::nullopt;
}

std::optional<ObjRef> Dict::reference(std::string_view key) const {
    const Object* v = get(key);
    return v ? v->as_ref() : std::nullopt;
}

void Dict::set(std::string key, Object value) {
    if (const auto pos = position(key); pos && *pos < entries_.size()) {
        entries_[*pos].second = std::move(value);
        return;
    }
    if (index_) {
        index_->emplace(key, entries_.size());
    } else if (entries_.size() >= linear_limit) {
        auto index = std::make_unique<Index>();
        index->reserve(entries_.size() + 1);
        for (std::size_t i = 0; i < entries_.size(); ++i) index->emplace(entries_[i].first, i);
        index->emplace(key, entries_.size());
        index_ = std::move(index);
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

std::optional<Object> Dict::remove(std::string_view key) {
    const auto pos = position(key);
    if (!pos || *pos >= entries_.size()) return std::nullopt;
    if (index_) {
        index_->erase(index_->find(key));
        for (auto& [k, p] : *index_) {
            if (p > *pos) --p;
        }
    }
    Object value = std::move(entries_[*pos].second);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*pos));
    return value;
}

bool operator==(const Dict& a, const Dict& b) {
    return a.entries_ == b.entries_;
}

// ---- Object ----

std::optional<std::int64_t> whole_number(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
    // 2^63 is exactly representable; anything at or above it saturates.
    constexpr double two63 = 9223372036854775808.0;
    if (value >= two63) return std::numeric_limits<std::int64_t>::max();
    if (value < -two63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::optional<double> Object::as_f64() const {
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v_)) return *d;
    return std::nullopt;
}

std::optional<std::int64_t> Object::as_int() const {
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (const auto* d = std::get_if<double>(&v_)) return whole_number(*d);
    return std::nullopt;
}

std::optional<bool> Object::as_bool() const {
    if (const auto* b = std::get_if<bool>(&v_)) return *b;
    return std::nullopt;
}

std::optional<std::string_view> Object::as_name() const {
    if (const auto* n = std::get_if<cos::Name>(&v_)) return std::string_view(n->bytes);
    return std::nullopt;
}

std::optional<ObjRef> Object::as_ref() const {
    if (const auto* r = std::get_if<ObjRef>(&v_)) return *r;
    return std::nullopt;
}

const Stream* Object::as_stream() const {
    const auto* box = std::get_if<detail::StreamBox>(&v_);
    return box ? box->get() : nullptr;
}

Stream* Object::as_stream() {
    auto* box = std::get_if<detail::StreamBox>(&v_);
    return box ? box->get() : nullptr;
}

const Dict* Object::dict_or_stream_dict() const {
    if (const Dict* d = as_dict()) return d;
    if (const Stream* s = as_stream()) return &s->dict;
    return nullptr;
}

Dict* Object::dict_or_stream_dict() {
    if (Dict* d = as_dict()) return d;
    if (Stream* s = as_stream()) return &s->dict;
    return nullptr;
}

// ---- typed reading of arrays ----

namespace {

template <class T, class F>
std::vector<T> skipping(const Array& array, F accessor) {
    std::vector<T> out;
    out.reserve(array.size());
    for (const Object& o : array) {
        if (auto v = accessor(o)) out.push_back(*v);
    }
    return out;
}

template <class T, class F>
std::optional<std::vector<T>> all_or_nothing(const Array& array, F accessor) {
    std::vector<T> out;
    out.reserve(array.size());
    for (const Object& o : array) {
        auto v = accessor(o);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

} // namespace

std::vector<double> numbers_skipping(const Array& a) {
    return skipping<double>(a, [](const Object& o) { return o.as_f64(); });
}
std::optional<std::vector<double>> numbers_all(const Array& a) {
    return all_or_nothing<double>(a, [](const Object& o) { return o.as_f64(); });
}
std::vector<std::int64_t> ints_skipping(const Array& a) {
    return skipping<std::int64_t>(a, [](const Object& o) { return o.as_int(); });
}
std::vector<std::string_view> names_skipping(const Array& a) {
    return skipping<std::string_view>(a, [](const Object& o) { return o.as_name(); });
}
std::optional<std::vector<std::string_view>> names_all(const Array& a) {
    return all_or_nothing<std::string_view>(a, [](const Object& o) { return o.as_name(); });
}
std::vector<ObjRef> refs_skipping(const Array& a) {
    return skipping<ObjRef>(a, [](const Object& o) { return o.as_ref(); });
}
std::optional<std::vector<ObjRef>> refs_all(const Array& a) {
    return all_or_nothing<ObjRef>(a, [](const Object& o) { return o.as_ref(); });
}

} // namespace quillery::cos

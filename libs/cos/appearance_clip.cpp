#include "cos/appearance_clip.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "cos/stream_filters.hpp"

namespace quillery::cos {

namespace appearance_clip {

namespace {

constexpr std::string_view wrapper_content = "q\n/VoCropLayout Do\nQ\n";

std::optional<double> number(const Document& document, const Object& object) {
    const SharedObject o = document.resolve(object);
    if (o->type() == Object::Type::Integer) return static_cast<double>(*o->as_int());
    if (o->type() == Object::Type::Real) {
        const double v = *o->as_f64();
        if (std::isfinite(v)) return v;
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<std::array<double, N>> numbers(const Document& document, const Object& object) {
    const SharedObject o = document.resolve(object);
    const Array* a = o->as_array();
    if (!a || a->size() != N) return std::nullopt;
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto v = number(document, (*a)[i]);
        if (!v) return std::nullopt;
        out[i] = *v;
    }
    return out;
}

bool is_form(const Dict& d) {
    return d.name("Type") == std::optional<std::string_view>("XObject") &&
           d.name("Subtype") == std::optional<std::string_view>("Form");
}

bool valid_utf8(std::string_view s) {
    constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (extra >= s.size() - i) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// A decimal floating-point number filling the whole token.
std::optional<double> decimal(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty() || token.front() == '+') return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool ascii_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::vector<std::string_view> split_white(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && ascii_white(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !ascii_white(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The layout form's content: q, a b c d e f, cm, /VoCropOriginal, Do, Q,
// with a positive scale and neither rotation nor skew.
bool layout_content(std::string_view text) {
    if (!valid_utf8(text)) return false;
    const std::vector<std::string_view> t = split_white(text);
    if (t.size() != 11 || t[0] != "q" || t[7] != "cm" || t[8] != "/VoCropOriginal" ||
        t[9] != "Do" || t[10] != "Q")
        return false;
    std::array<double, 6> m{};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto v = decimal(t[1 + i]);
        if (!v) return false;
        m[i] = *v;
    }
    return m[0] > 0 && m[1] == 0 && m[2] == 0 && m[3] > 0;
}

std::string fixed(double v) {
    return fmt::format("{:.12f}", v);
}

} // namespace

std::optional<ClipRect> values(const Document& document, const Object& object) {
    return numbers<4>(document, object);
}

std::optional<ClipMatrix> matrix(const Document& document, const Dict& dict) {
    const Object* m = dict.get("Matrix");
    if (!m) return ClipMatrix{1, 0, 0, 1, 0, 0};
    return numbers<6>(document, *m);
}

std::optional<ClipRect> bbox(const ClipMatrix& m, const ClipRect& r) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    ClipRect out{inf, inf, -inf, -inf};
    for (double x : {r[0], r[2]}) {
        for (double y : {r[1], r[3]}) {
            const double px = m[0] * x + m[2] * y + m[4];
            const double py = m[1] * x + m[3] * y + m[5];
            out[0] = std::min(out[0], px);
            out[1] = std::min(out[1], py);
            out[2] = std::max(out[2], px);
            out[3] = std::max(out[3], py);
        }
    }
    if (!positive(out)) return std::nullopt;
    return out;
}

bool positive(const ClipRect& r) {
    for (double v : r)
        if (!std::isfinite(v) || std::fabs(v) > max_coordinate) return false;
    return r[0] < r[2] && r[1] < r[3];
}

Object nums(const ClipMatrix& m) {
    Array a;
    for (double v : m) a.push_back(Object(v));
    return Object(std::move(a));
}

std::optional<ObjRef> only_child(const Document& document, const Dict& dict,
                                 std::string_view name) {
    const Object* resources = dict.get("Resources");
    if (!resources) return std::nullopt;
    const SharedObject r = document.resolve(*resources);
    const Dict* rd = r->dict_or_stream_dict();
    if (!rd || rd->size() != 1 || rd->entries().front().first != "XObject") return std::nullopt;
    const SharedObject x = document.resolve(rd->entries().front().second);
    const Dict* xd = x->dict_or_stream_dict();
    if (!xd || xd->size() != 1 || xd->entries().front().first != name) return std::nullopt;
    return xd->entries().front().second.as_ref();
}

Stream form(std::string_view name, ObjRef ref, const ClipRect& box, std::string_view content) {
    Dict xobjects;
    xobjects.set(std::string(name), Object(ref));
    Dict resources;
    resources.set("XObject", Object(std::move(xobjects)));
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Form"));
    d.set("BBox", Object(Array{Object(box[0]), Object(box[1]), Object(box[2]), Object(box[3])}));
    d.set("Resources", Object(std::move(resources)));
    return Stream::flate(
        std::move(d),
        ByteSpan(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

} // namespace appearance_clip

using namespace appearance_clip;

namespace {

CosError geometry_invalid() {
    return CosError::decode("annotation logical appearance geometry is invalid");
}

std::optional<std::string> decoded_text(const Document& document, const Stream& s,
                                        std::uint64_t limit) {
    auto d =
        decode_stream(&document, s, DecodeRequest{.limit = limit, .strict = true, .counted = true})
            .result;
    if (!d) return std::nullopt;
    return std::string(d->begin(), d->end());
}

// The /AP /N value of the annotation; `holder` keeps the /AP object alive.
const Object* normal_appearance(const Document& document, const Dict& annotation,
                                SharedObject& holder) {
    const Object* ap = annotation.get("AP");
    if (!ap) return nullptr;
    holder = document.resolve(*ap);
    const Dict* d = holder->dict_or_stream_dict();
    return d ? d->get("N") : nullptr;
}

} // namespace

std::optional<CanonicalLayout> canonical_layout(const Document& document, const Stream& wrapper) {
    const Dict& wd = wrapper.dict;
    if (!is_form(wd)) return std::nullopt;
    if (wrapper.data.view().size() > max_wrapper_raw) return std::nullopt;
    if (decoded_text(document, wrapper, max_wrapper_decoded) != wrapper_content)
        return std::nullopt;
    const auto layout_ref = only_child(document, wd, layout_name);
    if (!layout_ref) return std::nullopt;
    const SharedObject layout = document.get(layout_ref->num);
    const Stream* ls = layout->as_stream();
    if (!ls || !is_form(ls->dict) || ls->dict.contains("Matrix") ||
        ls->data.view().size() > max_layout_raw)
        return std::nullopt;
    const auto content = decoded_text(document, *ls, max_layout_decoded);
    if (!content || !layout_content(*content)) return std::nullopt;
    const auto inner = only_child(document, ls->dict, original_name);
    if (!inner) return std::nullopt;
    const Object* lb_value = ls->dict.get("BBox");
    const Object* wb_value = wd.get("BBox");
    if (!lb_value || !wb_value) return std::nullopt;
    const auto lb = values(document, *lb_value);
    const auto wb = values(document, *wb_value);
    if (!lb || !wb || !positive(*lb) || !positive(*wb)) return std::nullopt;
    if ((*lb)[0] > (*wb)[0] || (*lb)[1] > (*wb)[1] || (*wb)[2] > (*lb)[2] || (*wb)[3] > (*lb)[3])
        return std::nullopt;
    return CanonicalLayout{*layout_ref, *inner, *lb};
}

std::optional<ClipRect> logical_rect(const Document& document, const Dict& annotation) {
    SharedObject holder;
    const Object* n_value = normal_appearance(document, annotation, holder);
    if (!n_value) return std::nullopt;
    const SharedObject n_object = document.resolve(*n_value);
    const Stream* n = n_object->as_stream();
    if (!n) return std::nullopt;
    const auto outer = canonical_layout(document, *n);
    if (!outer) return std::nullopt;

    // The chain of wrappers must end, without loops, within 16 levels.
    std::set<ObjRef> visited;
    if (const auto r = n_value->as_ref()) visited.insert(*r);
    CanonicalLayout current = *outer;
    for (int walked = 1;; ++walked) {
        if (!visited.insert(current.layout).second || !visited.insert(current.inner).second)
            return std::nullopt;
        const SharedObject inner = document.get(current.inner.num);
        const Stream* is = inner->as_stream();
        if (!is) return std::nullopt;
        const auto next = canonical_layout(document, *is);
        if (!next) break;
        if (walked >= max_chain) return std::nullopt;
        current = *next;
    }

    const Object* wb_value = n->dict.get("BBox");
    const Object* rect_value = annotation.get("Rect");
    if (!wb_value || !rect_value) return std::nullopt;
    const auto wb = values(document, *wb_value);
    const auto r = values(document, *rect_value);
    const ClipRect& lb = outer->layout_bbox;
    if (!wb || !r || !positive(lb) || !positive(*wb) || !positive(*r)) return std::nullopt;
    const auto m = matrix(document, n->dict);
    if (!m) return std::nullopt;
    const ClipMatrix& a = *m;
    if (!((a[1] == 0 && a[2] == 0) || (a[0] == 0 && a[3] == 0))) return std::nullopt;
    const auto tw = bbox(a, *wb);
    const auto tl = bbox(a, lb);
    if (!tw || !tl) return std::nullopt;
    const ClipRect& rect = *r;
    const double kx = (rect[2] - rect[0]) / ((*tw)[2] - (*tw)[0]);
    const double ky = (rect[3] - rect[1]) / ((*tw)[3] - (*tw)[1]);
    const ClipRect out{rect[0] + ((*tl)[0] - (*tw)[0]) * kx, rect[1] + ((*tl)[1] - (*tw)[1]) * ky,
                       rect[0] + ((*tl)[2] - (*tw)[0]) * kx, rect[1] + ((*tl)[3] - (*tw)[1]) * ky};
    if (!positive(out)) return std::nullopt;
    return out;
}

std::optional<double> layout_scale(const Document& document, const Dict& annotation) {
    const auto lr = logical_rect(document, annotation);
    if (!lr) return std::nullopt;
    SharedObject holder;
    const Object* n_value = normal_appearance(document, annotation, holder);
    if (!n_value) return std::nullopt;
    SharedObject current = document.resolve(*n_value);
    if (!current->as_stream()) return std::nullopt;
    for (int steps = 0;; ++steps) {
        const auto layout = canonical_layout(document, *current->as_stream());
        if (!layout) break;
        if (steps >= max_chain) return std::nullopt;
        current = document.get(layout->inner.num);
        if (!current->as_stream()) return std::nullopt;
    }
    const Dict& d = current->as_stream()->dict;
    const auto m = matrix(document, d);
    const Object* box_value = d.get("BBox");
    if (!m || !box_value) return std::nullopt;
    const auto box = values(document, *box_value);
    if (!box) return std::nullopt;
    const auto tb = bbox(*m, *box);
    if (!tb) return std::nullopt;
    const double sx = ((*lr)[2] - (*lr)[0]) / ((*tb)[2] - (*tb)[0]);
    const double sy = ((*lr)[3] - (*lr)[1]) / ((*tb)[3] - (*tb)[1]);
    if (!std::isfinite(sx) || !std::isfinite(sy)) return std::nullopt;
    if (sx < 1e-6 || sx > 1e6) return std::nullopt;
    if (std::fabs(sx - sy) > std::max(1.0, sx) * 1e-7) return std::nullopt;
    return sx;
}

CosResult<Stream> wrap_placement(Document& document, ObjRef inner, const ClipRect& placement,
                                 const ClipRect& layout_box, const ClipRect& window) {
    if (!positive(placement) || !positive(layout_box) || !positive(window))
        return std::unexpected(geometry_invalid());
    const SharedObject o = document.get(inner.num);
    const Stream* s = o->as_stream();
    if (!s) return std::unexpected(geometry_invalid());
    const Object* box_value = s->dict.get("BBox");
    if (!box_value) return std::unexpected(geometry_invalid());
    const auto box = values(document, *box_value);
    const auto m = matrix(document, s->dict);
    if (!box || !m) return std::unexpected(geometry_invalid());
    const auto tb = bbox(*m, *box);
    if (!tb) return std::unexpected(geometry_invalid());
    const ClipRect& p = placement;
    const double sx = (p[2] - p[0]) / ((*tb)[2] - (*tb)[0]);
    const double sy = (p[3] - p[1]) / ((*tb)[3] - (*tb)[1]);
    const double ex = p[0] - (*tb)[0] * sx;
    const double ey = p[1] - (*tb)[1] * sy;
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(ex) || !std::isfinite(ey) ||
        !(sx > 0) || !(sy > 0))
        return std::unexpected(geometry_invalid());

    const std::string content = fmt::format("q\n{} 0 0 {} {} {} cm\n/VoCropOriginal Do\nQ\n",
                                            fixed(sx), fixed(sy), fixed(ex), fixed(ey));
    const ObjRef layout = document.add(Object(form(original_name, inner, layout_box, content)));
    return form(layout_name, ObjRef{layout.num, 0}, window, wrapper_content);
}

CosResult<Stream> wrap_regenerated(Document& document, const Dict& annotation, Stream fresh) {
    const auto lr = logical_rect(document, annotation);
    if (!lr) return fresh;
    const Object* rect_value = annotation.get("Rect");
    const auto r = rect_value ? values(document, *rect_value) : std::nullopt;
    if (!r) return std::unexpected(CosError::decode("annotation viewport is invalid"));

    if (const auto s = layout_scale(document, annotation); s && std::fabs(*s - 1) > 1e-9) {
        const auto m = matrix(document, fresh.dict);
        if (!m)
            return std::unexpected(CosError::decode("regenerated appearance matrix is invalid"));
        const Object* box_value = fresh.dict.get("BBox");
        const auto box = box_value ? values(document, *box_value) : std::nullopt;
        const auto ts = box ? bbox(*m, *box) : std::nullopt;
        if (!ts)
            return std::unexpected(CosError::decode("regenerated appearance bounds are invalid"));
        const double tx = ((*lr)[2] - (*lr)[0]) / (*s * ((*ts)[2] - (*ts)[0]));
        const double ty = ((*lr)[3] - (*lr)[1]) / (*s * ((*ts)[3] - (*ts)[1]));
        const ClipMatrix& a = *m;
        const ClipMatrix scaled{a[0] * tx, a[1] * ty, a[2] * tx, a[3] * ty, a[4] * tx, a[5] * ty};
        for (double v : scaled)
            if (!std::isfinite(v))
                return std::unexpected(
                    CosError::decode("regenerated appearance scale exceeds numeric limits"));
        fresh.dict.set("Matrix", nums(scaled));
    }
    const ObjRef stored = document.add(Object(std::move(fresh)));
    return wrap_placement(document, ObjRef{stored.num, 0}, *lr, *lr, *r);
}

} // namespace quillery::cos

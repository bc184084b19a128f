// Soft masks of the graphics state (the SMask entry of an ExtGState): the
// mask dictionary read into an immutable record with a 128-bit identity, so
// that a device draws each distinct mask once. Drawing the mask's group is
// the rasterising device's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "graphics/color_space.hpp"
#include "graphics/error.hpp"
#include "graphics/function.hpp"
#include "graphics/object_cache.hpp"
#include "graphics/path.hpp"
#include "graphics/resources.hpp"

namespace quillery::graphics {

enum class SoftMaskKind : std::uint8_t { Alpha, Luminosity };

struct SoftMask {
    SoftMaskKind kind = SoftMaskKind::Luminosity;
    // The transparency group (a form XObject stream) that makes the mask.
    cos::SharedObject group;
    // The transformation in force when the mask was set: the group is drawn
    // in that space.
    Matrix ctm;
    // The group's colour space (its Group /CS), DeviceGray when absent, and
    // the backdrop colour in it (BC; the space's initial colour when absent).
    SharedColorSpace group_space;
    std::vector<float> backdrop;
    // TR; null for the identity.
    SharedFunction transfer;
    // The same for the same mask dictionary set under the same matrix.
    ObjectId identity;
};

using SharedSoftMask = std::shared_ptr<const SoftMask>;

// Reads an SMask entry of an ExtGState (`raw` as written) under `ctm`. The
// name None gives a null mask (the state then has none); an unusable
// dictionary gives an error (the state's mask is left alone).
GraphicsResult<SharedSoftMask> parse_soft_mask(const cos::Document& doc, const cos::Object& raw,
                                               const Matrix& ctm, ObjectCache* cache);

} // namespace quillery::graphics

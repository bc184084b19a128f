// Form and image XObjects: records built from XObject streams (and from
// inline images), and their drawing through the output device: forms inside
// the invoking content with their matrix, optional content, nesting limits,
// transparency group and bounding-box clip; images inside a transparency
// group of their own, as stencils painted with the fill paint or as rasters.
// Images are not decoded here: the device asks for their pixels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "cos/document.hpp"
#include "cos/object.hpp"
#include "graphics/color_space.hpp"
#include "graphics/pattern.hpp"
#include "graphics/resources.hpp"
#include "interpreter/settings.hpp"

namespace quillery::interpreter {

class Context;
class Device;

// Device family colour spaces of the resources in force (their Default
// spaces, else the device spaces), looked up at most once per family, with
// the identity an image records for them.
class DeviceSpaces {
public:
    DeviceSpaces(const cos::Document& doc, const graphics::Resources& resources,
                 graphics::ObjectCache* cache)
        : doc_(&doc)
        , resources_(&resources)
        , cache_(cache) {}

    struct Entry {
        graphics::SharedColorSpace space;
        graphics::ObjectId identity;
        bool is_default = false;
    };
    const Entry& get(graphics::DeviceFamily family);

private:
    const cos::Document* doc_;
    const graphics::Resources* resources_;
    graphics::ObjectCache* cache_;
    std::array<std::optional<Entry>, 3> entries_;
};

struct FormXObject {
    // The form's own Resources: present whenever the key is (a value that is
    // not a dictionary counts as an empty one).
    std::optional<graphics::Resolved> resources;
    // The decoded content (borrowed from the file when no filter applies).
    cos::Bytes content;
    // Bytes charged against this thread's content budget; given back when
    // the record is dropped.
    std::uint64_t charged = 0;
    graphics::Matrix matrix;
    std::array<float, 4> bbox{};
    // The stream object (its dictionary is read for optional content).
    cos::SharedObject stream;
    bool has_group = false;
    bool isolated = false;
    bool knockout = false;

    FormXObject() = default;
    FormXObject(FormXObject&& other) noexcept;
    FormXObject& operator=(FormXObject&& other) noexcept;
    FormXObject(const FormXObject&) = delete;
    FormXObject& operator=(const FormXObject&) = delete;
    ~FormXObject();

    const cos::Dict& dict() const { return *stream->dict_or_stream_dict(); }

    // None when the content budget is spent (the truncation flag is then
    // set), the content cannot be decoded or the BBox is missing or
    // malformed.
    static std::optional<FormXObject> make(const cos::Document& doc, cos::SharedObject stream);
};

struct ImageCacheHandle {
    std::shared_ptr<DecodedImageCache> cache;
    bool small_image_flag = false;
};

struct ImageXObject {
    std::optional<graphics::ObjectId> space_identity;
    std::optional<ImageCacheHandle> cache;
    std::shared_ptr<graphics::ObjectCache> objects;
    SharedWarningSink warning_sink;
    graphics::SharedTransfer transfer;
    // The image stream (dictionary and data); for inline images a stream
    // made from the inline dictionary and data.
    cos::SharedObject stream;
    // Where the stream was read from, when it was an indirect object.
    std::optional<cos::ObjRef> reference;
    const cos::Document* document = nullptr;
    graphics::SharedColorSpace color_space;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool interpolate = false;
    bool is_mask = false;
    bool is_image_mask = false;

    const cos::Dict& dict() const { return *stream->dict_or_stream_dict(); }

    // The colour-space rule for image XObjects: device family names from
    // `spaces`, anything else built directly. None when the width or height
    // is missing or 0.
    static std::optional<ImageXObject> make(const cos::Document& doc, cos::SharedObject stream,
                                            const Context& context, DeviceSpaces& spaces);
};

struct XObject {
    std::variant<FormXObject, ImageXObject> kind;

    // By the stream's Subtype: "Form" or "Image"; anything else gives none.
    static std::optional<XObject> make(const cos::Document& doc, cos::SharedObject stream,
                                       const Context& context, DeviceSpaces& spaces);
};

// Begins the optional-content scope of an XObject dictionary; true when one
// was begun (the caller pops it after drawing).
bool xobject_oc(const cos::Dict& dict, Context& context);

void draw_form_xobject(const graphics::Resources& invoking, const FormXObject& form,
                       Context& context, Device& device);
void draw_image_xobject(const ImageXObject& image, Context& context, Device& device);

} // namespace quillery::interpreter

#include "interpreter/settings.hpp"

#include "interpreter/decoded_image_cache.hpp"

namespace quillery::interpreter {

std::string_view warning_name(InterpreterWarning warning) {
    switch (warning) {
    case InterpreterWarning::ImageDecodeFailure: return "ImageDecodeFailure";
    case InterpreterWarning::ContentTruncated: return "ContentTruncated";
    case InterpreterWarning::ColorFallback: return "ColorFallback";
    }
    return "";
}

InterpreterCache InterpreterCache::make() {
    InterpreterCache cache;
    cache.objects = std::make_shared<graphics::ObjectCache>();
    cache.fonts = std::make_shared<graphics::FontCache>();
    cache.images = std::make_shared<DecodedImageCache>();
    return cache;
}

} // namespace quillery::interpreter

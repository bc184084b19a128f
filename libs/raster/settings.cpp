#include "raster/settings.hpp"

namespace quillery::raster {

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
    return cache;
}

} // namespace quillery::raster

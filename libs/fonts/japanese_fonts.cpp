#include "fonts/japanese_fonts.hpp"

namespace quillery::fonts::japanese {

FaceList ui_japanese_fonts(const FaceSources& sources) {
    FaceList out;
    for (std::size_t i = 0; i < sources.built_in.size(); ++i)
        if (i == 0 || sources.built_in[i].has_script("Jpan")) out.push_back(&sources.built_in[i]);
    for (const DorixFont& f : sources.installed)
        if (f.has_script("Jpan")) out.push_back(&f);
    return out;
}

FaceList ui_japanese_fonts() {
    return japanese::ui_japanese_fonts(FaceSources::process());
}

const DorixFont* document_japanese_font(const FaceSources& sources) {
    return fonts::document_japanese_font(sources);
}

const DorixFont* document_japanese_font() {
    return japanese::document_japanese_font(FaceSources::process());
}

} // namespace quillery::fonts::japanese

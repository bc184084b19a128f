// Tests only: a face set of real fonts for script text: Inter (Latin), the
// built-in Japanese, Arabic and Thai faces, and Noto Sans Hebrew.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fonts/dorix.hpp"
#include "fonts/face_selection.hpp"
#include "fonts/test_programs.hpp"

namespace quillery::fonts::test {

inline const std::string NOTO_HEBREW = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";

// The program bytes, read once and kept for the whole test binary.
inline const base::ByteVector& hebrew_program() {
    static const base::ByteVector bytes = read_font_file(NOTO_HEBREW);
    return bytes;
}

// Nothing when a font file is missing.
inline const script_text::FaceSet* script_faces() {
    static const std::optional<script_text::FaceSet> set =
        []() -> std::optional<script_text::FaceSet> {
        std::vector<script_text::Candidate> c;
        script_text::Preferred preferred;
        for (const DorixFont& f : built_in_faces()) {
            const auto data = f.data();
            if (!data) return std::nullopt;
            c.push_back({f.family, f.style, f.scripts, *data});
            if (f.has_script("Arab")) preferred.arabic = *data;
            if (f.has_script("Thai")) preferred.thai = *data;
        }
        if (hebrew_program().empty()) return std::nullopt;
        c.push_back({"Noto Sans Hebrew", "Regular", {"Hebr"}, hebrew_program()});
        preferred.hebrew = hebrew_program();
        const auto inter = inter_regular_face().data();
        if (!inter) return std::nullopt;
        c.push_back({"Inter", "Regular", {"Latn"}, *inter});
        if (const DorixFont* jp = document_japanese_font()) preferred.japanese = *jp->data();
        return script_text::FaceSet::build(c, preferred, nullptr);
    }();
    return set ? &*set : nullptr;
}

} // namespace quillery::fonts::test

#include "fonts/signature_outlines.hpp"

#include <gtest/gtest.h>

#include "fonts/document_fonts.hpp"

namespace quillery::fonts::signature {
namespace {

DorixFont face(std::string family, std::string style, std::vector<std::string> scripts) {
    return DorixFont{std::move(family), std::move(style), std::move(scripts), nullptr};
}

TEST(SignatureFonts, Identifiers) {
    EXPECT_EQ(font_id(face("Noto Sans Arabic", "Regular", {"Arab"})),
              "pack:Noto Sans Arabic:Regular");
    EXPECT_EQ(font_id(face("A:B%", "C:D", {"Latn"})), "pack:A%3AB%25:C%3AD");
    EXPECT_TRUE(selected_font("pack:X:Regular", face("X", "Regular", {"Latn", "Cyrl"})));
    EXPECT_FALSE(selected_font("pack:X:Regular", face("X", "Regular", {"Latn", "Hans"})));
    EXPECT_FALSE(selected_font("pack:X:Bold", face("X", "Regular", {"Latn"})));
}

TEST(SignatureFonts, Offer) {
    const auto fonts = signature_fonts();
    ASSERT_GE(fonts.size(), 2u);
    EXPECT_EQ(fonts[0], (SignatureFont{"dancing-script", "Dancing Script"}));
    EXPECT_EQ(fonts[1], (SignatureFont{"inter", "Inter"}));
    // Of the built-in faces only the Arabic one qualifies.
    ASSERT_EQ(fonts.size(), 3u);
    EXPECT_EQ(fonts[2].label, "Noto Sans Arabic Regular");
    EXPECT_EQ(fonts[2].id, "pack:Noto Sans Arabic:Regular");
    // Faces without a readable program are passed over.
    const std::vector<DorixFont> faces = {face("Z", "Regular", {"Latn"})};
    EXPECT_EQ(catalogue(std::span<const DorixFont>(faces)).size(), 2u);
}

TEST(SignatureFonts, InvisibleText) {
    EXPECT_TRUE(invisible_text(""));
    EXPECT_TRUE(invisible_text(" \t\u200D\uFEFF\u2060\u00A0"));
    EXPECT_FALSE(invisible_text(" a"));
    EXPECT_FALSE(invisible_text("\u00AD"));
}

TEST(SignatureOutline, FontsAndNames) {
    const auto dancing = signature_outline("", "Ada Lovelace");
    ASSERT_TRUE(dancing) << dancing.error().text();
    const auto same = signature_outline("dancing-script", "Ada Lovelace");
    ASSERT_TRUE(same);
    EXPECT_EQ(dancing->contours, same->contours);
    EXPECT_GT(dancing->advance, 0);
    EXPECT_GT(dancing->ascent, 0);
    EXPECT_LT(dancing->descent, 0);
    const auto inter = signature_outline("inter", "Ada Lovelace");
    ASSERT_TRUE(inter);
    EXPECT_NE(inter->contours, dancing->contours);
    // A document font catalogue face is accepted.
    const auto catalogue_face = signature_outline(document_fonts::id("Inter", "Regular"), "Ada");
    ASSERT_TRUE(catalogue_face) << catalogue_face.error().text();

    // Arabic, right to left: the first letter is the rightmost.
    const auto arabic =
        signature_outline("pack:Noto Sans Arabic:Regular", "\u0645\u0631\u062D\u0628\u0627");
    ASSERT_TRUE(arabic) << arabic.error().text();
    EXPECT_FALSE(arabic->contours.empty());

    const auto refused = [](std::string_view id, std::string_view name) {
        const auto r = signature_outline(id, name);
        return r ? std::string("accepted") : r.error().text();
    };
    EXPECT_EQ(refused("pack:BIZ UDPGothic:Regular", "Ada"),
              "The signature font is unavailable. Choose an installed font.");
    EXPECT_EQ(refused("nothing", "Ada"),
              "The signature font is unavailable. Choose an installed font.");
    EXPECT_EQ(refused("inter", std::string(257, 'a')),
              "A typed signature can contain at most 256 characters.");
    EXPECT_EQ(refused("inter", std::string(256, 'a')), "accepted");
    EXPECT_EQ(refused("inter", "  "), "Enter a name for the signature.");
    EXPECT_EQ(refused("inter", "Ada\tLovelace"),
              "A typed signature must be a single line without control characters.");
    EXPECT_EQ(refused("inter", "Ada\u200D"), "accepted");
    EXPECT_EQ(refused("inter", "\u200B"),
              "The selected font produced no visible signature. Choose another font.");
    EXPECT_EQ(refused("pack:Noto Sans Arabic:Regular", "Ada"),
              "The selected font cannot draw this name. Choose a font covering its script.");

    // A space between two words adds no contour.
    const auto one = signature_outline("inter", "AB");
    const auto spaced = signature_outline("inter", "A B");
    ASSERT_TRUE(one);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(one->contours.size(), spaced->contours.size());
}

} // namespace
} // namespace quillery::fonts::signature

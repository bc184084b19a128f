#include "crypt/password.hpp"

#include <gtest/gtest.h>

#include "crypt/create.hpp"

namespace quillery::crypt {
namespace {

TEST(PdfDocByte, RangesAndTheFortyMovedCharacters) {
    struct Case {
        char32_t c;
        int byte; // -1: none
    };
    const Case cases[] = {
        {0x00, 0x00},   {0x17, 0x17},   {0x18, -1},     {0x1F, -1},     {0x20, 0x20},
        {0x7F, 0x7F},   {0x80, -1},     {0xA0, -1},     {0xA1, 0xA1},   {0xFF, 0xFF},
        {0x02D8, 0x18}, {0x02DC, 0x1F}, {0x2022, 0x80}, {0x017E, 0x9E}, {0x20AC, 0xA0},
        {0x0141, 0x95}, {0xFB02, 0x94}, {0x0100, -1},   {0x0416, -1},   {0x1F600, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        const auto b = pdfdoc_byte(c.c);
        if (c.byte < 0)
            EXPECT_FALSE(b);
        else
            EXPECT_EQ(b, std::optional<std::uint8_t>(static_cast<std::uint8_t>(c.byte)));
    }
}

TEST(LegacyPassword, DropsUnencodableCharactersAndCutsAt32) {
    EXPECT_EQ(legacy_password("secret"), "secret");
    EXPECT_EQ(legacy_password("caf\xC3\xA9"), "caf\xE9");
    EXPECT_EQ(legacy_password("a\xE2\x82\xAC"
                              "b"),
              "a\xA0"
              "b");                                 // euro sign
    EXPECT_EQ(legacy_password("p\xD0\x96w"), "pw"); // Cyrillic Zhe dropped
    EXPECT_EQ(legacy_password(std::string(40, 'x')), std::string(32, 'x'));
    EXPECT_EQ(legacy_password("\xFF"
                              "ab"),
              "ab"); // invalid UTF-8 dropped
    EXPECT_TRUE(all_pdfdoc("caf\xC3\xA9"));
    EXPECT_FALSE(all_pdfdoc("p\xD0\x96w"));
}

TEST(SaslPassword, PreparesMapsAndFallsBack) {
    EXPECT_EQ(sasl_password("secret"), "secret");
    // Soft hyphen maps to nothing; a no-break space to a space.
    EXPECT_EQ(sasl_password("se\xC2\xAD"
                            "cret"),
              "secret");
    EXPECT_EQ(sasl_password("a\xC2\xA0"
                            "b"),
              "a b");
    // NFKC: the fi ligature becomes "fi".
    EXPECT_EQ(sasl_password("\xEF\xAC\x81"
                            "x"),
              "fix");
    // A prohibited control character: the text's own bytes are used.
    EXPECT_EQ(sasl_password(std::string("a\x01"
                                        "b")),
              std::string("a\x01"
                          "b"));
    // Cut to 127 bytes, even inside a character.
    std::string long_text(126, 'a');
    long_text += "\xC3\xA9";
    EXPECT_EQ(sasl_password(long_text), long_text.substr(0, 127));
}

TEST(EffectivePassword, FormsPerLevel) {
    const std::string padded = effective_password(EncryptionLevel::Rc4_128, "");
    EXPECT_EQ(padded, std::string(password_padding.begin(), password_padding.end()));
    EXPECT_EQ(effective_password(EncryptionLevel::Aes128, "ab").substr(0, 2), "ab");
    EXPECT_EQ(effective_password(EncryptionLevel::Rc4_40, "ab").size(), 32u);
    EXPECT_EQ(effective_password(EncryptionLevel::Aes256, "se\xC2\xAD"
                                                          "cret"),
              "secret");
    // A password of only unencodable characters is empty in effect.
    EXPECT_EQ(effective_password(EncryptionLevel::Rc4_40, "\xD0\x96"), padded);
}

} // namespace
} // namespace quillery::crypt

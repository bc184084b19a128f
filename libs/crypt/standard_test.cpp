#include "crypt/standard.hpp"

#include <gtest/gtest.h>

#include "crypt/cipher.hpp"
#include "crypt/create.hpp"
#include "crypt/password.hpp"

namespace quillery::crypt {
namespace {

using base::as_span;

const std::string id0 = "\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF\x00";

Seed seed_of(std::uint8_t x) {
    Seed s{};
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(x + i);
    return s;
}

EncryptionRequest request(EncryptionLevel level, std::string user, std::string owner,
                          std::uint32_t permissions = 0x4 /* print only */) {
    EncryptionRequest r;
    r.seed = seed_of(1);
    r.user_password = std::move(user);
    r.owner_password = std::move(owner);
    r.permissions = permissions;
    r.level = level;
    return r;
}

constexpr EncryptionLevel all_levels[] = {EncryptionLevel::Rc4_40, EncryptionLevel::Rc4_128,
                                          EncryptionLevel::Aes128, EncryptionLevel::Aes256};

std::string level_name(EncryptionLevel level) {
    return std::to_string(static_cast<int>(level));
}

TEST(StandardHandler, CreatedEncryptionOpensWithUserAndOwnerPasswords) {
    for (EncryptionLevel level : all_levels) {
        SCOPED_TRACE(level_name(level));
        const SecurityHandler created = create(request(level, "user", "owner"), as_span(id0));
        EXPECT_FALSE(created.opened_as_user());
        EXPECT_TRUE(created.permissions().full_access);

        auto as_user = SecurityHandler::open(created.dict(), as_span(id0), "user");
        ASSERT_TRUE(as_user) << as_user.error().text();
        EXPECT_TRUE(as_user->opened_as_user());
        EXPECT_EQ(as_user->file_key(), created.file_key());
        EXPECT_FALSE(as_user->user_password());
        const Permissions p = as_user->permissions();
        EXPECT_FALSE(p.full_access);
        EXPECT_EQ(p.bits, static_cast<std::uint32_t>(permission_value(0x4)));

        auto as_owner = SecurityHandler::open(created.dict(), as_span(id0), "owner");
        ASSERT_TRUE(as_owner) << as_owner.error().text();
        EXPECT_FALSE(as_owner->opened_as_user());
        EXPECT_EQ(as_owner->file_key(), created.file_key());
        EXPECT_TRUE(as_owner->permissions().full_access);
        if (level == EncryptionLevel::Aes256) {
            EXPECT_FALSE(as_owner->user_password());
        } else {
            EXPECT_EQ(as_owner->user_password(), std::optional<std::string>("user"));
        }

        auto wrong = SecurityHandler::open(created.dict(), as_span(id0), "guess");
        ASSERT_FALSE(wrong);
        EXPECT_EQ(wrong.error(), CryptError::password());
        EXPECT_EQ(wrong.error().text(), "the password is incorrect");
        // A different /ID makes the revision 2 to 4 keys differ.
        if (level != EncryptionLevel::Aes256) {
            EXPECT_FALSE(
                SecurityHandler::open(created.dict(), as_span(std::string("other")), "user"));
        }
    }
}

TEST(StandardHandler, CreatedValuesHaveTheLayoutOfTheirLevel) {
    struct Case {
        EncryptionLevel level;
        std::int64_t v, r, length;
        std::size_t ou, key;
        const char* filter;
    };
    const Case cases[] = {
        {EncryptionLevel::Rc4_40, 1, 2, 40, 32, 5, ""},
        {EncryptionLevel::Rc4_128, 2, 3, 128, 32, 16, ""},
        {EncryptionLevel::Aes128, 4, 4, 128, 32, 16, "StdCF"},
        {EncryptionLevel::Aes256, 5, 6, 256, 48, 32, "StdCF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(level_name(c.level));
        EncryptionRequest req = request(c.level, "u", "o");
        req.encrypt_metadata = false;
        const SecurityHandler h = create(req, as_span(id0));
        const EncryptDict& d = h.dict();
        EXPECT_EQ(d.filter, "Standard");
        EXPECT_EQ(d.v, c.v);
        EXPECT_EQ(d.r, c.r);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.o.size(), c.ou);
        EXPECT_EQ(d.u.size(), c.ou);
        EXPECT_EQ(h.file_key().size(), c.key);
        EXPECT_EQ(d.stream_filter, c.filter);
        EXPECT_EQ(d.string_filter, c.filter);
        EXPECT_TRUE(d.embedded_filter.empty());
        // RC4 levels always encrypt metadata.
        EXPECT_EQ(d.encrypt_metadata, c.v < 4);
        const bool aes256 = c.level == EncryptionLevel::Aes256;
        EXPECT_EQ(d.oe.size(), aes256 ? 32u : 0u);
        EXPECT_EQ(d.ue.size(), aes256 ? 32u : 0u);
        EXPECT_EQ(d.perms.size(), aes256 ? 16u : 0u);
        if (c.v >= 4) {
            ASSERT_EQ(d.crypt_filters.size(), 1u);
            EXPECT_EQ(d.crypt_filters[0].first, "StdCF");
            EXPECT_EQ(d.crypt_filters[0].second, aes256 ? Method::AesV3 : Method::AesV2);
        } else {
            EXPECT_TRUE(d.crypt_filters.empty());
        }
        // The document reopens with the same values.
        auto reopened = SecurityHandler::open(d, as_span(id0), "u");
        ASSERT_TRUE(reopened) << reopened.error().text();
        EXPECT_EQ(reopened->file_key(), h.file_key());
    }
}

TEST(StandardHandler, PermissionValues) {
    EXPECT_EQ(permission_value(0xFFFFFFFF), -4);
    EXPECT_EQ(permission_value(0), -3904);
    // Bits 1, 2, 7, 8 and 13 to 32 of a request have no effect.
    EXPECT_EQ(permission_value(0xFFFFF0C3), -3904);
    EXPECT_EQ(permission_value(0x4), -3900);
}

TEST(StandardHandler, CreationIsReproducibleAndOnlyAes256UsesTheSeed) {
    for (EncryptionLevel level : all_levels) {
        SCOPED_TRACE(level_name(level));
        const EncryptionRequest a = request(level, "u", "o");
        EncryptionRequest b = a;
        b.seed = seed_of(99);
        const SecurityHandler first = create(a, as_span(id0));
        EXPECT_EQ(create(a, as_span(id0)).dict(), first.dict());
        const SecurityHandler other = create(b, as_span(id0));
        if (level == EncryptionLevel::Aes256) {
            EXPECT_NE(other.file_key(), first.file_key());
            EXPECT_NE(other.dict().o, first.dict().o);
            EXPECT_NE(other.dict().u, first.dict().u);
            EXPECT_NE(other.dict().oe, first.dict().oe);
            EXPECT_NE(other.dict().ue, first.dict().ue);
            EXPECT_NE(other.dict().perms, first.dict().perms);
        } else {
            EXPECT_EQ(other.dict(), first.dict());
            EXPECT_EQ(other.file_key(), first.file_key());
        }
    }
}

TEST(StandardHandler, Aes256SaltsAndPermsBlock) {
    EncryptionRequest req = request(EncryptionLevel::Aes256, "u", "o", 0xFFFFFFFF);
    req.encrypt_metadata = false;
    const SecurityHandler h = create(req, as_span(id0));
    const ByteVector salts = expand(req.seed, "salts", 32);
    EXPECT_EQ(h.dict().u.substr(32), std::string(salts.begin(), salts.begin() + 16));
    EXPECT_EQ(h.dict().o.substr(32), std::string(salts.begin() + 16, salts.end()));
    const ByteVector block = aes_cbc_decrypt(h.file_key(), zero_iv, as_span(h.dict().perms), false);
    ASSERT_EQ(block.size(), 16u);
    EXPECT_EQ(block[0], 0xFC);
    EXPECT_EQ(block[3], 0xFF);
    EXPECT_EQ(std::string(block.begin() + 4, block.begin() + 12), "\xFF\xFF\xFF\xFF"
                                                                  "Fadb");
    auto reopened = SecurityHandler::open(h.dict(), as_span(id0), "u");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->permissions().bits, 0xFFFFFFFCu);
}

// An empty permissions password would leave the owner check open to the empty
// password at AES-256; at every level the open password stands in for it.
TEST(StandardHandler, EmptyOwnerPasswordMeansTheUserPasswordAtEveryLevel) {
    for (EncryptionLevel level : all_levels) {
        for (const char* empty_owner : {"", "\xD0\x96" /* nothing at the lower levels */}) {
            if (level == EncryptionLevel::Aes256 && *empty_owner) continue;
            SCOPED_TRACE(level_name(level));
            const SecurityHandler h = create(request(level, "open", empty_owner), as_span(id0));
            EXPECT_EQ(SecurityHandler::open(h.dict(), as_span(id0), "").error(),
                      CryptError::password());
            auto opened = SecurityHandler::open(h.dict(), as_span(id0), "open");
            ASSERT_TRUE(opened);
            EXPECT_FALSE(opened->opened_as_user());
        }
    }
    // Soft hyphens alone are empty after SASLprep.
    const SecurityHandler h =
        create(request(EncryptionLevel::Aes256, "open", "\xC2\xAD\xC2\xAD"), as_span(id0));
    EXPECT_FALSE(SecurityHandler::open(h.dict(), as_span(id0), ""));
}

TEST(StandardHandler, EmptyUserPasswordOpensWithoutTyping) {
    for (EncryptionLevel level : all_levels) {
        SCOPED_TRACE(level_name(level));
        const SecurityHandler h = create(request(level, "", "owner"), as_span(id0));
        auto opened = SecurityHandler::open(h.dict(), as_span(id0), "");
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->opened_as_user());
        EXPECT_FALSE(opened->permissions().full_access);
        // No password at all: the empty password is also the owner's.
        const SecurityHandler open_all = create(request(level, "", ""), as_span(id0));
        auto full = SecurityHandler::open(open_all.dict(), as_span(id0), "");
        ASSERT_TRUE(full);
        EXPECT_TRUE(full->permissions().full_access);
    }
}

TEST(StandardHandler, SamePasswordForBothOpensAsOwner) {
    for (EncryptionLevel level : all_levels) {
        const SecurityHandler h = create(request(level, "same", "same"), as_span(id0));
        auto opened = SecurityHandler::open(h.dict(), as_span(id0), "same");
        ASSERT_TRUE(opened);
        EXPECT_FALSE(opened->opened_as_user());
    }
}

TEST(StandardHandler, PasswordFormsAtTheLowerLevels) {
    // Longer than 32 characters: the file holds the first 32.
    const std::string long_pw(40, 'k');
    const SecurityHandler h = create(request(EncryptionLevel::Rc4_128, long_pw, "o"), as_span(id0));
    EXPECT_TRUE(SecurityHandler::open(h.dict(), as_span(id0), long_pw.substr(0, 32) + "zzz"));

    // A file made by a program that used the raw UTF-8 bytes of a Cyrillic
    // password: its legacy form drops the letters, the raw candidate matches.
    const std::string cyrillic = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C";
    EncryptDict d = h.dict();
    d.o = create(request(EncryptionLevel::Rc4_128, "x", "y"), as_span(id0)).dict().o;
    const ByteVector key = file_key_r4(d, as_span(id0), as_span(cyrillic));
    d.u = std::string(reinterpret_cast<const char*>(u_value_r4(3, as_span(id0), key).data()), 32);
    auto opened = SecurityHandler::open(d, as_span(id0), cyrillic);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->opened_as_user());
    EXPECT_EQ(opened->file_key(), key);
}

TEST(StandardHandler, MetadataFlagFalseWithKeyDerivedWithMetadata) {
    EncryptionRequest req = request(EncryptionLevel::Aes128, "u", "o");
    req.encrypt_metadata = true;
    const SecurityHandler h = create(req, as_span(id0));
    EncryptDict declared = h.dict();
    declared.encrypt_metadata = false;
    for (const char* pw : {"u", "o"}) {
        auto opened = SecurityHandler::open(declared, as_span(id0), pw);
        ASSERT_TRUE(opened) << pw;
        EXPECT_EQ(opened->file_key(), h.file_key());
        EXPECT_FALSE(opened->dict().encrypt_metadata);
    }
}

TEST(StandardHandler, UserPasswordFromOwnerStripsPadding) {
    // Passwords whose last bytes equal the start of the padding string: the
    // value is cut at the first position where the rest is padding.
    const std::string pad(password_padding.begin(), password_padding.end());
    struct Case {
        std::string password;
        std::string recovered;
    };
    const Case cases[] = {
        {"", ""},
        {"ab" + pad.substr(0, 3), "ab" + pad.substr(0, 3)},
        {"ab" + pad.substr(0, 30), "ab"},
        {pad, ""},
        {std::string(32, 'z'), std::string(32, 'z')},
    };
    for (const Case& c : cases) {
        const std::string& pw = c.password;
        const SecurityHandler h =
            create(request(EncryptionLevel::Rc4_128, "", "owner"), as_span(id0));
        // Rebuild /O and /U by hand for a user password given as bytes.
        EncryptDict d = h.dict();
        const ByteVector okey = owner_rc4_key(d.r, d.length, as_span(std::string("owner")));
        std::string padded = pw + pad.substr(0, 32 - std::min<std::size_t>(pw.size(), 32));
        ByteVector o = rc4(okey, as_span(padded));
        for (std::uint8_t i = 1; i <= 19; ++i) {
            ByteVector k = okey;
            for (auto& b : k) b ^= i;
            o = rc4(k, o);
        }
        d.o.assign(o.begin(), o.end());
        const ByteVector key = file_key_r4(d, as_span(id0), as_span(pw));
        const ByteVector u = u_value_r4(d.r, as_span(id0), key);
        d.u.assign(u.begin(), u.end());
        auto opened = SecurityHandler::open(d, as_span(id0), "owner");
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->user_password(), std::optional<std::string>(c.recovered));
    }
}

TEST(StandardHandler, RefusalsAndTheirTexts) {
    const SecurityHandler aes = create(request(EncryptionLevel::Aes256, "u", "o"), as_span(id0));
    struct Case {
        const char* what;
        EncryptDict dict;
        std::string text;
    };
    std::vector<Case> cases;
    {
        EncryptDict d = aes.dict();
        d.r = 7;
        cases.push_back({"revision 7", d, "unsupported security handler: revision 7"});
        d = aes.dict();
        d.filter = "FooBar";
        cases.push_back({"other filter", d, "unsupported security handler: /Filter /FooBar"});
        d.filter = "Bad\xFF";
        cases.push_back(
            {"filter bytes", d, "unsupported security handler: /Filter /Bad\xEF\xBF\xBD"});
        d = aes.dict();
        d.u.resize(40);
        cases.push_back({"40-byte /U", d,
                         "malformed encryption dictionary: /O and /U must be 48 bytes for R5/R6"});
        d = aes.dict();
        d.ue.resize(31);
        d.oe.resize(31);
        cases.push_back({"short /UE with the right password", d,
                         "malformed encryption dictionary: /OE or /UE must be 32 bytes"});
        d = aes.dict();
        d.u.clear();
        d.r = 3;
        cases.push_back({"missing /U at revision 3", d, "the password is incorrect"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto opened = SecurityHandler::open(c.dict, as_span(id0), "u");
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().text(), c.text);
    }
    // The 48-byte check comes first, whatever the password.
    EncryptDict d = aes.dict();
    d.u.resize(40);
    EXPECT_EQ(SecurityHandler::open(d, as_span(id0), "wrong").error().kind(),
              CryptError::Kind::Malformed);
    // A missing /Filter is the Standard handler.
    d = aes.dict();
    d.filter.clear();
    EXPECT_TRUE(SecurityHandler::open(d, as_span(id0), "u"));
}

TEST(StandardHandler, Revision5OpensWithOneSha256) {
    const std::string pw = "five";
    const ByteVector file_key(32, 0x5A);
    const std::string salts = "uvsaltxxukeysalt"
                              "ovsaltxxokeysalt";
    EncryptDict d;
    d.filter = "Standard";
    d.v = 5;
    d.r = 5;
    d.length = 256;
    d.p = -4;
    const auto span = [](const std::string& s, std::size_t at) {
        return as_span(s).subspan(at, 8);
    };
    ByteVector u = hash_r6(5, as_span(pw), span(salts, 0), {});
    u.insert(u.end(), salts.begin(), salts.begin() + 16);
    d.u.assign(u.begin(), u.end());
    const ByteVector ue =
        aes_cbc_encrypt(hash_r6(5, as_span(pw), span(salts, 8), {}), zero_iv, file_key, false);
    d.ue.assign(ue.begin(), ue.end());
    ByteVector o = hash_r6(5, as_span(std::string("own")), span(salts, 16), u);
    o.insert(o.end(), salts.begin() + 16, salts.end());
    d.o.assign(o.begin(), o.end());
    const ByteVector oe = aes_cbc_encrypt(
        hash_r6(5, as_span(std::string("own")), span(salts, 24), u), zero_iv, file_key, false);
    d.oe.assign(oe.begin(), oe.end());
    EXPECT_EQ(hash_r6(5, as_span(pw), span(salts, 0), {}).size(), 32u);

    auto user = SecurityHandler::open(d, {}, pw);
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->opened_as_user());
    EXPECT_EQ(user->file_key(), file_key);
    auto owner = SecurityHandler::open(d, {}, "own");
    ASSERT_TRUE(owner);
    EXPECT_FALSE(owner->opened_as_user());
    // No /Perms: /P alone.
    EXPECT_EQ(user->permissions(), (Permissions{0xFFFFFFFC, false}));
}

TEST(StandardHandler, Aes256PasswordsArePreparedAndCut) {
    std::string long_pw;
    for (int i = 0; i < 70; ++i) long_pw += "\xC3\xA9"; // 140 bytes
    const SecurityHandler h =
        create(request(EncryptionLevel::Aes256, long_pw.substr(0, 127), "o"), as_span(id0));
    EXPECT_TRUE(SecurityHandler::open(h.dict(), {}, long_pw));
    const SecurityHandler hy =
        create(request(EncryptionLevel::Aes256, "secret", "o"), as_span(id0));
    EXPECT_TRUE(SecurityHandler::open(hy.dict(), {}, "sec\xC2\xADret"));
}

TEST(StandardHandler, PermsIntersectsWithPAndFallsBack) {
    const SecurityHandler h =
        create(request(EncryptionLevel::Aes256, "u", "o", 0xFFFFFFFF), as_span(id0));
    const ByteVector key = h.file_key();
    const auto with_perms = [&](std::uint32_t perms_bits, const char* marker) {
        std::array<std::uint8_t, 16> block = {static_cast<std::uint8_t>(perms_bits),
                                              static_cast<std::uint8_t>(perms_bits >> 8),
                                              static_cast<std::uint8_t>(perms_bits >> 16),
                                              static_cast<std::uint8_t>(perms_bits >> 24),
                                              0xFF,
                                              0xFF,
                                              0xFF,
                                              0xFF,
                                              'T',
                                              static_cast<std::uint8_t>(marker[0]),
                                              static_cast<std::uint8_t>(marker[1]),
                                              static_cast<std::uint8_t>(marker[2])};
        EncryptDict d = h.dict();
        const ByteVector enc = aes_cbc_encrypt(key, zero_iv, block, false);
        d.perms.assign(enc.begin(), enc.end());
        return SecurityHandler(d, key, std::nullopt, true).permissions().bits;
    };
    EXPECT_EQ(with_perms(0xFFFFF0C0, "adb"), 0xFFFFF0C0u); // /Perms narrower than /P
    EXPECT_EQ(with_perms(0xFFFFF0C0, "xyz"), 0xFFFFFFFCu); // no marker: /P alone
    EncryptDict d = h.dict();
    d.perms.resize(15);
    EXPECT_EQ(SecurityHandler(d, key, std::nullopt, true).permissions().bits, 0xFFFFFFFCu);
}

TEST(StandardHandler, AuthenticateOwner) {
    for (EncryptionLevel level : all_levels) {
        SCOPED_TRACE(level_name(level));
        const SecurityHandler h = create(request(level, "u", "o"), as_span(id0));
        const SecurityHandler user = *SecurityHandler::open(h.dict(), as_span(id0), "u");
        EXPECT_EQ(user.authenticate_owner(as_span(id0), "u").error(), CryptError::password());
        EXPECT_EQ(user.authenticate_owner(as_span(id0), "x").error(), CryptError::password());
        auto owner = user.authenticate_owner(as_span(id0), "o");
        ASSERT_TRUE(owner);
        EXPECT_TRUE(owner->permissions().full_access);
        // The owner password of a handler with another file key is refused.
        const SecurityHandler stranger(h.dict(), ByteVector(h.file_key().size(), 1), std::nullopt,
                                       true);
        EXPECT_EQ(stranger.authenticate_owner(as_span(id0), "o").error(), CryptError::password());
    }
}

} // namespace
} // namespace quillery::crypt

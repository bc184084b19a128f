#include "cos/security.hpp"

#include <gtest/gtest.h>

#include <map>

#include "crypt/create.hpp"

namespace quillery::cos::security {
namespace {

using crypt::EncryptDict;
using crypt::Method;
using crypt::SecurityHandler;

const ByteVector key16(16, 0x2B);

// A /V 4 handler: StdCF (AES-128) for strings and streams, and two more
// filters that streams may name.
SecurityHandler v4_handler(bool encrypt_metadata = true) {
    EncryptDict d;
    d.filter = "Standard";
    d.v = 4;
    d.r = 4;
    d.length = 128;
    d.crypt_filters = {{"StdCF", Method::AesV2}, {"MyFilter", Method::Rc4}};
    d.stream_filter = d.string_filter = "StdCF";
    d.encrypt_metadata = encrypt_metadata;
    return SecurityHandler(d, key16, std::nullopt, false);
}

Object str(std::string_view s, bool hex = false) {
    return Object::string(s, hex);
}
Object name(std::string_view n) {
    return Object::name(n);
}

std::string aes(std::string_view plain, std::uint32_t num = 7) {
    const ByteVector b =
        SecurityHandler::apply(key16, Method::AesV2, num, 0, base::as_span(plain), true);
    return std::string(b.begin(), b.end());
}

Object stream(Dict dict, std::string_view data) {
    return Object(Stream{std::move(dict), Bytes::own(data)});
}

std::string data_of(const Object& o) {
    return std::string(o.as_stream()->data.chars());
}

TEST(Walk, StringsEncryptAsHexAndDecryptBack) {
    const SecurityHandler h = v4_handler();
    const Object literal = str("plain text");
    const Object encrypted = walk(literal, h, 7, 0, encrypt_reading);
    ASSERT_TRUE(encrypted.as_string());
    EXPECT_TRUE(encrypted.as_string()->hex);
    EXPECT_EQ(encrypted.as_string()->content, aes("plain text"));
    const Object back = walk(encrypted, h, 7, 0, decrypt);
    EXPECT_EQ(back, str("plain text", true)); // decrypting keeps the hex form
    const Object literal_cipher = str(aes("abc"));
    EXPECT_EQ(walk(literal_cipher, h, 7, 0, decrypt), str("abc")); // and the literal form
}

TEST(Walk, NestedObjectsKeepTheirShapeAndRoundTrip) {
    const SecurityHandler h = v4_handler();
    Dict inner{{"Name", name("N")}, {"S", str("inner")}};
    const Object original(Dict{{"Kids", Object(Array{Object(ObjRef{4, 0}), str("a"), Object(3.5)})},
                               {"Inner", Object(inner)},
                               {"Flag", Object(true)}});
    const Object encrypted = walk(original, h, 9, 2, encrypt_new);
    const Dict& d = *encrypted.as_dict();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d.entries()[0].first, "Kids");
    EXPECT_EQ((*d.get("Kids")->as_array())[0], Object(ObjRef{4, 0}));
    EXPECT_NE((*d.get("Kids")->as_array())[1], str("a"));
    EXPECT_EQ(*d.get("Flag"), Object(true));
    Object back = walk(encrypted, h, 9, 2, decrypt);
    EXPECT_EQ(back.as_dict()->get("Inner")->as_dict()->get("S")->as_string()->content, "inner");
    EXPECT_EQ((*back.as_dict()->get("Kids")->as_array())[1].as_string()->content, "a");
}

TEST(Walk, SignatureContentsStayInClear) {
    const SecurityHandler h = v4_handler();
    const std::string contents = "\x30\x82\x01\x02";
    const Dict sig{{"Type", name("Sig")},
                   {"Contents", str(contents, true)},
                   {"ByteRange", Object(Array{Object(0), Object(10), Object(20), Object(30)})},
                   {"Reason", str("approved")},
                   {"M", str("D:20240101")},
                   {"Name", str("Signer")}};
    for (std::uint8_t mode : {decrypt, encrypt_reading, encrypt_new}) {
        const Object out = walk(Object(sig), h, 7, 0, mode);
        const Dict& d = *out.as_dict();
        EXPECT_EQ(*d.get("Contents"), str(contents, true));
        for (const char* key : {"Reason", "M", "Name"})
            EXPECT_NE(*d.get(key), *sig.get(key)) << key;
    }
    EXPECT_EQ(walk(walk(Object(sig), h, 7, 0, encrypt_reading), h, 7, 0, decrypt)
                  .as_dict()
                  ->get("Reason")
                  ->as_string()
                  ->content,
              "approved");
}

TEST(Walk, SignatureDictionaryRule) {
    const Object range(Array{Object(0), Object(1)});
    struct Case {
        const char* what;
        Dict dict;
        bool signature;
    };
    const Case cases[] = {
        {"/Type /Sig", Dict{{"Type", name("Sig")}}, true},
        {"/Type /DocTimeStamp", Dict{{"Type", name("DocTimeStamp")}}, true},
        {"/Type /Annot",
         Dict{{"Type", name("Annot")}, {"Contents", str("x")}, {"ByteRange", range}}, false},
        {"no /Type, /Contents and /ByteRange", Dict{{"Contents", str("x")}, {"ByteRange", range}},
         true},
        {"no /ByteRange", Dict{{"Contents", str("x")}}, false},
        {"/ByteRange not an array", Dict{{"Contents", str("x")}, {"ByteRange", Object(3)}}, false},
        {"/Subtype", Dict{{"Type", name("Sig")}, {"Subtype", name("Widget")}}, false},
        {"/Subtype without /Type",
         Dict{{"Subtype", name("Text")}, {"Contents", str("x")}, {"ByteRange", range}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_signature_dict(c.dict), c.signature);
        // /Contents is transformed exactly when it is not a signature.
        if (c.dict.get("Contents")) {
            const Object out = walk(Object(c.dict), v4_handler(), 3, 0, encrypt_reading);
            EXPECT_EQ(*out.as_dict()->get("Contents") == *c.dict.get("Contents"), c.signature);
        }
    }
}

TEST(Walk, CrossReferenceStreamsAreNotDecrypted) {
    const SecurityHandler h = v4_handler();
    const Object xref =
        stream(Dict{{"Type", name("XRef")}, {"ID", Object(Array{str("id")})}}, "raw");
    const Object same = walk(xref, h, 5, 0, decrypt);
    EXPECT_EQ(same, xref);
    EXPECT_EQ(same.as_stream()->data.buffer, xref.as_stream()->data.buffer);
    EXPECT_NE(data_of(walk(xref, h, 5, 0, encrypt_reading)), "raw");
}

TEST(Walk, MetadataInClearOnlyWhenSaid) {
    const Object metadata =
        stream(Dict{{"Type", name("Metadata")}, {"Subtype", name("XML")}}, "<x:xmpmeta/>");
    for (std::uint8_t mode : {decrypt, encrypt_reading, encrypt_new}) {
        const Object out = walk(metadata, v4_handler(false), 5, 0, mode);
        EXPECT_EQ(data_of(out), "<x:xmpmeta/>");
        EXPECT_EQ(out.as_stream()->data.buffer, metadata.as_stream()->data.buffer);
        EXPECT_NE(data_of(walk(metadata, v4_handler(true), 5, 0, mode)), "<x:xmpmeta/>");
    }
}

TEST(Walk, MethodChoiceForStreams) {
    const SecurityHandler h = v4_handler();
    struct Case {
        const char* what;
        Dict dict;
        Method method;
    };
    const Case cases[] = {
        {"the /StmF method", Dict{}, Method::AesV2},
        {"embedded file without /EFF", Dict{{"Type", name("EmbeddedFile")}}, Method::AesV2},
        {"own /Crypt filter in an array",
         Dict{{"Filter", Object(Array{name("FlateDecode"), name("Crypt")})},
              {"DecodeParms", Object(Array{Object(), Object(Dict{{"Name", name("MyFilter")}})})}},
         Method::Rc4},
        {"a single /DecodeParms belongs to the first filter",
         Dict{{"Filter", Object(Array{name("FlateDecode"), name("Crypt")})},
              {"DecodeParms", Object(Dict{{"Name", name("MyFilter")}})}},
         Method::Identity},
        {"/Crypt alone with its dictionary",
         Dict{{"Filter", name("Crypt")}, {"DecodeParms", Object(Dict{{"Name", name("MyFilter")}})}},
         Method::Rc4},
        {"/Crypt with an undefined name",
         Dict{{"Filter", name("Crypt")}, {"DecodeParms", Object(Dict{{"Name", name("X")}})}},
         Method::Identity},
        {"/Crypt without parameters", Dict{{"Filter", name("Crypt")}}, Method::Identity},
        {"parameters given as a stream",
         Dict{{"Filter", Object(Array{name("Crypt")})},
              {"DecodeParms",
               Object(Array{Object(Stream{Dict{{"Name", name("MyFilter")}}, Bytes()})})}},
         Method::Rc4},
    };
    const std::string plain = "stream data";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::uint8_t mode : {decrypt, encrypt_reading}) {
            const Object out = walk(stream(c.dict, plain), h, 8, 0, mode);
            const ByteVector want = SecurityHandler::apply(key16, c.method, 8, 0,
                                                           base::as_span(plain), mode != decrypt);
            EXPECT_EQ(data_of(out), base::as_chars(want));
            // Modes 0 and 1 never touch the filters.
            EXPECT_EQ(out.as_stream()->dict.get("Filter") == nullptr,
                      c.dict.get("Filter") == nullptr);
        }
    }
}

TEST(Walk, BelowV4EverythingIsRc4) {
    EncryptDict d;
    d.v = 2;
    d.r = 3;
    d.crypt_filters = {{"StdCF", Method::AesV2}};
    d.stream_filter = d.string_filter = "StdCF";
    const ByteVector key(16, 3);
    const SecurityHandler h(d, key, std::nullopt, false);
    const auto rc4 = [&](std::string_view s) {
        return std::string(
            base::as_chars(SecurityHandler::apply(key, Method::Rc4, 4, 0, base::as_span(s), true)));
    };
    EXPECT_EQ(walk(str("abc"), h, 4, 0, encrypt_reading).as_string()->content, rc4("abc"));
    EXPECT_EQ(data_of(walk(stream(Dict{}, "data"), h, 4, 0, encrypt_reading)), rc4("data"));
    const Dict own{{"Filter", name("Crypt")},
                   {"DecodeParms", Object(Dict{{"Name", name("StdCF")}})}};
    EXPECT_EQ(data_of(walk(stream(own, "data"), h, 4, 0, encrypt_reading)), rc4("data"));
}

TEST(Walk, NewEncryptionDropsUndefinedCryptFilters) {
    const SecurityHandler h = v4_handler();
    struct Case {
        const char* what;
        Dict in;
        Dict out;
    };
    const Case cases[] = {
        {"/Crypt alone",
         Dict{{"Filter", name("Crypt")}, {"DecodeParms", Object(Dict{{"Name", name("Special")}})}},
         Dict{}},
        {"/Crypt after /FlateDecode",
         Dict{{"Filter", Object(Array{name("FlateDecode"), name("Crypt")})},
              {"DecodeParms", Object(Array{Object(), Object(Dict{{"Name", name("X")}})})}},
         Dict{{"Filter", Object(Array{name("FlateDecode")})},
              {"DecodeParms", Object(Array{Object()})}}},
        {"the Identity filter", Dict{{"Filter", name("Crypt")}}, Dict{}},
        {"/Crypt first, a single dictionary",
         Dict{{"Filter", Object(Array{name("Crypt"), name("FlateDecode")})},
              {"DecodeParms", Object(Dict{{"Name", name("Y")}})}},
         Dict{{"Filter", Object(Array{name("FlateDecode")})}}},
        {"the array empties",
         Dict{{"Filter", Object(Array{name("Crypt")})}, {"DecodeParms", Object(Array{Object()})}},
         Dict{}},
    };
    const std::string plain = "payload";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Object out = walk(stream(c.in, plain), h, 6, 0, encrypt_new);
        EXPECT_EQ(out.as_stream()->dict, c.out);
        // Encrypted with the document's stream method instead.
        EXPECT_EQ(data_of(out), aes(plain, 6));
        // Under the reading handler the filter stays.
        EXPECT_EQ(walk(stream(c.in, plain), h, 6, 0, encrypt_reading).as_stream()->dict, c.in);
    }
    // A defined filter stays under new encryption too.
    const Dict defined{{"Filter", name("Crypt")},
                       {"DecodeParms", Object(Dict{{"Name", name("MyFilter")}})}};
    EXPECT_EQ(walk(stream(defined, plain), h, 6, 0, encrypt_new).as_stream()->dict, defined);
}

TEST(Walk, StreamWithInvalidRangeIsEmpty) {
    Stream s{Dict{}, Bytes(base::share(base::to_vector("abc")), 2, 9)};
    const Object out = walk(Object(s), v4_handler(), 1, 0, encrypt_reading);
    EXPECT_EQ(out.as_stream()->data.size(), 32u);
    EXPECT_TRUE(walk(out, v4_handler(), 1, 0, decrypt).as_stream()->data.empty());
}

TEST(Walk, CreatedHandlersRoundTrip) {
    const Object original(Dict{{"T", str("title")}, {"S", stream(Dict{}, "content")}});
    crypt::EncryptionRequest req;
    req.user_password = "u";
    for (auto level : {crypt::EncryptionLevel::Rc4_40, crypt::EncryptionLevel::Aes128,
                       crypt::EncryptionLevel::Aes256}) {
        req.level = level;
        const SecurityHandler h = crypt::create(req, base::as_span(std::string("id")));
        const Object back = walk(walk(original, h, 12, 0, encrypt_new), h, 12, 0, decrypt);
        EXPECT_EQ(back.as_dict()->get("T")->as_string()->content, "title");
        EXPECT_EQ(data_of(*back.as_dict()->get("S")), "content");
    }
}

// The object store's lookup, over a table of objects.
struct Store {
    std::map<std::uint32_t, Object> objects;
    Resolve resolve() const {
        return [this](ObjRef r) -> SharedObject {
            auto it = objects.find(r.num);
            return it == objects.end() ? nullptr : std::make_shared<const Object>(it->second);
        };
    }
};

TEST(BytesOf, StringsDirectOrReferenced) {
    Store store;
    store.objects[5] = str("owner bytes");
    store.objects[6] = Object(12);
    const Dict d{{"O", Object(ObjRef{5, 0})},
                 {"U", str("user", true)},
                 {"P", Object(-4)},
                 {"X", Object(ObjRef{6, 0})},
                 {"Gone", Object(ObjRef{99, 0})}};
    EXPECT_EQ(bytes_of(store.resolve(), d, "O"), "owner bytes");
    EXPECT_EQ(bytes_of(store.resolve(), d, "U"), "user");
    for (const char* key : {"P", "X", "Gone", "Missing"})
        EXPECT_EQ(bytes_of(store.resolve(), d, key), "") << key;
}

Dict filter_dict() {
    return Dict{{"CFM", name("AESV3")},
                {"Length", Object(256)},
                {"AuthEvent", name("DocOpen")},
                {"EncryptMetadata", Object(true)},
                {"Recipients", Object(Array{str("env1", true), str("env2", true)})}};
}

Dict pubsec_dict(Dict filter = filter_dict()) {
    return Dict{{"Filter", name("Adobe.PubSec")},
                {"SubFilter", name("adbe.pkcs7.s5")},
                {"V", Object(5)},
                {"Length", Object(256)},
                {"CF", Object(Dict{{"DefaultCryptFilter", Object(std::move(filter))}})},
                {"StmF", name("DefaultCryptFilter")},
                {"StrF", name("DefaultCryptFilter")},
                {"EFF", name("DefaultCryptFilter")}};
}

TEST(PublicKeyParams, AcceptsTheDocumentLevelAes256Form) {
    Store store;
    auto pke = public_key_params(store.resolve(), pubsec_dict());
    ASSERT_TRUE(pke) << pke.error().text();
    EXPECT_EQ(pke->recipients, (std::vector<std::string>{"env1", "env2"}));
    EXPECT_TRUE(pke->encrypt_metadata);

    // Reals without fraction, /Length 32 in the crypt filter, no /AuthEvent,
    // no /EFF, references for /CF, the filter and a recipient.
    Dict filter = filter_dict();
    filter.set("Length", Object(32));
    filter.remove("AuthEvent");
    filter.set("EncryptMetadata", Object(false));
    filter.set("Recipients", Object(Array{Object(ObjRef{8, 0})}));
    store.objects[7] = Object(std::move(filter));
    store.objects[8] = str("referenced");
    store.objects[9] = Object(Dict{{"DefaultCryptFilter", Object(ObjRef{7, 0})}});
    Dict d = pubsec_dict();
    d.set("V", Object(5.0));
    d.set("Length", Object(256.0));
    d.remove("EFF");
    d.set("CF", Object(ObjRef{9, 0}));
    d.set("EncryptMetadata", Object(true)); // not consulted
    pke = public_key_params(store.resolve(), d);
    ASSERT_TRUE(pke) << pke.error().text();
    EXPECT_EQ(pke->recipients, (std::vector<std::string>{"referenced"}));
    EXPECT_FALSE(pke->encrypt_metadata);
}

TEST(PublicKeyParams, RefusesEveryOtherForm) {
    const std::string refused = "unsupported security: unsupported or malformed certificate "
                                "protection; expected document-level AES-256";
    struct Case {
        const char* what;
        std::function<void(Dict&, Dict&)> change; // (encrypt, filter)
        std::string text;
    };
    std::vector<Object> many(129, str("e"));
    const Case cases[] = {
        {"/SubFilter s4", [](Dict& d, Dict&) { d.set("SubFilter", name("adbe.pkcs7.s4")); },
         refused},
        {"/V 4", [](Dict& d, Dict&) { d.set("V", Object(4)); }, refused},
        {"/V 5.5", [](Dict& d, Dict&) { d.set("V", Object(5.5)); }, refused},
        {"/Length 128", [](Dict& d, Dict&) { d.set("Length", Object(128)); }, refused},
        {"/StmF other", [](Dict& d, Dict&) { d.set("StmF", name("StdCF")); }, refused},
        {"/EFF other", [](Dict& d, Dict&) { d.set("EFF", name("Other")); }, refused},
        {"two /CF entries",
         [](Dict& d, Dict& f) {
             d.set("CF", Object(Dict{{"DefaultCryptFilter", Object(f)}, {"Other", Object(f)}}));
         },
         refused},
        {"/CFM AESV2", [](Dict&, Dict& f) { f.set("CFM", name("AESV2")); }, refused},
        {"filter /Length 128", [](Dict&, Dict& f) { f.set("Length", Object(128)); }, refused},
        {"/AuthEvent /EFOpen", [](Dict&, Dict& f) { f.set("AuthEvent", name("EFOpen")); }, refused},
        {"no /Recipients", [](Dict&, Dict& f) { f.remove("Recipients"); }, refused},
        {"a number among the recipients",
         [](Dict&, Dict& f) {
             f.set("Recipients", Object(Array{str("e"), Object(3)}));
         },
         refused},
        {"129 recipients", [&](Dict&, Dict& f) { f.set("Recipients", Object(Array(many))); },
         refused},
        {"no recipients", [](Dict&, Dict& f) { f.set("Recipients", Object(Array{})); },
         "unsupported security: malformed encryption dictionary: certificate protection requires "
         "1\u2013128 recipients"},
        {"an empty envelope", [](Dict&, Dict& f) { f.set("Recipients", Object(Array{str("")})); },
         "unsupported security: malformed encryption dictionary: a certificate recipient envelope "
         "is "
         "empty or exceeds 1 MiB"},
    };
    Store store;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dict filter = filter_dict();
        Dict d = pubsec_dict();
        c.change(d, filter);
        if (!d.get("CF")->as_dict()->contains("Other"))
            d.set("CF", Object(Dict{{"DefaultCryptFilter", Object(filter)}}));
        auto pke = public_key_params(store.resolve(), d);
        ASSERT_FALSE(pke);
        EXPECT_EQ(pke.error().text(), c.text);
    }
}

} // namespace
} // namespace quillery::cos::security

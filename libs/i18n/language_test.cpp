#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "i18n/language.hpp"

namespace quillery::i18n {
namespace {

std::string code_of(std::string_view tag) {
    const auto l = lang_from_tag(tag);
    return l ? std::string(l->code()) : "-";
}

TEST(LangFromTag, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"en_US.UTF-8", "en"}, {"C", "en"},        {"C.UTF-8", "en"},      {"POSIX", "en"},
        {"de_AT", "de"},       {"zh_TW", "zh-hant"}, {"zh-HK", "zh-hant"}, {"zh", "zh-hans"},
        {"zh_CN", "zh-hans"},  {"zh-SG", "zh-hans"}, {"zh-Hant-CN", "zh-hant"},
        {"pt", "pt-br"},       {"pt_PT", "pt-br"},   {"no", "nb"},          {"nn_NO", "nb"},
        {"ku", "-"},           {"sr", "-"},          {"", "-"},             {"-_-", "-"},
        {"sr_RS@latin", "-"},  {"ar_EG.UTF-8", "ar"}, {"ckb_IQ", "ckb"},
    };
    for (const auto& [tag, code] : cases) EXPECT_EQ(code_of(tag), code) << tag;
}

TEST(DetectSystemLang, VariablesInOrder) {
    auto with = [](std::map<std::string, std::string> env) {
        return std::string(detect_system_lang([env](const char* name) -> const char* {
                               const auto it = env.find(name);
                               return it == env.end() ? nullptr : it->second.c_str();
                           })
                               .code());
    };
    EXPECT_EQ(with({}), "en");
    EXPECT_EQ(with({{"LANG", "ar_EG.UTF-8"}}), "ar");
    EXPECT_EQ(with({{"LC_MESSAGES", "C"}, {"LANG", "fr_FR"}}), "en");
    EXPECT_EQ(with({{"LC_ALL", "de_DE"}, {"LANG", "fr_FR"}}), "de");
    EXPECT_EQ(with({{"LANGUAGE", "xx:en_GB:ar"}, {"LANG", "fr_FR"}}), "en");
    EXPECT_EQ(with({{"LANGUAGE", "ar:en"}, {"LANG", "C"}}), "ar");
    EXPECT_EQ(with({{"LANGUAGE", ""}, {"LC_ALL", "  "}, {"LANG", " ja_JP "}}), "ja");
    EXPECT_EQ(with({{"LANG", "\xff\xfe"}}), "en");
}

TEST(Preferences, NormalizeAndResolve) {
    EXPECT_EQ(normalize_pref("AUTO"), "auto");
    EXPECT_EQ(normalize_pref("ZH-HANT"), "zh-hant");
    EXPECT_EQ(normalize_pref("zh_Hant"), std::nullopt);
    EXPECT_EQ(normalize_pref(""), std::nullopt);
    EXPECT_EQ(resolve_pref("AR").code(), "ar");
}

TEST(Picker, OrderByFoldedNativeName) {
    std::vector<std::string> names;
    for (const Lang& l : Lang::for_picker()) names.emplace_back(l.native_name());
    const std::vector<std::string> expected = {
        "English", "Bahasa Indonesia", "Català", "Čeština", "Deutsch", "Español", "Français",
        "Italiano", "Lietuvių", "Magyar", "Norsk bokmål", "Polski", "Português (Brasil)", "Română",
        "Shqip", "Slovenščina", "Suomi", "Tiếng Việt", "Türkçe", "Ελληνικά", "Български",
        "Русский", "Українська", "Қазақша", "العربية", "کوردیی ناوەندی", "हिन्दी", "తెలుగు",
        "ไทย", "ພາສາລາວ", "日本語", "简体中文", "繁體中文", "한국어"};
    EXPECT_EQ(names, expected);
}

TEST(CurrentLanguage, PerThread) {
    set_current(*Lang::from_code("ar"));
    std::string other;
    std::thread([&] { other = std::string(current().code()); }).join();
    EXPECT_EQ(other, "en");
    EXPECT_EQ(current().code(), "ar");
    set_current(Lang::english());
}

} // namespace
} // namespace quillery::i18n

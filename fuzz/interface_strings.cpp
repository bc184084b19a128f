// Texts the interface turns over: catalogue texts (read with the same reader
// as translators' files), strings shown in a right-to-left interface (file
// names and user text pass through the display-text conversion), and search
// queries (folding and keyboard-layout conversion).
#include <cstdint>
#include <string_view>

#include "i18n/bidi_display.hpp"
#include "i18n/catalog.hpp"
#include "i18n/translate.hpp"
#include "ui_support/command_search.hpp"
#include "ui_support/search_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillery;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (unsigned forms : {1U, 2U, 6U}) (void)i18n::Catalog::parse(text, forms);
    (void)i18n::display_rtl(text);
    (void)i18n::visual(text);
    (void)i18n::visual_auto(text);
    (void)i18n::words(text, 0, text.size());
    (void)i18n::fmt(text, {{"n", "3"}, {"name", "{n}"}});
    (void)i18n::action_label(text);
    (void)ui_support::search::normalize(text);
    (void)ui_support::search::qwerty_to_arabic(text);
    (void)ui_support::search::arabic_to_qwerty(text);
    (void)ui_support::search::parse_vocabulary(text);
    static const ui_support::search::Index index({{"crop", {"Crop", "قص"}, {}, {"trim"}, {}, {}, true,
                                                   ui_support::search::Category::Tools}});
    (void)index.search(text, 12, {"crop"});
    return 0;
}

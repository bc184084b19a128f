// The row of help links (community, the product's page, the maker's site)
// and the product mark. The links only report which command was chosen; the
// application opens the address.
#pragma once

#include "widgets/buttons.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace quillery::widgets {

struct HelpLink {
    std::string_view icon;
    std::string_view label; // English
    bool primary;
    std::string_view command; // "help.discord", "help.app_page", "help.website"
};

inline constexpr std::array<HelpLink, 3> help_links{{
    {"messages-square", "Visit the Quillery community", true, "help.discord"},
    {"globe", "Quillery web page", false, "help.app_page"},
    {"external-link", "Quillery website", false, "help.website"},
}};

// The three pills; the command id of the one clicked this frame, if any.
std::optional<std::string_view> community_links();

// The product's square mark, `side` points square, reported as an image
// named "Quillery".
Response product_mark(float side);

} // namespace quillery::widgets

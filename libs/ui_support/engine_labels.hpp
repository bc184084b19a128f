// Edit labels of the engine in the interface language: the engine's Label
// (English text, values and the template it was made from) through the
// translation calls.
#pragma once

#include <string>

#include "engine/edit.hpp"
#include "i18n/translate.hpp"

namespace quillery::ui_support {

i18n::EditLabel edit_label_view(const engine::Label& label);
// The label's text in the current language.
std::string edit_label(const engine::Label& label);

} // namespace quillery::ui_support

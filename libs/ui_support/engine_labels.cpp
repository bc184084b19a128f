#include "ui_support/engine_labels.hpp"

namespace quillery::ui_support {

i18n::EditLabel edit_label_view(const engine::Label& label) {
    i18n::EditLabel view;
    view.text = label.text;
    if (!label.values.empty()) view.value = label.values.front().second;
    // A plain label's template is its own text.
    view.template_text = label.key.empty() ? std::string_view(label.text) : std::string_view(label.key);
    return view;
}

std::string edit_label(const engine::Label& label) { return i18n::edit_label(edit_label_view(label)); }

} // namespace quillery::ui_support

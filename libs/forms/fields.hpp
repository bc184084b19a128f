// The AcroForm fields of a document as the engine needs them today: the
// terminal fields with their names, kinds, flags and values, and the
// password fields whose values must never reach a written file. Filling,
// authoring, scripts and drawing appearances are not built yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "cos/document.hpp"

namespace quillery::forms {

class FormError {
public:
    explicit FormError(std::string message)
        : message_(std::move(message)) {}
    std::string text() const { return message_; }
    bool operator==(const FormError&) const = default;

private:
    std::string message_;
};

enum class FieldKind : std::uint8_t { Text, Button, Choice, Signature, Unknown };

// The /Ff bit of a text field whose value is a password.
inline constexpr std::uint32_t PASSWORD_FLAG = 1u << 13;

struct Field {
    cos::ObjRef reference;        // the terminal field's dictionary
    std::string full_name;        // partial names joined with "."
    FieldKind kind = FieldKind::Unknown;
    std::uint32_t flags = 0;      // /Ff, inherited
    std::vector<std::string> values;
    std::vector<cos::ObjRef> widgets;
    bool has_value = false;       // /V present (for a signature: signed)

    bool is_password() const { return kind == FieldKind::Text && (flags & PASSWORD_FLAG) != 0; }
};

struct FieldList {
    std::vector<Field> fields;
    // Widgets found on pages that the /Fields tree does not reach.
    std::size_t adopted = 0;
};

// Every terminal field, in /Fields order, then the adopted page widgets.
Result<FieldList, FormError> fields_with_adopted(const cos::Document& doc);

std::vector<Field> password_fields(const cos::Document& doc);
// (full name, value) of each password field that holds a value.
std::vector<std::pair<std::string, std::string>> password_values(const cos::Document& doc);
// Blanks the values and appearances of the password fields.
Result<void, FormError> clear_password_values(cos::Document& doc);
// Puts values back by full name; names no longer in the form are skipped.
Result<void, FormError> restore_password_values(
    cos::Document& doc, const std::vector<std::pair<std::string, std::string>>& values);

// The AcroForm /NeedAppearances flag.
bool need_appearances(const cos::Document& doc);

// Generated field appearances; drawing them is not built yet, so the cache
// stays empty and no copy is ever made.
struct FieldAppearanceCache {};
std::optional<cos::Document> with_field_appearances_cached(const cos::Document& doc,
                                                          FieldAppearanceCache& cache);

} // namespace quillery::forms

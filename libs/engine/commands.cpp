#include "engine/commands.hpp"

#include <array>

namespace quillery::engine::commands {

namespace {

constexpr CommandSpec COMMANDS[] = {
#include "engine/commands_table.inc"
};

constexpr std::string_view PUBLIC_KEY_FILTER = "Adobe.PubSec";

struct Facts {
    const Document* doc = nullptr;
    bool readable = false;
    bool encrypted = false;
    bool owner = false;
    std::uint32_t bits = 0;
    bool public_key = false;

    bool may(std::uint32_t bit) const { return readable && (!encrypted || owner || (bits & bit)); }
    bool certificate_locked() const { return encrypted && public_key && !owner; }
};

Facts facts_of(const Session& session, std::optional<DocId> id) {
    Facts f;
    if (!id) return f;
    f.doc = session.find(*id);
    if (!f.doc || !f.doc->editor) return f;
    f.readable = true;
    const auto& handler = f.doc->editor->store.reading_handler();
    if (!handler) return f;
    f.encrypted = true;
    f.owner = !handler->opened_as_user();
    f.bits = handler->permissions().bits;
    f.public_key = handler->dict().filter == PUBLIC_KEY_FILTER;
    return f;
}

} // namespace

std::string Shortcut::label(bool symbols) const {
    std::string out;
    if (symbols) {
        if (ctrl) out += "⌃";
        if (shift) out += "⇧";
        if (command) out += "⌘";
        out += key;
        return out;
    }
    if (command || ctrl) out += "Ctrl+";
    if (shift) out += "Shift+";
    out += key;
    return out;
}

std::span<const CommandSpec> all() {
    return COMMANDS;
}

const CommandSpec* command(std::string_view id) {
    for (const CommandSpec& spec : COMMANDS)
        if (spec.id == id) return &spec;
    return nullptr;
}

bool is_enabled(const CommandSpec& spec, const Session& session, std::optional<DocId> id) {
    if (spec.enable.rule == EnableRule::Always) return true;
    const Facts f = facts_of(session, id);
    if (!f.doc) return false;
    const Document& doc = *f.doc;
    switch (spec.enable.rule) {
    case EnableRule::Always: return true;
    case EnableRule::HasDocument:
    case EnableRule::CoverPage: return true;
    case EnableRule::Assemble: return f.may(1024) || f.may(8);
    case EnableRule::Modify: return f.may(8);
    case EnableRule::Annotate: return f.may(32);
    case EnableRule::Copy: return !f.readable || f.may(16);
    case EnableRule::Print: return !f.readable || f.may(4);
    case EnableRule::FillForm: return (f.may(32) || f.may(256)) && doc.has_fields();
    case EnableRule::HasComments: return f.may(8) && !doc.info.annotations.empty();
    case EnableRule::HasFields: return f.may(8) && doc.has_fields();
    case EnableRule::HasRedactionMarks: return f.may(8) && doc.redaction_marks() > 0;
    case EnableRule::HasMark: return f.may(8) && doc.marks().has(spec.enable.mark);
    case EnableRule::SetPassword: return f.readable && !f.certificate_locked();
    case EnableRule::RemoveSecurity:
        return f.readable && !f.certificate_locked() && doc.security_summary().has_value();
    case EnableRule::Unlock: return f.readable && f.encrypted && !f.public_key && !f.owner;
    case EnableRule::Undo: return f.readable && !doc.editor->undo.empty();
    case EnableRule::Redo: return f.readable && !doc.editor->redo.empty();
    }
    return false;
}

std::string current_label(const CommandSpec& spec, const Session& session,
                          std::optional<DocId> id) {
    if (id && (spec.id == "edit.undo" || spec.id == "edit.redo")) {
        const Document* doc = session.find(*id);
        if (doc && doc->editor) {
            const bool undo = spec.id == "edit.undo";
            const auto& history = undo ? doc->editor->undo : doc->editor->redo;
            if (!history.empty())
                return (undo ? "Undo " : "Redo ") + history.back().label.text;
        }
    }
    return std::string(spec.label);
}

} // namespace quillery::engine::commands

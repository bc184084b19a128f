#include "compare/report.hpp"

#include <fmt/format.h>

#include <iterator>

namespace quillery::compare {

std::string report(const Comparison& comparison, std::string_view old_name,
                   std::string_view new_name) {
    std::size_t replaced = 0, inserted = 0, deleted = 0;
    for (const Change& c : comparison.changes) {
        switch (c.kind) {
        case ChangeKind::Replacement: ++replaced; break;
        case ChangeKind::Insertion: ++inserted; break;
        case ChangeKind::Deletion: ++deleted; break;
        }
    }

    std::string out;
    auto line = [&out](std::string_view text) {
        out += text;
        out += '\n';
    };
    line("Compare Report");
    line("");
    out += "Old file: ";
    line(old_name);
    out += "New file: ";
    line(new_name);
    line("");
    fmt::format_to(std::back_inserter(out), "{} changes: {} replaced, {} inserted, {} deleted.\n",
                   comparison.changes.size(), replaced, inserted, deleted);
    if (comparison.changes.empty()) {
        line("");
        line("The documents' text is identical.");
        return out;
    }
    std::size_t number = 0;
    for (const Change& c : comparison.changes) {
        line("");
        fmt::format_to(std::back_inserter(out), "{}. {} (old page {}, new page {})\n", ++number,
                       label(c.kind), c.old_side.page + 1, c.new_side.page + 1);
        if (!c.old_side.text.empty()) {
            out += "   Old: ";
            line(c.old_side.text);
        }
        if (!c.new_side.text.empty()) {
            out += "   New: ";
            line(c.new_side.text);
        }
    }
    return out;
}

} // namespace quillery::compare

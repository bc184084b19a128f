// The records of an OpenType "name" table and the decoding of their text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"

namespace quillery::fonts {

struct NameRecord {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    std::uint16_t language = 0;
    std::uint16_t name_id = 0;
    base::ByteSpan bytes; // the string, inside the table's string storage
};

// The records in table order. A table shorter than its 6-byte header, or too
// short for the record count it states, has no records; the list ends at the
// first record with a platform above 4 or a string outside the storage.
std::vector<NameRecord> name_records(base::ByteSpan name_table);

// The record's text as UTF-8: UTF-16BE for the Unicode platform and for the
// Windows platform with encodings 0, 1 and 10; Mac Roman for the Macintosh
// platform with encoding 0. Nothing for other encodings and for UTF-16 with an
// unpaired surrogate or an odd length.
std::optional<std::string> name_text(const NameRecord& record);

// The record's text when it is UTF-16BE (Unicode platform, or Windows with
// encoding 0 or 1) and valid; nothing otherwise.
std::optional<std::string> name_text_utf16(const NameRecord& record);

} // namespace quillery::fonts

#pragma once
// Stored identifiers whose spelling must not be "corrected".

namespace kv::db {

// Owner column of SHET_PAY and SHETF_PAY: "DO", then a CYRILLIC capital Es (U+0421), then
// "_ID". Saved queries and print forms name it so; use this constant in every statement.
inline constexpr const char* kDocIdCyrillic = "DOС_ID";
static_assert(kDocIdCyrillic[2] == '\xD0' && kDocIdCyrillic[3] == '\xA1',
              "kDocIdCyrillic must keep its Cyrillic letter");

}  // namespace kv::db

// The built-in keyword table: operators, structure keywords, commands, functions and @ constants,
// sorted by name, generated from resources/keywords.tsv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "keyword_index.h"

namespace tav {

// Kinds of table entries.
namespace kwkind {
inline constexpr std::uint32_t kOperator = 0;
inline constexpr std::uint32_t kUnaryOperator = 1;  // also has a unary form
inline constexpr std::uint32_t kFunction = 2;
inline constexpr std::uint32_t kConstant = 3;
inline constexpr std::uint32_t kCommand = 4;
inline constexpr std::uint32_t kComparison = 5;
inline constexpr std::uint32_t kVariableFunction = 6;  // its argument is a variable name
inline constexpr std::uint32_t kStructure = 8;
}  // namespace kwkind

// The 56-byte record as extenders and the host's extender table lay it out too.
struct KeywordRecord {
  std::uint32_t kind;
  std::uint32_t types_lo;  // argument type codes 1-8, argument 1 in the lowest 4 bits
  std::uint32_t types_hi;  // codes 9-16
  std::uint32_t count_or_value;  // functions: required | optional << 8; constants: the value
  std::uint16_t name_length;
  char name[34];
  std::uint32_t id;  // 1-based position
};
static_assert(sizeof(KeywordRecord) == 56);
static_assert(offsetof(KeywordRecord, name_length) == 16);
static_assert(offsetof(KeywordRecord, name) == 18);
static_assert(offsetof(KeywordRecord, id) == 52);

// The family whose handlers implement a function.
enum class Family : std::uint8_t {
#define FAMILY(n) k_##n,
#include "keyword_families.inc"
#undef FAMILY
};

struct KeywordEntry {
  KeywordRecord record;
  Family family;
  bool declared;  // argument counts and codes are known
};

inline constexpr int kKeywordCount = kw::kTableSize;
// Constant values above these bases are sentinels: FLOAT entry c, STRING entry c.
inline constexpr std::uint32_t kFloatConstantBase = 0xF0F0F000u;
inline constexpr std::uint32_t kStringConstantBase = 0xFFF0F000u;
inline constexpr std::uint32_t kConstantCodeLimit = 0x100;

extern const KeywordEntry kKeywordTable[];
inline const KeywordEntry& keyword(int index) { return kKeywordTable[index]; }
inline std::string_view keyword_name(int index) {
  const KeywordRecord& r = keyword(index).record;
  return {r.name, r.name_length};
}
inline std::uint32_t keyword_kind(int index) { return keyword(index).record.kind; }

// Position of the entry whose name is exactly `lower_word` (lower case), or -1.
int find_keyword(std::string_view lower_word);
// The longest entry name that begins `text` (compared ignoring case) within the entries whose
// first character is text[0]; -1 when none. `length` gets the matched length.
int match_keyword_prefix(std::string_view text, std::size_t& length);

// The float constant table behind FLOAT sentinels (c of 20 and above gives 0.0).
double float_constant(std::uint32_t code);

}  // namespace tav

// The tagged value record and the variable record. Hosts and extenders see both, so their layout
// is an ABI: every offset below is checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tav {

// Offset from the string heap's base; 0 means "no string".
using HeapOffset = std::uint32_t;

// Kind bits. Several may be set at once: a STRING "12" read as a number also carries INT.
namespace kind {
inline constexpr std::uint32_t kUndefined = 0x000;
inline constexpr std::uint32_t kInt = 0x001;
inline constexpr std::uint32_t kString = 0x002;
inline constexpr std::uint32_t kFileBit = 0x004;
inline constexpr std::uint32_t kFile = 0x005;
inline constexpr std::uint32_t kUninitialized = 0x008;
inline constexpr std::uint32_t kFloat = 0x020;
inline constexpr std::uint32_t kBinbufBit = 0x040;
inline constexpr std::uint32_t kBinbuf = 0x041;
inline constexpr std::uint32_t kUnicode = 0x080;
inline constexpr std::uint32_t kArray = 0x100;
inline constexpr std::uint32_t kVariant = 0x200;
inline constexpr std::uint32_t kComObjBit = 0x400;
inline constexpr std::uint32_t kComObj = 0x600;
inline constexpr std::uint32_t kComTemp = 0x800;
// A variable counts as defined when any of INT, STRING, FLOAT, UNICODE, ARRAY, VARIANT is set.
inline constexpr std::uint32_t kDefinedMask = 0x3A3;
}  // namespace kind

// Room for an OLE VARIANT (16 bytes on 32-bit Windows). The engine only stores it; the COM
// code reinterprets it as the real VARIANT.
struct alignas(4) VariantStorage {
  std::uint16_t vt;
  std::uint16_t reserved1;
  std::uint16_t reserved2;
  std::uint16_t reserved3;
  std::uint32_t data[2];
};

inline constexpr std::uint16_t kNoSlot = 0xFFFF;
inline constexpr int kMaxNameLength = 30;

#pragma pack(push, 4)
struct Value {
  VariantStorage variant;
  double real;
  std::int32_t integer;
  std::uint32_t kind;
  HeapOffset text;  // for ARRAY: the array's handle
  HeapOffset wtext;
  std::uint32_t reserved;
  std::uint32_t element_ref;
  std::uint16_t slot;
  std::int16_t frame;
};

// The element of a variable table: the first seven fields of a Value, then the name.
struct VarRecord {
  VariantStorage variant;
  double real;
  std::int32_t integer;
  std::uint32_t kind;
  HeapOffset text;
  HeapOffset wtext;
  std::uint32_t reserved;
  // Lower-case, NUL-terminated, at most 30 characters. name[31] bit 0 marks a variable declared
  // global by PtrGlobalDefine.
  char name[32];
};
#pragma pack(pop)

static_assert(sizeof(VariantStorage) == 16);
static_assert(sizeof(Value) == 52);
static_assert(offsetof(Value, real) == 16);
static_assert(offsetof(Value, integer) == 24);
static_assert(offsetof(Value, kind) == 28);
static_assert(offsetof(Value, text) == 32);
static_assert(offsetof(Value, wtext) == 36);
static_assert(offsetof(Value, reserved) == 40);
static_assert(offsetof(Value, element_ref) == 44);
static_assert(offsetof(Value, slot) == 48);
static_assert(offsetof(Value, frame) == 50);
static_assert(sizeof(VarRecord) == 76);
static_assert(offsetof(VarRecord, kind) == 28);
static_assert(offsetof(VarRecord, name) == 44);

// A value that holds nothing and belongs to no variable.
inline Value empty_value() {
  Value v{};
  v.slot = kNoSlot;
  v.frame = -1;
  return v;
}

// Copies the seven fields that values, variable records and array elements share (variant, real,
// integer, kind, text, wtext; reserved is cleared). Ownership of the strings moves with them.
template <class To, class From>
void copy_shared_fields(To& to, const From& from) {
  to.variant = from.variant;
  to.real = from.real;
  to.integer = from.integer;
  to.kind = from.kind;
  to.text = from.text;
  to.wtext = from.wtext;
  to.reserved = 0;
}

inline bool is_defined_kind(std::uint32_t k) { return (k & kind::kDefinedMask) != 0; }

// A variable holding only an ANSI text (and perhaps the number read from it), whose block a
// concatenation onto it may grow in place.
inline bool appendable(const VarRecord& r) {
  return (r.kind & kind::kString) && !(r.kind & ~(kind::kString | kind::kInt | kind::kFloat)) &&
         r.wtext == 0;
}

}  // namespace tav

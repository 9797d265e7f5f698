// Tests of the type names built from kind bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/values/type_names.h"
#include "engine/values/value.h"

namespace tav {
namespace {

// variable_name is the text a VARIANT kind appends after "VARIANT_"; expected is the whole joined
// name.
struct NameCase {
  std::uint32_t kind;
  const char* variant_name;
  const char* expected;
};

// The rows give the bits: 0x001 INT, 0x002 STRING, 0x008 UNINITIALIZED, 0x020 FLOAT, 0x080
// UNICODE, 0x100 ARRAY, 0x800 COMTEMP. Names are joined with '/' in ascending bit order, so 0x0A3
// = 0x01 + 0x02 + 0x20 + 0x80 gives "INT/STRING/FLOAT/UNICODE". A kind of zero is UNDEFINED.
TEST(TypeNameTest, JoinsTheNamesOfSetBitsInOrder) {
  const std::vector<NameCase> cases = {
      {0x000, "", "UNDEFINED"},
      {0x008, "", "UNINITIALIZED"},
      {0x001, "", "INT"},
      {0x002, "", "STRING"},
      {0x003, "", "INT/STRING"},
      {0x020, "", "FLOAT"},
      {0x021, "", "INT/FLOAT"},
      {0x080, "", "UNICODE"},
      {0x082, "", "STRING/UNICODE"},
      {0x0A3, "", "INT/STRING/FLOAT/UNICODE"},
      {0x100, "", "ARRAY"},
      {0x800, "", "COMTEMP"},
      // The UNINITIALIZED bit has no name of its own once other bits are set.
      {0x009, "", "INT"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.kind);
    EXPECT_EQ(kind_type_name(c.kind, c.variant_name), c.expected);
  }
}

// The FILE and BINBUF kinds include the INT bit, but INT does not appear in the name next to them.
TEST(TypeNameTest, FileAndBinbufHideTheirIntBit) {
  const std::vector<NameCase> cases = {
      {kind::kFile, "", "FILE"},
      {kind::kBinbuf, "", "BINBUF"},
      {kind::kFile | kind::kString, "", "STRING/FILE"},
      {kind::kBinbuf | kind::kFloat, "", "FLOAT/BINBUF"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.kind);
    EXPECT_EQ(kind_type_name(c.kind, c.variant_name), c.expected);
  }
}

// A VARIANT appends its variant name, or nothing when given null. Under COMOBJ the variant name is
// not shown at all.
TEST(TypeNameTest, VariantNamesItsTypeUnlessItIsAComObject) {
  const std::vector<NameCase> cases = {
      {kind::kVariant, "I4", "VARIANT_I4"},
      {kind::kVariant | kind::kString, "BSTR", "STRING/VARIANT_BSTR"},
      {kind::kVariant | kind::kUnicode, "BSTR", "VARIANT_BSTR/UNICODE"},
      {kind::kComObj, "DISPATCH", "COMOBJ"},
      {kind::kComObj | kind::kComTemp, "DISPATCH", "COMOBJ/COMTEMP"},
      {kind::kVariant, nullptr, "VARIANT_"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.kind);
    EXPECT_EQ(kind_type_name(c.kind, c.variant_name), c.expected);
  }
}

// 0xFE7 sets the INT bit too, but the result has no INT because FILE and BINBUF hide it.
TEST(TypeNameTest, EveryNamedBitAtOnceKeepsTheOrder) {
  EXPECT_EQ(kind_type_name(0xFE7, ""), "STRING/FILE/FLOAT/BINBUF/ARRAY/COMOBJ/UNICODE/COMTEMP");
}

// 0x018 carries the UNINITIALIZED bit 0x008, yet still gives UNKNOWN: that name is used only when
// no other bit is set.
TEST(TypeNameTest, OnlyUnnamedBitsGiveUnknown) {
  for (std::uint32_t k : {0x010u, 0x018u, 0x1000u, 0x80000000u}) {
    SCOPED_TRACE(testing::Message() << std::hex << k);
    EXPECT_EQ(kind_type_name(k), "UNKNOWN");
  }
}

}  // namespace
}  // namespace tav

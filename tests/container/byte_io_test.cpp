/*
 * Reads fixed-width fields from a nine-byte block in both byte orders, and appends fields to a
 * vector that already holds data. The reader cases are table-driven: a row names a read function,
 * an offset and the expected value, and runs on a fresh reader, so one row's failed read cannot
 * affect the next. A read that does not fit must give 0 and turn Whole() false.
 */
#include "container/byte_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each byte is its offset plus one, so a wrong result shows which bytes were read. Nine bytes let
// an eight-byte field start at 0 or 1 but not at 2.
const std::vector<uint8_t> kBlock = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

struct FieldCase {
  const char* name;
  size_t at;
  uint64_t (*read)(container::ByteReader&, size_t);
  uint64_t want;
  bool whole;
};

// These wrappers convert results to uint64_t so that one function pointer type serves all widths.
uint64_t Le16(container::ByteReader& r, size_t at) { return r.Le16(at); }
uint64_t Le32(container::ByteReader& r, size_t at) { return r.Le32(at); }
uint64_t Le64(container::ByteReader& r, size_t at) { return r.Le64(at); }
uint64_t Be16(container::ByteReader& r, size_t at) { return r.Be16(at); }
uint64_t Be24(container::ByteReader& r, size_t at) { return r.Be24(at); }
uint64_t Be32(container::ByteReader& r, size_t at) { return r.Be32(at); }

class Fields : public testing::TestWithParam<FieldCase> {};

TEST_P(Fields, ReadInsideTheBlockOnly) {
  const FieldCase& k = GetParam();
  container::ByteReader r(kBlock.data(), kBlock.size());
  EXPECT_EQ(k.read(r, k.at), k.want);
  EXPECT_EQ(r.Whole(), k.whole);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fields,
    testing::Values(FieldCase{"Le16", 0, Le16, 0x0201, true}, FieldCase{"Le32", 1, Le32, 0x05040302, true},
                    FieldCase{"Le64LastWhole", 1, Le64, 0x0908070605040302, true},
                    FieldCase{"Be16", 7, Be16, 0x0809, true}, FieldCase{"Be24", 6, Be24, 0x070809, true},
                    FieldCase{"Be32", 0, Be32, 0x01020304, true},
                    // One byte short of the field: 0, and the reader says so.
                    FieldCase{"Le16OneShort", 8, Le16, 0, false}, FieldCase{"Le64OneShort", 2, Le64, 0, false},
                    FieldCase{"Be24PastTheEnd", 20, Be24, 0, false},
                    // An offset so large that offset + length wraps.
                    FieldCase{"OffsetWraps", std::numeric_limits<size_t>::max() - 1, Le32, 0, false}),
    [](const testing::TestParamInfo<FieldCase>& p) { return std::string(p.param.name); });

TEST(ByteReader, NoBlockHoldsNothing) {
  // The claimed length of 100 must be dropped along with the null pointer.
  container::ByteReader r(nullptr, 100);
  EXPECT_EQ(r.Size(), 0u);
  EXPECT_EQ(r.Bytes(0, 1), nullptr);
  EXPECT_FALSE(r.Whole());
}

TEST(ByteWriter, AppendsLittleEndianFields) {
  std::vector<uint8_t> out = {0xAA};
  container::ByteWriter w(out);
  w.Le16(0x1234);
  w.Le32(0xDEADBEEF);
  const uint8_t tail[] = {7, 8};
  w.Bytes(tail, 2);
  w.Zeros(1);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 7, 8, 0}));
}

}  // namespace

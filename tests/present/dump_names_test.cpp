// The names that dump writes and its reader takes back: each table must name each value once,
// or a name read back would stand for another value than the one written.
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <span>
#include <string>

#include "present/dump_names.h"

namespace {

// One name table under test, with the text that marks its failures.
struct Table {
  const char* what;
  std::span<const DumpName> names;
  // Flag values are combined in one number, so each must be a bit of its own; kinds are plain
  // numbers and may have several bits set.
  bool flags;  // of single bits
};

const Table kTables[] = {
    {"type flags", kDumpTypeFlags, true},
    {"function flags", kDumpFuncFlags, true},
    {"variable flags", kDumpVarFlags, true},
    {"parameter flags", kDumpParamFlags, true},
    {"implemented type flags", kDumpImplFlags, true},
    {"library flags", kDumpLibFlags, true},
    {"type kinds", kDumpTypeKinds, false},
    {"system kinds", kDumpSysKinds, false},
    {"function kinds", kDumpFuncKinds, false},
    {"variable kinds", kDumpVarKinds, false},
    {"calling conventions", kDumpCallConvs, false},
    {"invoke kinds", kDumpInvokeKinds, false},
    {"variant types", kDumpVarTypes, false},
};

}  // namespace

TEST(DumpNames, EachNameAndValueOnceAndReadBackAsWritten) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.what);
    // Holds std::string rather than the pointers, so two rows with equal text count as the same
    // name.
    std::set<std::string> names;
    std::set<unsigned> values;
    for (const DumpName& row : table.names) {
      EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
      EXPECT_TRUE(values.insert(row.value).second) << row.value << " twice";
      if (table.flags) {
        // Zero fails here too: a flag of no bits could never be found in a value.
        EXPECT_TRUE(std::has_single_bit(row.value)) << row.name;
      }
      // Both directions are checked for every row, so a lookup that stops at the wrong row fails
      // even where the table itself is sound.
      EXPECT_STREQ(DumpNameOf(table.names, row.value), row.name);
      EXPECT_EQ(DumpValueOf(table.names, row.name), row.value);
    }
    // An unknown or empty name gives no value at all, which keeps it apart from a row whose value
    // is 0.
    EXPECT_EQ(DumpValueOf(table.names, "no such name"), std::nullopt);
    EXPECT_EQ(DumpValueOf(table.names, ""), std::nullopt);
  }
  // TKIND_MAX is the count of the kinds, one past the last, so it has no name.
  EXPECT_EQ(DumpNameOf(kDumpTypeKinds, TKIND_MAX), nullptr);
  EXPECT_EQ(DumpNameOf(kDumpVarTypes, VT_ARRAY | VT_I4), nullptr) << "dump writes it in hex";
  EXPECT_EQ(DumpValueOf(kDumpFuncFlags, "Hidden"), std::nullopt) << "names are read as they are written";
}

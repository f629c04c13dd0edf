// The lines between the console program and its workers: what a worker writes reads back as
// it was, and a line cut short or written wrong reads as nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/worker_protocol.h"
#include "common/error_codes.h"

namespace {

constexpr IID kIid = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // namespace

TEST(WorkerProtocol, WrittenLinesReadBackAsTheyWere) {
  EXPECT_EQ(StartLine("{00020400-0000-0000-C000-000000000046}"), "start {00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(ReadStartLine(StartLine("{00020400-0000-0000-C000-000000000046}")),
            "{00020400-0000-0000-C000-000000000046}");

  EXPECT_EQ(LibraryLine(LibraryLoaded(16)), "ok 16");
  EXPECT_EQ(LibraryLine(LibraryFailed(ERR_LOAD_LIBRARY)), "error -6");
  std::optional<LibraryCheck> loaded = ReadLibraryLine("ok 0");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->status, LibraryStatus::Ok);
  EXPECT_EQ(loaded->types, 0);
  std::optional<LibraryCheck> failed = ReadLibraryLine(LibraryLine(LibraryFailed(-2147467259)));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, LibraryStatus::Error);
  EXPECT_EQ(failed->code, -2147467259);
  EXPECT_EQ(failed->message, "Unknown error");

  ObjectSafety answers[4] = {};
  answers[0].created = REGDB_E_CLASSNOTREG;
  answers[1].created = S_OK;
  answers[2] = {S_OK, true, {S_OK, 0x1, 0x3}, {E_NOINTERFACE, 0, 0}};
  answers[3] = {S_FALSE, true, {S_OK, 0xFFFFFFFF, 0x10}, {S_OK, 0x2, 0}};
  const char* lines[] = {"nocreate 80040154", "safety none",
                         "safety 00000000 00000001 00000003 80004002 00000000 00000000",
                         "safety 00000000 FFFFFFFF 00000010 00000000 00000002 00000000"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(SafetyLine(answers[i]), lines[i]);
    std::optional<ObjectSafety> read = ReadSafetyLine(lines[i]);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->created, FAILED(answers[i].created) ? answers[i].created : S_OK);
    EXPECT_EQ(read->implemented, answers[i].implemented);
    for (auto [was, is] : {std::pair{&answers[i].dispatch, &read->dispatch},
                           std::pair{&answers[i].persistPropertyBag, &read->persistPropertyBag}}) {
      if (!answers[i].implemented) continue;
      EXPECT_EQ(is->result, was->result);
      EXPECT_EQ(is->supported, was->supported);
      EXPECT_EQ(is->enabled, was->enabled);
    }
  }

  // A name is the rest of its line, spaces and all; a line break in it can't start another.
  EXPECT_EQ(WriteProbeLine({ProbeLine::Kind::Interface, kIid, "IDispatch  two  blanks"}),
            "iface {00020400-0000-0000-C000-000000000046} IDispatch  two  blanks");
  EXPECT_EQ(WriteProbeLine({ProbeLine::Kind::Interface, kIid, "broken\r\nname"}),
            "iface {00020400-0000-0000-C000-000000000046} broken  name");
  std::optional<ProbeLine> named =
      ReadProbeLine("iface {00020400-0000-0000-c000-000000000046} IDispatch  two  blanks");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->kind, ProbeLine::Kind::Interface);
  EXPECT_TRUE(IsEqualIID(named->iid, kIid));
  EXPECT_EQ(named->name, "IDispatch  two  blanks");
  for (ProbeLine::Kind kind : {ProbeLine::Kind::Created, ProbeLine::Kind::Done}) {
    std::optional<ProbeLine> read = ReadProbeLine(WriteProbeLine({kind}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, kind);
  }
  EXPECT_EQ(WriteProbeLine({ProbeLine::Kind::NotCreated, {}, {}, REGDB_E_CLASSNOTREG}), "nocreate 80040154");
  std::optional<ProbeLine> notCreated = ReadProbeLine("nocreate 80040154");
  ASSERT_TRUE(notCreated);
  EXPECT_EQ(notCreated->kind, ProbeLine::Kind::NotCreated);
  EXPECT_EQ(notCreated->created, REGDB_E_CLASSNOTREG);
}

// Each line is what a worker that stopped mid-line, wrote a field too many or too few, or wrote
// something else would leave: none reads.
TEST(WorkerProtocol, CutOrWrongLinesReadAsNothing) {
  const std::vector<std::string> starts = {"", "start", "start ", "start {00020400-0000-0000-C000-00000000004",
                                           "start {00020400-0000-0000-C000-000000000046} more",
                                           "start  {00020400-0000-0000-C000-000000000046}", "start ProgId.Name",
                                           "begin {00020400-0000-0000-C000-000000000046}"};
  for (const std::string& line : starts) EXPECT_FALSE(ReadStartLine(line)) << line;

  const std::vector<std::string> libraries = {"", "ok", "ok ", "ok -1", "ok 1x", "ok 0x10", "ok 99999999999", "ok 1 2",
                                              "ok  1", "error", "error 6", "error -", "error -6 -7", "error -6.5",
                                              "okay 1", "Ok 1", "ok +1",
                                              "start {00020400-0000-0000-C000-000000000046}"};
  for (const std::string& line : libraries) EXPECT_FALSE(ReadLibraryLine(line)) << line;

  const std::vector<std::string> safeties = {
      "",
      "nocreate",
      "nocreate 8004015",
      "nocreate 800401540",
      "nocreate 00000000",  // a creation that succeeded is not "no instance"
      "nocreate 8004015G",
      "safety",
      "safety ",
      "safety nothing",
      "safety none more",
      "safety 00000000 00000001 00000003 80004002 00000000",
      "safety 00000000 00000001 00000003 80004002 00000000 0000000",
      "safety 00000000 00000001 00000003 80004002 00000000 00000000 00000000",
      "safety 00000000 00000001 00000003 80004002 00000000 0000000X",
      "safety 0 1 3 80004002 0 0",
      "safety 0x000000 00000001 00000003 80004002 00000000 00000000",
      "safety -0000000 00000001 00000003 80004002 00000000 00000000",
      "safety 00000000  00000001 00000003 80004002 00000000 00000000",
      "ok 1",
  };
  for (const std::string& line : safeties) EXPECT_FALSE(ReadSafetyLine(line)) << line;

  const std::vector<std::string> probes = {"", "create", "created now", "done.", "nocreate", "nocreate 00000000",
                                           "nocreate 8004015", "nocreate 80040154 more", "iface",
                                           "iface {00020400-0000-0000-C000-000000000046}",
                                           "iface {00020400-0000-0000-C000-00000000004} IDispatch",
                                           "iface IDispatch {00020400-0000-0000-C000-000000000046}"};
  for (const std::string& line : probes) EXPECT_FALSE(ReadProbeLine(line)) << line;
}

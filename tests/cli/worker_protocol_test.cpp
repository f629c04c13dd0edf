// The lines between the console program and its workers: what a worker writes reads back as
// it was, and a line cut short or written wrong reads as nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/workers/worker_protocol.h"
#include "common/error_codes.h"

namespace {

// This is the IID of IDispatch, whose text form the lines below spell out. It serves both as an
// interface id and as a library id.
constexpr IID kIid = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // namespace

// Most formats are checked in two steps: the exact text that is written, then what the reader
// makes of such a line. A round trip alone would still pass if writer and reader changed their
// format together.
TEST(WorkerProtocol, WrittenLinesReadBackAsTheyWere) {
  EXPECT_EQ(StartLine("{00020400-0000-0000-C000-000000000046}"), "start {00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(ReadStartLine(StartLine("{00020400-0000-0000-C000-000000000046}")),
            "{00020400-0000-0000-C000-000000000046}");
  // A start line also takes this longer form with two "#" parts. Its last part is checked too: the
  // same form ending in "#g" is refused in the test below.
  EXPECT_EQ(ReadStartLine(StartLine("{00020430-0000-0000-C000-000000000046}#2.0#409")),
            "{00020430-0000-0000-C000-000000000046}#2.0#409");

  // A success carries the number of types in decimal, a failure the program's negative code, so
  // ERR_LOAD_LIBRARY gives "error -6".
  EXPECT_EQ(LibraryLine(LibraryLoaded(16)), "ok 16");
  EXPECT_EQ(LibraryLine(LibraryFailed(ERR_LOAD_LIBRARY)), "error -6");
  // Zero types is a valid answer: it must read as a loaded library, neither as an error nor as an
  // unreadable line.
  std::optional<LibraryCheck> loaded = ReadLibraryLine("ok 0");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->status, LibraryStatus::Ok);
  EXPECT_EQ(loaded->types, 0);
  // When the outcome has a platform code, it follows the program's code as eight hex digits:
  // E_FAIL becomes 80004005.
  EXPECT_EQ(LibraryLine(LibraryFailed({ERR_PLATFORM, E_FAIL})), "error -16 80004005");
  std::optional<LibraryCheck> failed = ReadLibraryLine(LibraryLine(LibraryFailed({ERR_PLATFORM, E_FAIL})));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, LibraryStatus::Error);
  // Outcomes are equal only when both codes are, so this also shows that the HRESULT came through
  // the line.
  EXPECT_EQ(failed->error, Outcome(ERR_PLATFORM, E_FAIL));
  // The line holds codes but no message, so the reader supplies this text from the code.
  EXPECT_EQ(failed->message, "Unknown error");

  // The four answers cover a creation that failed, an object without the safety interface, one
  // that answers for the first interface only, and one with extreme values in its option masks.
  ObjectSafety answers[4] = {};
  answers[0].created = REGDB_E_CLASSNOTREG;
  answers[1].created = S_OK;
  answers[2] = {S_OK, true, {S_OK, 0x1, 0x3}, {E_NOINTERFACE, 0, 0}};
  // S_FALSE is a success other than S_OK, and 0xFFFFFFFF fills all eight digits of its field.
  answers[3] = {S_FALSE, true, {S_OK, 0xFFFFFFFF, 0x10}, {S_OK, 0x2, 0}};
  const char* lines[] = {"nocreate 80040154", "safety none",
                         "safety 00000000 00000001 00000003 80004002 00000000 00000000",
                         "safety 00000000 FFFFFFFF 00000010 00000000 00000002 00000000"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(SafetyLine(answers[i]), lines[i]);
    std::optional<ObjectSafety> read = ReadSafetyLine(lines[i]);
    ASSERT_TRUE(read);
    // Only a failed creation has its HRESULT in the line. The "safety" forms have no field for it,
    // so the S_FALSE of the last answer reads back as S_OK.
    EXPECT_EQ(read->created, FAILED(answers[i].created) ? answers[i].created : S_OK);
    EXPECT_EQ(read->implemented, answers[i].implemented);
    // The six fields are two groups of result, supported and enabled: first those of dispatch,
    // then those of persistPropertyBag. Pointers are paired here so that one loop body compares
    // both groups.
    for (auto [was, is] : {std::pair{&answers[i].dispatch, &read->dispatch},
                           std::pair{&answers[i].persistPropertyBag, &read->persistPropertyBag}}) {
      // "safety none" has no fields after it, so there is nothing to compare for that answer.
      if (!answers[i].implemented) continue;
      EXPECT_EQ(is->result, was->result);
      EXPECT_EQ(is->supported, was->supported);
      EXPECT_EQ(is->enabled, was->enabled);
    }
  }

  // A name is the rest of its line, spaces and all; a line break in it can't start another.
  EXPECT_EQ(WriteProbeLine({ProbeLine::Kind::Interface, kIid, "IDispatch  two  blanks"}),
            "iface {00020400-0000-0000-C000-000000000046} IDispatch  two  blanks");
  // The carriage return and the line feed each become one space, so "\r\n" leaves two spaces
  // between the words.
  EXPECT_EQ(WriteProbeLine({ProbeLine::Kind::Interface, kIid, "broken\r\nname"}),
            "iface {00020400-0000-0000-C000-000000000046} broken  name");
  // The id has a lower-case "c000" here where the writer puts capitals; it must still read as the
  // same IID.
  std::optional<ProbeLine> named =
      ReadProbeLine("iface {00020400-0000-0000-c000-000000000046} IDispatch  two  blanks");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->kind, ProbeLine::Kind::Interface);
  EXPECT_TRUE(IsEqualIID(named->iid, kIid));
  EXPECT_EQ(named->name, "IDispatch  two  blanks");
  // These two kinds have no fields, so the kind is all that has to come back.
  for (ProbeLine::Kind kind : {ProbeLine::Kind::Created, ProbeLine::Kind::Done}) {
    std::optional<ProbeLine> read = ReadProbeLine(WriteProbeLine({kind}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, kind);
  }

  // doctor's answers.
  EXPECT_EQ(ActivationContextLine(ERROR_SXS_CANT_GEN_ACTCTX), "actctx 14001");
  // Zero is an answer of its own. A line that didn't read would give an empty optional, which
  // isn't equal to 0u.
  EXPECT_EQ(ReadActivationContextLine("actctx 0"), 0u);
  // The largest 32-bit value must pass in decimal; 4294967296, one more, is refused in the test
  // below.
  EXPECT_EQ(ReadActivationContextLine(ActivationContextLine(0xFFFFFFFF)), 0xFFFFFFFFu);

  // The load failed here, yet the other fields are set: the line carries them whatever the result.
  // Major and minor are written as four hex digits each, so 0x1 becomes 0001, and declaresClass as
  // 1 or 0.
  LibraryIdentity identity;
  identity.loaded = TYPE_E_CANTLOADLIBRARY;
  identity.libid = kIid;
  identity.major = 0xFFFF;
  identity.minor = 0x1;
  identity.declaresClass = true;
  EXPECT_EQ(LibraryIdentityLine(identity), "typelib 80029C4A {00020400-0000-0000-C000-000000000046} FFFF 0001 1");
  std::optional<LibraryIdentity> library = ReadLibraryIdentityLine(LibraryIdentityLine(identity));
  ASSERT_TRUE(library);
  EXPECT_EQ(library->loaded, TYPE_E_CANTLOADLIBRARY);
  EXPECT_TRUE(IsEqualGUID(library->libid, kIid));
  EXPECT_EQ(library->major, 0xFFFF);
  EXPECT_EQ(library->minor, 0x1);
  EXPECT_TRUE(library->declaresClass);
  EXPECT_TRUE(library->problem.empty());
  // This line is written by hand with lower-case digits in the id and in the minor version: 00a0
  // must read as 0xA0.
  library = ReadLibraryIdentityLine("typelib 00000000 {00020400-0000-0000-c000-000000000046} 0002 00a0 0");
  ASSERT_TRUE(library);
  EXPECT_EQ(library->loaded, S_OK);
  EXPECT_EQ(library->minor, 0xA0);
  EXPECT_FALSE(library->declaresClass);

  Creation creations[3];
  // Only the load error is set, so the rest of the first line shows the defaults: 80004005 for
  // both results and -1 for both flags. A flag that was set writes 1 or 0, as the other two lines
  // show.
  creations[0].loadError = ERROR_MOD_NOT_FOUND;
  creations[1] = {"", 0, S_OK, true, false, CLASS_E_NOTLICENSED};
  creations[2] = {"", 0, S_OK, false, true, S_OK};
  const char* made[] = {"create 126 80004005 -1 -1 80004005", "create 0 00000000 1 0 80040112",
                        "create 0 00000000 0 1 00000000"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(made[i]);
    EXPECT_EQ(CreationLine(creations[i]), made[i]);
    std::optional<Creation> read = ReadCreationLine(made[i]);
    ASSERT_TRUE(read);
    // The load error is decimal (ERROR_MOD_NOT_FOUND is 126) while the two results are eight hex
    // digits.
    EXPECT_EQ(read->loadError, creations[i].loadError);
    EXPECT_EQ(read->classObject, creations[i].classObject);
    EXPECT_EQ(read->licenceVerified, creations[i].licenceVerified);
    EXPECT_EQ(read->runtimeKey, creations[i].runtimeKey);
    EXPECT_EQ(read->instance, creations[i].instance);
    EXPECT_TRUE(read->problem.empty());
  }

  // The empty braces skip the id and the name, which this kind doesn't write; the line has only
  // the HRESULT.
  EXPECT_EQ(WriteProbeLine({ProbeLine::Kind::NotCreated, {}, {}, REGDB_E_CLASSNOTREG}), "nocreate 80040154");
  std::optional<ProbeLine> notCreated = ReadProbeLine("nocreate 80040154");
  ASSERT_TRUE(notCreated);
  EXPECT_EQ(notCreated->kind, ProbeLine::Kind::NotCreated);
  EXPECT_EQ(notCreated->created, REGDB_E_CLASSNOTREG);
}

// Each line is what a worker that stopped mid-line, wrote a field too many or too few, or wrote
// something else would leave: none reads.
TEST(WorkerProtocol, CutOrWrongLinesReadAsNothing) {
  // A start line needs its exact word, one space and a whole id in braces. A missing last digit, a
  // second space, a ProgID or anything stuck to the closing brace makes it unreadable.
  const std::vector<std::string> starts = {"", "start", "start ", "start {00020400-0000-0000-C000-00000000004",
                                           "start {00020400-0000-0000-C000-000000000046} more",
                                           "start  {00020400-0000-0000-C000-000000000046}", "start ProgId.Name",
                                           "begin {00020400-0000-0000-C000-000000000046}",
                                           "start {00020400-0000-0000-C000-000000000046}x",
                                           "start {00020400-0000-0000-C000-000000000046}#2.0#g"};
  for (const std::string& line : starts) EXPECT_FALSE(ReadStartLine(line)) << line;

  // Counts are plain decimal digits without a sign, and 99999999999 is more than a 32-bit int
  // holds. An error code needs its minus sign, and the HRESULT after it exactly eight digits:
  // 8000400 has seven. Only an error may have that second number.
  const std::vector<std::string> libraries = {"", "ok", "ok ", "ok -1", "ok 1x", "ok 0x10", "ok 99999999999", "ok 1 2",
                                              "ok  1", "error", "error 6", "error -", "error -6 -7", "error -6.5",
                                              "error -16 8000400", "error -16 80004005 1", "ok 1 80004005",
                                              "okay 1", "Ok 1", "ok +1",
                                              "start {00020400-0000-0000-C000-000000000046}"};
  for (const std::string& line : libraries) EXPECT_FALSE(ReadLibraryLine(line)) << line;

  // Each field is exactly eight hex digits. "0x000000" and "-0000000" are eight characters wide
  // and would pass strtoul in base 16, so neither the width nor such a conversion is enough to
  // refuse them.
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

  // "created" and "done" take nothing after them, and "iface" needs both its id and a name, in
  // that order.
  const std::vector<std::string> probes = {"", "create", "created now", "done.", "nocreate", "nocreate 00000000",
                                           "nocreate 8004015", "nocreate 80040154 more", "iface",
                                           "iface {00020400-0000-0000-C000-000000000046}",
                                           "iface {00020400-0000-0000-C000-00000000004} IDispatch",
                                           "iface IDispatch {00020400-0000-0000-C000-000000000046}"};
  for (const std::string& line : probes) EXPECT_FALSE(ReadProbeLine(line)) << line;

  // The number is a decimal DWORD and ends the line: 4294967296 is 2^32, one too many, and even a
  // trailing space spoils the line. The word itself must match in case.
  const std::vector<std::string> contexts = {"", "actctx", "actctx ", "actctx -1", "actctx +1", "actctx 14001 0",
                                             "actctx  14001", "actctx 4294967296", "actctx 0x36B1", "actctx 1.5",
                                             "actctx 14001 ", "ActCtx 0", "create 0 00000000 1 0 00000000"};
  for (const std::string& line : contexts) EXPECT_FALSE(ReadActivationContextLine(line)) << line;

  // The version parts are exactly four hex digits: "2" is too short, "10000" too long, and "-001"
  // has the width but a sign. The id needs its braces, and the last field is 0 or 1, with no -1 as
  // in a "create" line.
  const std::vector<std::string> identities = {
      "",
      "typelib",
      "typelib 00000000",
      "typelib 00000000 {00020400-0000-0000-C000-000000000046}",
      "typelib 00000000 {00020400-0000-0000-C000-000000000046} 0002 0000",
      "typelib 00000000 {00020400-0000-0000-C000-000000000046} 0002 0000 ",
      "typelib 00000000 {00020400-0000-0000-C000-000000000046} 0002 0000 1 more",
      "typelib 00000000 {00020400-0000-0000-C000-00000000004} 0002 0000 1",
      "typelib 00000000 00020400-0000-0000-C000-000000000046 0002 0000 1",
      "typelib 0000000 {00020400-0000-0000-C000-000000000046} 0002 0000 1",
      "typelib 0000000G {00020400-0000-0000-C000-000000000046} 0002 0000 1",
      "typelib 00000000 {00020400-0000-0000-C000-000000000046} 2 0 1",
      "typelib 00000000 {00020400-0000-0000-C000-000000000046} 10000 0000 1",
      "typelib 00000000 {00020400-0000-0000-C000-000000000046} 0002 -001 1",
      "typelib 00000000 {00020400-0000-0000-C000-000000000046} 0002 0000 2",
      "typelib 00000000 {00020400-0000-0000-C000-000000000046} 0002 0000 -1",
      "typelib 00000000  {00020400-0000-0000-C000-000000000046} 0002 0000 1",
      "library 00000000 {00020400-0000-0000-C000-000000000046} 0002 0000 1",
  };
  for (const std::string& line : identities) EXPECT_FALSE(ReadLibraryIdentityLine(line)) << line;

  // The flags take -1, 0 or 1, so 2 and -2 are both refused. A line cut within its last HRESULT
  // has too few digits and is refused as well, not read as a smaller number.
  const std::vector<std::string> creations = {
      "",
      "create",
      "create 0",
      "create 0 00000000 1 0",
      "create 0 00000000 1 0 ",
      "create 0 00000000 1 0 0000000",
      "create 0 00000000 1 0 00000000 00000000",
      "create -1 00000000 1 0 00000000",
      "create 4294967296 00000000 1 0 00000000",
      "create 0 0 1 0 00000000",
      "create 0 00000000 2 0 00000000",
      "create 0 00000000 1 -2 00000000",
      "create 0 00000000 yes 0 00000000",
      "create 0 00000000 1 0 0000000X",
      "create 0  00000000 1 0 00000000",
      "created 0 00000000 1 0 00000000",
      "actctx 0",
  };
  for (const std::string& line : creations) EXPECT_FALSE(ReadCreationLine(line)) << line;
}

// `ctrlscope-cli compat`: two versions of a library, what changed, whom it breaks, and the exit
// codes of diff tools (0 the same library, 1 compatible, 3 breaking, 2 trouble).
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "cli/cli_fixture.h"
#include "common/guid_text.h"
#include "demo_controls.h"
#include "driver/program.h"
#include "support/fixtures.h"
#include "support/scratch_class.h"
#include "support/typelib_writer.h"

namespace {

// Compat takes either library as a control's name, a CLSID or a file, and the tests below mix the
// three. This name leads to the registered demo_gallery.dll, the first edition, whose path the
// JSON test expects as the old file.
const wchar_t kGallery[] = L"Demo Gallery Control";

// The gallery's second edition, as demo_gallery_v2.idl lists its changes.
std::wstring GallerySecondEdition() { return Fixture(L"demo_gallery_v2.tlb"); }

// The custom data that the compiler stamps each library with (its time, as a number and in a
// text) differ between two builds unless they fell in the same second.
bool IsCompilerStamp(const std::string& text) { return text.find("custom data {DE77BA6") != std::string::npos; }

// The lines of the text but the compiler's stamps, which are cosmetic; their count in *stamps.
std::string WithoutStamps(const std::string& text, size_t* stamps) {
  // Lines are judged one at a time, and the summary line stays in the result. It still counts the
  // stamps, so a caller has to add *stamps to the cosmetic count it expects.
  std::string kept;
  *stamps = 0;
  for (size_t at = 0; at < text.size();) {
    // A line is taken together with its '\n', so the kept lines join up byte for byte and their CR
    // LF can still be compared. A last line without a '\n' runs to the end of the text. Either way
    // end is past at, which is what ends the loop.
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    // A stamp line of another class than cosmetic would be dropped without being counted. The
    // summary's count would then differ from the expected one, and the test would fail rather than
    // hide it.
    if (!IsCompilerStamp(line))
      kept += line;
    else if (line.rfind("cosmetic: ", 0) == 0)
      ++*stamps;
    at = end;
  }
  return kept;
}

// The arguments come by value, so putting the subcommand in front leaves the caller's vector
// alone. The check is an EXPECT because gtest's ASSERT macros can't be used in a function that
// returns a value. The exit code is left to the caller, since 0, 1, 2 and 3 are all expected
// somewhere below.
ConsoleRun Compat(std::vector<std::wstring> arguments) {
  arguments.insert(arguments.begin(), L"compat");
  ConsoleRun run = Cli(arguments);
  EXPECT_TRUE(run.finished);
  return run;
}

// A library of one interface, written at test time with fixed identities, so
// that two of them are versions of one library; change makes the second different.
class SmallLibrary {
 public:
  // With no arguments this makes the original. A different count alters the type of Ping's
  // parameter, and change gets the library and the interface after Ping has been added, so a
  // method it adds can follow Ping at index 1.
  explicit SmallLibrary(const std::function<void(ICreateTypeLib2*, ICreateTypeInfo*)>& change = {},
                        VARTYPE count = VT_I4) {
    const GUID library = {0x7C0A7A27, 0x1, 0x4AAA, {0x8B, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70}};
    const GUID thing = {0x7C0A7A27, 0x2, 0x4AAA, {0x8B, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70}};
    TypeLibWriter writer(L"Small");
    writer.Library()->SetGuid(library);
    auto type = writer.AddType(L"IThing", TKIND_INTERFACE, &thing);
    TypeLibWriter::AddFunction(type.Get(), 0, FUNC_PUREVIRTUAL, {L"Ping", L"count"}, TYPEDESC{{}, VT_HRESULT},
                               {TYPEDESC{{}, count}});
    // The change has to come before SaveAndLoad, or the saved file would lack it. The test for an
    // empty function is needed because calling an empty std::function throws.
    if (change) change(writer.Library(), type.Get());
    writer.SaveAndLoad();
    // The writer ends with the constructor, so the path is copied out for Path() and for the
    // destructor, which removes the file.
    path_ = writer.Path();
  }
  ~SmallLibrary() { DeleteFileW(path_.c_str()); }
  // A copy would hold the same path, and the first of the two to be destroyed would delete the
  // file under the other.
  SmallLibrary(const SmallLibrary&) = delete;
  SmallLibrary& operator=(const SmallLibrary&) = delete;
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

}  // namespace

TEST(CompatCommand, UsageAndInputsThatCantBeRead) {
  ScratchClass serverless;
  serverless.RegisterWithoutServer();
  const std::wstring crashing = CorruptedLibrary(64);
  const std::wstring text = FileWithoutLibrary();
  const std::wstring good = Fixture(L"variables.dll");
  // A row gives the arguments after the subcommand and a piece of the error expected for them. The
  // rows range from a missing argument, through names and files that lead to no library, to a
  // library whose reading crashes.
  struct Case {
    const char* what;
    std::vector<std::wstring> arguments;
    const char* said;
  } cases[] = {
      {"no NEW", {good}, "compat needs NEW"},
      {"unknown option", {good, good, L"--bogus"}, "--bogus"},
      {"unknown name", {L"No Such Control", good}, "no control, class or file is named \"No Such Control\""},
      {"file without a library as NEW", {good, text}, "Could not load library"},
      {"class without a server key",
       {Braced(serverless.Clsid()), good},
       "Could not retrieve control's filename [No InprocServer32?]"},
      {"a library that crashes the loader", {good, crashing}, "crashed while reading the library of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The code has to be 2 for a wrong command line and for an unreadable library alike, so that a
    // script can't take trouble for a compatible (1) or breaking (3) change.
    ExpectFailure(Compat(c.arguments), 2, {c.said});
  }
  // The two files are made once and shared by the rows of the table, so they are deleted after the
  // loop and not within it.
  DeleteFileW(crashing.c_str());
  DeleteFileW(text.c_str());
}

// The control's library named by the control's name and by its CLSID: one library.
TEST(CompatCommand, TheSameLibraryHasNoLineAndExitsZero) {
  const std::wstring byClsid = Utf8ToWide(GuidText(CLSID_GalleryControl));
  ConsoleRun run = Compat({kGallery, byClsid});
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  // Between equal libraries the text output is empty: the summary line that closes a list of
  // differences is left out as well.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  run = Compat({kGallery, byClsid, L"--json"});
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document["differences"], nlohmann::json::array());
  // The JSON form still writes a whole document when nothing differs, with the four counts present
  // as zeros, so a reader of it needs no special case.
  EXPECT_EQ(document["counts"], nlohmann::json({{"breaking", 0}, {"extends", 0}, {"compatible", 0}, {"cosmetic", 0}}));
}

// The second edition's known changes, grouped by class, the most harmful first.
TEST(CompatCommand, TheGallerysSecondEditionShowsItsKnownChanges) {
  ConsoleRun run = Compat({kGallery, GallerySecondEdition()});
  EXPECT_EQ(run.exitCode, 3u) << run.err;
  EXPECT_EQ(run.err, "");
  // A BSTR in the structure is a pointer: 8 bytes or 4.
  const std::string size = sizeof(void*) == 8 ? "64 -> 72" : "56 -> 64";
  size_t stamps = 0;
  const std::string out = WithoutStamps(run.out, &stamps);
  // The text is compared whole, so the order of the lines is checked too. The summary adds up from
  // them: 4 breaking, 1 extends, 4 compatible including the one that is compatible but for callers
  // by name, and the changed documentation plus the stamps as cosmetic.
  EXPECT_EQ(out,
            "breaking: GalleryRect: its size changed: " + size +
                "\r\n"
                "breaking: GalleryRect.ratios: its type changed: double[4] -> double[5]\r\n"
                "breaking: IGalleryShapes.Remove: its dispatch id changed: 0x00000004 -> 0x00000005\r\n"
                // The dispinterface declared from the dual interface has its dispatch ids.
                "breaking: DGalleryShapesView.Remove: its dispatch id changed: 0x00000004 -> 0x00000005\r\n"
                "extends: IGalleryShapes.Sort: added after the last method (implementers break): HRESULT Sort()\r\n"
                "compatible: library DemoGalleryLib: its minor version was raised: 1.0 -> 1.1\r\n"
                "compatible: DGalleryInfo.Reset: added: void Reset()\r\n"
                "compatible: DGalleryShapesView.Sort: added: void Sort()\r\n"
                "compatible (by name): DGalleryInfo.Lookup, parameter key: renamed (callers that pass it by name "
                "break): key -> name\r\n"
                "cosmetic: IGalleryCanvas.DrawPoint: documentation changed: \"Draws one point\" -> \"Draws one point "
                "in a colour\"\r\n"
                "4 breaking, 1 extends, 4 compatible (1 by name), " +
                std::to_string(1 + stamps) + " cosmetic\r\n");

  // Back from the second edition to the first: the lost method breaks callers.
  run = Compat({GallerySecondEdition(), kGallery});
  // The same pair the other way round is breaking for other reasons. Sort, which merely extended
  // the interface before, now counts as removed, and the minor version falls from 1 to 0. Two
  // lines are looked for, not the whole text.
  EXPECT_EQ(run.exitCode, 3u) << run.err;
  EXPECT_NE(run.out.find("breaking: IGalleryShapes.Sort: removed (was HRESULT Sort())\r\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("breaking: library DemoGalleryLib: its minor version was lowered"), std::string::npos)
      << run.out;
}

// What the platform's writer can't show (it lays out no structure): a field whose type grows
// moves the next one, and the structure's size and alignment with it.
TEST(CompatCommand, AStructuresLayoutBreaksCallers) {
  ConsoleRun run = Compat({Fixture(L"struct_layout_first.tlb"), Fixture(L"struct_layout_second.tlb")});
  EXPECT_EQ(run.exitCode, 3u) << run.err;
  size_t stamps = 0;
  // Counted before the expected text is made, which names the count.
  const std::string out = WithoutStamps(run.out, &stamps);
  // The numbers follow from the layout rules. As a long, first takes 4 bytes, second starts at 4
  // and the size is 8. As a double it takes 8 bytes, second moves to 8 and ends at 12, and the
  // alignment of 8 rounds the size up to 16. The one edit to first thus gives four breaking lines.
  EXPECT_EQ(out,
            "breaking: Sample: its size changed: 8 -> 16\r\n"
            "breaking: Sample: its alignment changed: 4 -> 8\r\n"
            "breaking: Sample.first: its type changed: long -> double\r\n"
            "breaking: Sample.second: its offset changed: 4 -> 8\r\n"
            "4 breaking, 0 extends, 0 compatible, " +
                std::to_string(stamps) + " cosmetic\r\n");
}

TEST(CompatCommand, JsonNamesTheLibrariesAndEachDifference) {
  ConsoleRun run = Compat({kGallery, GallerySecondEdition(), L"--json"});
  ASSERT_EQ(run.exitCode, 3u) << run.err;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document["schema"], 1);
  EXPECT_EQ(document["old"]["name"], "DemoGalleryLib");
  EXPECT_EQ(document["old"]["guid"], "{23E3446A-599D-4BC4-A9E3-EE0463A54793}");
  EXPECT_EQ(document["old"]["version"], nlohmann::json({{"major", 1}, {"minor", 0}}));
  // The old file is matched by the end of its path because the folder above it depends on where
  // the demo is installed. The new file was given as a path and has to come back unchanged.
  EXPECT_NE(document["old"]["file"].get<std::string>().find("ctrlscope demo\\demo_gallery.dll"), std::string::npos);
  EXPECT_EQ(document["new"]["version"], nlohmann::json({{"major", 1}, {"minor", 1}}));
  EXPECT_EQ(document["new"]["file"], WideToUtf8(GallerySecondEdition()));
  // The differences are copied without the compiler's stamps, whose number varies between builds.
  // With them left in, the fixed indexes used below would not hold.
  nlohmann::json differences = nlohmann::json::array();
  size_t stamps = 0;
  for (const nlohmann::json& difference : document["differences"]) {
    if (!IsCompilerStamp(difference["text"].get<std::string>()))
      differences.push_back(difference);
    else if (difference["class"] == "cosmetic")
      ++stamps;
  }
  // The document counts its stamps among the cosmetic differences, so they are added back here:
  // the changed documentation is the 1, the stamps are the rest.
  EXPECT_EQ(document["counts"],
            nlohmann::json({{"breaking", 4}, {"extends", 1}, {"compatible", 4}, {"cosmetic", 1 + stamps}}));
  // Ten is 4 + 1 + 4 + 1, the lines of the text output without stamps and summary, in the same
  // order. It is an ASSERT because the checks below read up to index 9.
  ASSERT_EQ(differences.size(), 10u);
  // The whole object is compared, so param and field have to be present as null and not be left
  // out. The text is the line of the text output without its class in front.
  EXPECT_EQ(differences[2], nlohmann::json({{"class", "breaking"},
                                            {"type", "IGalleryShapes"},
                                            {"member", "Remove"},
                                            {"param", nullptr},
                                            {"field", nullptr},
                                            {"old", "0x00000004"},
                                            {"new", "0x00000005"},
                                            {"text",
                                             "IGalleryShapes.Remove: its dispatch id changed: 0x00000004 -> "
                                             "0x00000005"}}));
  EXPECT_EQ(differences[1]["field"], "ratios");
  EXPECT_EQ(differences[4]["class"], "extends");
  EXPECT_EQ(differences[4]["old"], nullptr) << "an added method had no old value";
  EXPECT_EQ(differences[5]["type"], nullptr) << "the library itself is no type";
  // This is a reference and not a copy, because the loop below recognises the element by its
  // address.
  const nlohmann::json& renamed = differences[8];
  EXPECT_EQ(renamed["class"], "compatible");
  EXPECT_EQ(renamed["byName"], true);
  EXPECT_EQ(renamed["param"], "key");
  // The key byName may appear on the renamed parameter alone. On the other differences it has to
  // be absent, and a false there would fail the test.
  for (const nlohmann::json& difference : differences)
    EXPECT_EQ(difference.contains("byName"), &difference == &renamed) << difference;
  EXPECT_EQ(differences[9]["class"], "cosmetic");
}

// Each exit code for each worst class, with and without --strict.
TEST(CompatCommand, ExitCodesFollowTheWorstDifference) {
  // The change and the count are applied to the second library, while the first stays as the
  // constructor makes it by default. A row therefore holds exactly one difference, and its class
  // alone decides the exit code.
  struct Case {
    const char* what;
    std::function<void(ICreateTypeLib2*, ICreateTypeInfo*)> change;
    DWORD exitCode, strictExitCode;
    const char* summary;
    VARTYPE count = VT_I4;  // the type of Ping's parameter
  } cases[] = {
      {"cosmetic: documentation",
       [](ICreateTypeLib2*, ICreateTypeInfo* type) { type->SetDocString(const_cast<LPOLESTR>(L"A thing")); }, 0, 0,
       "0 breaking, 0 extends, 0 compatible, 1 cosmetic"},
      {"compatible: a new type",
       [](ICreateTypeLib2* library, ICreateTypeInfo*) {
         // The alias stands for a built-in type and the interface doesn't use it, so the library
         // gains one type and nothing else changes.
         ComPtr<ICreateTypeInfo> alias;
         library->CreateTypeInfo(const_cast<LPOLESTR>(L"Count"), TKIND_ALIAS, alias.Put());
         TYPEDESC aliased{{}, VT_I4};
         alias->SetTypeDescAlias(&aliased);
       },
       1, 1, "0 breaking, 0 extends, 1 compatible, 0 cosmetic"},
      {"extends: a method after the last",
       [](ICreateTypeLib2*, ICreateTypeInfo* type) {
         // Index 1 puts Pong after Ping, which keeps its place in the vtable: callers go on
         // working, but a class that implements the interface lacks the new method.
         TypeLibWriter::AddFunction(type, 1, FUNC_PUREVIRTUAL, {L"Pong"}, TYPEDESC{{}, VT_HRESULT}, {});
       },
       1, 3, "0 breaking, 1 extends, 0 compatible, 0 cosmetic"},
      {"breaking: a parameter's type", {}, 3, 3, "1 breaking, 0 extends, 0 compatible, 0 cosmetic", VT_BSTR},
  };
  SmallLibrary original;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new library is written for each row and its file is deleted at the end of the round, while
    // the one original serves the whole table.
    SmallLibrary changed(c.change, c.count);
    ConsoleRun run = Compat({original.Path(), changed.Path()});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    // These libraries come from the platform's writer and not from the compiler, so no stamps need
    // to be taken out and the summary can be matched with its exact counts.
    EXPECT_NE(run.out.find(std::string(c.summary) + "\r\n"), std::string::npos) << run.out;
    // Strict mode changes one row of the table, extends, from 1 to 3. A cosmetic change stays at
    // 0, a compatible one at 1 and a breaking one at 3.
    run = Compat({original.Path(), changed.Path(), L"--strict"});
    EXPECT_EQ(run.exitCode, c.strictExitCode) << run.out << run.err;
  }
}

namespace {

// A file of the temporary folder, removed on destruction.
class ScratchFile {
 public:
  explicit ScratchFile(const wchar_t* extension) : path_(TempFilePath(L"compat", extension)) {}
  ~ScratchFile() { DeleteFileW(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::wstring& Path() const { return path_; }
  // Binary mode keeps line ends and byte order marks as given. The stream is a temporary that
  // closes at the end of the statement, so the file is complete before a program is started on it.
  void Write(const std::string& bytes) const { std::ofstream(std::filesystem::path(path_), std::ios::binary) << bytes; }
  std::string Read() const {
    std::ifstream file(std::filesystem::path(path_), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

 private:
  std::wstring path_;
};

// The target's library as dump writes it, into file.
void Dump(const std::wstring& target, const ScratchFile& file) {
  // The ASSERT below returns from this function and not from the test, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE. Without that a test would go on with a file that was not written.
  ConsoleRun run = Cli({L"dump", target, L"--output", file.Path()});
  ASSERT_EQ(run.exitCode, 0u) << run.err;
}

}  // namespace

// A dump stands in for its library, known by its content whatever the file's name.
TEST(CompatCommand, ADumpStandsInForItsLibrary) {
  // The dump's JSON gets the extension of a type library here, so a choice of reader by extension
  // would fail in the runs below.
  ScratchFile baseline(L".tlb");
  ASSERT_NO_FATAL_FAILURE(Dump(kGallery, baseline));

  ConsoleRun run = Compat({baseline.Path(), kGallery});
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, "") << "a dump against its own library";
  run = Compat({kGallery, baseline.Path()});
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, "");
  run = Compat({baseline.Path(), baseline.Path()});
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, "") << "a dump against itself";

  // A dump of the dump's library, written again, is the same library too.
  ScratchFile again(L".json");
  ASSERT_NO_FATAL_FAILURE(Dump(kGallery, again));
  run = Compat({baseline.Path(), again.Path()});
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, "");

  // Against the second edition, the dump says what its library says.
  const ConsoleRun fromLibrary = Compat({kGallery, GallerySecondEdition()});
  run = Compat({baseline.Path(), GallerySecondEdition()});
  EXPECT_EQ(run.exitCode, 3u) << run.err;
  // The texts are compared with their stamps: both runs set the same two libraries against each
  // other, so the stamps are the same too.
  EXPECT_EQ(run.out, fromLibrary.out);
  run = Compat({baseline.Path(), GallerySecondEdition(), L"--json"});
  ASSERT_EQ(run.exitCode, 3u) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["old"]["file"], WideToUtf8(baseline.Path())) << "the dump file read";

  // Saved by Windows PowerShell's redirection: UTF-16 after a byte order mark.
  const std::wstring wide = Utf8ToWide(baseline.Read());
  ScratchFile utf16(L".json");
  // On Windows a wchar_t is 2 bytes with the low one first, so the string's memory is already
  // UTF-16 in the order that the mark FF FE announces, and its size in bytes is twice its length.
  utf16.Write(std::string("\xFF\xFE") + std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
  run = Compat({utf16.Path(), kGallery});
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(CompatCommand, AJsonFileThatIsNoDumpIsRefused) {
  ScratchFile baseline(L".json");
  ASSERT_NO_FATAL_FAILURE(Dump(Fixture(L"variables.dll"), baseline));
  const std::string dump = baseline.Read();
  std::string unknownFlag = dump;
  // The quotes are part of the search, so it finds the flag as a whole JSON string and not the
  // letters inside a longer word. The ASSERT after it keeps replace from being called with npos,
  // which would throw.
  const size_t in = unknownFlag.find("\"in\"");
  ASSERT_NE(in, std::string::npos);
  unknownFlag.replace(in, 4, "\"inward\"");
  std::string badGuid = dump;
  const size_t guid = badGuid.find("\"guid\": \"{");
  ASSERT_NE(guid, std::string::npos);
  // The text searched for is 10 characters long and ends with the brace, so guid + 10 is the first
  // digit of the GUID. An x is no hexadecimal digit, and the file remains valid JSON of the right
  // shape.
  badGuid.replace(guid + 10, 1, "x");
  // The rows go from the outside in: text that isn't JSON, then JSON of another shape, then a real
  // dump with one bad value. The saved list has schema 1 as well, so the schema number alone can't
  // tell a dump from it.
  struct Case {
    const char* what;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"cut short", dump.substr(0, dump.size() / 2), "is not JSON"},
      {"a saved list", R"({"schema": 1, "architecture": "x64", "controls": []})", "is not a file that dump writes"},
      {"another schema", R"({"schema": 2, "library": {}, "types": []})", "is not a file that dump writes"},
      {"a field of another type", R"({"schema": 1, "library": {"guid": 5}, "types": []})",
       "is not a file that dump writes"},
      {"an unknown flag", unknownFlag, "unknown flag \"inward\""},
      {"a GUID that isn't one", badGuid, "is no GUID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFile file(L".json");
    file.Write(c.bytes);
    // The second library is the one the dump was made from and can be read, so the failure has to
    // come from the file in front.
    ExpectFailure(Compat({file.Path(), Fixture(L"variables.dll")}), 2, {c.said});
  }
}

namespace {

constexpr const wchar_t* kOtherArchitecture = sizeof(void*) == 8 ? L"..\\i686\\" : L"..\\x86_64\\";

// A dump of target by the program of the other architecture (whose pointers are the other size).
void DumpByTheOtherProgram(const std::wstring& target, const ScratchFile& file) {
  ConsoleRun run = RunConsole(BesideThisProgram((std::wstring(kOtherArchitecture) + L"ctrlscope-cli.exe").c_str()),
                              {L"dump", target, L"--output", file.Path()}, 120000);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
}

}  // namespace

// The platform gives vtable offsets in the reading process's pointers: dumps that the x86 and
// the x64 program made of one library are that library, each read by its reader's slots.
TEST(CompatCommand, DumpsOfBothArchitecturesAreOneLibrary) {
  const std::wstring library = Fixture(L"functions.tlb");
  ScratchFile own(L".json"), other(L".json");
  ASSERT_NO_FATAL_FAILURE(Dump(library, own));
  ASSERT_NO_FATAL_FAILURE(DumpByTheOtherProgram(library, other));
  const nlohmann::json ownDump = nlohmann::json::parse(own.Read()), otherDump = nlohmann::json::parse(other.Read());
  EXPECT_EQ(ownDump["reader"], sizeof(void*) == 8 ? "x64" : "x86");
  EXPECT_EQ(otherDump["reader"], sizeof(void*) == 8 ? "x86" : "x64");
  // The offsets differ, so that the comparison has something to get wrong.
  const nlohmann::json& ownOffset = ownDump["types"][0]["functions"].back()["vtableOffset"];
  const nlohmann::json& otherOffset = otherDump["types"][0]["functions"].back()["vtableOffset"];
  ASSERT_TRUE(ownOffset.is_number() && otherOffset.is_number()) << ownDump["types"][0].dump();
  EXPECT_EQ(ownOffset.get<int>() * (sizeof(void*) == 8 ? 1 : 2), otherOffset.get<int>() * (sizeof(void*) == 8 ? 2 : 1));

  for (const auto& [what, older, newer] : {std::tuple{"own dump, other dump", own.Path(), other.Path()},
                                           std::tuple{"other dump, own dump", other.Path(), own.Path()},
                                           std::tuple{"other dump, the library", other.Path(), library},
                                           std::tuple{"the library, other dump", library, other.Path()}}) {
    SCOPED_TRACE(what);
    ConsoleRun run = Compat({older, newer});
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_EQ(run.out, "");
  }

  // A dump written before dumps named their reader is taken as read by its platform's program.
  nlohmann::json unnamed = otherDump;
  unnamed.erase("reader");
  ScratchFile old(L".json");
  old.Write(unnamed.dump(2));
  const bool readByItsPlatform = otherDump["library"]["syskind"] == (sizeof(void*) == 8 ? "win32" : "win64");
  ConsoleRun run = Compat({old.Path(), own.Path()});
  EXPECT_EQ(run.exitCode, readByItsPlatform ? 0u : 3u) << run.out << run.err;
  unnamed["reader"] = "arm64";
  old.Write(unnamed.dump(2));
  ExpectFailure(Compat({old.Path(), own.Path()}), 2, {"unknown reader \"arm64\""});
}

// A win32 and a win64 build of one library: one line for the platform, in dump's words, and no
// layout of records, which follows the pointer size (within one platform layouts are compared,
// as AStructuresLayoutBreaksCallers shows).
TEST(CompatCommand, APlatformChangeIsOneLineWithoutLayouts) {
  const std::wstring own = Fixture(L"struct_layout_pointed.tlb");
  const std::wstring other =
      BesideThisProgram((std::wstring(kOtherArchitecture) + L"fixtures\\struct_layout_pointed.tlb").c_str());
  const std::wstring win32 = sizeof(void*) == 8 ? other : own, win64 = sizeof(void*) == 8 ? own : other;
  // The two builds' layouts differ, so that there is something to leave out.
  ScratchFile dump32(L".json"), dump64(L".json");
  ASSERT_NO_FATAL_FAILURE(Dump(win32, dump32));
  ASSERT_NO_FATAL_FAILURE(Dump(win64, dump64));
  const nlohmann::json sample32 = nlohmann::json::parse(dump32.Read())["types"][0];
  const nlohmann::json sample64 = nlohmann::json::parse(dump64.Read())["types"][0];
  EXPECT_EQ(sample32["size"], 8);
  EXPECT_EQ(sample64["size"], 16);
  EXPECT_EQ(sample64["variables"][1]["offset"], 8);

  ConsoleRun run = Compat({win32, win64});
  EXPECT_EQ(run.exitCode, 3u) << run.err;
  size_t stamps = 0;
  const std::string out = WithoutStamps(run.out, &stamps);
  EXPECT_EQ(out, "breaking: library StructLayout: its platform changed: win32 -> win64\r\n"
                 "1 breaking, 0 extends, 0 compatible, " + std::to_string(stamps) + " cosmetic\r\n");
  run = Compat({dump64.Path(), dump32.Path(), L"--json"});
  ASSERT_EQ(run.exitCode, 3u) << run.err;
  size_t breaking = 0;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  for (const nlohmann::json& difference : document["differences"]) {
    if (difference["class"] != "breaking") continue;
    ++breaking;
    EXPECT_EQ(difference["old"], "win64") << difference.dump();
    EXPECT_EQ(difference["new"], "win32") << difference.dump();
  }
  EXPECT_EQ(breaking, 1u) << run.out;
}

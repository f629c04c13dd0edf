// `ctrlscope-cli compat`: two versions of a library, what changed, whom it breaks, and the exit
// codes of diff tools (0 the same library, 1 compatible, 3 breaking, 2 trouble).
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "common/guid_text.h"
#include "demo_controls.h"
#include "support/fixtures.h"
#include "support/scratch_class.h"
#include "support/typelib_writer.h"

namespace {

const wchar_t kGallery[] = L"Demo Gallery Control";

// The gallery's second edition, as demo_gallery_v2.idl lists its changes.
std::wstring GallerySecondEdition() { return Fixture(L"demo_gallery_v2.tlb"); }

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
  explicit SmallLibrary(const std::function<void(ICreateTypeLib2*, ICreateTypeInfo*)>& change = {},
                        VARTYPE count = VT_I4) {
    const GUID library = {0x7C0A7A27, 0x1, 0x4AAA, {0x8B, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70}};
    const GUID thing = {0x7C0A7A27, 0x2, 0x4AAA, {0x8B, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70}};
    TypeLibWriter writer(L"Small");
    writer.Library()->SetGuid(library);
    auto type = writer.AddType(L"IThing", TKIND_INTERFACE, &thing);
    TypeLibWriter::AddFunction(type.Get(), 0, FUNC_PUREVIRTUAL, {L"Ping", L"count"}, TYPEDESC{{}, VT_HRESULT},
                               {TYPEDESC{{}, count}});
    if (change) change(writer.Library(), type.Get());
    writer.SaveAndLoad();
    path_ = writer.Path();
  }
  ~SmallLibrary() { DeleteFileW(path_.c_str()); }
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
  struct Case {
    const char* what;
    std::vector<std::wstring> arguments;
    const char* said;
  } cases[] = {
      {"no NEW", {good}, "NEW is required"},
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
    ExpectFailure(Compat(c.arguments), 2, {c.said});
  }
  DeleteFileW(crashing.c_str());
  DeleteFileW(text.c_str());
}

// The control's library named by the control's name and by its CLSID: one library.
TEST(CompatCommand, TheSameLibraryHasNoLineAndExitsZero) {
  const std::wstring byClsid = Utf8ToWide(GuidText(CLSID_GalleryControl));
  ConsoleRun run = Compat({kGallery, byClsid});
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  run = Compat({kGallery, byClsid, L"--json"});
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document["differences"], nlohmann::json::array());
  EXPECT_EQ(document["counts"],
            nlohmann::json({{"breaking", 0}, {"extends", 0}, {"compatible", 0}, {"cosmetic", 0}}));
}

// The second edition's known changes, grouped by class, the most harmful first.
TEST(CompatCommand, TheGallerysSecondEditionShowsItsKnownChanges) {
  ConsoleRun run = Compat({kGallery, GallerySecondEdition()});
  EXPECT_EQ(run.exitCode, 3u) << run.err;
  EXPECT_EQ(run.err, "");
  // A BSTR in the structure is a pointer: 8 bytes or 4.
  const std::string size = sizeof(void*) == 8 ? "64 -> 72" : "56 -> 64";
  EXPECT_EQ(run.out,
            "breaking: GalleryRect: its size changed: " + size + "\r\n"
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
            "4 breaking, 1 extends, 4 compatible (1 by name), 1 cosmetic\r\n");

  // Back from the second edition to the first: the lost method breaks callers.
  run = Compat({GallerySecondEdition(), kGallery});
  EXPECT_EQ(run.exitCode, 3u) << run.err;
  EXPECT_NE(run.out.find("breaking: IGalleryShapes.Sort: removed (was HRESULT Sort())\r\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("breaking: library DemoGalleryLib: its minor version was lowered"), std::string::npos)
      << run.out;
}

TEST(CompatCommand, JsonNamesTheLibrariesAndEachDifference) {
  ConsoleRun run = Compat({kGallery, GallerySecondEdition(), L"--json"});
  ASSERT_EQ(run.exitCode, 3u) << run.err;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document["schema"], 1);
  EXPECT_EQ(document["old"]["name"], "DemoGalleryLib");
  EXPECT_EQ(document["old"]["guid"], "{23E3446A-599D-4BC4-A9E3-EE0463A54793}");
  EXPECT_EQ(document["old"]["version"], nlohmann::json({{"major", 1}, {"minor", 0}}));
  EXPECT_NE(document["old"]["file"].get<std::string>().find("ctrlscope demo\\demo_gallery.dll"), std::string::npos);
  EXPECT_EQ(document["new"]["version"], nlohmann::json({{"major", 1}, {"minor", 1}}));
  EXPECT_EQ(document["new"]["file"], WideToUtf8(GallerySecondEdition()));
  EXPECT_EQ(document["counts"], nlohmann::json({{"breaking", 4}, {"extends", 1}, {"compatible", 4}, {"cosmetic", 1}}));

  const nlohmann::json& differences = document["differences"];
  ASSERT_EQ(differences.size(), 10u);
  EXPECT_EQ(differences[2], nlohmann::json({{"class", "breaking"},
                                            {"type", "IGalleryShapes"},
                                            {"member", "Remove"},
                                            {"param", nullptr},
                                            {"field", nullptr},
                                            {"old", "0x00000004"},
                                            {"new", "0x00000005"},
                                            {"text", "IGalleryShapes.Remove: its dispatch id changed: 0x00000004 -> "
                                                     "0x00000005"}}));
  EXPECT_EQ(differences[1]["field"], "ratios");
  EXPECT_EQ(differences[4]["class"], "extends");
  EXPECT_EQ(differences[4]["old"], nullptr) << "an added method had no old value";
  EXPECT_EQ(differences[5]["type"], nullptr) << "the library itself is no type";
  const nlohmann::json& renamed = differences[8];
  EXPECT_EQ(renamed["class"], "compatible");
  EXPECT_EQ(renamed["byName"], true);
  EXPECT_EQ(renamed["param"], "key");
  for (const nlohmann::json& difference : differences)
    EXPECT_EQ(difference.contains("byName"), &difference == &renamed) << difference;
}

// Each exit code for each worst class, with and without --strict.
TEST(CompatCommand, ExitCodesFollowTheWorstDifference) {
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
         ComPtr<ICreateTypeInfo> alias;
         library->CreateTypeInfo(const_cast<LPOLESTR>(L"Count"), TKIND_ALIAS, alias.Put());
         TYPEDESC aliased{{}, VT_I4};
         alias->SetTypeDescAlias(&aliased);
       },
       1, 1, "0 breaking, 0 extends, 1 compatible, 0 cosmetic"},
      {"extends: a method after the last",
       [](ICreateTypeLib2*, ICreateTypeInfo* type) {
         TypeLibWriter::AddFunction(type, 1, FUNC_PUREVIRTUAL, {L"Pong"}, TYPEDESC{{}, VT_HRESULT}, {});
       },
       1, 3, "0 breaking, 1 extends, 0 compatible, 0 cosmetic"},
      {"breaking: a parameter's type", {}, 3, 3, "1 breaking, 0 extends, 0 compatible, 0 cosmetic", VT_BSTR},
  };
  SmallLibrary original;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallLibrary changed(c.change, c.count);
    ConsoleRun run = Compat({original.Path(), changed.Path()});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.out.find(std::string(c.summary) + "\r\n"), std::string::npos) << run.out;
    run = Compat({original.Path(), changed.Path(), L"--strict"});
    EXPECT_EQ(run.exitCode, c.strictExitCode) << run.out << run.err;
  }
}

// `ctrlscope-cli dump`: the library as JSON, held to the records the full reader reads and the
// IDL writer writes from, its exit codes and its output file.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "common/utf8.h"
#include "present/idl_writer.h"
#include "support/fixtures.h"
#include "typelib/full_reader.h"

namespace {

// Runs `dump` on the target without `--output` and parses what it prints. The checks are EXPECT,
// because ASSERT can't stand in a function that returns a value, so after a failed run the code
// still goes on to the parse below.
nlohmann::json Dump(const std::wstring& target) {
  ConsoleRun run = Cli({L"dump", target});
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.err, "");
  // A run that printed nothing yields an empty object, since parsing an empty string would throw
  // and hide the exit code's message.
  return nlohmann::json::parse(run.out.empty() ? "{}" : run.out);
}

// Every type, function and parameter, named by where it stands: "IFoo.Ping(a)".
std::set<std::string> PlacesOfRecords(const FullLibrary& library) {
  // A set drops repeats and order: two records with the same name and parameter names, as a
  // property's get and put may have, leave one entry. The test therefore compares the number of
  // types separately.
  std::set<std::string> places;
  // `view` keeps the two halves of a dual interface apart: a function Stop without parameters
  // gives "IDual.Stop()" from one and "IDual (vtable).Stop()" from the other.
  auto functions = [&](const std::string& type, const std::vector<FullFunc>& funcs, const char* view) {
    for (const FullFunc& func : funcs) {
      std::string place = type + view + "." + func.name + "(";
      // A comma follows every parameter, the last included: Pair with a and b becomes
      // "IMethods.Pair(a,b,)". The order of the parameters thus counts in the comparison.
      for (const FullParam& param : func.params) place += param.name + ",";
      places.insert(place + ")");
    }
  };
  for (const FullTypeInfo& type : library.types) {
    places.insert(type.name);
    functions(type.name, type.view.funcs, "");
    if (type.hasDualInterface) functions(type.name, type.dualInterface.funcs, " (vtable)");
    // Variables get no parentheses, so a variable x and a function x without parameters stay two
    // places, "T.x" and "T.x()".
    for (const FullVar& var : type.vars) places.insert(type.name + "." + var.name);
  }
  return places;
}

// Builds from the JSON the same strings that PlacesOfRecords builds from the records. The two are
// compared as text, so a change to the commas, the parentheses or the " (vtable)" mark must be
// made in both.
std::set<std::string> PlacesOfDump(const nlohmann::json& dump) {
  std::set<std::string> places;
  auto functions = [&](const std::string& type, const nlohmann::json& funcs, const char* view) {
    for (const nlohmann::json& func : funcs) {
      std::string place = type + view + "." + func["name"].get<std::string>() + "(";
      for (const nlohmann::json& param : func["params"]) place += param["name"].get<std::string>() + ",";
      places.insert(place + ")");
    }
  };
  for (const nlohmann::json& type : dump["types"]) {
    const std::string name = type["name"];
    places.insert(name);
    functions(name, type["functions"], "");
    // The key is tested first because `dump` is const here, and `operator[]` on a const object
    // requires the key to be there.
    if (type.contains("dual")) functions(name, type["dual"]["functions"], " (vtable)");
    for (const nlohmann::json& var : type["variables"]) places.insert(name + "." + var["name"].get<std::string>());
  }
  return places;
}

// Whether the IDL declares a name: the name, then the end of its declaration's head.
bool Declares(const std::string& idl, const std::string& name) {
  // The space before and the ending after keep a name from matching as part of a longer one:
  // "Ping" is found in " Ping(" but not in " Pinger(". The whole text is searched, so a match
  // doesn't tell under which type the name stands.
  for (const char* end : {"\r\n", ";", " :", "(", ",", ")"})
    if (idl.find(" " + name + end) != std::string::npos) return true;
  return false;
}

}  // namespace

// The dump and the IDL writer read the same records: every type, function, parameter and
// variable that the records hold is in the dump, and nothing else, and the IDL declares each
// type and function of them.
TEST(DumpCommand, HoldsWhatTheIdlIsWrittenFrom) {
  for (const wchar_t* file : {L"functions.dll", L"variables.dll", L"typetexts.dll", L"custom.dll", L"defaults.dll"}) {
    SCOPED_TRACE(WideToUtf8(file));
    FullLibrary library;
    ASSERT_EQ(ReadFullLibraryFile(Fixture(file).c_str(), library), ERR_NONE);
    nlohmann::json dump = Dump(Fixture(file));
    ASSERT_EQ(dump["schema"], 1);
    // Equality of the sets works both ways: a place that the dump lacks fails, and so does one
    // that the records don't have.
    EXPECT_EQ(PlacesOfDump(dump), PlacesOfRecords(library));
    ASSERT_EQ(dump["types"].size(), library.types.size());

    ConsoleRun idl = Cli({L"idl", Fixture(file)});
    ASSERT_EQ(idl.exitCode, 0u) << idl.err;
    for (const nlohmann::json& type : dump["types"]) {
      EXPECT_TRUE(Declares(idl.out, type["name"])) << type["name"];
      // A dual interface is looked up by its vtable half, other types by the one list they have.
      // Both arms are references into `dump`, so nothing is copied.
      const nlohmann::json& funcs = type.contains("dual") ? type["dual"]["functions"] : type["functions"];
      for (const nlohmann::json& func : funcs) {
        EXPECT_TRUE(Declares(idl.out, func["name"])) << func["name"];
        for (const nlohmann::json& param : func["params"]) EXPECT_TRUE(Declares(idl.out, param["name"])) << param["name"];
      }
    }
  }
}

// The fields of each kind of record, as docs/json-schemas.md documents them.
TEST(DumpCommand, FieldsOfEachRecord) {
  // The numbered positions below, such as functions[7], follow the order of the records in the
  // fixture. A declaration inserted before them there shifts them.
  nlohmann::json dump = Dump(Fixture(L"functions.dll"));
  const nlohmann::json& library = dump["library"];
  EXPECT_EQ(library["guid"], "{3F0E8B20-5A61-4C1E-9D2B-7E4A10C0B001}");
  EXPECT_EQ(library["version"], (nlohmann::json{{"major", 2}, {"minor", 0}}));
  EXPECT_EQ(library["name"], "Functions");
  EXPECT_EQ(library["doc"], "Interfaces, dispinterfaces and coclasses");
  // The expected value follows the pointer size of the test program, so the fixture has to be
  // built for the same platform as the test.
  EXPECT_EQ(library["syskind"], sizeof(void*) == 8 ? "win64" : "win32");
  EXPECT_EQ(library["imports"][0]["file"], "stdole2.tlb");

  // Returns a copy, which the callers keep in a variable of their own: references such as `pair`
  // point into that copy and need it alive. An unknown name records a failure and gives an empty
  // object.
  auto type = [&](const std::string& name) {
    for (const nlohmann::json& t : dump["types"])
      if (t["name"] == name) return t;
    ADD_FAILURE() << "no type " << name;
    return nlohmann::json::object();
  };
  const nlohmann::json methods = type("IMethods");
  EXPECT_EQ(methods["kind"], "interface");
  EXPECT_EQ(methods["implements"][0]["ref"],
            (nlohmann::json{{"library", "{00020430-0000-0000-C000-000000000046}"},
                            {"name", "IUnknown"},
                            {"guid", "{00000000-0000-0000-C000-000000000046}"}}));
  const nlohmann::json& pair = methods["functions"][0];
  EXPECT_EQ(pair["name"], "Pair");
  EXPECT_EQ(pair["invokeKind"], "func");
  EXPECT_EQ(pair["funcKind"], "purevirtual");
  EXPECT_EQ(pair["callConv"], "stdcall");
  // IUnknown's three methods fill slots 0 to 2, so the first method of the interface itself is at
  // slot 3: offset 24 with 8-byte pointers, 12 with 4-byte ones.
  EXPECT_EQ(pair["vtableOffset"], 3 * sizeof(void*));
  EXPECT_EQ(pair["doc"], "Two named parameters");
  EXPECT_EQ(pair["returns"]["vt"], "VT_HRESULT");
  EXPECT_EQ(pair["params"][1]["name"], "b");
  // Plain strings in braces make a JSON array, name and value pairs an object. Flags are a list
  // even when there is one.
  EXPECT_EQ(pair["params"][1]["flags"], (nlohmann::json{"in"}));
  EXPECT_EQ(pair["params"][1]["type"], (nlohmann::json{{"vt", "VT_I4"}, {"text", "long"}}));
  const nlohmann::json& out = methods["functions"][1]["params"][0];
  // `of` nests the type pointed to. The whole object is compared, so this also holds that "text"
  // stands at the outer level and not inside `of`.
  EXPECT_EQ(out["type"], (nlohmann::json{{"vt", "VT_PTR"}, {"of", {{"vt", "VT_I4"}}}, {"text", "long*"}}));
  const nlohmann::json& optional = methods["functions"][7]["params"][1];
  EXPECT_EQ(optional["default"], (nlohmann::json{{"vt", "VT_I4"}, {"value", 3}}));
  EXPECT_EQ(optional["flags"], (nlohmann::json{"in", "optional", "hasdefault"}));
  const nlohmann::json takeFoo = methods["functions"][2]["params"][0]["type"]["of"];
  // The reference to IFoo has a null library, while the one to IUnknown above carries a library's
  // GUID.
  EXPECT_EQ(takeFoo["ref"]["library"], nullptr);
  EXPECT_EQ(takeFoo["ref"]["name"], "IFoo");

  const nlohmann::json dual = type("IDual");
  EXPECT_EQ(dual["kind"], "dispatch");
  EXPECT_NE(std::find(dual["flags"].begin(), dual["flags"].end(), "dual"), dual["flags"].end());
  EXPECT_EQ(dual["dual"]["functions"].back()["name"], "Stop");
  EXPECT_EQ(dual["dual"]["implements"][0]["ref"]["name"], "IDispatch");

  const nlohmann::json mixed = type("Mixed");
  EXPECT_EQ(mixed["kind"], "coclass");
  EXPECT_EQ(mixed["implements"][0]["flags"], (nlohmann::json{"default"}));
  EXPECT_EQ(mixed["implements"][2]["flags"], (nlohmann::json{"default", "source"}));  // widl makes the only source the default one

  const nlohmann::json properties = type("DMixed")["variables"];
  EXPECT_EQ(properties[0]["varKind"], "dispatch");
  EXPECT_EQ(properties[0]["memberId"], 1);

  nlohmann::json variables = Dump(Fixture(L"variables.dll"));
  // Both flags gather over all types of the library: one constant with a typed value and one field
  // with an offset are enough, wherever they stand.
  bool sawConstant = false, sawField = false;
  for (const nlohmann::json& t : variables["types"])
    for (const nlohmann::json& var : t["variables"]) {
      if (var["varKind"] == "const") sawConstant = sawConstant || var["value"].contains("vt");
      if (var["varKind"] == "perinstance") sawField = sawField || var.contains("offset");
    }
  EXPECT_TRUE(sawConstant);
  EXPECT_TRUE(sawField);
}

// Custom data in every place, and the compiler's own stamps, as typed values.
TEST(DumpCommand, CustomDataAndDefaultValues) {
  nlohmann::json dump = Dump(Fixture(L"custom.dll"));
  EXPECT_EQ(dump["library"]["custom"][0],
            (nlohmann::json{{"guid", "{3F0E8B20-5A61-4C1E-9D2B-7E4A10C0E0F1}"},
                            {"value", {{"vt", "VT_BSTR"}, {"value", "on the library"}}}}));
  const nlohmann::json& method = dump["types"][0]["functions"][0];
  EXPECT_EQ(method["custom"][0]["value"], (nlohmann::json{{"vt", "VT_I4"}, {"value", -1}}));
  EXPECT_EQ(method["params"][0]["custom"][0]["value"]["value"], "on a parameter");
  // A dual interface's two type infos each hold their own (widl writes the same to both).
  const nlohmann::json& dual = dump["types"][1];
  // The checks after this one go by position, so the test stops here if another type has taken
  // second place.
  ASSERT_EQ(dual["name"], "IDualCustom");
  EXPECT_EQ(dual["custom"][0]["value"], (nlohmann::json{{"vt", "VT_I4"}, {"value", 6}}));
  EXPECT_EQ(dual["dual"]["custom"], dual["custom"]);
  EXPECT_EQ(dual["dual"]["functions"][0]["params"][0]["custom"][0]["value"], (nlohmann::json{{"vt", "VT_I4"}, {"value", 8}}));

  nlohmann::json defaults = Dump(Fixture(L"defaults.dll"));
  const nlohmann::json& funcs = defaults["types"][0]["functions"];
  // Gives the default of the function's first parameter. For an unknown name it records a failure
  // and returns null, which equals none of the objects expected below.
  auto defaultOf = [&](const char* name) {
    for (const nlohmann::json& func : funcs)
      if (func["name"] == name) return func["params"][0]["default"];
    ADD_FAILURE() << "no function " << name;
    return nlohmann::json();
  };
  // An empty string stays "" and a null object pointer becomes JSON null, so the two can be told
  // apart.
  EXPECT_EQ(defaultOf("EmptyTextOut"), (nlohmann::json{{"vt", "VT_BSTR"}, {"value", ""}}));
  EXPECT_EQ(defaultOf("NullDispatch"), (nlohmann::json{{"vt", "VT_DISPATCH"}, {"value", nullptr}}));
  // 4294967295 is the highest 32-bit unsigned value. Read as signed it would come out as -1 and
  // fail here.
  EXPECT_EQ(defaultOf("ULong"), (nlohmann::json{{"vt", "VT_UI4"}, {"value", 4294967295u}}));
  // VARIANT_TRUE is -1, and the dump gives that number, not JSON's true.
  EXPECT_EQ(defaultOf("True"), (nlohmann::json{{"vt", "VT_BOOL"}, {"value", -1}}));
}

// A command line without its target ends with 2, a target or an output that fails ends with 1.
// With `--output` the JSON goes to the file and standard output stays empty.
TEST(DumpCommand, ExitCodesAndTheOutputFile) {
  const std::wstring crashing = CorruptedLibrary(64);
  wchar_t folder[MAX_PATH] = {};
  // The path ends with a backslash, so a file name can be appended as it is. The folder itself
  // serves below as an output that can't be opened as a file.
  GetTempPathW(MAX_PATH, folder);
  const FailingRun cases[] = {
      {"missing target", {L"dump"}, 2, "dump needs TARGET"},
      {"unknown name", {L"dump", L"No Such Control"}, 1, "no control, class or file is named \"No Such Control\""},
      {"a library that crashes the loader", {L"dump", crashing}, 1, "crashed while reading the library of"},
      {"an output that can't be written",
       {L"dump", Fixture(L"variables.dll"), L"--output", folder},
       1,
       "the file could not be written"},
  };
  ExpectFailures(cases);
  DeleteFileW(crashing.c_str());

  const std::wstring path = std::wstring(folder) + L"ctrlscope-dump-test.json";
  ConsoleRun written = Cli({L"dump", Fixture(L"variables.dll"), L"--output", path});
  ASSERT_EQ(written.exitCode, 0u) << written.err;
  EXPECT_EQ(written.out, "");
  ConsoleRun shown = Cli({L"dump", Fixture(L"variables.dll")});
  // Compared byte for byte, so a different encoding or other line ends in the file would fail.
  EXPECT_EQ(FileBytes(path), shown.out);
  DeleteFileW(path.c_str());
}

// What `list` and `diff` print, held byte for byte to the outputs saved in tests/cli/saved_outputs
// (copied beside the tests at configure time): the controls of the scratch prefix and classes
// under fixed CLSIDs that give every kind of row. When a change of the output is meant, run the
// tests with CTRLSCOPE_SAVE_OUTPUTS set to that folder (as Windows names it, Z:\... under Wine):
// they write what the program prints there, and the change shows in the diff of the commit.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/output/control_row.h"
#include "driver/program.h"
#include "support/fixtures.h"
#include "support/scratch_class.h"
#include "support/scratch_key.h"

namespace {

constexpr const wchar_t* kArchitecture = sizeof(void*) == 8 ? L"x64" : L"x86";
constexpr const wchar_t* kOtherArchitecture = sizeof(void*) == 8 ? L"..\\i686\\" : L"..\\x86_64\\";
// Servers are copied here, so that the rows name the same paths on every machine.
constexpr wchar_t kFolder[] = L"C:\\ctrlscope saved outputs\\";

CLSID Fixed(unsigned char last) {
  return {0x5A7ED000, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, last}};
}

std::string ReadFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
  std::ofstream(std::filesystem::path(path), std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring SaveFolder() {
  wchar_t folder[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableW(L"CTRLSCOPE_SAVE_OUTPUTS", folder, MAX_PATH);
  return length > 0 && length < MAX_PATH ? folder : L"";
}

// The values of the fields that say where and when a list was collected, as "<masked>": they
// differ on every run.
std::string Masked(std::string output) {
  for (const DocumentField& field : CollectionFields()) {
    const std::string key = "\"" + std::string(field.name) + "\": \"";
    size_t start = output.find(key);
    if (start == std::string::npos) continue;
    start += key.size();
    output.replace(start, output.find('"', start) - start, "<masked>");
  }
  return output;
}

// Holds the output to the saved file of that name, or saves it.
void ExpectSaved(const std::wstring& name, const std::string& unmasked) {
  const std::string output = Masked(unmasked);
  SCOPED_TRACE(WideToUtf8(name));
  const std::wstring file = std::wstring(kArchitecture) + L"\\" + name;
  if (std::wstring save = SaveFolder(); !save.empty()) {
    std::filesystem::create_directories(std::filesystem::path(save + L"\\" + kArchitecture));
    WriteFile(save + L"\\" + file, output);
    return;
  }
  const std::wstring saved = BesideThisProgram((L"saved_outputs\\" + file).c_str());
  const std::string expected = ReadFile(saved);
  ASSERT_FALSE(expected.empty()) << "no saved output " << WideToUtf8(saved);
  if (output == expected) return;
  WriteFile(saved + L".actual", output);
  ADD_FAILURE() << "the output differs from " << WideToUtf8(saved) << " (it is in .actual beside it)";
}

// The classes: every problem, mark, status and answer of IObjectSafety that a row can show.
class SavedOutputClasses {
 public:
  SavedOutputClasses() {
    std::filesystem::create_directories(std::filesystem::path(std::wstring(kFolder) + L"other"));
    Copy(Fixture(L"variables.dll"), L"variables.dll");
    Copy(Fixture(L"variables.tlb"), L"variables.tlb");
    Copy(BesideThisProgram((std::wstring(kOtherArchitecture) + L"fixtures\\variables.dll").c_str()),
         L"other\\variables.dll");
    Copy(BesideThisProgram(L"test_server.dll"), L"test_server.dll");
    const std::wstring crashing = CorruptedLibrary(64);
    Copy(crashing, L"crashing.tlb");
    DeleteFileW(crashing.c_str());

    Control(0x01, L"Saved Output, \"Quoted\"", L"variables.dll");
    classes_.back()->SetValue(L"ThreadingModel", L"Both", L"InprocServer32");
    classes_.back()->SetValue(nullptr, L"Ctrlscope.SavedOutput.Quoted", L"ProgID");
    keys_.push_back(std::make_unique<ScratchKey>(HKEY_CLASSES_ROOT, L"Ctrlscope.SavedOutput.Quoted\\CLSID"));
    keys_.back()->Set(nullptr, Braced(Fixed(0x01)));
    Control(0x02, L"Saved Output Expanded", L"%SystemRoot%\\System32\\stdole2.tlb", REG_EXPAND_SZ);
    Control(0x03, L"Saved Output Missing", L"C:\\nowhere\\gone.dll");
    Control(0x04, L"Saved Output No Path", L"");
    Control(0x05, L"Saved Output No Server", nullptr);
    Control(0x06, L"Saved Output Other Bitness", L"other\\variables.dll");
    Control(0x07, L"Saved Output ProgID Elsewhere", L"variables.tlb");
    classes_.back()->SetValue(nullptr, L"Ctrlscope.SavedOutput.Elsewhere", L"ProgID");
    keys_.push_back(std::make_unique<ScratchKey>(HKEY_CLASSES_ROOT, L"Ctrlscope.SavedOutput.Elsewhere\\CLSID"));
    keys_.back()->Set(nullptr, Braced(Fixed(0x01)));
    Control(0x08, L"Saved Output Safe Instance", L"test_server.dll");
    classes_.back()->SetValue(L"TestBehaviour", L"safety 1 3 2 0");
    Control(0x09, L"Saved Output Options Beyond The Named", L"test_server.dll");
    classes_.back()->SetValue(L"TestBehaviour", L"safety 3F 0 0 10");
    Control(0x0A, L"Saved Output Plain Instance", L"test_server.dll");
    classes_.back()->SetValue(L"TestBehaviour", L"plain");
    Control(0x0B, L"Saved Output Stalling Instance", L"test_server.dll");
    classes_.back()->SetValue(L"TestBehaviour", L"stall");
    Control(0x0C, L"Saved Output Crashing Instance", L"test_server.dll");
    classes_.back()->SetValue(L"TestBehaviour", L"crash");
    Control(0x0D, L"Saved Output Marked Safe", L"variables.dll");
    classes_.back()->SetValue(nullptr, L"", L"Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
    classes_.back()->SetValue(nullptr, L"", L"Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}");
    Control(0x0E, L"Saved Output Killed", L"variables.dll");
    classes_.back()->SetValue(nullptr, L"", L"Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
    killBit_ = std::make_unique<ScratchKey>(HKEY_LOCAL_MACHINE, CompatibilityKey(Fixed(0x0E)));
    killBit_->Set(L"Compatibility Flags", 0x401);
    Control(0x0F, L"Saved Output Crashing Library", L"crashing.tlb");
    Control(0x11, L"Saved Output Twin", L"variables.tlb");
    Control(0x10, L"saved output twin", L"variables.tlb");  // the same name, as the dialog compares names
    Control(0x12, L"Saved Output \u03A9mega \u4E2D\u6587", L"variables.tlb");
  }

  ~SavedOutputClasses() {
    classes_.clear();
    killBit_.reset();
    keys_.clear();
    std::filesystem::remove_all(std::filesystem::path(kFolder));
  }

  // What an install could change: a control goes, another comes, one's server, one's kill bit
  // and what one's instance reports change.
  void Change() {
    std::erase_if(classes_, [](const auto& scratch) { return IsEqualCLSID(scratch->Clsid(), Fixed(0x03)); });
    Control(0x13, L"Saved Output Added", L"variables.tlb");
    Find(0x02).RegisterServer(std::wstring(kFolder) + L"variables.tlb");
    Find(0x08).SetValue(L"TestBehaviour", L"safety 0 0 0 1");
    killBit_.reset();
  }

 private:
  ScratchClass& Find(unsigned char last) {
    for (const std::unique_ptr<ScratchClass>& scratch : classes_)
      if (IsEqualCLSID(scratch->Clsid(), Fixed(last))) return *scratch;
    throw std::logic_error("no such class");
  }

  void Copy(const std::wstring& from, const wchar_t* to) {
    EXPECT_TRUE(CopyFileW(from.c_str(), (std::wstring(kFolder) + to).c_str(), FALSE)) << WideToUtf8(from);
  }

  // A control of the name whose server is the path (in the folder, unless absolute or expanded;
  // none for no InprocServer32 key).
  void Control(unsigned char last, const wchar_t* name, const wchar_t* server, DWORD type = REG_SZ) {
    classes_.push_back(std::make_unique<ScratchClass>(Fixed(last)));
    ScratchClass& scratch = *classes_.back();
    if (!server) scratch.RegisterWithoutServer();
    else if (!*server || server[1] == L':' || type == REG_EXPAND_SZ) scratch.RegisterServer(std::wstring(server), type);
    else scratch.RegisterServer(std::wstring(kFolder) + server, type);
    scratch.RegisterAsControl(name);
  }

  std::vector<std::unique_ptr<ScratchClass>> classes_;
  std::vector<std::unique_ptr<ScratchKey>> keys_;
  std::unique_ptr<ScratchKey> killBit_;
};

// The listings of one state of the registry, each saved by its name with "after-" before it for
// the state after the change; the JSON of each goes to a temporary file for diff.
std::vector<std::wstring> CheckListings(const wchar_t* state) {
  struct Listing {
    const wchar_t* name;
    std::vector<std::wstring> options;
    DWORD exitCode;
  } listings[] = {
      {L"list", {}, 0},
      {L"list--check", {L"--check"}, 3},
      {L"list--probe", {L"--probe", L"--timeout", L"3"}, 0},
      {L"list--check--probe", {L"--check", L"--probe", L"--timeout", L"3"}, 3},
  };
  const struct {
    const wchar_t* extension;
    const wchar_t* option;
  } formats[] = {{L".txt", nullptr}, {L".csv", L"--csv"}, {L".json", L"--json"}};
  std::vector<std::wstring> json;
  for (const Listing& listing : listings) {
    for (const auto& format : formats) {
      std::vector<std::wstring> arguments = {L"list"};
      arguments.insert(arguments.end(), listing.options.begin(), listing.options.end());
      if (format.option) arguments.push_back(format.option);
      const std::wstring name = state + std::wstring(listing.name) + format.extension;
      ConsoleRun run = Cli(arguments, 240000);
      EXPECT_TRUE(run.finished) << WideToUtf8(name);
      EXPECT_EQ(run.exitCode, listing.exitCode) << WideToUtf8(name) << run.err;
      EXPECT_EQ(run.err, "") << WideToUtf8(name);
      ExpectSaved(name, run.out);
      if (std::wstring(format.extension) == L".json") {
        json.push_back(TempFilePath(listing.name, L".json"));
        WriteFile(json.back(), run.out);
      }
    }
  }
  return json;
}

}  // namespace

TEST(SavedOutputs, ListAndDiffPrintWhatTheyPrinted) {
  SavedOutputClasses classes;
  const std::vector<std::wstring> before = CheckListings(L"");
  classes.Change();
  const std::vector<std::wstring> after = CheckListings(L"after-");
  ASSERT_EQ(before.size(), 4u);
  ASSERT_EQ(after.size(), 4u);
  // What diff counts as a change between lists with and without --check and --probe.
  enum { kPlain, kChecked, kProbed, kBoth };
  const struct {
    const wchar_t* name;
    int before, after;
  } diffs[] = {{L"diff-both-both", kBoth, kBoth}, {L"diff-plain-both", kPlain, kBoth},
               {L"diff-checked-probed", kChecked, kProbed}, {L"diff-probed-both", kProbed, kBoth}};
  for (const auto& diff : diffs) {
    for (bool json : {false, true}) {
      std::vector<std::wstring> arguments = {L"diff", before[diff.before], after[diff.after]};
      if (json) arguments.push_back(L"--json");
      ConsoleRun run = Cli(arguments);
      const std::wstring name = std::wstring(diff.name) + (json ? L".json" : L".txt");
      EXPECT_EQ(run.exitCode, 1u) << WideToUtf8(name) << run.err;
      ExpectSaved(name, run.out);
    }
  }
  for (const std::vector<std::wstring>* files : {&before, &after})
    for (const std::wstring& file : *files) DeleteFileW(file.c_str());
}

/*
 * Fills each row's objectSafety by having worker processes create the controls and report their
 * answers as lines of text. ProbeControlRows picks the program to run, this one or the companion
 * that Companion finds, and sweeps the rows' CLSIDs through it. ParseSafety turns an answer line
 * into JSON, with OptionNames naming the bits. Failures are stored as an "error" text in the same
 * field, so a row that could not be probed still says why.
 */
#include <cstdio>

#include "cli/control_rows.h"
#include "cli/output.h"
#include "cli/target.h"
#include "cli/worker_sweep.h"
#include "cli/doctor_workers.h"

namespace {

struct OptionName {
  DWORD bit;
  const char* name;
};

constexpr OptionName kOptions[] = {
    {0x1, "INTERFACESAFE_FOR_UNTRUSTED_CALLER"},
    {0x2, "INTERFACESAFE_FOR_UNTRUSTED_DATA"},
    {0x4, "INTERFACE_USES_DISPEX"},
    {0x8, "INTERFACE_USES_SECURITY_MANAGER"},
};

nlohmann::json OptionNames(DWORD options) {
  nlohmann::json names = nlohmann::json::array();
  for (const OptionName& option : kOptions)
    if (options & option.bit) names.push_back(option.name);
  // The mask stands for the four bits of kOptions and has to grow with that table. Options 0x21
  // gives the name of 0x1, then "0x20".
  if (DWORD rest = options & ~0xFu) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(rest));
    names.push_back(text);
  }
  return names;
}

// "safety HR SUPPORTED ENABLED HR SUPPORTED ENABLED" (IDispatch, then IPersistPropertyBag).
nlohmann::json ParseSafety(const std::string& line) {
  // Tested before the scan, which would find no number in "none" and report the line as
  // unreadable.
  if (line == "safety none") return {{"implemented", false}};
  unsigned long values[6] = {};
  if (std::sscanf(line.c_str(), "safety %lx %lx %lx %lx %lx %lx", &values[0], &values[1], &values[2], &values[3],
                  &values[4], &values[5]) != 6)
    return {{"error", "the worker's answer can't be read: " + line}};
  nlohmann::json safety = {{"implemented", true}};
  const char* interfaces[] = {"dispatch", "persistPropertyBag"};
  for (int i = 0; i < 2; ++i) {
    // Three numbers per interface: values 0 to 2 for dispatch, 3 to 5 for persistPropertyBag. From
    // "safety 0 3 1 80004002 0 0", dispatch supports 0x3 with 0x1 enabled, and persistPropertyBag
    // becomes the error "0x80004002", as that result is negative.
    const unsigned long* answer = values + 3 * i;
    if (static_cast<HRESULT>(answer[0]) < 0) {
      char text[32];
      std::snprintf(text, sizeof text, "0x%08lX", answer[0]);
      safety[interfaces[i]] = {{"error", text}};
    } else {
      safety[interfaces[i]] = {{"supported", OptionNames(answer[1])}, {"enabled", OptionNames(answer[2])}};
    }
  }
  return safety;
}

}  // namespace

// The other architecture's ctrlscope-cli: in the sibling folder of this program's folder named
// x86 or i686 (the 32-bit one) and x64 or x86_64 (the 64-bit one), the layouts of the release and
// of the build tree. Empty when it isn't there.
std::wstring Companion(RegistryView view) {
  std::wstring self = ThisProgram();
  std::wstring folder = self.substr(0, self.find_last_of(L"\\/"));
  // Keeps the trailing separator: from C:\tools\x64\ctrlscope-cli.exe the parent is C:\tools\, and
  // the first candidate for the 32-bit view is C:\tools\x86\ctrlscope-cli.exe.
  std::wstring parent = folder.substr(0, folder.find_last_of(L"\\/") + 1);
  const wchar_t* names[2][2] = {{L"x86", L"i686"}, {L"x64", L"x86_64"}};
  for (const wchar_t* name : names[view == RegistryView::Bits64 ? 1 : 0]) {
    std::wstring candidate = parent + name + L"\\ctrlscope-cli.exe";
    if (IsExistingFile(candidate)) return candidate;
  }
  return {};
}

void ProbeControlRows(RegistryView view, std::vector<ControlRow>& rows, DWORD timeoutMs) {
  // An instance can be made only by a process of the view's bitness.
  std::wstring worker;
  // For this process's own view worker stays empty, which stands for this program.
  if (view != OwnView()) {
    worker = Companion(view);
    if (worker.empty()) {
      const char* needed = view == RegistryView::Bits32 ? "the 32-bit companion (x86\\ctrlscope-cli.exe) is needed"
                                                       : "the 64-bit companion (x64\\ctrlscope-cli.exe) is needed";
      // No worker is started; the rows share one error, which FindProblems then lists as
      // "instance".
      for (ControlRow& row : rows) row.objectSafety = {{"error", needed}};
      return;
    }
  }
  std::vector<std::string> keys;
  for (const ControlRow& row : rows) keys.push_back(row.clsidText);
  // "nocreate 80040154" becomes an error ending in "(0x80040154)"; other lines go to ParseSafety.
  auto answered = [&](size_t i, const std::string& line) {
    if (line.rfind("nocreate ", 0) == 0)
      rows[i].objectSafety = {{"error", "no instance can be created (0x" + line.substr(9) + ")"}};
    else
      rows[i].objectSafety = ParseSafety(line);
  };
  auto failed = [&](size_t i, Worker::Event event, const std::string& said) {
    rows[i].objectSafety = {{"error", (event == Worker::Event::Hung ? "hung: " : "crashed: ") + said}};
  };
  // The callbacks hold rows by reference and index it by the key's position, so keys must match
  // rows one to one.
  SweepRun(worker, {L"safety"}, timeoutMs, false).Finish(keys, answered, failed);
}

#include "cli/workers/worker_commands.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/workers/crash_report.h"
#include "cli/workers/doctor_workers.h"
#include "cli/workers/harvest_worker.h"
#include "cli/workers/manifest_workers.h"
#include "cli/output/output.h"
#include "cli/workers/worker_protocol.h"
#include "cli/workers/worker_sweep.h"
#include "common/com_ptr.h"
#include "common/error_codes.h"
#include "common/guid_text.h"
#include "discovery/class_registration.h"
#include "discovery/interface_probe.h"
#include "discovery/object_safety.h"
#include "discovery/library_files.h"
#include "discovery/registered_libraries.h"
#include "typelib/control_library.h"

namespace {

void Answer(const std::string& line) {
  Output& out = StandardOutput();
  out.Utf8(line);
  out.Utf8("\n");
  out.Flush();
}

// The braced CLSIDs of the list file, or, without one, the controls of the view in the slice.
std::vector<std::string> Items(RegistryView view, const std::string* listFile, const WalkSlice& slice = {}) {
  std::vector<std::string> items;
  if (listFile) {
    std::ifstream list{std::filesystem::path(Utf8ToWide(*listFile))};
    for (std::string line; std::getline(list, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      items.push_back(line);
    }
    return items;
  }
  std::vector<CLSID> classes;
  ReadControlClasses(view, classes);
  for (const CLSID& clsid : classes)
    if (std::string key = GuidText(clsid); slice.Takes(key)) items.push_back(std::move(key));
  return items;
}

int Check(RegistryView view, const std::string* listFile, const WalkSlice& slice) {
  for (const std::string& item : Items(view, listFile, slice)) {
    Answer(StartLine(item));
    CLSID clsid{};
    if (!ParseBracedClsid(Utf8ToWide(item), &clsid)) {
      Answer(LibraryLine(LibraryFailed(ERR_NO_SERVER_FILE)));
      continue;
    }
    LibraryCheck check{};
    // The check holds what the read found.
    static_cast<void>(ReadGuarded(("reading the library of " + item).c_str(), [&] {
      check = CheckControlLibrary(clsid, view);
      return Outcome();
    }));
    Answer(LibraryLine(check));
  }
  return 0;
}

// Loads each registered library of the list file as a process of the view finds it, the path as
// registered (a resource index and all), expanded.
int CheckLibraries(RegistryView view, const std::string& listFile) {
  for (const std::string& item : Items(view, &listFile)) {
    Answer(StartLine(item));
    std::optional<RegisteredLibrary> library = FindLibraryByKey(item);
    const RegisteredFile* file = library ? FileForView(*library, view) : nullptr;
    if (!file) {
      Answer(LibraryLine(LibraryFailed(ERR_NO_SERVER_FILE)));
      continue;
    }
    LibraryCheck check{};
    // The check holds what the read found.
    static_cast<void>(ReadGuarded(("reading the library " + WideToUtf8(file->expanded)).c_str(), [&] {
      check = CheckLibraryFile(FileOfView(file->expanded, view));
      return Outcome();
    }));
    Answer(LibraryLine(check));
  }
  return 0;
}

// Searches each library of the list file (a key, a space and its file a line) for the pattern;
// without a list file, each file of the slice that the walk of the registry finds, as soon as it
// is found.
int Search(RegistryView view, const std::string& pattern, const std::string* listFile, const WalkSlice& slice) {
  const NamePattern wanted = MakeNamePattern(Utf8ToWide(pattern));
  auto search = [&](const std::string& key, const std::wstring& path) {
    Answer(StartLine(key));
    SearchAnswer answer;
    NoteActivity(("reading the library " + WideToUtf8(path)).c_str());
    answer.result = path.empty() ? TYPE_E_CANTLOADLIBRARY : SearchLibraryFile(path, wanted, answer.library);
    Answer(SearchLine(answer));
  };
  if (listFile)
    for (const std::string& item : Items(view, listFile)) search(ItemKey(item), Utf8ToWide(ItemDetail(item)));
  else
    WalkLibraryFiles(view, [&](const LibraryFile& file) {
      if (slice.Takes(file.key)) search(file.key, file.path);
    });
  return 0;
}

// The dialog's tree sorts a control's children by their texts as lstrcmpi compares them;
// equal names go by identifier so that every run gives the same order.
bool ShownBefore(const InterfaceEntry* a, const InterfaceEntry* b) {
  int names = lstrcmpiA(a->name, b->name);
  if (names != 0) return names < 0;
  return std::string(GuidText(a->iid)) < GuidText(b->iid);
}

int Probe(const std::string& text) {
  CLSID clsid{};
  if (!ParseBracedClsid(Utf8ToWide(text), &clsid)) return 2;
  NoteActivity(("creating an instance of " + text).c_str());
  const InterfaceEntry* registered = BuildInterfaceList();
  HRESULT why = S_OK;
  InterfaceEntry* probed = ProbeClass(clsid, registered, &why);
  if (!probed) {
    Answer(WriteProbeLine({ProbeLine::Kind::NotCreated, {}, {}, why}));
    return 0;
  }
  Answer(WriteProbeLine({ProbeLine::Kind::Created}));
  std::vector<const InterfaceEntry*> answered;
  for (const InterfaceEntry* p = probed; p->next; p = p->next) answered.push_back(p);
  std::sort(answered.begin(), answered.end(), ShownBefore);
  for (const InterfaceEntry* p : answered)
    Answer(WriteProbeLine({ProbeLine::Kind::Interface, p->iid, AnsiToUtf8(p->name)}));
  Answer(WriteProbeLine({ProbeLine::Kind::Done}));
  return 0;
}

// For each CLSID of the list: an instance, and what its IObjectSafety says.
int Safety(const std::string& listFile) {
  for (const std::string& item : Items(OwnView(), &listFile)) {
    Answer(StartLine(item));
    CLSID clsid{};
    if (!ParseBracedClsid(Utf8ToWide(item), &clsid)) {
      Answer(SafetyLine({E_INVALIDARG}));
      continue;
    }
    NoteActivity(("creating an instance of " + item).c_str());
    Answer(SafetyLine(AskObjectSafety(clsid)));
  }
  return 0;
}

}  // namespace

int RunWorker(const std::vector<std::string>& arguments) {
  if (int doctor = RunDoctorWorker(arguments); doctor >= 0) return doctor;
  if (int harvest = RunHarvestWorker(arguments); harvest >= 0) return harvest;
  if (int sxs = RunManifestWorker(arguments); sxs >= 0) return sxs;
  auto view = [&] { return arguments[1] == "32" ? RegistryView::Bits32 : RegistryView::Bits64; };
  const bool viewGiven = arguments.size() >= 2 && (arguments[1] == "32" || arguments[1] == "64");
  // check VIEW LISTFILE, or check VIEW [slice J N] that walks the controls itself.
  if (viewGiven && arguments[0] == "check") {
    if (arguments.size() == 3) return Check(view(), &arguments[2], {});
    if (std::optional<WalkSlice> slice = ReadWalkSlice(arguments, 2)) return Check(view(), nullptr, *slice);
    return 2;
  }
  if (arguments.size() == 3 && arguments[0] == "libcheck" && (arguments[1] == "32" || arguments[1] == "64"))
    return CheckLibraries(arguments[1] == "32" ? RegistryView::Bits32 : RegistryView::Bits64, arguments[2]);
  // find VIEW PATTERN LISTFILE, or find VIEW PATTERN [slice J N] that walks the registry itself.
  if (viewGiven && arguments.size() >= 3 && arguments[0] == "find") {
    if (arguments.size() == 4) return Search(view(), arguments[2], &arguments[3], {});
    if (std::optional<WalkSlice> slice = ReadWalkSlice(arguments, 3))
      return Search(view(), arguments[2], nullptr, *slice);
    return 2;
  }
  if (arguments.size() == 2 && arguments[0] == "safety") return Safety(arguments[1]);
  if (arguments.size() == 2 && arguments[0] == "probe") return Probe(arguments[1]);
  return 2;
}

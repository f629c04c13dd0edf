#include "cli/doctor_workers.h"

#include <cstdio>

#include "cli/crash_report.h"
#include "cli/output.h"
#include "cli/worker.h"
#include "common/guid_text.h"

namespace {

// One minute, for the workers that read manifests and libraries; creation has its own limit from
// the constructor.
constexpr DWORD kLibraryStallMs = 60000;

void Answer(const std::string& line) {
  Output& out = StandardOutput();
  out.Utf8(line + "\n");
  // Without the flush the line could stay in the buffer, and a crash while the process shuts down
  // would lose it.
  out.Flush();
}

const char* CompanionNeeded(RegistryView view) {
  return view == RegistryView::Bits32 ? "the 32-bit companion (x86\\ctrlscope-cli.exe) is needed"
                                      : "the 64-bit companion (x64\\ctrlscope-cli.exe) is needed";
}

// The worker's one answer line, or what happened instead (in *problem).
bool Ask(const std::wstring& exe, const std::vector<std::wstring>& arguments, DWORD stallMs, std::string& line,
         std::string& problem) {
  Worker worker;
  if (!worker.Start(exe, arguments, stallMs)) {
    problem = "the worker process could not be started";
    return false;
  }
  // After a hang or a crash, line is used as a description for the problem text, so it is an
  // answer only when Ask returns true.
  switch (worker.Next(line)) {
    case Worker::Event::Line: return true;
    case Worker::Event::Hung: problem = "hung: " + line; return false;
    case Worker::Event::Crashed: problem = "crashed" + (line.empty() ? std::string() : ": " + line); return false;
    case Worker::Event::Ended: problem = "the worker ended before it answered"; return false;
  }
  return false;
}

std::wstring WorkerOf(RegistryView view) { return view == OwnView() ? std::wstring() : Companion(view); }

}  // namespace

std::optional<DWORD> WorkerHelpers::ActivationContext(const std::wstring& server, RegistryView view,
                                                      std::string* unavailable) {
  const std::wstring key = std::to_wstring(static_cast<int>(view)) + L"|" + server;
  // A stored nullopt is no hit: the attempt is repeated, which fills *unavailable again for this
  // caller. A stored code of 0 is a hit, since the test is on the optional and not on its number.
  if (auto found = contexts_.find(key); found != contexts_.end() && found->second) return found->second;
  return contexts_[key] = MakeContextOfView(server, view, unavailable);
}

std::optional<DWORD> WorkerHelpers::MakeContextOfView(const std::wstring& server, RegistryView view,
                                                      std::string* unavailable) {
  // The platform's own manifest reader runs none of the control's code: this process does it for
  // its own view.
  if (view == OwnView()) return MakeActivationContext(server);
  const std::wstring exe = Companion(view);
  if (exe.empty()) {
    *unavailable = CompanionNeeded(view);
    return std::nullopt;
  }
  std::string line, problem;
  unsigned long error = 0;
  if (!Ask(exe, {L"actctx", server}, kLibraryStallMs, line, problem) || std::sscanf(line.c_str(), "actctx %lu", &error) != 1) {
    *unavailable = problem.empty() ? "the worker's answer can't be read: " + line : problem;
    return std::nullopt;
  }
  return static_cast<DWORD>(error);
}

LibraryIdentity WorkerHelpers::ReadLibrary(const std::wstring& path, const CLSID& clsid) {
  const std::wstring key = path + L"|" + Utf8ToWide(GuidText(clsid));
  if (auto found = libraries_.find(key); found != libraries_.end()) return found->second;
  LibraryIdentity identity;
  std::string line;
  if (Ask({}, {L"typelib", path, Utf8ToWide(GuidText(clsid))}, kLibraryStallMs, line, identity.problem)) {
    unsigned long loaded = 0, major = 0, minor = 0, declares = 0;
    char libid[40] = {};
    if (std::sscanf(line.c_str(), "typelib %lx %39s %lx %lx %lu", &loaded, libid, &major, &minor, &declares) == 5) {
      identity.loaded = static_cast<HRESULT>(loaded);
      ParseBracedClsid(Utf8ToWide(libid), &identity.libid);
      identity.major = static_cast<WORD>(major);
      identity.minor = static_cast<WORD>(minor);
      identity.declaresClass = declares != 0;
    } else {
      identity.problem = "the worker's answer can't be read: " + line;
    }
  }
  return libraries_[key] = identity;
}

Creation WorkerHelpers::Create(const CLSID& clsid, const std::wstring& server, RegistryView view) {
  Creation creation;
  const std::wstring exe = WorkerOf(view);
  if (view != OwnView() && exe.empty()) {
    creation.problem = CompanionNeeded(view);
    return creation;
  }
  std::string line;
  if (!Ask(exe, {L"create", Utf8ToWide(GuidText(clsid)), server}, createTimeoutMs_, line, creation.problem))
    return creation;
  unsigned long loadError = 0, classObject = 0, instance = 0;
  int verified = -1, runtimeKey = -1;
  if (std::sscanf(line.c_str(), "create %lu %lx %d %d %lx", &loadError, &classObject, &verified, &runtimeKey,
                  &instance) != 5) {
    creation.problem = "the worker's answer can't be read: " + line;
    return creation;
  }
  creation.loadError = loadError;
  creation.classObject = static_cast<HRESULT>(classObject);
  if (verified >= 0) creation.licenceVerified = verified != 0;
  if (runtimeKey >= 0) creation.runtimeKey = runtimeKey != 0;
  creation.instance = static_cast<HRESULT>(instance);
  return creation;
}

int RunDoctorWorker(const std::vector<std::string>& arguments) {
  if (arguments.size() == 2 && arguments[0] == "actctx") {
    Answer("actctx " + std::to_string(MakeActivationContext(Utf8ToWide(arguments[1]))));
    return 0;
  }
  CLSID clsid{};
  if (arguments.size() == 3 && arguments[0] == "typelib" && ParseBracedClsid(Utf8ToWide(arguments[2]), &clsid)) {
    NoteActivity(("reading the library " + arguments[1]).c_str());
    LibraryIdentity identity = ReadLibraryIdentity(Utf8ToWide(arguments[1]), clsid);
    char line[128];
    std::snprintf(line, sizeof line, "typelib %08lX %s %X %X %d", static_cast<unsigned long>(identity.loaded),
                  GuidText(identity.libid), identity.major, identity.minor, identity.declaresClass ? 1 : 0);
    Answer(line);
    return 0;
  }
  if (arguments.size() == 3 && arguments[0] == "create" && ParseBracedClsid(Utf8ToWide(arguments[1]), &clsid)) {
    NoteActivity(("creating an instance of " + arguments[1]).c_str());
    Creation made = CreateFromServer(clsid, Utf8ToWide(arguments[2]));
    auto flag = [](const std::optional<bool>& value) { return value ? (*value ? 1 : 0) : -1; };
    char line[128];
    std::snprintf(line, sizeof line, "create %lu %08lX %d %d %08lX", static_cast<unsigned long>(made.loadError),
                  static_cast<unsigned long>(made.classObject), flag(made.licenceVerified), flag(made.runtimeKey),
                  static_cast<unsigned long>(made.instance));
    Answer(line);
    return 0;
  }
  return -1;
}

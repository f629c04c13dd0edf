#include "cli/workers/doctor_workers.h"

#include <algorithm>

#include "cli/workers/crash_report.h"
#include "cli/output/output.h"
#include "cli/workers/worker.h"
#include "cli/workers/worker_protocol.h"
#include "cli/output/harvest_keys.h"
#include "cli/workers/harvest_worker.h"
#include "common/guid_text.h"
#include "registration/registration_comparison.h"

namespace {

constexpr DWORD kLibraryStallMs = 60000;

void Answer(const std::string& line) {
  Output& out = StandardOutput();
  out.Utf8(line + "\n");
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
  if (!Ask(exe, {L"actctx", server}, kLibraryStallMs, line, problem)) {
    *unavailable = problem;
    return std::nullopt;
  }
  std::optional<DWORD> error = ReadActivationContextLine(line);
  if (!error) *unavailable = UnreadableAnswer(line);
  return error;
}

LibraryIdentity WorkerHelpers::ReadLibrary(const std::wstring& path, const CLSID& clsid) {
  const std::wstring key = path + L"|" + Utf8ToWide(GuidText(clsid));
  if (auto found = libraries_.find(key); found != libraries_.end()) return found->second;
  LibraryIdentity identity;
  std::string line;
  if (Ask({}, {L"typelib", path, Utf8ToWide(GuidText(clsid))}, kLibraryStallMs, line, identity.problem)) {
    if (std::optional<LibraryIdentity> read = ReadLibraryIdentityLine(line))
      identity = *read;
    else
      identity.problem = UnreadableAnswer(line);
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
  if (std::optional<Creation> read = ReadCreationLine(line)) return *read;
  creation.problem = UnreadableAnswer(line);
  return creation;
}

std::optional<std::vector<std::string>> WorkerHelpers::OwnRegistrationDifferences(const std::wstring& server,
                                                                                   RegistryView view,
                                                                                   std::string* unavailable) {
  HarvestResult harvested = HarvestInWorker(server, std::max<DWORD>(createTimeoutMs_, TimeoutMs(kHarvestTimeoutSeconds)));
  if (!harvested.registration) {
    *unavailable = harvested.error;
    return std::nullopt;
  }
  if (!harvested.registration->complete) {
    *unavailable = "its DllRegisterServer failed with " + ResultText(harvested.registration->result);
    return std::nullopt;
  }
  return RegistrationDifferences(*harvested.registration, view);
}

int RunDoctorWorker(const std::vector<std::string>& arguments) {
  if (arguments.size() == 2 && arguments[0] == "actctx") {
    Answer(ActivationContextLine(MakeActivationContext(Utf8ToWide(arguments[1]))));
    return 0;
  }
  CLSID clsid{};
  if (arguments.size() == 3 && arguments[0] == "typelib" && ParseBracedClsid(Utf8ToWide(arguments[2]), &clsid)) {
    NoteActivity(("reading the library " + arguments[1]).c_str());
    Answer(LibraryIdentityLine(ReadLibraryIdentity(Utf8ToWide(arguments[1]), clsid)));
    return 0;
  }
  if (arguments.size() == 3 && arguments[0] == "create" && ParseBracedClsid(Utf8ToWide(arguments[1]), &clsid)) {
    NoteActivity(("creating an instance of " + arguments[1]).c_str());
    Answer(CreationLine(CreateFromServer(clsid, Utf8ToWide(arguments[2]))));
    return 0;
  }
  return -1;
}

#include "cli/worker_commands.h"

#include <windows.h>

#include <objsafe.h>
#include <ocidl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <filesystem>

#include "cli/crash_report.h"
#include "cli/doctor_workers.h"
#include "cli/output.h"
#include "cli/target.h"
#include "common/com_ptr.h"
#include "common/guid_text.h"
#include "discovery/class_registration.h"
#include "discovery/interface_probe.h"
#include "typelib/loader.h"
#include "typelib/model_lifetime.h"

namespace {

void Answer(const std::string& line) {
  Output& out = StandardOutput();
  out.Utf8(line);
  out.Utf8("\n");
  out.Flush();
}

// The braced CLSIDs of the list file, or, without one, the controls of the view.
std::vector<std::string> Items(RegistryView view, const std::string* listFile) {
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
  for (const CLSID& clsid : classes) items.push_back(GuidText(clsid));
  return items;
}

// A class of this process's view loads as the dialog loads a control; one of the other view
// from the file that view names, by the same rules.
ErrorCode LoadControlLibrary(const CLSID& clsid, RegistryView view, LibraryInfo& info) {
  if (view == OwnView()) return LoadLibraryInfo(&clsid, info);
  ClassRegistration registration = ReadClassServer(clsid, view);
  if (!registration.hasServerKey) return ERR_NO_SERVER_FILE;
  return LoadLibraryFile(registration.loaderPath.c_str(), info);
}

int Check(RegistryView view, const std::string* listFile) {
  for (const std::string& item : Items(view, listFile)) {
    Answer("start " + item);
    CLSID clsid{};
    if (!ParseBracedClsid(Utf8ToWide(item), &clsid)) {
      Answer("error " + std::to_string(ERR_NO_SERVER_FILE));
      continue;
    }
    NoteActivity(("reading the library of " + item).c_str());
    LibraryInfo info{};
    ErrorCode rc = LoadControlLibrary(clsid, view, info);
    Answer(rc < 0 ? "error " + std::to_string(rc) : "ok " + std::to_string(info.typeCount));
    DropModel(info);
    ReleaseDroppedModels(nullptr);
  }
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
  InterfaceEntry* probed = ProbeClass(clsid, registered);
  if (!probed) {
    Answer("nocreate");
    return 0;
  }
  Answer("created");
  std::vector<const InterfaceEntry*> answered;
  for (const InterfaceEntry* p = probed; p->next; p = p->next) answered.push_back(p);
  std::sort(answered.begin(), answered.end(), ShownBefore);
  for (const InterfaceEntry* p : answered) Answer(std::string("iface ") + GuidText(p->iid) + " " + AnsiToUtf8(p->name));
  Answer("done");
  return 0;
}

std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", value);
  return text;
}

// For each CLSID of the list: an instance, and what its IObjectSafety says for IDispatch and
// IPersistPropertyBag.
int Safety(const std::string& listFile) {
  for (const std::string& line : Items(OwnView(), &listFile)) {
    Answer("start " + line);
    CLSID clsid{};
    if (!ParseBracedClsid(Utf8ToWide(line), &clsid)) {
      Answer("nocreate " + Hex(E_INVALIDARG));
      continue;
    }
    NoteActivity(("creating an instance of " + line).c_str());
    ComPtr<IUnknown> instance;
    HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, instance.PutVoid());
    if (FAILED(created) || !instance) {
      Answer("nocreate " + Hex(FAILED(created) ? created : E_POINTER));
      continue;
    }
    ComPtr<IObjectSafety> safety;
    if (instance->QueryInterface(IID_IObjectSafety, safety.PutVoid()) != S_OK || !safety) {
      Answer("safety none");
      continue;
    }
    std::string answer = "safety";
    for (const IID* iid : {&IID_IDispatch, &IID_IPersistPropertyBag}) {
      DWORD supported = 0, enabled = 0;
      HRESULT hr = safety->GetInterfaceSafetyOptions(*iid, &supported, &enabled);
      answer += " " + Hex(hr) + " " + Hex(supported) + " " + Hex(enabled);
    }
    Answer(answer);
  }
  return 0;
}

}  // namespace

int RunWorker(const std::vector<std::string>& arguments) {
  if (int doctor = RunDoctorWorker(arguments); doctor >= 0) return doctor;
  if (arguments.size() >= 2 && arguments.size() <= 3 && arguments[0] == "check" &&
      (arguments[1] == "32" || arguments[1] == "64")) {
    RegistryView view = arguments[1] == "32" ? RegistryView::Bits32 : RegistryView::Bits64;
    return Check(view, arguments.size() == 3 ? &arguments[2] : nullptr);
  }
  if (arguments.size() == 2 && arguments[0] == "safety") return Safety(arguments[1]);
  if (arguments.size() == 2 && arguments[0] == "probe") return Probe(arguments[1]);
  return 2;
}

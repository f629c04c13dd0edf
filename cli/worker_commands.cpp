#include "cli/worker_commands.h"

#include <windows.h>

#include <objsafe.h>
#include <ocidl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <filesystem>

#include "cli/crash_report.h"
#include "cli/output.h"
#include "cli/target.h"
#include "common/com_ptr.h"
#include "common/guid_text.h"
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

// Each line of the list: a braced CLSID, and for a class of another view " nokey" or " file "
// and the path of its server.
ErrorCode LoadListed(const std::string& line, LibraryInfo& info) {
  const std::string text = line.substr(0, 38);
  CLSID clsid{};
  if (!ParseBracedClsid(Utf8ToWide(text), &clsid)) return ERR_NO_SERVER_FILE;
  NoteActivity(("reading the library of " + text).c_str());
  if (line.size() == 38) return LoadLibraryInfo(&clsid, info);
  if (line.compare(38, 6, " file ") != 0) return ERR_NO_SERVER_FILE;
  return LoadLibraryFile(Utf8ToWide(line.substr(44)).c_str(), info);
}

int Check(const std::string& listFile) {
  std::ifstream list{std::filesystem::path(Utf8ToWide(listFile))};
  std::string line;
  for (int index = 0; std::getline(list, line); ++index) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Answer("start " + std::to_string(index));
    LibraryInfo info{};
    ErrorCode rc = LoadListed(line, info);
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
  std::ifstream list{std::filesystem::path(Utf8ToWide(listFile))};
  std::string line;
  for (int index = 0; std::getline(list, line); ++index) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Answer("start " + std::to_string(index));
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
  if (arguments.size() == 2 && arguments[0] == "check") return Check(arguments[1]);
  if (arguments.size() == 2 && arguments[0] == "safety") return Safety(arguments[1]);
  if (arguments.size() == 2 && arguments[0] == "probe") return Probe(arguments[1]);
  return 2;
}

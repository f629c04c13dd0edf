#include "cli/worker_commands.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <filesystem>

#include "cli/crash_report.h"
#include "cli/output.h"
#include "cli/target.h"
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

int Check(const std::string& listFile) {
  std::ifstream list{std::filesystem::path(Utf8ToWide(listFile))};
  std::string line;
  for (int index = 0; std::getline(list, line); ++index) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Answer("start " + std::to_string(index));
    CLSID clsid{};
    if (!ParseBracedClsid(Utf8ToWide(line), &clsid)) {
      Answer("error " + std::to_string(ERR_NO_SERVER_FILE));
      continue;
    }
    NoteActivity(("reading the library of " + line).c_str());
    LibraryInfo info{};
    ErrorCode rc = LoadLibraryInfo(&clsid, info);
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

}  // namespace

int RunWorker(const std::vector<std::string>& arguments) {
  if (arguments.size() == 2 && arguments[0] == "check") return Check(arguments[1]);
  if (arguments.size() == 2 && arguments[0] == "probe") return Probe(arguments[1]);
  return 2;
}

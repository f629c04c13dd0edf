// A stand-in for the other architecture's ctrlscope-cli that answers `worker safety LISTFILE`
// as a broken worker would: for each class of the list it writes its start line and then the
// line that the class's registry key names (value "WorkerAnswer"), or "safety none" without
// one; and doctor's `worker create CLSID PATH` with that line alone. A value "cut:TEXT" writes TEXT
// without a line end and ends the worker; a value "echo" makes `create` answer "given PATH", which
// is no answer, as `worker actctx PATH` always does: the path it was handed, for the caller to read
// back in the failure that quotes the line.
#include <windows.h>

#include <fstream>
#include <string>

namespace {

void Write(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string WorkerAnswer(const std::string& clsid) {
  char value[512] = {};
  DWORD size = sizeof value - 1;
  if (RegGetValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid).c_str(), "WorkerAnswer", RRF_RT_REG_SZ, nullptr, value,
                   &size) != ERROR_SUCCESS)
    return "safety none";
  return value;
}

// Writes the class's answer and its line end; false when the answer was cut.
bool Answer(const std::string& clsid) {
  const std::string answer = WorkerAnswer(clsid);
  if (answer.rfind("cut:", 0) == 0) {
    Write(answer.substr(4));
    return false;
  }
  Write(answer + "\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "worker" && std::string(argv[2]) == "create") {
    if (WorkerAnswer(argv[3]) == "echo")
      Write(std::string("given ") + argv[4] + "\n");
    else
      Answer(argv[3]);
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "worker" && std::string(argv[2]) == "actctx") {
    Write(std::string("given ") + argv[3] + "\n");
    return 0;
  }
  if (argc != 4 || std::string(argv[1]) != "worker" || std::string(argv[2]) != "safety") return 2;
  std::ifstream list(argv[3]);
  for (std::string clsid; std::getline(list, clsid);) {
    if (!clsid.empty() && clsid.back() == '\r') clsid.pop_back();
    Write("start " + clsid + "\n");
    if (!Answer(clsid)) return 0;
  }
  return 0;
}

#include "cli/workers/harvest_worker.h"

#include <cstdio>

#include "cli/workers/crash_report.h"
#include "cli/workers/health_sweeps.h"
#include "cli/output/output.h"
#include "cli/workers/worker.h"
#include "common/utf8.h"

namespace {

// The worker's lines: "unharvestable PROBLEM ERROR", or "harvested MACHINE RESULT COMPLETE FILE
// LOADED", then "key ROOT PATH" with its "value NAME TYPE DATA" lines for each key, the same as
// "pastkey" for each key written past the redirection, "changed PLACE" for each place of the
// worker's own view that changed past it, then "done".
// Texts are UTF-8 and data bytes, both in hexadecimal, "-" when empty.
std::string Hex(std::string_view bytes) {
  if (bytes.empty()) return "-";
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}
std::string HexText(const std::wstring& text) { return Hex(WideToUtf8(text)); }

std::optional<std::string> Unhex(std::string_view hex) {
  if (hex == "-") return std::string();
  if (hex.size() % 2) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0; start <= line.size();) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

bool ReadNumber(std::string_view text, unsigned long& number, int base) {
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  const std::string copy(text);
  number = std::strtoul(copy.c_str(), &end, base);
  return end && *end == '\0';
}

void Answer(const std::string& line) {
  Output& out = StandardOutput();
  out.Utf8(line);
  out.Utf8("\n");
}

const char* CompanionNeeded(WORD machine) {
  return machine == IMAGE_FILE_MACHINE_I386 ? "a 32-bit server: the 32-bit companion (x86\\ctrlscope-cli.exe) is needed"
                                            : "a 64-bit server: the 64-bit companion (x64\\ctrlscope-cli.exe) is needed";
}

std::string ProblemText(HarvestProblem problem, WORD machine, DWORD error, const std::wstring& path) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", machine);
  switch (problem) {
    case HarvestProblem::None: return {};
    case HarvestProblem::Missing: return "the file can't be opened: there is no such file, or it can't be read";
    case HarvestProblem::NotPe: return "no PE image: not a server that registers itself";
    case HarvestProblem::NoEntryPoint: return "exports no DllRegisterServer: it doesn't register itself";
    case HarvestProblem::OtherMachine:
      return std::string("an image of machine ") + code + (machine == 0xAA64 ? " (ARM64)" : "") +
             ", which no worker of this program can load";
    case HarvestProblem::NotLoaded:
      return "the server doesn't load (" + SystemErrorText(error) + "): run ctrlscope-cli doctor " +
             WideToUtf8(path) + " for its dependencies";
    case HarvestProblem::NoScratchKey:
      return "the scratch key under HKEY_CURRENT_USER\\Software\\ctrlscope\\harvest could not be made (" +
             SystemErrorText(error) + ")";
  }
  return {};
}

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(32768, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  return full;
}

std::string UnreadableCapture(const std::string& line) {
  return "the worker's answer doesn't read (\"" + line.substr(0, 60) + "\")";
}

// Reads the worker's capture lines into result; false when a line doesn't read.
bool ReadCaptureLine(const std::string& line, HarvestResult& result, bool& done) {
  const std::vector<std::string_view> fields = Fields(line);
  unsigned long a = 0, b = 0, c = 0;
  if (fields[0] == "unharvestable" && fields.size() == 3 && ReadNumber(fields[1], a, 10) && ReadNumber(fields[2], b, 10)) {
    result.problem = static_cast<HarvestProblem>(a);
    result.registration.reset();
    result.error = std::to_string(b);  // made into the text by the caller
    done = true;
    return true;
  }
  if (fields[0] == "harvested" && fields.size() == 6 && ReadNumber(fields[1], a, 16) && ReadNumber(fields[2], b, 16) &&
      ReadNumber(fields[3], c, 10)) {
    std::optional<std::string> file = Unhex(fields[4]), loaded = Unhex(fields[5]);
    if (!file || !loaded) return false;
    CapturedRegistration& registration = result.registration.emplace();
    registration.machine = static_cast<WORD>(a);
    registration.result = static_cast<HRESULT>(b);
    registration.complete = c != 0;
    registration.file = Utf8ToWide(*file);
    registration.loadedPath = Utf8ToWide(*loaded);
    return true;
  }
  if (!result.registration) return false;
  if ((fields[0] == "key" || fields[0] == "pastkey") && fields.size() == 3 && ReadNumber(fields[1], a, 10) && a <= 3) {
    std::optional<std::string> path = Unhex(fields[2]);
    if (!path) return false;
    // Values follow their key; a key past the redirection follows all of the capture's.
    std::vector<CapturedKey>& list =
        fields[0] == "key" ? result.registration->keys : result.registration->pastRedirection;
    if (fields[0] == "key" && !result.registration->pastRedirection.empty()) return false;
    list.push_back({static_cast<RegistryRoot>(a), Utf8ToWide(*path), {}});
    return true;
  }
  std::vector<CapturedKey>& keys = result.registration->pastRedirection.empty() ? result.registration->keys
                                                                                : result.registration->pastRedirection;
  if (fields[0] == "value" && fields.size() == 4 && !keys.empty() && ReadNumber(fields[2], a, 10)) {
    std::optional<std::string> name = Unhex(fields[1]), data = Unhex(fields[3]);
    if (!name || !data) return false;
    keys.back().values.push_back({Utf8ToWide(*name), static_cast<DWORD>(a), {data->begin(), data->end()}});
    return true;
  }
  if (fields[0] == "changed" && fields.size() == 2) {
    std::optional<std::string> place = Unhex(fields[1]);
    if (!place) return false;
    result.registration->changedPastRedirection.push_back(Utf8ToWide(*place));
    return true;
  }
  if (fields[0] == "done" && fields.size() == 1) {
    done = true;
    return true;
  }
  return false;
}

}  // namespace

HarvestResult HarvestInWorker(const std::wstring& given, DWORD timeoutMs) {
  HarvestResult result;
  const std::wstring path = FullPath(given);
  RemoveStaleScratchKeys();
  const HarvestFileCheck check = CheckHarvestFile(path);
  if (check.problem != HarvestProblem::None) {
    result.problem = check.problem;
    result.error = ProblemText(check.problem, check.machine, 0, path);
    return result;
  }
  const RegistryView view = check.machine == IMAGE_FILE_MACHINE_AMD64 ? RegistryView::Bits64 : RegistryView::Bits32;
  std::wstring exe;
  if (view != OwnView()) {
    exe = Companion(view);
    if (exe.empty()) {
      result.problem = HarvestProblem::OtherMachine;
      result.error = CompanionNeeded(check.machine);
      return result;
    }
  }

  const std::wstring scratch = NewScratchName();
  Worker worker;
  if (!worker.Start(exe, {L"harvest", path, scratch}, timeoutMs)) {
    result.error = "the worker process could not be started";
    return result;
  }
  std::string line;
  bool done = false;
  while (!done) {
    switch (worker.Next(line)) {
      case Worker::Event::Line:
        if (!ReadCaptureLine(line, result, done)) {
          result.registration.reset();
          result.error = UnreadableCapture(line);
          done = true;
        }
        continue;
      case Worker::Event::Hung:
        result.error = "DllRegisterServer did not return within the timeout (" + line + ")";
        break;
      case Worker::Event::Crashed:
        result.error = "the server crashed the worker" + (line.empty() ? std::string() : ": " + line);
        break;
      case Worker::Event::Ended:
        result.error = "the worker process ended before it answered";
        break;
    }
    result.registration.reset();
    break;
  }
  // The worker deletes its scratch key; one it couldn't (it crashed or stalled) goes here.
  const bool removed = RemoveScratchKey(scratch);
  if (!result.registration && result.problem != HarvestProblem::None) {
    unsigned long error = std::strtoul(result.error.c_str(), nullptr, 10);
    result.error = ProblemText(result.problem, check.machine, static_cast<DWORD>(error), path);
  }
  if (!removed) result.error += (result.error.empty() ? "" : "; ") + std::string("the scratch key could not be deleted");
  return result;
}

int RunHarvestWorker(const std::vector<std::string>& arguments) {
  if (arguments.size() != 3 || arguments[0] != "harvest") return -1;
  const std::wstring path = Utf8ToWide(arguments[1]);
  NoteActivity(("registering " + arguments[1] + " (its DllRegisterServer)").c_str());
  CaptureOutcome outcome = CaptureRegistration(path, Utf8ToWide(arguments[2]));
  if (outcome.problem != HarvestProblem::None) {
    Answer("unharvestable " + std::to_string(static_cast<int>(outcome.problem)) + " " + std::to_string(outcome.error));
    StandardOutput().Flush();
    return 0;
  }
  const CapturedRegistration& registration = outcome.registration;
  char head[64];
  std::snprintf(head, sizeof head, "harvested %x %lx %d ", registration.machine,
                static_cast<unsigned long>(registration.result), registration.complete ? 1 : 0);
  Answer(head + HexText(registration.file) + " " + HexText(registration.loadedPath));
  for (const CapturedKey& key : registration.keys) {
    Answer("key " + std::to_string(static_cast<int>(key.root)) + " " + HexText(key.path));
    for (const CapturedValue& value : key.values)
      Answer("value " + HexText(value.name) + " " + std::to_string(value.type) + " " +
             Hex({reinterpret_cast<const char*>(value.data.data()), value.data.size()}));
  }
  for (const CapturedKey& key : registration.pastRedirection) {
    Answer("pastkey " + std::to_string(static_cast<int>(key.root)) + " " + HexText(key.path));
    for (const CapturedValue& value : key.values)
      Answer("value " + HexText(value.name) + " " + std::to_string(value.type) + " " +
             Hex({reinterpret_cast<const char*>(value.data.data()), value.data.size()}));
  }
  for (const std::wstring& place : registration.changedPastRedirection) Answer("changed " + HexText(place));
  Answer("done");
  StandardOutput().Flush();
  return 0;
}

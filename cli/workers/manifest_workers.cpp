#include "cli/workers/manifest_workers.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/workers/companion.h"
#include "cli/workers/crash_report.h"
#include "cli/output/output.h"
#include "cli/workers/worker.h"
#include "common/utf8.h"

namespace {

// The list file: the context's source on its first line, then one item a line, fields apart by tabs.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

std::string ItemLine(const ActivationItem& item) {
  return std::to_string(static_cast<int>(item.kind)) + "\t" + WideToUtf8(item.id) + "\t" + WideToUtf8(item.threadingModel) + "\t" +
         std::to_string(item.major) + "\t" + std::to_string(item.minor) + "\t" + WideToUtf8(item.expectedFile);
}

void Answer(const std::string& line) {
  Output& out = StandardOutput();
  out.Utf8(line + "\n");
  out.Flush();
}

struct ListFile {
  std::wstring path;
  ~ListFile() {
    if (!path.empty()) DeleteFileW(path.c_str());
  }
};

bool WriteList(const ActivationSource& source, const std::vector<ActivationItem>& items, ListFile& list) {
  wchar_t folder[MAX_PATH] = {}, name[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"sxs", 0, name)) return false;
  list.path = name;
  std::ofstream file{std::filesystem::path(list.path), std::ios::binary};
  file << WideToUtf8(source.source) << "\t" << (source.resource ? 1 : 0) << "\t" << WideToUtf8(source.assemblyDirectory) << "\n";
  for (const ActivationItem& item : items) file << ItemLine(item) << "\n";
  return static_cast<bool>(file.flush());
}

std::optional<size_t> Index(const std::string& text, size_t count) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const size_t index = std::stoul(text);
  return index < count ? std::optional<size_t>(index) : std::nullopt;
}

}  // namespace

ActivationRun WorkerManifestHelpers::Activate(const ActivationSource& source, WORD machine,
                                              const std::vector<ActivationItem>& items) {
  ActivationRun run;
  run.answers.resize(items.size());
  std::wstring exe;
  if (machine == IMAGE_FILE_MACHINE_I386 || machine == IMAGE_FILE_MACHINE_AMD64) {
    const RegistryView view = machine == IMAGE_FILE_MACHINE_AMD64 ? RegistryView::Bits64 : RegistryView::Bits32;
    if (view != OwnView()) {
      if (std::optional<std::string> missing = MissingCompanion(view)) {
        run.problem = *missing;
        return run;
      }
      exe = Companion(view);
    }
  } else {
    run.problem = "no worker of this program runs the manifest's architecture";
    return run;
  }
  ListFile list;
  if (!WriteList(source, items, list)) {
    run.problem = "the list of classes could not be written to the temporary folder";
    return run;
  }
  size_t next = 0;
  bool contextKnown = false;
  // Each start goes on after the item that ended the worker before it; one start per item at most.
  for (size_t starts = 0; next < items.size() && starts <= items.size(); ++starts) {
    Worker worker;
    if (!worker.Start(exe, {L"sxs", list.path, std::to_wstring(next)}, stallMs_)) {
      for (size_t i = next; i < items.size(); ++i) run.answers[i].problem = "the worker process could not be started";
      return run;
    }
    constexpr size_t kNone = static_cast<size_t>(-1);
    size_t current = kNone;  // the item the worker has started and not answered
    std::string line;
    for (;;) {
      const Worker::Event event = worker.Next(line);
      if (event == Worker::Event::Line) {
        std::vector<std::string> fields = Fields(line);
        if (fields.size() == 2 && fields[0] == "context") {
          run.contextError = static_cast<DWORD>(std::stoul(fields[1].empty() ? "0" : fields[1]));
          contextKnown = true;
          if (run.contextError != 0) return run;
        } else if (fields.size() == 2 && fields[0] == "start") {
          current = Index(fields[1], items.size()).value_or(kNone);
        } else if (fields.size() == 9 && fields[0] == "answer") {
          if (std::optional<size_t> index = Index(fields[1], items.size())) {
            ActivationAnswer& answer = run.answers[*index];
            answer.result = static_cast<HRESULT>(std::stoul(fields[2], nullptr, 16));
            answer.loadError = static_cast<DWORD>(std::stoul(fields[3]));
            answer.servedByExpected = fields[4] == "1";
            answer.throughProxy = fields[5] == "1";
            answer.module = Utf8ToWide(fields[6]);
            answer.handedOver = fields[7] == "1";
            answer.sameNameModule = Utf8ToWide(fields[8]);
            next = *index + 1;
            current = kNone;
          }
        }
        continue;
      }
      if (event == Worker::Event::Ended && next >= items.size()) return run;
      const std::string what = event == Worker::Event::Hung      ? "hung: " + line
                               : event == Worker::Event::Crashed ? "crashed" + (line.empty() ? std::string() : ": " + line)
                                                                 : "the worker ended before it answered";
      if (!contextKnown && current == kNone) {
        // The context itself took the worker down: nothing under it can be created.
        for (size_t i = next; i < items.size(); ++i) run.answers[i].problem = "the worker " + what + " while making the context";
        return run;
      }
      const size_t lost = current == kNone ? next : current;
      run.answers[lost].problem = "the worker " + what;
      next = lost + 1;
      break;
    }
  }
  return run;
}

int RunManifestWorker(const std::vector<std::string>& arguments) {
  if (arguments.size() != 3 || arguments[0] != "sxs") return -1;
  std::ifstream file{std::filesystem::path(Utf8ToWide(arguments[1])), std::ios::binary};
  std::string line;
  if (!std::getline(file, line)) return 2;
  const std::vector<std::string> head = Fields(line);
  if (head.size() != 3) return 2;
  const ActivationSource source{Utf8ToWide(head[0]), head[1] == "1", Utf8ToWide(head[2])};
  std::vector<ActivationItem> items;
  while (std::getline(file, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 6) return 2;
    items.push_back({static_cast<ActivationItem::Kind>(std::stoi(f[0])), Utf8ToWide(f[1]), Utf8ToWide(f[2]),
                     static_cast<WORD>(std::stoul(f[3])), static_cast<WORD>(std::stoul(f[4])), Utf8ToWide(f[5])});
  }
  const size_t first = arguments[2].find_first_not_of("0123456789") == std::string::npos && !arguments[2].empty()
                           ? std::stoul(arguments[2])
                           : items.size();
  NoteActivity(("making the activation context of " + head[0]).c_str());
  bool contextMade = false;
  const DWORD error = ActivateAndCreate(
      source, items, first,
      [&](size_t index) {
        if (!contextMade) {
          Answer("context\t0");
          contextMade = true;
        }
        NoteActivity(("creating " + WideToUtf8(items[index].id) + " under the manifest").c_str());
        Answer("start\t" + std::to_string(index));
      },
      [&](size_t index, const ActivationAnswer& answer) {
        char result[16];
        snprintf(result, sizeof result, "%08lX", static_cast<unsigned long>(answer.result));
        Answer("answer\t" + std::to_string(index) + "\t" + result + "\t" + std::to_string(answer.loadError) + "\t" +
               (answer.servedByExpected ? "1" : "0") + "\t" + (answer.throughProxy ? "1" : "0") + "\t" + WideToUtf8(answer.module) + "\t" +
               (answer.handedOver ? "1" : "0") + "\t" + WideToUtf8(answer.sameNameModule));
      });
  if (!contextMade) Answer("context\t" + std::to_string(error));
  return 0;
}

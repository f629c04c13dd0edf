#include "cli/worker_sweep.h"

#include <filesystem>
#include <fstream>

namespace {

std::wstring TempListPath() {
  wchar_t dir[MAX_PATH] = {}, file[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"csc", 0, file);
  return file;
}

}  // namespace

std::wstring ThisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void RunSweep(const std::wstring& exe, const wchar_t* command, size_t count,
              const std::function<std::string(size_t)>& lineOf, DWORD stallMs,
              const std::function<void(size_t, const std::string&)>& answered,
              const std::function<void(size_t, Worker::Event, const std::string&)>& failed) {
  size_t next = 0;  // the first item not yet settled
  int fruitless = 0;
  while (next < count) {
    const std::wstring listPath = TempListPath();
    {
      std::ofstream list{std::filesystem::path(listPath)};
      for (size_t i = next; i < count; ++i) list << lineOf(i) << "\n";
    }
    Worker worker;
    if (!worker.Start(exe, {command, listPath}, stallMs)) {
      for (; next < count; ++next) failed(next, Worker::Event::Crashed, "the worker process could not be started");
      DeleteFileW(listPath.c_str());
      break;
    }
    const size_t first = next;     // the worker's list begins here
    size_t current = count;        // none until the worker says which
    std::string line;
    for (;;) {
      Worker::Event event = worker.Next(line);
      if (event == Worker::Event::Line) {
        if (line.rfind("start ", 0) == 0) {
          current = first + std::stoul(line.substr(6));
        } else if (current < count && current >= next) {
          answered(current, line);
          next = current + 1;
          fruitless = 0;
        }
        continue;
      }
      if (event == Worker::Event::Ended) {
        // A worker that ends early leaves its items to the next one, a few times at most.
        if (next < count && ++fruitless == 3) {
          failed(next, Worker::Event::Crashed, "the worker process ended before it answered");
          ++next;
          fruitless = 0;
        }
        break;
      }
      // It crashed or stalled on the item it was doing; the next worker goes on after it.
      if (current < count && current >= next) {
        failed(current, event, line.rfind("ctrlscope-cli: ", 0) == 0 ? line.substr(15) : line);
        next = current + 1;
        fruitless = 0;
      } else if (++fruitless == 3) {
        failed(next, event, "the worker process ended before it began");
        ++next;
        fruitless = 0;
      }
      break;
    }
    DeleteFileW(listPath.c_str());
  }
}

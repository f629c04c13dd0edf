#include "support/console_run.h"

#include <algorithm>
#include <cstdio>

#include "common/command_line.h"
#include "common/scoped.h"

namespace {

// A name the platform makes unique, so that no two runs share a capture file, whether of one
// test process or of two that had the same process id.
std::wstring CaptureFilePath(const wchar_t* prefix) {
  wchar_t folder[MAX_PATH] = {}, path[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  if (!GetTempFileNameW(folder, prefix, 0, path)) return {};
  return path;
}

KernelHandle InheritableFile(const std::wstring& path) {
  if (path.empty()) return {};
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return KernelHandle(NullIfInvalid(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr)));
}

std::string ReadWhole(HANDLE file) {
  std::string text;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  return text;
}

// Under Wine a start fails now and then on a busy machine (error 1359), before the program ran:
// it is tried again, twice at most.
KernelHandle StartRetried(const std::wstring& exe, const std::vector<std::wstring>& arguments, HANDLE output,
                          HANDLE error, DWORD flags) {
  KernelHandle process;
  for (int attempt = 0; !process && attempt < 3; ++attempt) process = StartProcess(exe, arguments, output, error, flags);
  return process;
}

// Under Wine, AttachConsole makes the console's handles the standard ones, and FreeConsole closes
// whatever the standard ones then are: call runs with the process's own put aside, and the
// console's that it gave are closed. GetLastError is call's.
template <class Call>
BOOL KeepingStandardHandles(Call call) {
  const DWORD standard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE own[3];
  for (int i = 0; i < 3; ++i) {
    own[i] = GetStdHandle(standard[i]);
    SetStdHandle(standard[i], nullptr);
  }
  const BOOL done = call();
  const DWORD error = GetLastError();
  for (int i = 0; i < 3; ++i) {
    HANDLE given = GetStdHandle(standard[i]);
    if (given && given != INVALID_HANDLE_VALUE) CloseHandle(given);
    SetStdHandle(standard[i], own[i]);
  }
  SetLastError(error);
  return done;
}

}  // namespace

ConsoleRun RunConsole(const std::wstring& exe, const std::vector<std::wstring>& arguments, DWORD boundMs,
                      const std::function<void(DWORD processId)>& whileRunning) {
  ConsoleRun run;
  std::wstring outPath = CaptureFilePath(L"out"), errPath = CaptureFilePath(L"err");
  {
    KernelHandle out = InheritableFile(outPath), err = InheritableFile(errPath);
    if (!out || !err) {
      std::fprintf(stderr, "could not make the files that catch the output (error %lu)\n", GetLastError());
      return run;
    }
    KernelHandle process = StartRetried(exe, arguments, out.Get(), err.Get(), CREATE_NO_WINDOW);
    if (!process) {
      std::fprintf(stderr, "could not start the program (error %lu)\n", GetLastError());
      return run;
    }
    if (whileRunning) whileRunning(GetProcessId(process.Get()));
    run.finished = WaitForSingleObject(process.Get(), boundMs) == WAIT_OBJECT_0;
    if (!run.finished) {
      TerminateProcess(process.Get(), 255);
      WaitForSingleObject(process.Get(), 30000);
    }
    GetExitCodeProcess(process.Get(), &run.exitCode);
    run.out = ReadWhole(out.Get());
    run.err = ReadWhole(err.Get());
  }
  DeleteFileW(outPath.c_str());
  DeleteFileW(errPath.c_str());
  return run;
}

// Apart from RunConsole on purpose: with RunConsole's body shared through a callback, the runs
// after WorkerFaults' kills from Linux came back without their output under Wine 8.
ConsoleRun RunOnConsole(const ConsoleScreen& screen, bool outputToo, const std::wstring& exe,
                        const std::vector<std::wstring>& arguments, const std::function<void()>& watch, DWORD boundMs) {
  ConsoleRun run;
  if (!screen.Handle()) return run;
  screen.Clear();
  const std::wstring outPath = outputToo ? L"" : CaptureFilePath(L"out");
  {
    KernelHandle out = InheritableFile(outPath);
    if (!outputToo && !out) {
      std::fprintf(stderr, "could not make the file that catches the output (error %lu)\n", GetLastError());
      return run;
    }
    // No flags: the program shares this process's console, as a program started at a prompt does.
    KernelHandle process = StartRetried(exe, arguments, outputToo ? screen.Handle() : out.Get(), screen.Handle(), 0);
    if (!process) {
      std::fprintf(stderr, "could not start the program (error %lu)\n", GetLastError());
      return run;
    }
    const ULONGLONG deadline = GetTickCount64() + boundMs;
    while (!(run.finished = WaitForSingleObject(process.Get(), 2) == WAIT_OBJECT_0) && GetTickCount64() < deadline)
      watch();
    if (!run.finished) {
      TerminateProcess(process.Get(), 255);
      WaitForSingleObject(process.Get(), 30000);
    }
    watch();
    GetExitCodeProcess(process.Get(), &run.exitCode);
    if (out) run.out = ReadWhole(out.Get());
  }
  if (!outPath.empty()) DeleteFileW(outPath.c_str());
  return run;
}

ConsoleScreen::ConsoleScreen(SHORT width, SHORT height) {
  // The one that Wine or a prompt gave this process, if any: a process has one console at most.
  KeepingStandardHandles(FreeConsole);

  // A console host starts with the keeper, without a window: attach to it once it is there.
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
  std::wstring commandLine = QuoteArgument(cmd) + L" /c pause";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created = {};
  if (!CreateProcessW(cmd.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &created)) {
    failure_ = "could not start cmd to hold a console (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  CloseHandle(created.hThread);
  keeper_.Reset(created.hProcess);
  const ULONGLONG deadline = GetTickCount64() + 30000;
  DWORD error = 0;
  for (;;) {
    if ((attached_ = KeepingStandardHandles([&] { return AttachConsole(created.dwProcessId); }))) break;
    error = GetLastError();
    if (GetTickCount64() >= deadline || WaitForSingleObject(keeper_.Get(), 10) != WAIT_TIMEOUT) break;
  }
  if (!attached_) {
    failure_ = "could not attach to the console of cmd (error " + std::to_string(error) + ")";
    return;
  }

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  screen_.Reset(NullIfInvalid(CreateConsoleScreenBuffer(
      GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr)));
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (!screen_ || !GetConsoleScreenBufferInfo(screen_.Get(), &info)) {
    failure_ = "could not make a screen buffer (error " + std::to_string(GetLastError()) + ")";
    screen_.Reset();
    return;
  }
  // The window can't be larger than the buffer: it shrinks first where it must.
  auto last = [](SHORT size, SHORT from, SHORT to) {
    return static_cast<SHORT>(std::min(size, static_cast<SHORT>(to - from + 1)) - 1);
  };
  SMALL_RECT window = {0, 0, last(width, info.srWindow.Left, info.srWindow.Right),
                       last(height, info.srWindow.Top, info.srWindow.Bottom)};
  if (!SetConsoleWindowInfo(screen_.Get(), TRUE, &window) ||
      !SetConsoleScreenBufferSize(screen_.Get(), {width, height})) {
    failure_ = "could not give the screen buffer " + std::to_string(width) + " by " + std::to_string(height) +
               " cells (error " + std::to_string(GetLastError()) + ")";
    screen_.Reset();
  }
}

ConsoleScreen::~ConsoleScreen() {
  screen_.Reset();
  if (attached_) KeepingStandardHandles(FreeConsole);
  if (keeper_) {
    TerminateProcess(keeper_.Get(), 0);
    WaitForSingleObject(keeper_.Get(), 30000);
  }
}

void ConsoleScreen::Clear() const {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  GetConsoleScreenBufferInfo(screen_.Get(), &info);
  DWORD written = 0;
  FillConsoleOutputCharacterW(screen_.Get(), L' ', static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y, {0, 0}, &written);
  SetConsoleCursorPosition(screen_.Get(), {0, 0});
}

ConsoleShows ConsoleScreen::Shows() const {
  // The cells and the cursor are read in two calls: they are taken when the cursor was the same
  // before and after the cells, so that they belong together.
  ConsoleShows shows;
  CONSOLE_SCREEN_BUFFER_INFO before = {}, after = {};
  std::wstring cells;
  DWORD read = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!GetConsoleScreenBufferInfo(screen_.Get(), &before)) return shows;
    cells.assign(static_cast<size_t>(before.dwSize.X) * before.dwSize.Y, L' ');
    ReadConsoleOutputCharacterW(screen_.Get(), cells.data(), static_cast<DWORD>(cells.size()), {0, 0}, &read);
    if (!GetConsoleScreenBufferInfo(screen_.Get(), &after)) return shows;
    if (before.dwCursorPosition.X == after.dwCursorPosition.X && before.dwCursorPosition.Y == after.dwCursorPosition.Y)
      break;
  }
  shows.cursor = after.dwCursorPosition;
  const size_t width = before.dwSize.X;
  for (size_t start = 0; start + width <= read; start += width) {
    std::wstring row = cells.substr(start, width);
    row.erase(row.find_last_not_of(L' ') + 1);
    shows.rows.push_back(row);
  }
  while (!shows.rows.empty() && shows.rows.back().empty()) shows.rows.pop_back();
  return shows;
}

std::vector<std::string> CrLfLines(const std::string& text, bool* allCrLf) {
  std::vector<std::string> lines;
  if (allCrLf) *allCrLf = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      if (allCrLf) *allCrLf = false;
      lines.push_back(text.substr(start));
      break;
    }
    bool crlf = end > start && text[end - 1] == '\r';
    if (!crlf && allCrLf) *allCrLf = false;
    lines.push_back(text.substr(start, end - start - (crlf ? 1 : 0)));
    start = end + 1;
  }
  return lines;
}

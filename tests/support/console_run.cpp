#include "support/console_run.h"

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
    KernelHandle process = StartProcess(exe, arguments, out.Get(), err.Get());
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

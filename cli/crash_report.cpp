#include "cli/crash_report.h"

#include <windows.h>

#include <cstdio>

#include "common/text.h"

namespace {

char activity[512];
UINT exitCode = 1;

// Called by the platform for an exception nobody handled; writes with the plainest calls, since
// the process may be in any state.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception ? exception->ExceptionRecord : nullptr;
  DWORD code = record ? record->ExceptionCode : 0;
  void* address = record ? record->ExceptionAddress : nullptr;
  char module[MAX_PATH] = "an unknown module";
  HMODULE where = nullptr;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<const char*>(address), &where)) {
    char path[MAX_PATH] = {};
    if (GetModuleFileNameA(where, path, MAX_PATH)) {
      const char* name = path;
      for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
      FormatText(module, sizeof module, "%s", name);
    }
  }
  char line[1024];
  size_t length = FormatText(line, sizeof line, "ctrlscope-cli: crashed%s%s: exception 0x%08lX in %s\r\n",
                             activity[0] ? " while " : "", activity, static_cast<unsigned long>(code), module);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), exitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void ReportCrashesAndExit() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
}

void NoteActivity(const char* what) { FormatText(activity, sizeof activity, "%s", what ? what : ""); }

void SetCrashExitCode(unsigned code) { exitCode = code; }

#include "cli/crash_report.h"

#include <windows.h>
#include <psapi.h>

#include "common/text.h"

namespace {

// Everything the crash line needs is kept here, ready before anything can crash: the process may
// have broken its heap, the C runtime's state or the loader's lock by the time it does.
char activity[512];
char line[1024];
LONG reporting;

// Appends text to line at *length, cut at the buffer's end.
void Put(size_t* length, const char* text) {
  while (*text && *length < sizeof line - 3) line[(*length)++] = *text++;
}

void PutHex(size_t* length, DWORD value) {
  char digits[11] = "0x";
  for (int i = 0; i < 8; ++i) digits[2 + i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF];
  digits[10] = '\0';
  Put(length, digits);
}

// The file name of a UTF-16 path, as UTF-8.
void PutFileName(size_t* length, const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') name = p + 1;
  for (const wchar_t* p = name; *p; ++p) {
    unsigned c = *p;
    char encoded[4] = {};
    if (c < 0x80) {
      encoded[0] = static_cast<char>(c);
    } else if (c < 0x800) {
      encoded[0] = static_cast<char>(0xC0 | c >> 6);
      encoded[1] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c < 0xE000) {
      encoded[0] = '?';  // a surrogate: rare enough in a module's name to be shown as one mark
    } else {
      encoded[0] = static_cast<char>(0xE0 | c >> 12);
      encoded[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      encoded[2] = static_cast<char>(0x80 | (c & 0x3F));
    }
    Put(length, encoded);
  }
}

// Called by the platform for an exception nobody handled. It uses no heap, no C runtime and no
// lock that the crashed code may hold: the module is named from the mapped file behind the
// address (the kernel's answer, on the stack), not from the loader's list.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  // A second thread that crashes meanwhile waits for the first one's report to end the process.
  if (InterlockedExchange(&reporting, 1) != 0) Sleep(INFINITE);
  const EXCEPTION_RECORD* record = exception ? exception->ExceptionRecord : nullptr;
  size_t length = 0;
  Put(&length, "ctrlscope-cli: crashed");
  if (activity[0]) {
    Put(&length, " while ");
    Put(&length, activity);
  }
  Put(&length, ": exception ");
  PutHex(&length, record ? record->ExceptionCode : 0);
  Put(&length, " in ");
  wchar_t path[MAX_PATH + 1] = {};
  if (record && GetMappedFileNameW(GetCurrentProcess(), record->ExceptionAddress, path, MAX_PATH) > 0)
    PutFileName(&length, path);
  else
    Put(&length, "an unknown module");
  line[length++] = '\r';
  line[length++] = '\n';
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), kCrashExitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void ReportCrashesAndExit() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
}

void NoteActivity(const char* what) { FormatText(activity, sizeof activity, "%s", what ? what : ""); }

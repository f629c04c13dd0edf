#include "cli/workers/crash_report.h"

#include <windows.h>
#include <psapi.h>

#include "common/scoped.h"
#include "common/text.h"

namespace {

// The stack that a thread keeps for the report of its stack overflow, where the platform keeps to it.
constexpr ULONG kCrashStackBytes = 64 * 1024;
UINT exitCode = kCrashExitCode;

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

// Writes the crash line for an exception of code at address (the module unknown without one)
// and ends the process. It uses no heap, no C runtime and no lock that the crashed code may
// hold: the module is named from the mapped file behind the address (the kernel's answer, on
// the stack), not from the loader's list.
[[noreturn]] void ReportAndEnd(DWORD code, const void* address, const char* instead = nullptr) {
  // A second thread that crashes meanwhile waits for the first one's report to end the process.
  if (InterlockedExchange(&reporting, 1) != 0) Sleep(INFINITE);
  size_t length = 0;
  Put(&length, "ctrlscope-cli: crashed");
  if (activity[0]) {
    Put(&length, " while ");
    Put(&length, activity);
  }
  Put(&length, ": ");
  if (instead) {
    Put(&length, instead);
  } else {
    Put(&length, "exception ");
    PutHex(&length, code);
    Put(&length, " in ");
    wchar_t path[MAX_PATH + 1] = {};
    if (address && GetMappedFileNameW(GetCurrentProcess(), const_cast<void*>(address), path, MAX_PATH) > 0)
      PutFileName(&length, path);
    else
      Put(&length, "an unknown module");
  }
  line[length++] = '\r';
  line[length++] = '\n';
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), exitCode);
  for (;;) Sleep(INFINITE);
}

// Called by the platform for an exception nobody handled.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception ? exception->ExceptionRecord : nullptr;
  ReportAndEnd(record ? record->ExceptionCode : 0, record ? record->ExceptionAddress : nullptr);
}

void KeepStackForTheReport() {
  ULONG guaranteed = kCrashStackBytes;
  SetThreadStackGuarantee(&guaranteed);
}

struct Read {
  const std::function<Outcome()>* read;
  Outcome result;
  bool finished;
};

DWORD WINAPI RunRead(void* context) {
  Read* read = static_cast<Read*>(context);
  KeepStackForTheReport();
  HRESULT com = CoInitialize(nullptr);
  read->result = (*read->read)();
  read->finished = true;
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

}  // namespace

void ReportCrashesAndExit() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
  KeepStackForTheReport();
}

void NoteActivity(const char* what) { FormatText(activity, sizeof activity, "%s", what ? what : ""); }

Outcome ReadGuarded(const char* what, const std::function<Outcome()>& read) {
  NoteActivity(what);
  Read context = {&read, ERR_NONE, false};
  KernelHandle thread(CreateThread(nullptr, 0, RunRead, &context, 0, nullptr));
  if (thread) WaitForSingleObject(thread.Get(), INFINITE);
  else RunRead(&context);
  if (!context.finished) ReportAndEnd(EXCEPTION_STACK_OVERFLOW, nullptr, "the thread that read it was ended (a stack overflow)");
  NoteActivity(nullptr);
  return context.result;
}

void SetCrashExitCode(unsigned code) { exitCode = code; }

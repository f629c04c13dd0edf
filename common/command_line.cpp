/*
 * Builds a command line from quoted arguments and starts a process on it with the given output
 * handles. Each failed step returns an empty KernelHandle; on success the caller owns the process
 * handle.
 */
#include "common/command_line.h"

std::wstring QuoteArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    // Held back until the next character shows whether they double: in a\"b one backslash precedes
    // the quote, so 2 * 1 + 1 = 3 are written, then the quote.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only before a quote; the quote itself is escaped.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote comes next, so trailing backslashes double, or the last would escape it.
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

KernelHandle StartProcess(const std::wstring& exe, const std::vector<std::wstring>& arguments, HANDLE output,
                          HANDLE errors, DWORD flags) {
  std::wstring commandLine = QuoteArgument(exe);
  for (const std::wstring& argument : arguments) commandLine += L" " + QuoteArgument(argument);

  // Only the two handles are inherited, whatever else this process holds as inheritable.
  HANDLE inherited[2] = {output, errors};
  const DWORD inheritedCount = output == errors ? 1 : 2;
  SIZE_T size = 0;
  // Expected to fail: it only reports the size needed.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return KernelHandle();
  // Declared after storage, so every return from here on deletes the list before its memory goes.
  struct Deleter {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~Deleter() { DeleteProcThreadAttributeList(list); }
  } deleter{attributes};
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 inheritedCount * sizeof(HANDLE), nullptr, nullptr))
    return KernelHandle();

  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nullptr;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = errors;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION created = {};
  // The handle list needs inheritance switched on, hence TRUE. CreateProcessW may write to the
  // command line, so it gets the string's own buffer.
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags | EXTENDED_STARTUPINFO_PRESENT,
                      nullptr, nullptr, &startup.StartupInfo, &created))
    return KernelHandle();
  CloseHandle(created.hThread);
  return KernelHandle(created.hProcess);
}

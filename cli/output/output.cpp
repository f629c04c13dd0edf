#include "cli/output/output.h"

#include "common/scoped.h"

namespace {

constexpr size_t kFlushAt = 64 * 1024;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

bool WriteWhole(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    DWORD piece = size > 1u << 20 ? 1u << 20 : static_cast<DWORD>(size);
    if (!WriteFile(handle, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool WriteConsoleWhole(HANDLE handle, const std::wstring& text) {
  const wchar_t* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    DWORD written = 0;
    DWORD piece = size > 8192 ? 8192 : static_cast<DWORD>(size);
    if (!WriteConsoleW(handle, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// How many bytes at the end of text begin a character that the text doesn't finish.
size_t UnfinishedTail(const std::string& text) {
  size_t back = 0;
  while (back < text.size() && back < 4 && (static_cast<unsigned char>(text[text.size() - 1 - back]) & 0xC0) == 0x80)
    ++back;
  if (back == text.size()) return 0;
  unsigned char lead = static_cast<unsigned char>(text[text.size() - 1 - back]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > back + 1 ? back + 1 : 0;
}

// An existing file that is not on a disk (a device such as NUL, a pipe): there is nothing to
// replace, and no folder to put a new file in.
bool IsDevice(const std::wstring& path) {
  KernelHandle existing(NullIfInvalid(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
  return existing && GetFileType(existing.Get()) != FILE_TYPE_DISK;
}

}  // namespace

std::string SystemErrorText(DWORD error) {
  const char* known = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? "the disk is full"
                      : error == ERROR_ACCESS_DENIED                              ? "access is denied"
                      : error == ERROR_PATH_NOT_FOUND                             ? "there is no such folder"
                      : error == ERROR_FILE_NOT_FOUND                             ? "there is no such file"
                                                                                  : nullptr;
  std::string text;
  if (known) {
    text = known;
  } else {
    wchar_t* message = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring wide(message ? message : L"", length);
    if (message) LocalFree(message);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L'.' || wide.back() == L' '))
      wide.pop_back();
    text = wide.empty() ? "error" : WideToUtf8(wide);
  }
  return text + " (" + std::to_string(error) + ")";
}

bool WriteReplacingFile(const std::wstring& path, std::string_view bytes, std::string& reason) {
  if (IsDevice(path)) {
    KernelHandle device(NullIfInvalid(
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)));
    if (device && WriteWhole(device.Get(), bytes.data(), bytes.size())) return true;
    reason = SystemErrorText(GetLastError());
    return false;
  }
  // Beside the file, so that the rename stays on its volume; named for this process, so that two
  // runs writing the same file don't share it.
  const std::wstring temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  DWORD error = ERROR_SUCCESS;
  {
    KernelHandle file(NullIfInvalid(
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file) {
      reason = SystemErrorText(GetLastError());
      return false;
    }
    if (!WriteWhole(file.Get(), bytes.data(), bytes.size()) || !FlushFileBuffers(file.Get())) error = GetLastError();
  }
  if (error == ERROR_SUCCESS &&
      !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = GetLastError();
  if (error == ERROR_SUCCESS) return true;
  DeleteFileW(temporary.c_str());
  reason = SystemErrorText(error);
  return false;
}

Output::Output(HANDLE handle) : handle_(handle), console_(IsConsole(handle)) {}

Output::~Output() { Flush(true); }

void Output::Utf8(std::string_view text) {
  pending_.append(text);
  if (pending_.size() >= kFlushAt) Flush(false);
}

void Output::Ansi(std::string_view text) {
  if (IsAscii(text)) Utf8(text);
  else Utf8(AnsiToUtf8(text));
}

void Output::AnsiLine(std::string_view text) {
  Ansi(text);
  Utf8("\r\n");
}

bool Output::Flush() { return Flush(false); }

bool Output::Flush(bool whole) {
  if (!pending_.empty() && !failed_ && handle_ && handle_ != INVALID_HANDLE_VALUE) {
    // A console takes characters: a piece ends where a character does.
    size_t tail = console_ && !whole ? UnfinishedTail(pending_) : 0;
    size_t size = pending_.size() - tail;
    bool ok = console_ ? WriteConsoleWhole(handle_, Utf8ToWide(std::string_view(pending_).substr(0, size)))
                       : WriteWhole(handle_, pending_.data(), size);
    if (!ok) failed_ = true;
    pending_.erase(0, size);
  }
  if (failed_) pending_.clear();
  return !failed_;
}

Output& StandardOutput() {
  static Output output(GetStdHandle(STD_OUTPUT_HANDLE));
  return output;
}

Output& StandardError() {
  static Output output(GetStdHandle(STD_ERROR_HANDLE));
  return output;
}

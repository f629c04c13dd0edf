// What a server file is, from its first bytes: its headers in the first page or further on,
// and files that only look like one.
#include "discovery/server_machine.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/fixtures.h"

namespace {

// Binary mode matters: text mode would turn CR LF into LF and stop at a 0x1A byte, both of which
// occur in programs and type libraries.
std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring WriteBytes(const std::string& bytes) {
  std::wstring path = TempFilePath(L"server-machine", L".dll");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the path is handed to a reader.
  std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
  return path;
}

// This program's headers with its NT headers moved to at (zeros between).
std::string MovedHeaders(LONG at) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string bytes = ReadBytes(self);
  IMAGE_DOS_HEADER dos{};
  std::memcpy(&dos, bytes.data(), sizeof dos);
  // Takes the signature and the file header, 4 + 20 = 24 bytes. The machine field lies in there,
  // so neither an optional header nor sections are carried over.
  const size_t ntSize = sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
  std::string nt = bytes.substr(static_cast<size_t>(dos.e_lfanew), ntSize);
  dos.e_lfanew = at;
  std::string moved(sizeof dos, '\0');
  std::memcpy(moved.data(), &dos, sizeof dos);
  // The value of at must not be below the 64 bytes of the DOS header, or this would shorten it.
  // With 0x80 the result is 128 + 24 = 152 bytes.
  moved.resize(static_cast<size_t>(at), '\0');
  return moved + nt;
}

}  // namespace

TEST(ServerMachine, ReadsTheHeadersWhereverTheyStand) {
  const ServerMachine own = sizeof(void*) == 8 ? ServerMachine::X64 : ServerMachine::X86;
  // One byte short of a DOS header, yet it starts with "MZ", so the signature alone must not be
  // enough.
  std::string shortDos(sizeof(IMAGE_DOS_HEADER) - 1, '\0');
  shortDos[0] = 'M';
  shortDos[1] = 'Z';
  struct Case {
    const char* what;
    std::string bytes;
    ServerMachine expected;
  } cases[] = {
      {"a type library", ReadBytes(FixturePath(L"variables.tlb")), ServerMachine::TypeLibrary},
      {"headers in the first page", MovedHeaders(0x80), own},
      {"headers past the first page", MovedHeaders(8192), own},
      {"headers that end past the file", MovedHeaders(8192).substr(0, 8192 + 8), ServerMachine::Unknown},
      {"a text", "no server here\r\n", ServerMachine::Unknown},
      {"a DOS header cut short", shortDos, ServerMachine::Unknown},
      {"an empty file", "", ServerMachine::Unknown},
  };
  for (const Case& c : cases) {
    const std::wstring path = WriteBytes(c.bytes);
    // Starts from a value that no case expects, so a function that left the result unset would
    // fail.
    ServerMachine machine = ServerMachine::Arm64;
    // True means that the file could be read, even if it is empty or no server; what it is comes
    // back in machine. The missing file at the end returns false.
    EXPECT_TRUE(ReadServerMachine(path, &machine)) << c.what;
    EXPECT_EQ(machine, c.expected) << c.what;
    DeleteFileW(path.c_str());
  }
  ServerMachine machine = ServerMachine::Unknown;
  EXPECT_FALSE(ReadServerMachine(L"C:\\nowhere\\none.dll", &machine));
}

/*
 * Classifies a file by its leading bytes, without loading it as a module. ReadServerMachine first
 * looks for a type library's signature, then follows the DOS header to the PE header and maps its
 * machine field to a ServerMachine. FitsView then compares that result with a registry view. A
 * file that opens but can't be recognised is still a successful read, with Unknown as its answer.
 */
#include "discovery/server_machine.h"

#include <windows.h>

#include <cstring>

#include "common/scoped.h"

namespace {

constexpr WORD kMachineArm64 = 0xAA64;

bool ReadAt(HANDLE file, LONG offset, void* data, DWORD size) {
  // The one caller passes a positive offset, so a successful move can't return the value that
  // signals failure.
  if (SetFilePointer(file, offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
  DWORD read = 0;
  // ReadFile also succeeds at the end of a file with fewer bytes, so the count has to be checked
  // as well.
  return ReadFile(file, data, size, &read, nullptr) && read == size;
}

}  // namespace

const char* ServerMachineName(ServerMachine machine) {
  switch (machine) {
    case ServerMachine::X86: return "x86";
    case ServerMachine::X64: return "x64";
    case ServerMachine::Arm64: return "arm64";
    case ServerMachine::TypeLibrary: return "typelib";
    default: return "unknown";
  }
}

bool ReadServerMachine(const std::wstring& path, ServerMachine* machine) {
  KernelHandle file(NullIfInvalid(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  // This is the only false result, and it leaves *machine unset; every later exit has set it.
  if (!file) return false;
  *machine = ServerMachine::Unknown;
  // The headers lie in the first page of every file a linker writes; one read takes them.
  char start[4096] = {};
  DWORD read = 0;
  if (!ReadFile(file.Get(), start, sizeof start, &read, nullptr) || read < 4) return true;
  // A type library of its own: the two formats the platform's loader reads.
  if (std::memcmp(start, "MSFT", 4) == 0 || std::memcmp(start, "SLTG", 4) == 0) {
    *machine = ServerMachine::TypeLibrary;
    return true;
  }
  IMAGE_DOS_HEADER dos{};
  if (read < sizeof dos) return true;
  // Copied out because the char buffer has no alignment guarantee for the header's fields.
  std::memcpy(&dos, start, sizeof dos);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) return true;
  struct {
    DWORD signature;
    IMAGE_FILE_HEADER header;
  } nt{};
  // The file's bytes are copied straight over the struct, so padding between its two members would
  // shift the header.
  static_assert(sizeof nt == sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER));
  const size_t at = static_cast<size_t>(dos.e_lfanew);
  // With e_lfanew 248 the 24 bytes end at 272 and come from the buffer; headers that reach past
  // what was read are fetched from the file.
  if (at + sizeof nt <= read)
    std::memcpy(&nt, start + at, sizeof nt);
  else if (!ReadAt(file.Get(), dos.e_lfanew, &nt, sizeof nt))
    return true;
  if (nt.signature != IMAGE_NT_SIGNATURE) return true;
  switch (nt.header.Machine) {
    case IMAGE_FILE_MACHINE_I386: *machine = ServerMachine::X86; break;
    case IMAGE_FILE_MACHINE_AMD64: *machine = ServerMachine::X64; break;
    case kMachineArm64: *machine = ServerMachine::Arm64; break;
    default: break;
  }
  return true;
}

bool FitsView(ServerMachine machine, RegistryView view) {
  if (machine == ServerMachine::TypeLibrary) return true;
  // Arm64 and Unknown equal neither side, so they fit no view.
  return machine == (view == RegistryView::Bits64 ? ServerMachine::X64 : ServerMachine::X86);
}

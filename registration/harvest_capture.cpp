#include "registration/harvest_capture.h"

#include <ole2.h>

#include <optional>

#include "discovery/pe_exports.h"
#include "discovery/pe_image.h"
#include "registration/past_redirection.h"
#include "registration/scratch_tree.h"

namespace {

const HKEY kOverridden[] = {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_USERS};
static_assert(std::size(kOverridden) == std::size(kScratchRoots));

constexpr WORD kOwnMachine = sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;

// The predefined keys pointed at the scratch tree for as long as it lives; restored (to the
// real registry) by the destructor.
class RedirectedRoots {
 public:
  explicit RedirectedRoots(RegKey (&subkeys)[4]) {
    for (size_t i = 0; i < std::size(kOverridden); ++i)
      if (RegOverridePredefKey(kOverridden[i], subkeys[i].Get()) == ERROR_SUCCESS) overridden_[i] = true;
  }
  ~RedirectedRoots() {
    for (size_t i = 0; i < std::size(kOverridden); ++i)
      if (overridden_[i]) RegOverridePredefKey(kOverridden[i], nullptr);
  }
  RedirectedRoots(const RedirectedRoots&) = delete;
  RedirectedRoots& operator=(const RedirectedRoots&) = delete;
  // HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are all redirected.
  bool Complete() const { return overridden_[0] && overridden_[1] && overridden_[2]; }

 private:
  bool overridden_[4] = {};
};

// OLE for the registration's time: many registrations create the ATL registrar through COM.
class OleApartment {
 public:
  OleApartment() : entered_(SUCCEEDED(OleInitialize(nullptr))) {}
  ~OleApartment() {
    if (entered_) OleUninitialize();
  }
  OleApartment(const OleApartment&) = delete;
  OleApartment& operator=(const OleApartment&) = delete;

 private:
  bool entered_;
};

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
  return length > 0 && length < std::size(full) ? std::wstring(full, length) : path;
}

std::wstring ModuleName(HMODULE module) {
  std::wstring name(32768, L'\0');
  const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
  name.resize(length < name.size() ? length : 0);
  return name;
}

bool SameText(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

HarvestFileCheck CheckHarvestFile(const std::wstring& path) {
  HarvestFileCheck check;
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    check.problem = HarvestProblem::Missing;
    return check;
  }
  PeImage image;
  if (!image.Open(path)) {
    check.problem = HarvestProblem::Missing;
    return check;
  }
  if (!image.IsPe()) {
    check.problem = HarvestProblem::NotPe;
    return check;
  }
  check.machine = image.Machine();
  if (check.machine != IMAGE_FILE_MACHINE_I386 && check.machine != IMAGE_FILE_MACHINE_AMD64)
    check.problem = HarvestProblem::OtherMachine;
  else if (!ExportsFunction(image, "DllRegisterServer"))
    check.problem = HarvestProblem::NoEntryPoint;
  return check;
}

CaptureOutcome CaptureRegistration(const std::wstring& path, const std::wstring& scratchName) {
  CaptureOutcome outcome;
  const std::wstring file = FullPath(path);
  const HarvestFileCheck check = CheckHarvestFile(file);
  outcome.problem = check.problem;
  if (check.problem == HarvestProblem::None && check.machine != kOwnMachine) outcome.problem = HarvestProblem::OtherMachine;
  if (outcome.problem != HarvestProblem::None) return outcome;

  CapturedRegistration& registration = outcome.registration;
  registration.file = file;
  registration.machine = check.machine;
  {
    RegKey subkeys[4];
    if (LONG made = MakeScratchTree(scratchName, subkeys); made != ERROR_SUCCESS) {
      RemoveScratchKey(scratchName);
      outcome.problem = HarvestProblem::NoScratchKey;
      outcome.error = static_cast<DWORD>(made);
      return outcome;
    }
    const RegistryPlaces before = RegistryPlaces::Read();
    OleApartment apartment;
    std::optional<RedirectedRoots> redirected(std::in_place, subkeys);
    if (!redirected->Complete()) {
      outcome.problem = HarvestProblem::NoScratchKey;
      outcome.error = ERROR_INVALID_HANDLE;
    } else if (HMODULE server = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH); !server) {
      outcome.problem = HarvestProblem::NotLoaded;
      outcome.error = GetLastError();
    } else {
      registration.loadedPath = ModuleName(server);
      using RegisterServer = HRESULT(STDAPICALLTYPE*)();
      auto entry = reinterpret_cast<RegisterServer>(reinterpret_cast<void*>(GetProcAddress(server, "DllRegisterServer")));
      if (!entry) {
        outcome.problem = HarvestProblem::NoEntryPoint;
      } else {
        registration.result = entry();
        registration.complete = SUCCEEDED(registration.result);
      }
    }
    redirected.reset();
    registration.pastRedirection = before.TakeNewKeys(&registration.changedPastRedirection);
  }
  // The roots are the real registry's again.
  if (outcome.problem == HarvestProblem::None) {
    registration.keys = ReadScratchTree(scratchName);
    NormaliseCapture(registration);
  }
  RemoveScratchKey(scratchName);
  return outcome;
}

void NormaliseCapture(CapturedRegistration& registration) {
  for (CapturedKey& key : registration.keys) {
    if (!IsClassRegistration(key)) continue;
    for (size_t start = 0; start <= key.path.size();) {
      size_t end = key.path.find(L'\\', start);
      if (end == std::wstring::npos) end = key.path.size();
      if (SameText(std::wstring_view(key.path).substr(start, end - start), L"TypeLib"))
        key.path.replace(start, end - start, L"TypeLib");
      start = end + 1;
    }
  }
}

bool IsClassRegistration(const CapturedKey& key) {
  if (key.root == RegistryRoot::ClassesRoot) return true;
  if (key.root != RegistryRoot::LocalMachine && key.root != RegistryRoot::CurrentUser) return false;
  constexpr std::wstring_view kClasses = L"Software\\Classes";
  std::wstring_view path = key.path;
  return path.size() > kClasses.size() && path[kClasses.size()] == L'\\' &&
         SameText(path.substr(0, kClasses.size()), kClasses);
}

bool IsWrittenKey(const CapturedRegistration& registration, size_t index) {
  const CapturedKey& key = registration.keys[index];
  if (!key.values.empty()) return true;
  if (index + 1 == registration.keys.size()) return true;
  const CapturedKey& next = registration.keys[index + 1];
  // Children follow their parent at once.
  const bool parentOfNext = next.root == key.root && (key.path.empty() || (next.path.size() > key.path.size() &&
                                                                           next.path[key.path.size()] == L'\\' &&
                                                                           SameText(std::wstring_view(next.path).substr(0, key.path.size()), key.path)));
  return !parentOfNext;
}

std::wstring ValueText(const CapturedValue& value) {
  std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / sizeof(wchar_t));
  if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && !text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

std::string RegistryTypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return "REG_LINK";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
  }
  return "REG_TYPE_" + std::to_string(type);
}

const char* SelfRegErrorName(HRESULT result) {
  switch (static_cast<unsigned long>(result)) {
    case 0x80040200UL: return "SELFREG_E_TYPELIB";
    case 0x80040201UL: return "SELFREG_E_CLASS";
  }
  return nullptr;
}

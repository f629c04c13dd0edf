#include "registration/harvest_capture.h"

#include <cwchar>
#include <map>
#include <vector>

namespace {

bool Same(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The parts of a class registration key's path below its classes root (HKCR, or
// Software\Classes of HKLM or HKCU); empty for other keys.
std::vector<std::wstring> ClassParts(const CapturedKey& key) {
  std::vector<std::wstring> parts;
  if (!IsClassRegistration(key)) return parts;
  for (size_t start = 0; start <= key.path.size();) {
    size_t end = key.path.find(L'\\', start);
    if (end == std::wstring::npos) end = key.path.size();
    parts.push_back(key.path.substr(start, end - start));
    start = end + 1;
  }
  if (key.root != RegistryRoot::ClassesRoot) parts.erase(parts.begin(), parts.begin() + 2);
  // A 64-bit registration's 32-bit half is the same classes to a host of that view.
  if (!parts.empty() && Same(parts[0], L"Wow6432Node")) parts.erase(parts.begin());
  return parts;
}

const CapturedValue* Find(const CapturedKey& key, const wchar_t* name) {
  for (const CapturedValue& value : key.values)
    if (Same(value.name, name)) return &value;
  return nullptr;
}

std::wstring TextOf(const CapturedKey& key, const wchar_t* name) {
  const CapturedValue* value = Find(key, name);
  return value && (value->type == REG_SZ || value->type == REG_EXPAND_SZ) ? ValueText(*value) : std::wstring();
}

DWORD NumberOf(const CapturedValue& value) {
  if (value.type == REG_DWORD && value.data.size() >= 4)
    return static_cast<DWORD>(value.data[0] | value.data[1] << 8 | value.data[2] << 16 | value.data[3] << 24);
  const std::wstring text = ValueText(value);
  return static_cast<DWORD>(std::wcstoul(text.c_str(), nullptr, 10));
}

// Entries kept in the order of their first key, found again by their identifier.
template <class Entry>
class Gathered {
 public:
  Entry& At(const std::wstring& id) {
    for (size_t i = 0; i < ids_.size(); ++i)
      if (Same(ids_[i], id)) return entries_[i];
    ids_.push_back(id);
    return entries_.emplace_back();
  }
  std::vector<Entry> Take() { return std::move(entries_); }

 private:
  std::vector<std::wstring> ids_;
  std::vector<Entry> entries_;
};

void AddToClass(RegisteredClass& entry, const std::vector<std::wstring>& parts, const CapturedKey& key) {
  entry.clsid = parts[1];
  if (parts.size() == 2) {
    if (entry.name.empty()) entry.name = TextOf(key, L"");
    return;
  }
  const std::wstring& sub = parts[2];
  if (parts.size() == 3) {
    if (Same(sub, L"InprocServer32") || (Same(sub, L"LocalServer32") && entry.server.empty())) {
      entry.server = TextOf(key, L"");
      if (Same(sub, L"InprocServer32")) entry.threadingModel = TextOf(key, L"ThreadingModel");
    } else if (Same(sub, L"ProgID")) {
      entry.progId = TextOf(key, L"");
    } else if (Same(sub, L"VersionIndependentProgID")) {
      entry.versionIndependentProgId = TextOf(key, L"");
    } else if (Same(sub, L"Control")) {
      entry.control = true;
    } else if (Same(sub, L"TypeLib")) {
      entry.typeLib = TextOf(key, L"");
    } else if (Same(sub, L"Version")) {
      entry.version = TextOf(key, L"");
    } else if (Same(sub, L"MiscStatus")) {
      if (const CapturedValue* status = Find(key, L"")) entry.miscStatus.emplace_back(L"", NumberOf(*status));
    }
    return;
  }
  if (parts.size() == 4 && Same(sub, L"MiscStatus")) {
    if (const CapturedValue* status = Find(key, L"")) entry.miscStatus.emplace_back(parts[3], NumberOf(*status));
  } else if (parts.size() == 4 && Same(sub, L"Implemented Categories")) {
    entry.categories.push_back(parts[3]);
  }
}

void AddToLibrary(Gathered<RegisteredTypeLibrary>& libraries, const std::vector<std::wstring>& parts,
                  const CapturedKey& key) {
  if (parts.size() < 3) return;
  // TypeLib\{LIBID}\VERSION: the name; \FLAGS, \HELPDIR; \LCID\win32 and \LCID\win64.
  const std::wstring id = parts[1] + L"|" + parts[2];
  if (parts.size() == 3) {
    RegisteredTypeLibrary& library = libraries.At(id);
    library.libid = parts[1];
    library.version = parts[2];
    library.name = TextOf(key, L"");
  } else if (parts.size() == 4 && (Same(parts[3], L"FLAGS") || Same(parts[3], L"HELPDIR"))) {
    RegisteredTypeLibrary& library = libraries.At(id);
    library.libid = parts[1];
    library.version = parts[2];
    (Same(parts[3], L"FLAGS") ? library.flags : library.helpDir) = TextOf(key, L"");
  } else if (parts.size() == 5 && (Same(parts[4], L"win32") || Same(parts[4], L"win64"))) {
    RegisteredTypeLibrary& library = libraries.At(id);
    library.libid = parts[1];
    library.version = parts[2];
    library.locale = parts[3];
    (Same(parts[4], L"win32") ? library.win32 : library.win64) = TextOf(key, L"");
  }
}

void AddToInterface(RegisteredInterface& entry, const std::vector<std::wstring>& parts, const CapturedKey& key) {
  entry.iid = parts[1];
  if (parts.size() == 2) {
    entry.name = TextOf(key, L"");
  } else if (parts.size() == 3 && Same(parts[2], L"ProxyStubClsid32")) {
    entry.proxyStubClsid32 = TextOf(key, L"");
  } else if (parts.size() == 3 && Same(parts[2], L"TypeLib")) {
    entry.typeLib = TextOf(key, L"");
    entry.typeLibVersion = TextOf(key, L"Version");
  }
}

}  // namespace

RegistrationSummary SummarizeRegistration(const CapturedRegistration& registration) {
  Gathered<RegisteredClass> classes;
  Gathered<RegisteredTypeLibrary> libraries;
  Gathered<RegisteredInterface> interfaces;
  RegistrationSummary summary;
  for (size_t i = 0; i < registration.keys.size(); ++i) {
    const CapturedKey& key = registration.keys[i];
    const std::vector<std::wstring> parts = ClassParts(key);
    if (!IsClassRegistration(key)) {
      if (IsWrittenKey(registration, i)) summary.alsoWritten.push_back(key);
      continue;
    }
    if (parts.size() < 2) continue;
    if (Same(parts[0], L"CLSID"))
      AddToClass(classes.At(parts[1]), parts, key);
    else if (Same(parts[0], L"TypeLib"))
      AddToLibrary(libraries, parts, key);
    else if (Same(parts[0], L"Interface"))
      AddToInterface(interfaces.At(parts[1]), parts, key);
  }
  summary.classes = classes.Take();
  summary.typeLibraries = libraries.Take();
  summary.interfaces = interfaces.Take();
  return summary;
}

#include <windows.h>

#include "cli/output/harvest_forms.h"
#include "cli/output/harvest_keys.h"
#include "registration/harvest_capture.h"

namespace {

std::string U(const std::wstring& text) { return WideToUtf8(text); }

nlohmann::json Data(const CapturedValue& value) {
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return U(ValueText(value));
    case REG_DWORD:
      if (value.data.size() == 4)
        return value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<unsigned long>(value.data[3]) << 24;
      break;
    case REG_QWORD:
      if (value.data.size() == 8) {
        unsigned long long number = 0;
        for (int i = 7; i >= 0; --i) number = number << 8 | value.data[static_cast<size_t>(i)];
        return number;
      }
      break;
    case REG_MULTI_SZ: {
      nlohmann::json strings = nlohmann::json::array();
      std::wstring all(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / 2);
      for (size_t start = 0; start < all.size();) {
        size_t end = all.find(L'\0', start);
        if (end == std::wstring::npos) end = all.size();
        if (end == start) break;
        strings.push_back(U(all.substr(start, end - start)));
        start = end + 1;
      }
      return strings;
    }
  }
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (BYTE byte : value.data) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

nlohmann::json Key(const CapturedKey& key) {
  nlohmann::json values = nlohmann::json::array();
  for (const CapturedValue& value : key.values)
    values.push_back({{"name", U(value.name)}, {"type", RegistryTypeName(value.type)}, {"data", Data(value)}});
  return {{"root", U(RootShortName(key.root))}, {"path", U(key.path)}, {"values", std::move(values)}};
}

}  // namespace

nlohmann::json HarvestJson(const CapturedRegistration& registration, const RegistrationSummary& summary) {
  nlohmann::json keys = nlohmann::json::array(), also = nlohmann::json::array();
  for (const CapturedKey& key : registration.keys) keys.push_back(Key(key));
  for (const CapturedKey& key : summary.alsoWritten) also.push_back(Key(key));
  nlohmann::json past = nlohmann::json::array();
  for (const CapturedKey& key : registration.pastRedirection) past.push_back(Key(key));
  nlohmann::json changed = nlohmann::json::array();
  for (const std::wstring& place : registration.changedPastRedirection) changed.push_back(U(place));
  nlohmann::json classes = nlohmann::json::array(), libraries = nlohmann::json::array(),
                 interfaces = nlohmann::json::array();
  for (const RegisteredClass& c : summary.classes) {
    nlohmann::json misc = nlohmann::json::array(), categories = nlohmann::json::array();
    for (const auto& [aspect, status] : c.miscStatus) misc.push_back({{"aspect", U(aspect)}, {"status", status}});
    for (const std::wstring& category : c.categories) categories.push_back(U(category));
    classes.push_back({{"clsid", U(c.clsid)}, {"name", U(c.name)}, {"server", U(c.server)},
                       {"threadingModel", U(c.threadingModel)}, {"progId", U(c.progId)},
                       {"versionIndependentProgId", U(c.versionIndependentProgId)}, {"control", c.control},
                       {"miscStatus", std::move(misc)}, {"typeLib", U(c.typeLib)}, {"version", U(c.version)},
                       {"categories", std::move(categories)}});
  }
  for (const RegisteredTypeLibrary& l : summary.typeLibraries)
    libraries.push_back({{"libid", U(l.libid)}, {"version", U(l.version)}, {"name", U(l.name)},
                         {"locale", U(l.locale)}, {"win32", U(l.win32)}, {"win64", U(l.win64)}, {"flags", U(l.flags)},
                         {"helpDir", U(l.helpDir)}});
  for (const RegisteredInterface& i : summary.interfaces)
    interfaces.push_back({{"iid", U(i.iid)}, {"name", U(i.name)}, {"proxyStubClsid32", U(i.proxyStubClsid32)},
                          {"typeLib", U(i.typeLib)}, {"typeLibVersion", U(i.typeLibVersion)}});
  return {{"schema", 1},
          {"file", U(registration.file)},
          {"machine", MachineName(registration.machine)},
          {"result", ResultText(registration.result)},
          {"complete", registration.complete},
          {"keys", std::move(keys)},
          {"alsoWritten", std::move(also)},
          {"pastRedirection", std::move(past)},
          {"changedPastRedirection", changed},
          {"classes", std::move(classes)},
          {"typeLibraries", std::move(libraries)},
          {"interfaces", std::move(interfaces)}};
}

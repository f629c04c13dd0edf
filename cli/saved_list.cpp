#include "cli/saved_list.h"

#include <windows.h>

#include <set>

#include "cli/control_row.h"
#include "cli/output.h"
#include "common/scoped.h"

namespace {

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text ? text : L"", length);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L'.'))
    message.pop_back();
  return (message.empty() ? "error" : WideToUtf8(message)) + " (" + std::to_string(error) + ")";
}

// The whole file, or why it can't be read.
std::optional<std::string> ReadWholeFile(const std::wstring& path, std::string& error) {
  KernelHandle file(NullIfInvalid(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) {
    DWORD code = GetLastError();
    error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? "missing: there is no such file"
                                                                         : "can't be opened: " + SystemMessage(code);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  while (true) {
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) {
      error = "can't be read: " + SystemMessage(GetLastError());
      return std::nullopt;
    }
    if (read == 0) return bytes;
    bytes.append(buffer, read);
  }
}

// UTF-16 text (Windows PowerShell's redirection writes it, byte order mark first) as UTF-8;
// anything else as it is (the parser skips a UTF-8 byte order mark itself).
std::string AsUtf8(std::string bytes) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE)
    return bytes;
  std::wstring wide((bytes.size() - 2) / 2, L'\0');
  for (size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                   static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
  return WideToUtf8(wide);
}

// The document's view, or 0 when it names none that a list writes.
int ViewOf(const nlohmann::json& document) {
  if (document.contains("view")) {
    const nlohmann::json& view = document["view"];
    return view == 32 || view == 64 ? view.get<int>() : 0;
  }
  const auto architecture = document.find("architecture");
  if (architecture == document.end()) return 0;
  return *architecture == "x64" ? 64 : *architecture == "x86" ? 32 : 0;
}

}  // namespace

std::string ClsidKey(const nlohmann::json& row) {
  std::string key = row[FieldOfKind(FieldKind::Key)->name].get<std::string>();
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

std::optional<SavedList> ReadSavedList(const std::wstring& path, std::string& error) {
  std::optional<std::string> bytes = ReadWholeFile(path, error);
  if (!bytes) return std::nullopt;
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(AsUtf8(std::move(*bytes)));
  } catch (const nlohmann::json::parse_error& e) {
    error = "not JSON: a syntax error at byte " + std::to_string(e.byte);
    return std::nullopt;
  }
  if (!document.is_object()) {
    error = "not a saved list: the document is a JSON " + std::string(document.type_name()) + ", not an object";
    return std::nullopt;
  }
  if (!document.contains("schema")) {
    error = "not a saved list: it has no \"schema\"";
    return std::nullopt;
  }
  if (document["schema"] != 1) {
    error = "another schema: " + document["schema"].dump() + ", and this version reads schema 1";
    return std::nullopt;
  }
  SavedList list;
  list.view = ViewOf(document);
  if (list.view == 0) {
    error = "not a saved list: its \"view\" is not 32 or 64, or its \"architecture\" not \"x64\" or \"x86\"";
    return std::nullopt;
  }
  if (!document.contains("controls") || !document["controls"].is_array()) {
    error = "not a saved list: it has no \"controls\" array";
    return std::nullopt;
  }
  std::set<std::string> seen;
  const std::string key = FieldOfKind(FieldKind::Key)->name;
  for (size_t i = 0; i < document["controls"].size(); ++i) {
    const nlohmann::json& row = document["controls"][i];
    if (!row.is_object() || !row.contains(key) || !row[key].is_string()) {
      error =
          "not a saved list: \"controls\"[" + std::to_string(i) + "] is not an object with a \"" + key + "\" string";
      return std::nullopt;
    }
    if (!seen.insert(ClsidKey(row)).second) {
      error = "not a saved list: " + row[key].get<std::string>() + " is listed twice";
      return std::nullopt;
    }
  }
  list.controls = std::move(document["controls"]);
  return list;
}

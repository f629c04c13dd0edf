#include "cli/saved/saved_list.h"

#include <windows.h>

#include <set>

#include "cli/output/control_row.h"
#include "cli/output/output.h"
#include "common/guid_text.h"
#include "common/scoped.h"

namespace {

// The whole file, or why it can't be read.
std::optional<std::string> ReadWholeFile(const std::wstring& path, std::string& error) {
  KernelHandle file(NullIfInvalid(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) {
    DWORD code = GetLastError();
    error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? "missing: there is no such file"
                                                                         : "can't be opened: " + SystemErrorText(code);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  while (true) {
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) {
      error = "can't be read: " + SystemErrorText(GetLastError());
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

// Deeper than any saved list nests, and shallow enough that comparing and writing its values
// (which recurse) stays well inside the stack.
constexpr size_t kMaxDepth = 64;

// The parser's own document builder, which also keeps where and why it stopped, and stops at a
// nesting deeper than kMaxDepth; it never throws.
class DocumentReader : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  explicit DocumentReader(nlohmann::json& document) : json_sax_dom_parser(document, false) {}

  bool start_object(size_t elements) { return Deeper() && json_sax_dom_parser::start_object(elements); }
  bool start_array(size_t elements) { return Deeper() && json_sax_dom_parser::start_array(elements); }
  bool end_object() { return --depth_, json_sax_dom_parser::end_object(); }
  bool end_array() { return --depth_, json_sax_dom_parser::end_array(); }

  template <class Exception>
  bool parse_error(size_t byte, const std::string& token, const Exception& exception) {
    // 101 is the syntax's, 406 a number that no double holds, 408 a size past the library's.
    const char* what = exception.id == 406 ? "a number out of range" : exception.id == 101 ? "a syntax error"
                                                                                         : "an error";
    error_ = "not JSON: " + std::string(what) + " at byte " + std::to_string(byte);
    return json_sax_dom_parser::parse_error(byte, token, exception);
  }

  const std::string& Error() const { return error_; }

 private:
  bool Deeper() {
    if (++depth_ <= kMaxDepth) return true;
    error_ = "not a saved list: its values nest deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }

  size_t depth_ = 0;
  std::string error_;
};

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
  DocumentReader reader(document);
  // Whatever else the library may throw (it documents none for a parse without exceptions).
  try {
    if (!nlohmann::json::sax_parse(AsUtf8(std::move(*bytes)), &reader)) {
      error = reader.Error().empty() ? "not JSON" : reader.Error();
      return std::nullopt;
    }
  } catch (const nlohmann::json::exception& e) {
    error = std::string("not JSON: ") + e.what();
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
    const std::string& clsid = row["clsid"].get_ref<const std::string&>();
    CLSID parsed{};
    if (!ParseBracedClsid(Utf8ToWide(clsid), &parsed)) {
      error = "not a saved list: row " + std::to_string(i + 1) + "'s clsid " + row["clsid"].dump() + " is not a CLSID";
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

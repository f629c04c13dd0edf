#include "cli/worker_protocol.h"

#include <charconv>
#include <vector>

#include "common/guid_text.h"
#include "common/text.h"
#include "common/utf8.h"

namespace {

// The fields of a line at its separators, at most limit of them: the last takes the rest.
std::vector<std::string_view> Fields(std::string_view line, size_t limit = SIZE_MAX) {
  // The result is never empty, so callers may read fields[0] unchecked: an empty line gives one
  // empty field. Two spaces in a row give an empty field between them. With limit 3, "iface {IID}
  // My Name" gives three fields, the last being "My Name".
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < limit) {
    size_t space = line.find(' ');
    if (space == std::string_view::npos) break;
    fields.push_back(line.substr(0, space));
    line.remove_prefix(space + 1);
  }
  fields.push_back(line);
  return fields;
}

// A decimal number that fits an int, with a minus sign or none and no other character.
std::optional<int> Decimal(std::string_view field) {
  int value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// Eight hexadecimal digits.
std::optional<DWORD> Hex(std::string_view field) {
  DWORD value = 0;
  if (field.size() != 8) return std::nullopt;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

std::optional<GUID> Braced(std::string_view field) {
  GUID guid{};
  // Two braces, 32 digits and four hyphens make 38 characters. With ASCII alone let through, the
  // wide text has as many characters as the field has bytes.
  if (field.size() != 38 || !IsAscii(field) || !ParseBracedClsid(Utf8ToWide(field), &guid)) return std::nullopt;
  return guid;
}

std::string HexField(DWORD value) { return FormattedText("%08lX", static_cast<unsigned long>(value)); }

// Indexed by ProbeLine::Kind when writing and searched by it when reading, so the order must stay
// that of the enumeration, and the 4 in ReadProbeLine the number of entries.
constexpr const char* kProbeKeywords[] = {"created", "iface", "done", "nocreate"};

}  // namespace

std::string StartLine(std::string_view clsid) { return "start " + std::string(clsid); }

std::optional<std::string> ReadStartLine(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line);
  if (fields.size() != 2 || fields[0] != "start" || !Braced(fields[1])) return std::nullopt;
  return std::string(fields[1]);
}

std::string LibraryLine(const LibraryCheck& check) {
  if (check.status == LibraryStatus::Ok) return "ok " + std::to_string(check.types.value_or(0));
  return "error " + std::to_string(check.code.value_or(ERR_LOAD_LIBRARY));
}

std::optional<LibraryCheck> ReadLibraryLine(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line);
  if (fields.size() != 2) return std::nullopt;
  std::optional<int> number = Decimal(fields[1]);
  if (!number) return std::nullopt;
  if (fields[0] == "ok" && *number >= 0) return LibraryLoaded(*number);
  if (fields[0] == "error" && *number < 0) return LibraryFailed(*number);
  return std::nullopt;
}

std::string SafetyLine(const ObjectSafety& safety) {
  if (FAILED(safety.created)) return "nocreate " + HexField(static_cast<DWORD>(safety.created));
  if (!safety.implemented) return "safety none";
  std::string line = "safety";
  for (const InterfaceSafety* options : {&safety.dispatch, &safety.persistPropertyBag})
    line += " " + HexField(static_cast<DWORD>(options->result)) + " " + HexField(options->supported) + " " +
            HexField(options->enabled);
  return line;
}

std::optional<ObjectSafety> ReadSafetyLine(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line);
  ObjectSafety safety;
  if (fields.size() == 2 && fields[0] == "nocreate") {
    std::optional<DWORD> created = Hex(fields[1]);
    // A success code contradicts the keyword, so "nocreate 00000000" is no answer.
    if (!created || SUCCEEDED(static_cast<HRESULT>(*created))) return std::nullopt;
    safety.created = static_cast<HRESULT>(*created);
    return safety;
  }
  if (fields.empty() || fields[0] != "safety") return std::nullopt;
  safety.created = S_OK;
  if (fields.size() == 2 && fields[1] == "none") return safety;
  if (fields.size() != 7) return std::nullopt;
  safety.implemented = true;
  InterfaceSafety* answers[] = {&safety.dispatch, &safety.persistPropertyBag};
  // The keyword and two groups of three make the 7 fields: for i = 0 the group is fields 1, 2 and
  // 3, for i = 1 fields 4, 5 and 6. The order of answers must be the one that SafetyLine writes.
  for (size_t i = 0; i < 2; ++i) {
    std::optional<DWORD> result = Hex(fields[1 + 3 * i]), supported = Hex(fields[2 + 3 * i]),
                         enabled = Hex(fields[3 + 3 * i]);
    if (!result || !supported || !enabled) return std::nullopt;
    *answers[i] = {static_cast<HRESULT>(*result), *supported, *enabled};
  }
  return safety;
}

std::string WriteProbeLine(const ProbeLine& line) {
  std::string text = kProbeKeywords[static_cast<int>(line.kind)];
  if (line.kind == ProbeLine::Kind::NotCreated) return text + " " + HexField(static_cast<DWORD>(line.created));
  if (line.kind != ProbeLine::Kind::Interface) return text;
  // One line each: a name can't carry a line break into the next.
  std::string name = line.name;
  for (char& c : name)
    if (c == '\r' || c == '\n') c = ' ';
  // The name goes last because it may hold spaces. An empty name still leaves the space before it,
  // which gives ReadProbeLine its third field.
  return text + " " + GuidText(line.iid) + " " + name;
}

std::optional<ProbeLine> ReadProbeLine(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line, 3);
  for (int kind = 0; kind < 4; ++kind) {
    if (fields[0] != kProbeKeywords[kind]) continue;
    ProbeLine read;
    read.kind = static_cast<ProbeLine::Kind>(kind);
    if (read.kind == ProbeLine::Kind::NotCreated) {
      std::optional<DWORD> created = fields.size() == 2 ? Hex(fields[1]) : std::nullopt;
      if (!created || SUCCEEDED(static_cast<HRESULT>(*created))) return std::nullopt;
      read.created = static_cast<HRESULT>(*created);
      return read;
    }
    if (read.kind != ProbeLine::Kind::Interface) {
      // "created" and "done" stand alone: a word after them makes a second field and refuses the
      // line.
      if (fields.size() != 1) return std::nullopt;
      return read;
    }
    std::optional<GUID> iid = fields.size() == 3 ? Braced(fields[1]) : std::nullopt;
    if (!iid) return std::nullopt;
    read.iid = *iid;
    read.name = fields[2];
    return read;
  }
  return std::nullopt;
}

std::string UnreadableAnswer(std::string_view line) {
  return "the worker's answer can't be read: " + std::string(line);
}

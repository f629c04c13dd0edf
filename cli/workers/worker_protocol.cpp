#include "cli/workers/worker_protocol.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <vector>

#include "common/guid_text.h"
#include "common/text.h"
#include "common/utf8.h"

namespace {

// The fields of a line at its separators, at most limit of them: the last takes the rest.
std::vector<std::string_view> Fields(std::string_view line, size_t limit = SIZE_MAX) {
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

// A decimal number that fits the type, with a minus sign (a signed type's only) or none and no
// other character.
template <typename Integer = int>
std::optional<Integer> Decimal(std::string_view field) {
  Integer value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// Exactly that many hexadecimal digits (eight at most).
std::optional<DWORD> Hex(std::string_view field, size_t digits = 8) {
  DWORD value = 0;
  if (field.size() != digits) return std::nullopt;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

std::optional<GUID> Braced(std::string_view field) {
  GUID guid{};
  if (field.size() != 38 || !IsAscii(field) || !ParseBracedClsid(Utf8ToWide(field), &guid)) return std::nullopt;
  return guid;
}

std::string HexField(DWORD value) { return FormattedText("%08lX", static_cast<unsigned long>(value)); }

// A fact as 1 or 0, or -1 when it isn't known.
std::string FlagField(const std::optional<bool>& fact) { return fact ? (*fact ? "1" : "0") : "-1"; }

bool ReadFlag(std::string_view field, std::optional<bool>& fact) {
  if (field == "-1") {
    fact.reset();
    return true;
  }
  if (field != "0" && field != "1") return false;
  fact = field == "1";
  return true;
}

constexpr const char* kProbeKeywords[] = {"created", "iface", "done", "nocreate"};

}  // namespace

std::string StartLine(std::string_view clsid) { return "start " + std::string(clsid); }

std::optional<std::string> ReadStartLine(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line);
  if (fields.size() != 2 || fields[0] != "start" || fields[1].size() < 38 || !Braced(fields[1].substr(0, 38)))
    return std::nullopt;
  // A library's key goes on with its version and locale: "#1.0#409".
  if (fields[1].size() > 38 && (fields[1][38] != '#' || fields[1].find_first_not_of("#.0123456789abcdef", 38) !=
                                                           std::string_view::npos))
    return std::nullopt;
  return std::string(fields[1]);
}

std::string LibraryLine(const LibraryCheck& check) {
  if (check.status == LibraryStatus::Ok) return "ok " + std::to_string(check.types.value_or(0));
  const Outcome error = check.error.value_or(ERR_LOAD_LIBRARY);
  std::string line = "error " + std::to_string(error.Code());
  if (std::optional<long> platform = error.PlatformCode()) line += " " + HexField(static_cast<DWORD>(*platform));
  return line;
}

std::optional<LibraryCheck> ReadLibraryLine(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line);
  if (fields.size() != 2 && fields.size() != 3) return std::nullopt;
  std::optional<int> number = Decimal(fields[1]);
  if (!number) return std::nullopt;
  if (fields[0] == "ok" && *number >= 0 && fields.size() == 2) return LibraryLoaded(*number);
  if (fields[0] != "error" || *number >= 0) return std::nullopt;
  const ErrorCode code = static_cast<ErrorCode>(*number);
  if (fields.size() == 2) return LibraryFailed(code);
  std::optional<DWORD> platform = Hex(fields[2]);
  if (!platform) return std::nullopt;
  return LibraryFailed({code, static_cast<long>(*platform)});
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

std::string ActivationContextLine(DWORD error) { return "actctx " + std::to_string(error); }

std::optional<DWORD> ReadActivationContextLine(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line);
  if (fields.size() != 2 || fields[0] != "actctx") return std::nullopt;
  return Decimal<DWORD>(fields[1]);
}

std::string LibraryIdentityLine(const LibraryIdentity& identity) {
  return "typelib " + HexField(static_cast<DWORD>(identity.loaded)) + " " + GuidText(identity.libid) + " " +
         FormattedText("%04X %04X %d", unsigned{identity.major}, unsigned{identity.minor},
                       identity.declaresClass ? 1 : 0);
}

std::optional<LibraryIdentity> ReadLibraryIdentityLine(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line);
  if (fields.size() != 6 || fields[0] != "typelib") return std::nullopt;
  std::optional<DWORD> loaded = Hex(fields[1]), major = Hex(fields[3], 4), minor = Hex(fields[4], 4);
  std::optional<GUID> libid = Braced(fields[2]);
  if (!loaded || !libid || !major || !minor || (fields[5] != "0" && fields[5] != "1")) return std::nullopt;
  LibraryIdentity identity;
  identity.loaded = static_cast<HRESULT>(*loaded);
  identity.libid = *libid;
  identity.major = static_cast<WORD>(*major);
  identity.minor = static_cast<WORD>(*minor);
  identity.declaresClass = fields[5] == "1";
  return identity;
}

std::string CreationLine(const Creation& creation) {
  return "create " + std::to_string(creation.loadError) + " " + HexField(static_cast<DWORD>(creation.classObject)) +
         " " + FlagField(creation.licenceVerified) + " " + FlagField(creation.runtimeKey) + " " +
         HexField(static_cast<DWORD>(creation.instance));
}

std::optional<Creation> ReadCreationLine(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line);
  if (fields.size() != 6 || fields[0] != "create") return std::nullopt;
  std::optional<DWORD> loadError = Decimal<DWORD>(fields[1]), classObject = Hex(fields[2]), instance = Hex(fields[5]);
  Creation creation;
  if (!loadError || !classObject || !instance || !ReadFlag(fields[3], creation.licenceVerified) ||
      !ReadFlag(fields[4], creation.runtimeKey))
    return std::nullopt;
  creation.loadError = *loadError;
  creation.classObject = static_cast<HRESULT>(*classObject);
  creation.instance = static_cast<HRESULT>(*instance);
  return creation;
}

std::string UnreadableAnswer(std::string_view line) {
  return "the worker's answer can't be read: " + std::string(line);
}

std::string SearchLine(const SearchAnswer& answer) {
  if (FAILED(answer.result)) return "unread " + HexField(static_cast<DWORD>(answer.result));
  nlohmann::json matches = nlohmann::json::array();
  for (const NameMatch& match : answer.library.matches) matches.push_back({match.type, match.member, match.parameter});
  nlohmann::json found = {answer.library.name, answer.library.major, answer.library.minor, std::move(matches)};
  return "found " + found.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SearchAnswer> ReadSearchLine(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line, 2);
  if (fields.size() != 2) return std::nullopt;
  SearchAnswer answer;
  if (fields[0] == "unread") {
    std::optional<DWORD> result = Hex(fields[1]);
    if (!result || SUCCEEDED(static_cast<HRESULT>(*result))) return std::nullopt;
    answer.result = static_cast<HRESULT>(*result);
    return answer;
  }
  if (fields[0] != "found") return std::nullopt;
  try {
    nlohmann::json found = nlohmann::json::parse(fields[1]);
    answer.library.name = found.at(0).get<std::string>();
    answer.library.major = found.at(1).get<WORD>();
    answer.library.minor = found.at(2).get<WORD>();
    for (const nlohmann::json& match : found.at(3))
      answer.library.matches.push_back(
          {match.at(0).get<std::string>(), match.at(1).get<std::string>(), match.at(2).get<std::string>()});
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return answer;
}

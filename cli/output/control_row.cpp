#include "cli/output/control_row.h"

#include <windows.h>

#include <algorithm>

#include "cli/output/exit_codes.h"
#include "common/text.h"
#include "common/utf8.h"

namespace {

using Json = nlohmann::json;

Json Optional(const auto& value) { return value ? Json(*value) : Json(nullptr); }

struct OptionName {
  DWORD bit;
  const char* name;
};

constexpr OptionName kOptions[] = {
    {0x1, "INTERFACESAFE_FOR_UNTRUSTED_CALLER"},
    {0x2, "INTERFACESAFE_FOR_UNTRUSTED_DATA"},
    {0x4, "INTERFACE_USES_DISPEX"},
    {0x8, "INTERFACE_USES_SECURITY_MANAGER"},
};

// The options' names; the bits that have none as one hexadecimal number.
Json OptionNames(DWORD options) {
  Json names = Json::array();
  DWORD rest = options;
  for (const OptionName& option : kOptions) {
    if (options & option.bit) names.push_back(option.name);
    rest &= ~option.bit;
  }
  if (rest) names.push_back(FormattedText("0x%lX", static_cast<unsigned long>(rest)));
  return names;
}

Json InterfaceSafetyJson(const InterfaceSafety& safety) {
  if (FAILED(safety.result)) return {{"error", FormattedText("0x%08lX", static_cast<unsigned long>(safety.result))}};
  return {{"supported", OptionNames(safety.supported)}, {"enabled", OptionNames(safety.enabled)}};
}

Json SafetyJson(const ControlHealth& row) {
  if (!row.objectSafety) return nullptr;
  const SafetyProbe& probe = *row.objectSafety;
  if (!probe.answer) return {{"error", probe.failure}};
  const ObjectSafety& answer = *probe.answer;
  if (FAILED(answer.created))
    return {{"error", "no instance can be created (" + PlatformCodeText(answer.created) + ")"},
            {"platformCode", PlatformCodeText(answer.created)}};
  if (!answer.implemented) return {{"implemented", false}};
  return {{"implemented", true},
          {"dispatch", InterfaceSafetyJson(answer.dispatch)},
          {"persistPropertyBag", InterfaceSafetyJson(answer.persistPropertyBag)}};
}

Json ProblemsJson(const ControlHealth& row) {
  Json problems = Json::array();
  for (Problem problem : row.problems) problems.push_back(ProblemText(problem));
  return problems;
}

using enum FieldKind;
using enum FilledBy;

constexpr RowField kFields[] = {
    {"clsid", Key, Listing, [](const ControlHealth& r) { return Json(r.clsidText); }, {1}},
    {"name", Name, Listing, [](const ControlHealth& r) { return Json(r.name); }, {6}},
    {"server", Text, Listing, [](const ControlHealth& r) { return Json(r.server); }},
    {"serverExpanded", Text, Listing, [](const ControlHealth& r) { return Json(r.serverExpanded); }, {5}},
    {"threadingModel", Text, Listing, [](const ControlHealth& r) { return Json(r.threadingModel); }},
    {"progId", Text, Listing, [](const ControlHealth& r) { return Optional(r.progId); }},
    {"progIdMatches", Flag, Listing, [](const ControlHealth& r) { return Optional(r.progIdMatches); }},
    {"serverExists", Flag, Listing, [](const ControlHealth& r) { return Json(r.serverExists); }},
    {"serverMachine", Text, Listing, [](const ControlHealth& r) { return Optional(r.serverMachine); }},
    {"bitnessMatches", Flag, Listing, [](const ControlHealth& r) { return Optional(r.bitnessMatches); }},
    {"killBit", Flag, Listing, [](const ControlHealth& r) { return Json(r.killBit); }, {3, 3, "K"}},
    {"safeForScripting", Flag, Listing, [](const ControlHealth& r) { return Json(r.safeForScripting); }, {3, 1, "S"}},
    {"safeForInitializing", Flag, Listing, [](const ControlHealth& r) { return Json(r.safeForInitializing); },
     {3, 2, "I"}},
    {"status", Status, Check, [](const ControlHealth& r) { return Json(LibraryStatusText(r.library.status)); }, {2}},
    {"code", Number, Check, [](const ControlHealth& r) {
       return r.library.error ? Json(static_cast<int>(r.library.error->Code())) : Json(nullptr);
     }, {2, 2}},
    {"platformCode", Text, Check, [](const ControlHealth& r) {
       std::optional<long> platform = r.library.error ? r.library.error->PlatformCode() : std::nullopt;
       return platform ? Json(PlatformCodeText(*platform)) : Json(nullptr);
     }},
    {"message", Text, Check, [](const ControlHealth& r) { return Optional(r.library.message); }},
    {"types", Number, Check, [](const ControlHealth& r) { return Optional(r.library.types); }, {2, 1, " types"}},
    {"missingDependencies", Words, Check, [](const ControlHealth& r) { return Optional(r.missingDependencies); }},
    {"typeLibRegistered", Flag, Check, [](const ControlHealth& r) { return Optional(r.typeLibRegistered); }},
    {"officeKillBit", Flag, Check, [](const ControlHealth& r) { return Optional(r.officeKillBit); }},
    {"hive", Text, Check, [](const ControlHealth& r) { return Optional(r.hive); }},
    {"objectSafety", Record, Probe, SafetyJson},
    {"problems", Words, Listing, ProblemsJson, {4}},
};

Json ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &length) ? Json(WideToUtf8(std::wstring_view(name, length))) : Json(nullptr);
}

Json CollectedNow() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  return FormattedText("%04d-%02d-%02dT%02d:%02d:%02dZ", int{now.wYear}, int{now.wMonth}, int{now.wDay}, int{now.wHour},
                       int{now.wMinute}, int{now.wSecond});
}

constexpr DocumentField kCollection[] = {{"computer", ComputerName}, {"collected", CollectedNow}};

// "!": safe for scripting (marked so, or by what IObjectSafety answered) and no kill bit.
const char* ScriptableMark(const ControlHealth& r) { return ScriptableWithoutKillBit(r) ? "!" : "-"; }

using enum GivesWay;

constexpr TextColumn kColumns[] = {{"CLSID", "", No, nullptr},         {"STATUS", "", No, nullptr},
                                   {"MARKS", "", No, ScriptableMark},  {"PROBLEMS", "-", No, nullptr},
                                   {"SERVER", "-", InMiddle, nullptr}, {"NAME", "", AtEnd, nullptr}};

}  // namespace

std::span<const RowField> RowFields() { return kFields; }

std::span<const TextColumn> TextColumns() { return kColumns; }

std::span<const DocumentField> CollectionFields() { return kCollection; }

const RowField* FieldOfKind(FieldKind kind) {
  auto found = std::find_if(std::begin(kFields), std::end(kFields), [&](const RowField& f) { return f.kind == kind; });
  return found != std::end(kFields) ? found : nullptr;
}

const RowField* FieldNamed(std::string_view name) {
  auto found = std::find_if(std::begin(kFields), std::end(kFields), [&](const RowField& f) { return f.name == name; });
  return found != std::end(kFields) ? found : nullptr;
}

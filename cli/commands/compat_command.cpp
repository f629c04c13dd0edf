#include "cli/commands/compat_command.h"

#include "cli/command_line/command.h"

#include <array>
#include <optional>

#include "cli/workers/crash_report.h"
#include "cli/saved/dump_reader.h"
#include "cli/output/exit_codes.h"
#include "cli/commands/idl_command.h"
#include "cli/output/json_output.h"
#include "discovery/target_resolution.h"
#include "common/guid_text.h"
#include "present/library_compat.h"

namespace {

using Json = nlohmann::json;

constexpr int kExitBreaking = 3;

struct Side {
  FullLibrary library;
  std::string file;  // the library's file, or the dump file read
};

// The side's library: a file that dump wrote (known by its content, whatever its name), else a
// TARGET as show takes it. Null, with the reason on err, when it can't be read.
std::optional<Side> ReadSide(const std::wstring& text, Output& err) {
  Side side;
  if (IsExistingFile(text) && IsJsonFile(text)) {
    std::string error;
    std::optional<FullLibrary> library = ReadDumpFile(text, error);
    if (!library) {
      Fail(err, WideToUtf8(text) + ": " + error);
      return std::nullopt;
    }
    side.library = std::move(*library);
    side.file = WideToUtf8(text);
    return side;
  }
  if (ReadTargetLibrary(text, side.library, err) != EXIT_OK) return std::nullopt;
  std::string unused;
  if (std::optional<Target> target = ResolveTarget(text, unused)) side.file = TargetFile(*target);
  return side;
}

Json Version(WORD major, WORD minor) { return {{"major", major}, {"minor", minor}}; }

Json Identity(const Side& side) {
  return {{"guid", GuidText(side.library.guid)},
          {"version", Version(side.library.majorVersion, side.library.minorVersion)},
          {"name", side.library.name},
          {"file", side.file}};
}

Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

// The differences in the order they are written: by class, the most harmful first, each class
// in the library's order, a class's differences listed apart (by name) after the others.
std::vector<const CompatDifference*> Ordered(const std::vector<CompatDifference>& differences) {
  std::vector<const CompatDifference*> ordered;
  ordered.reserve(differences.size());
  for (CompatClass kind : {CompatClass::Breaking, CompatClass::Extends, CompatClass::Compatible, CompatClass::Cosmetic})
    for (bool byName : {false, true})
      for (const CompatDifference& d : differences)
        if (d.kind == kind && d.byName == byName) ordered.push_back(&d);
  return ordered;
}

}  // namespace

int RunCompat(const CompatOptions& options, Output& out, Output& err) {
  SetCrashExitCode(EXIT_TROUBLE);  // a library that crashes the loader is an input that can't be read
  std::optional<Side> sides[2];
  const std::wstring* texts[2] = {&options.older, &options.newer};
  for (int i = 0; i < 2; ++i)
    if (!(sides[i] = ReadSide(*texts[i], err))) return EXIT_TROUBLE;
  const std::vector<CompatDifference> differences = CompatibilityDifferences(sides[0]->library, sides[1]->library);
  const std::vector<const CompatDifference*> ordered = Ordered(differences);
  std::array<size_t, 4> counts{};
  size_t byName = 0;
  for (const CompatDifference& d : differences) {
    ++counts[static_cast<size_t>(d.kind)];
    byName += d.byName;
  }

  const char* names[] = {"breaking", "extends", "compatible", "cosmetic"};
  if (options.json) {
    Json list = Json::array();
    for (const CompatDifference* d : ordered) {
      Json entry = {{"class", CompatClassName(d->kind)},
                    {"type", TextOrNull(d->type)},
                    {"member", TextOrNull(d->member)},
                    {"param", TextOrNull(d->param)},
                    {"field", TextOrNull(d->field)},
                    {"old", d->hasOld ? Json(d->oldValue) : Json()},
                    {"new", d->hasNew ? Json(d->newValue) : Json()},
                    {"text", d->text}};
      if (d->byName) entry["byName"] = true;
      list.push_back(std::move(entry));
    }
    Json countsJson = Json::object();
    for (size_t i = 0; i < counts.size(); ++i) countsJson[names[i]] = counts[i];
    WriteJson({{"schema", 1},
               {"old", Identity(*sides[0])},
               {"new", Identity(*sides[1])},
               {"differences", std::move(list)},
               {"counts", std::move(countsJson)}},
              out);
  } else if (!differences.empty()) {
    for (const CompatDifference* d : ordered)
      out.Utf8(std::string(CompatClassName(d->kind)) + (d->byName ? " (by name): " : ": ") + d->text + "\r\n");
    std::string summary;
    for (size_t i = 0; i < counts.size(); ++i) {
      if (i) summary += ", ";
      summary += std::to_string(counts[i]) + " " + names[i];
      if (i == static_cast<size_t>(CompatClass::Compatible) && byName)
        summary += " (" + std::to_string(byName) + " by name)";
    }
    out.Utf8(summary + "\r\n");
  }
  if (!out.Flush()) {
    Fail(err, "the output could not be written");
    return EXIT_TROUBLE;
  }
  if (counts[0] || (options.strict && counts[1])) return kExitBreaking;
  if (counts[1] || counts[2]) return EXIT_DIFFERENT;
  return EXIT_OK;
}

namespace {

constexpr OptionDeclaration kCompatOptions[] = {
    {"OLD", OptionKind::Argument},
    {"NEW", OptionKind::Argument},
    {"--json", OptionKind::Flag},
    {"--strict", OptionKind::Flag},
};

int RunCompatCommand(const GivenArguments& given, Output& out, Output& err) {
  CompatOptions options;
  options.older = given.Wide("OLD");
  options.newer = given.Wide("NEW");
  options.json = given.Flag("--json");
  options.strict = given.Flag("--strict");
  return RunCompat(options, out, err);
}

}  // namespace

extern const Command compatCommand = {
    {"compat", "Does a new version of a library break programs built against the old one?",
     "compat OLD NEW [--json] [--strict]",
     R"(  OLD       the released library: a TARGET, or a file that dump wrote
  NEW       its new version: a TARGET, or a file that dump wrote
  --json    write one JSON document instead of text
  --strict  count an interface that gains methods as breaking (its implementers)
)",
     R"(Exit codes: 0 the same library (cosmetic differences allowed); 1 its differences are
compatible or extend interfaces; 3 some difference breaks programs built against OLD (extending
ones too with --strict); 2 usage error, or an input that can't be read.
)",
     R"(ctrlscope-cli compat stdole2.json C:\Windows\System32\stdole2.tlb
ctrlscope-cli compat stdole2.json C:\Windows\System32\stdole2.tlb --strict --json
)"},
    kCompatOptions, RunCompatCommand, kTakesTarget};

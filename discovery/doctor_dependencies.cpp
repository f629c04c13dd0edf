// Step 3: the DLLs the server needs, found as the view's loader finds them, and its manifest.
#include <set>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "discovery/doctor_steps.h"
#include "discovery/loader_search.h"

namespace {

// Bounds on the walk. Files count when they are read as a node, so the platform's DLLs use none of
// the thousand. The server has depth 0, so the deepest files walked have depth 31.
constexpr size_t kMostFiles = 1000;
constexpr int kMostDepth = 32;
constexpr DWORD kSxsCantGenerate = 14001;  // ERROR_SXS_CANT_GEN_ACTCTX

struct Pending {
  std::wstring file;
  std::string chain;  // how the server needs it: ", needed by a.dll, needed by b.ocx"
  int depth = 0;
};

// Folds ASCII only, which makes names differing in case, such as A.DLL and a.dll, one entry in the
// seen set.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Only for messages: it names the folders handed to FindDependency.
std::string FolderList(const std::wstring& serverFolder, const LoaderFolders& folders) {
  std::string list;
  for (const std::wstring* folder : {&serverFolder, &folders.system, &folders.system16, &folders.windows})
    list += (list.empty() ? "" : ", ") + WideToUtf8(*folder);
  return list + " or PATH";
}

// The Windows folder itself is left out, so a DLL found there is walked like one of the control's
// own.
bool InSystemFolders(const std::wstring& file, const LoaderFolders& folders) {
  const std::wstring folder = FolderOf(file);
  return SameFolder(folder, folders.system) || SameFolder(folder, folders.system16);
}

void CheckManifest(const ServerFound& server, const PeFacts& facts, RegistryView view, DoctorHelpers& helpers,
                   StepFindings& findings) {
  if (!facts.manifestAssemblies) return;
  const std::string name = WideToUtf8(FileNameOf(server.file));
  std::string unavailable;
  std::optional<DWORD> made = helpers.ActivationContext(server.viewPath, view, &unavailable);
  if (!made) {
    findings.Add(StepStatus::Warn, "the manifest of " + name + " can't be checked: " + unavailable,
                 "put the other architecture's ctrlscope-cli beside this one (as the release zip has it)");
    return;
  }
  std::string assemblies;
  for (const std::string& assembly : *facts.manifestAssemblies) assemblies += (assemblies.empty() ? "" : ", ") + assembly;
  if (*made == 0) {
    findings.Add(StepStatus::Ok, "the manifest of " + name + " activates" +
                                     (assemblies.empty() ? std::string() : " (" + assemblies + ")"));
    return;
  }
  const std::string cause = *made == kSxsCantGenerate ? "the platform can't find all of them"
                                                      : "the platform can't make its context (error " +
                                                            std::to_string(*made) + ")";
  findings.Add(StepStatus::Fail,
               "the manifest of " + name + " depends on " + (assemblies.empty() ? "no assembly" : assemblies) + ": " + cause,
               "install the side-by-side assemblies it names (the redistributable of the runtime, " +
                   std::string(BitsName(view)) + ")");
}

}  // namespace

// Walks the import tables from the server outward with a stack, resolving each name once. A DLL
// found outside the system folders and fit for the view is pushed, to have its own imports walked
// in turn. The missing list, which may be null, receives load-time imports alone, so a
// delay-loaded DLL that isn't found is reported but not listed there.
DoctorStep DependencyStep(const ServerFound& server, RegistryView view, DoctorHelpers& helpers, DoctorFiles& files,
                          std::vector<std::string>* missing) {
  StepFindings findings("dependencies");
  const LoaderFolders folders = FoldersOfView(view);
  const std::wstring serverFolder = FolderOf(server.file);
  std::set<std::string> seen;  // lower-case names already resolved
  std::vector<Pending> pending = {{server.file, {}, 0}};
  size_t walked = 0, platform = 0, found = 0;
  bool bounded = false;
  while (!pending.empty()) {
    // Moved out rather than referred to, since the pushes below may reallocate the vector.
    Pending current = std::move(pending.back());
    pending.pop_back();
    if (walked >= kMostFiles || current.depth >= kMostDepth) {
      // Goes on instead of stopping: past the depth limit only this branch is dropped and
      // shallower files are still walked, while past the file limit the rest drains away.
      bounded = true;
      continue;
    }
    ++walked;
    // This reference stays valid while more files are read below, because the cache is a std::map,
    // whose insertions don't move its entries.
    const PeFacts& facts = files.Read(current.file);
    // Builds the chain from the nearest file back to the server. When server.ocx needs a.dll and
    // that needs b.dll, the text for b.dll is "b.dll, needed by a.dll, needed by server.ocx".
    const std::string by = " by " + WideToUtf8(FileNameOf(current.file)) + current.chain;
    const struct {
      const std::vector<std::string>* names;
      bool delayed;
    } tables[] = {{&facts.imports, false}, {&facts.delayImports, true}};
    // The normal imports come first, so a name that a file has in both tables is reported as
    // needed, not as delay-loaded.
    for (const auto& table : tables) {
      for (const std::string& name : *table.names) {
        // The seen set also ends cycles: when a.dll and b.dll import each other, the second
        // mention of either is passed over. API set names aren't looked for as files.
        if (IsApiSetName(name) || !seen.insert(Lower(name)).second) continue;
        FoundDll where = FindDependency(name, serverFolder, folders);
        const std::string how = (table.delayed ? ", delay-loaded" : ", needed") + by;
        const std::string needed = name + how;
        if (where.where == FoundDll::Where::Nowhere) {
          const std::string remedy =
              "install " + name + " beside the server or in the system folder (the control's setup brings it)";
          // A missing normal import stops the load itself, hence a failure below; a delay-loaded
          // DLL is looked for only when it is first used, hence a warning.
          if (table.delayed) {
            findings.Add(StepStatus::Warn, needed + ", is found in none of: " + FolderList(serverFolder, folders) +
                                               " (it fails when first called)",
                         remedy);
          } else {
            findings.Add(StepStatus::Fail, needed + ", is found in none of: " + FolderList(serverFolder, folders), remedy);
            if (missing) missing->push_back(name);
          }
          continue;
        }
        ++found;
        // Only a warning, and the DLL is still checked and walked below, since this PATH does lead
        // to it.
        if (where.where == FoundDll::Where::Path)
          findings.Add(StepStatus::Warn, needed + ", is found only on PATH (" + WideToUtf8(where.file) + ")",
                       "install " + name + " beside the server: a host started with another PATH won't find it");
        if (InSystemFolders(where.file, folders)) {
          ++platform;  // the platform's own: what it needs is not the control's problem
          continue;
        }
        const PeFacts& dependency = files.Read(where.file);
        // A file that can't be opened has pe false as well and is reported as no DLL. One that
        // fails here isn't walked, though it was already counted as found.
        if (!dependency.pe || !MachineFitsView(dependency.machine, view)) {
          findings.Add(StepStatus::Fail,
                       WideToUtf8(where.file) + how + ", is " +
                           (dependency.pe ? MachineDll(dependency) : std::string("no DLL")) + ": " + BitsName(view) +
                           " processes can't load it",
                       std::string("install the ") + BitsName(view) + " build of " + name);
          continue;
        }
        pending.push_back({where.file, ", needed" + by, current.depth + 1});
      }
    }
    // Depth 0 is the server itself, so the manifests of its dependencies aren't checked.
    if (current.depth == 0) CheckManifest(server, facts, view, helpers, findings);
  }
  if (bounded)
    findings.Add(StepStatus::Warn, "more than " + std::to_string(kMostFiles) + " files or " + std::to_string(kMostDepth) +
                                       " levels of dependencies: the rest is not walked",
                 "check the rest with a dependency walker");
  // Ok has the lowest rank of the findings made here, so adding it last can't hide a warning or
  // failure. It appends the totals, and makes the step Ok when nothing else was found.
  findings.Add(StepStatus::Ok, std::to_string(found) + " DLLs found (" + std::to_string(platform) +
                                   " of the platform's, not walked further)");
  return findings.Done();
}

#include "cli/workers/companion.h"

#include "cli/output/exit_codes.h"
#include "cli/workers/worker.h"
#include "discovery/target_resolution.h"

std::wstring Companion(RegistryView view) {
  std::wstring self = ThisProgram();
  std::wstring folder = self.substr(0, self.find_last_of(L"\\/"));
  std::wstring parent = folder.substr(0, folder.find_last_of(L"\\/") + 1);
  const wchar_t* names[2][2] = {{L"x86", L"i686"}, {L"x64", L"x86_64"}};
  for (const wchar_t* name : names[view == RegistryView::Bits64 ? 1 : 0]) {
    std::wstring candidate = parent + name + L"\\ctrlscope-cli.exe";
    if (IsExistingFile(candidate)) return candidate;
  }
  return {};
}

std::optional<std::string> MissingCompanion(RegistryView view) {
  if (view == OwnView() || !Companion(view).empty()) return std::nullopt;
  return view == RegistryView::Bits32
             ? "the 32-bit companion isn't beside this program (x86\\ctrlscope-cli.exe): unpack the whole zip"
             : "the 64-bit companion isn't beside this program (x64\\ctrlscope-cli.exe): unpack the whole zip";
}

int ExitOfCheckedViews(bool checkedViewFailed, bool viewUnchecked) {
  if (checkedViewFailed) return EXIT_SOME_FAILED;
  return viewUnchecked ? EXIT_FAILED : EXIT_OK;
}

#pragma once
// Implemented in cli/workers/companion.cpp.
#include <optional>
#include <string>

#include "discovery/registry_view.h"

// The other architecture's ctrlscope-cli: in the sibling folder of this program's folder named
// x86 or i686 (the 32-bit one) and x64 or x86_64 (the 64-bit one), the layouts of the release and
// of the build tree. Empty when it isn't there.
std::wstring Companion(RegistryView view);

// What a command that needs a process of the view's architecture says when there is none: none
// for this program's own view or with the companion beside it, else "the 32-bit companion isn't
// beside this program (x86\ctrlscope-cli.exe): unpack the whole zip". A missing companion is this
// program's installation, never the control's: the view is not checked, and nothing is blamed.
std::optional<std::string> MissingCompanion(RegistryView view);

// The exit code of a command that checks views: 3 (EXIT_SOME_FAILED) when a checked view failed,
// else 1 (EXIT_FAILED) when a view couldn't be checked, else 0.
int ExitOfCheckedViews(bool checkedViewFailed, bool viewUnchecked);

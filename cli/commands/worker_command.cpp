// The workers' command: the program started by itself, its arguments passed on as given
// (cli/workers/worker_commands.h says what they ask for).
#include "cli/command_line/command.h"
#include "cli/workers/worker_commands.h"

namespace {

constexpr OptionDeclaration kWorkerOptions[] = {
    {"ARGUMENTS", OptionKind::Rest},
};

int RunWorkerCommand(const GivenArguments& given, Output&, Output&) { return RunWorker(given.Rest("ARGUMENTS")); }

}  // namespace

// The same program started by itself for work that may crash or stall; not for users.
extern const Command workerCommand = {{"worker", "", "", "", "", ""}, kWorkerOptions, RunWorkerCommand, kHidden};

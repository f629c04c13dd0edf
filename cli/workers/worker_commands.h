#pragma once
// Implemented in cli/workers/worker_commands.cpp.
#include <string>
#include <vector>

// What a worker does ("ctrlscope-cli worker COMMAND ..."), each answer one line on standard
// output (cli/workers/worker_protocol.h), written at once:
//   check VIEW [LISTFILE]
//                    for each braced CLSID of the file (one a line), or without one for each
//                    control of the registry view (32 or 64): a start line, then a check's answer
//                    once its library is loaded as the dialog loads it (for the other view, from
//                    the server file that view names).
//   safety LISTFILE  for each braced CLSID of the file, a start line, then what an instance's
//                    IObjectSafety says.
//   probe CLSID      an interface probe's lines: one per interface that an instance answers to,
//                    in the order the dialog's tree shows them.
int RunWorker(const std::vector<std::string>& arguments);

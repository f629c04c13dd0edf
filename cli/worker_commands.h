#pragma once
// Implemented in cli/worker_commands.cpp.
#include <string>
#include <vector>

// What a worker does ("ctrlscope-cli worker COMMAND ..."), each answer one line on standard
// output, written at once:
//   check LISTFILE   for each braced CLSID of the file (one a line): "start N" (N counts from
//                    0), then "ok TYPES" or "error CODE" when its library has been loaded as the
//                    dialog loads it.
//   probe CLSID      "created", then one "iface {IID} NAME" line per interface that an instance
//                    answers to, in the order the dialog's tree shows them, then "done"; or
//                    "nocreate" when no instance can be made.
int RunWorker(const std::vector<std::string>& arguments);

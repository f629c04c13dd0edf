#pragma once
// Implemented in cli/worker_commands.cpp.
#include <string>
#include <vector>

// What a worker does ("ctrlscope-cli worker COMMAND ..."), each answer one line on standard
// output, written at once:
//   check VIEW [LISTFILE]
//                    for each braced CLSID of the file (one a line), or without one for each
//                    control of the registry view (32 or 64): "start {CLSID}", then "ok TYPES" or
//                    "error CODE" once its library is loaded as the dialog loads it (for the other
//                    view, from the server file that view names).
//   safety LISTFILE  for each braced CLSID of the file, "start {CLSID}", then "nocreate HRESULT",
//                    "safety none" (no IObjectSafety), or "safety" and for IDispatch and then
//                    IPersistPropertyBag the HRESULT, supported and enabled options of
//                    GetInterfaceSafetyOptions (hexadecimal).
//   probe CLSID      "created", then one "iface {IID} NAME" line per interface that an instance
//                    answers to, in the order the dialog's tree shows them, then "done"; or
//                    "nocreate" when no instance can be made.
int RunWorker(const std::vector<std::string>& arguments);

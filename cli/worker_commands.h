#pragma once
// Implemented in cli/worker_commands.cpp.
#include <string>
#include <vector>

// What a worker does ("ctrlscope-cli worker COMMAND ..."), each answer one line on standard
// output, written at once:
//   check LISTFILE   for each line of the file, "start N" (N counts from 0), then "ok TYPES" or
//                    "error CODE" once its library is loaded: a braced CLSID alone loads as the
//                    dialog loads a control; followed by " file PATH", the library of PATH; by
//                    " nokey", none (a class without a server key).
//   safety LISTFILE  for each braced CLSID of the file, "start N", then "nocreate HRESULT",
//                    "safety none" (no IObjectSafety), or "safety" and for IDispatch and then
//                    IPersistPropertyBag the HRESULT, supported and enabled options of
//                    GetInterfaceSafetyOptions (hexadecimal).
//   probe CLSID      "created", then one "iface {IID} NAME" line per interface that an instance
//                    answers to, in the order the dialog's tree shows them, then "done"; or
//                    "nocreate" when no instance can be made.
int RunWorker(const std::vector<std::string>& arguments);

#pragma once
// Implemented in cli/worker_protocol.cpp.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "discovery/control_health.h"
#include "discovery/object_safety.h"

// The lines that a worker (worker_commands.h) writes to this program, written and read here
// alone: a keyword, then its fields, each after one space. A reader takes a line whole or not
// at all: one that is cut short, has a field too many or a field that doesn't read is none.

// "start {CLSID}": the worker begins the item of that class.
std::string StartLine(std::string_view clsid);
std::optional<std::string> ReadStartLine(std::string_view line);  // the braced CLSID

// A check's answer: "ok TYPES" or "error CODE" (the dialog's code, negative).
std::string LibraryLine(const LibraryCheck& check);
std::optional<LibraryCheck> ReadLibraryLine(std::string_view line);

// A safety probe's answer: "nocreate HRESULT" (no instance), "safety none" (no IObjectSafety),
// or "safety" and for IDispatch and then IPersistPropertyBag the HRESULT, supported and enabled
// options of GetInterfaceSafetyOptions, each as eight hexadecimal digits.
std::string SafetyLine(const ObjectSafety& safety);
std::optional<ObjectSafety> ReadSafetyLine(std::string_view line);

// An interface probe's lines: "created", then "iface {IID} NAME" for each interface that the
// instance answers to, then "done"; or "nocreate HRESULT" alone (why no instance was made).
struct ProbeLine {
  enum class Kind { Created, Interface, Done, NotCreated };
  Kind kind = Kind::Done;
  IID iid{};              // for Interface
  std::string name = {};  // for Interface: UTF-8, the rest of the line
  HRESULT created = S_OK;  // for NotCreated: a failure
};
std::string WriteProbeLine(const ProbeLine& line);
std::optional<ProbeLine> ReadProbeLine(std::string_view line);

// What a row says of a worker whose line doesn't read.
std::string UnreadableAnswer(std::string_view line);

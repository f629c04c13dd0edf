#pragma once
// Implemented in cli/workers/worker_protocol.cpp.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "discovery/control_health.h"
#include "discovery/doctor.h"
#include "discovery/object_safety.h"
#include "typelib/name_search.h"

// The lines that a worker (worker_commands.h, doctor_workers.h) writes to this program, written and read here
// alone: a keyword, then its fields, each after one space. A reader takes a line whole or not
// at all: one that is cut short, has a field too many or a field that doesn't read is none.

// "start {CLSID}": the worker begins the item of that class; "start {LIBID}#1.0#409", the item of
// that library's version and locale (LibraryKey).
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

// doctor's answers, one line each.
// "actctx ERROR": CreateActCtxW's error for the server's manifest in decimal, 0 when it was made.
std::string ActivationContextLine(DWORD error);
std::optional<DWORD> ReadActivationContextLine(std::string_view line);

// "typelib LOADED {LIBID} MAJOR MINOR DECLARES": LoadTypeLibEx's HRESULT (eight hexadecimal
// digits), the library's identity (its version's halves four each) and 1 or 0.
std::string LibraryIdentityLine(const LibraryIdentity& identity);
std::optional<LibraryIdentity> ReadLibraryIdentityLine(std::string_view line);

// "create LOADERROR CLASSOBJECT VERIFIED RUNTIMEKEY INSTANCE": LoadLibraryEx's error in decimal,
// the HRESULTs as eight hexadecimal digits, and LICINFO's flags as 1, 0 or -1 when they aren't known.
std::string CreationLine(const Creation& creation);
std::optional<Creation> ReadCreationLine(std::string_view line);

// What a row says of a worker whose line doesn't read.
std::string UnreadableAnswer(std::string_view line);

// A search's answer for one file: "found" and the library's name, version and matches as JSON
// on the rest of the line, or "unread HRESULT" (eight hexadecimal digits) when it doesn't load.
struct SearchAnswer {
  HRESULT result = S_OK;
  SearchedLibrary library;
};
std::string SearchLine(const SearchAnswer& answer);
std::optional<SearchAnswer> ReadSearchLine(std::string_view line);

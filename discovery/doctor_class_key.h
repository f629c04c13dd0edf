#pragma once
// Implemented in discovery/doctor_class_key.cpp.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "common/scoped.h"
#include "discovery/class_lookup.h"
#include "discovery/registry_view.h"

// The class's key as the view's hosts find it: the user's registration wins over the machine's.
struct ClassInView {
  CLSID clsid{};
  std::wstring clsidText;  // braced
  RegistryView view = RegistryView::Bits32;
  std::optional<ClassHive> hive;  // none: no registration in this view (until the registration step finds one)
  // The class key of the hive, opened at its first read (thousands of rows read a few values each).
  mutable std::shared_ptr<RegKey> key;
};
ClassInView ClassOfView(const CLSID& clsid, RegistryView view);

// A value of a key of the class (or of a key below it) in the hive of the view.
std::optional<std::wstring> ClassValue(const ClassInView& target, const wchar_t* below, const wchar_t* name,
                                       DWORD* type = nullptr);
bool ClassKeyExists(const ClassInView& target, const wchar_t* below);
// The key below the class key (the class key itself for null), held by holder; null when missing.
HKEY OpenBelow(const ClassInView& target, const wchar_t* below, RegKey& holder);
// A value of an open key: its text (empty for a value that is no text, whose type goes to *type).
std::optional<std::wstring> KeyValue(HKEY key, const wchar_t* name, DWORD* type = nullptr);

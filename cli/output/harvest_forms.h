#pragma once
// Implemented in cli/output/harvest_text.cpp, harvest_reg.cpp, harvest_wix.cpp and
// harvest_json.cpp: a capture in harvest's output forms.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "common/utf8.h"
#include "registration/captured_registration.h"

// How the keys are written out by --reg and --wix.
struct HarvestWriting {
  std::wstring serverPath;  // replaces the server's registered path; empty: as registered
  bool perUser = false;     // HKCR's keys (and HKLM\Software\Classes's) under HKCU\Software\Classes
  bool all = false;         // the keys outside the class registration too
};

// The tree of keys and values by root, then the classes, libraries and interfaces (UTF-8, CR LF).
std::string HarvestText(const CapturedRegistration& registration, const RegistrationSummary& summary);

// A .reg file as regedit writes it: UTF-16LE with a BOM, CR LF, the header first; a 32-bit
// server's file says how to import it for 32-bit hosts, by outputName.
std::string HarvestReg(const CapturedRegistration& registration, const HarvestWriting& writing,
                       const std::wstring& outputName);

// A WiX v4 fragment (UTF-8); a value that WiX can't hold (REG_QWORD, REG_NONE, ...) is left out
// with a warning in warnings.
std::string HarvestWix(const CapturedRegistration& registration, const HarvestWriting& writing,
                       std::vector<std::string>& warnings);
// The Ids that a fragment gives: "Harvest_" and the file's name, with characters that an Id
// can't hold as "_" (its ComponentGroup's), "HarvestComponent_..." and "HarvestFile_...".
std::string WixIdOf(const std::wstring& file, const char* prefix);

// harvest's JSON document (schema 1).
nlohmann::json HarvestJson(const CapturedRegistration& registration, const RegistrationSummary& summary);

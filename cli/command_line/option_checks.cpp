#include "cli/command_line/option_checks.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <sstream>

namespace {

std::string NotValue(const OptionDeclaration& option, const std::string& text) {
  return std::string(option.name) + " takes " + WhatItTakes(option.kind) + ", not \"" + text + "\"";
}

// Whether one of the options that this one needs is given ("--check --probe": either).
bool CompanionGiven(const GivenArguments::Value& value, const std::vector<GivenArguments::Value>& values) {
  if (!value.declaration->onlyWith) return true;
  std::istringstream names(value.declaration->onlyWith);
  for (std::string name; names >> name;)
    for (const GivenArguments::Value& other : values)
      if (other.given && name == other.declaration->name) return true;
  return false;
}

// The check of one value of the kind, or nothing when it holds or the value is of another kind.
std::optional<std::string> CheckValue(OptionKind kind, const GivenArguments::Value& value,
                                      const std::vector<GivenArguments::Value>& values) {
  const OptionDeclaration& option = *value.declaration;
  if (option.kind != kind) return std::nullopt;
  if (kind == OptionKind::Hosts) {
    if (value.text != "32" && value.text != "64" && value.text != "both") return NotValue(option, value.text);
    return std::nullopt;
  }
  if (!value.given) return std::nullopt;
  if (!CompanionGiven(value, values)) return std::string(option.onlyWithWhy);
  double seconds = 0;
  int view = 0;
  unsigned jobs = 0;
  const bool holds = kind == OptionKind::Seconds ? ReadSeconds(value.text, seconds)
                     : kind == OptionKind::View  ? ReadView(value.text, view)
                     : kind == OptionKind::Jobs  ? ReadJobs(value.text, jobs)
                     : kind == OptionKind::File || kind == OptionKind::Text ? !value.text.empty()
                                                 : true;
  if (!holds) return NotValue(option, value.text);
  return std::nullopt;
}

// Two forms of the output given at once: "--json and --csv are two forms of the output: give one".
std::optional<std::string> CheckForms(const std::vector<GivenArguments::Value>& values) {
  std::vector<const char*> forms, given;
  for (const GivenArguments::Value& value : values) {
    if (value.declaration->kind != OptionKind::Form) continue;
    forms.push_back(value.declaration->name);
    if (value.flag) given.push_back(value.declaration->name);
  }
  if (given.size() < 2) return std::nullopt;
  std::string names;
  for (size_t i = 0; i < forms.size(); ++i)
    names += (i == 0 ? "" : i + 1 == forms.size() ? " and " : ", ") + std::string(forms[i]);
  return names + (forms.size() == 2 ? " are two forms" : " are forms") + " of the output: give one";
}

}  // namespace

const char* WhatItTakes(OptionKind kind) {
  switch (kind) {
    case OptionKind::View: return "32 or 64";
    case OptionKind::Hosts: return "32, 64 or both";
    case OptionKind::Seconds: return "a positive number of seconds";
    case OptionKind::Jobs: return "a number of sweeps at once, 1 to 64";
    case OptionKind::File: return "a file name";
    case OptionKind::Text: return "a text";
    default: return nullptr;
  }
}

// "nan" and "inf" read as numbers, and pass a check of the range.
bool ReadSeconds(const std::string& text, double& seconds) {
  double read = 0;
  if (!CLI::detail::lexical_cast(text, read) || !std::isfinite(read) || read <= 0) return false;
  seconds = read;
  return true;
}

bool ReadView(const std::string& text, int& view) {
  if (text != "32" && text != "64") return false;
  view = std::stoi(text);
  return true;
}

bool ReadJobs(const std::string& text, unsigned& jobs) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned number = static_cast<unsigned>(std::stoul(text));
  if (number < 1 || number > 64) return false;
  jobs = number;
  return true;
}

std::optional<std::string> FirstUsageError(const std::vector<GivenArguments::Value>& values) {
  if (std::optional<std::string> error = CheckForms(values)) return error;
  for (OptionKind kind :
       {OptionKind::Hosts, OptionKind::Seconds, OptionKind::View, OptionKind::Jobs, OptionKind::File, OptionKind::Text})
    for (const GivenArguments::Value& value : values)
      if (std::optional<std::string> error = CheckValue(kind, value, values)) return error;
  return std::nullopt;
}

#include "cli/command_line/command.h"

#include <cstdio>
#include <cstdlib>

#include "cli/command_line/option_checks.h"
#include "common/utf8.h"

const GivenArguments::Value& GivenArguments::Find(const char* name) const {
  for (const Value& value : values_)
    if (std::string_view(value.declaration->name) == name) return value;
  // A command that reads an option it didn't declare: every run of it ends here.
  std::fprintf(stderr, "ctrlscope-cli: %s is read but not declared\n", name);
  std::abort();
}

bool GivenArguments::Has(const char* name) const { return Find(name).given; }

bool GivenArguments::Flag(const char* name) const { return Find(name).flag; }

std::string GivenArguments::Text(const char* name) const { return Find(name).text; }

std::wstring GivenArguments::Wide(const char* name) const { return Utf8ToWide(Find(name).text); }

std::optional<int> GivenArguments::View(const char* name) const {
  int view = 0;
  const Value& value = Find(name);
  if (!value.given || !ReadView(value.text, view)) return std::nullopt;
  return view;
}

std::optional<unsigned> GivenArguments::Jobs(const char* name) const {
  unsigned jobs = 0;
  const Value& value = Find(name);
  if (!value.given || !ReadJobs(value.text, jobs)) return std::nullopt;
  return jobs;
}

double GivenArguments::Seconds(const char* name, double otherwise) const {
  const Value& value = Find(name);
  if (value.given) ReadSeconds(value.text, otherwise);
  return otherwise;
}

const std::vector<std::string>& GivenArguments::Rest(const char* name) const { return Find(name).rest; }

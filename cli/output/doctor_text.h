#pragma once
// Implemented in cli/output/doctor_text.cpp.
#include <string>

#include "cli/output/output.h"
#include "discovery/doctor_record.h"

// One of doctor's steps as a line of its text: the status, the step's name in a column as wide as
// the longest one ("own registration"), what was found (a line for each of several findings,
// under the first), and the remedy on a line of its own.
void WriteStepLine(Output& out, StepStatus status, const std::string& step, const std::string& detail,
                   const std::string& remedy);

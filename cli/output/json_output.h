#pragma once
// Implemented in cli/output/json_output.cpp.
#include <nlohmann/json.hpp>

#include "cli/output/output.h"

// Writes the document indented by two blanks, its lines ended with CR LF as every other output
// of the program (line breaks inside strings are escaped, so every raw one is the layout's).
void WriteJson(const nlohmann::json& document, Output& out);

#pragma once
// Implemented in cli/output/csv_field.cpp.
#include <string>

// RFC 4180: a field that holds a comma, a quote or a line break is quoted, its quotes doubled.
std::string CsvField(const std::string& text);

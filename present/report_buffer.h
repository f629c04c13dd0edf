#pragma once
// Defined in present/reports.cpp.
#include "common/fixed_buffer.h"
#include "present/reports.h"

// The one buffer every report is formatted into.
extern FixedBuffer<char, REPORT_SIZE> reportText;

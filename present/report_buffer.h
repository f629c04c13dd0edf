#pragma once
// Defined in present/reports.cpp.
#include "present/reports.h"

// The one buffer every report is formatted into.
extern char reportText[REPORT_SIZE];

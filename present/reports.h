#pragma once
// Implemented in present/reports.cpp, function_report.cpp, name_tables.cpp and
// record_report_pane.cpp (ShowRecordReport).
#include <windows.h>

#include <cstddef>

#include "typelib/model.h"

constexpr size_t REPORT_SIZE = 2048;

// The report of record, chosen by its tag, in the shared report buffer; null for a tag
// without a report.
const char* RecordReport(const DocHeader* record);

// Makes the record's report the pane's whole text; a tag without a report leaves the pane as
// it was.
void ShowRecordReport(HWND pane, const DocHeader* record);

// Each returns the shared report buffer, valid until the next report.
const char* LibraryReport(const LibraryInfo& info);
const char* EnumReport(const VarListInfo& info);
const char* ModuleReport(const VarListInfo& info);
const char* AliasReport(const AliasInfo& info);
const char* InterfaceReport(const InterfaceInfo& info);
const char* DispatchReport(const DispatchInfo& info);
const char* CoClassReport(const CoClassInfo& info);
const char* FunctionReport(const FunctionEntry& function);
const char* PropertyReport(const PropertyEntry& property);

const char* FuncKindName(int value);
const char* InvokeKindName(int value);
const char* SysKindName(int value);

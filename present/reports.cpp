/*
 * Formats the reports on a library, its types and its properties into one shared buffer,
 * reportText, and returns a pointer to it. A report therefore lasts only until the next one is
 * formatted, and a caller must show or copy it before that. RecordReport is the way in for a
 * record of unknown type: its tag selects the struct and the formatter.
 */
#include "present/reports.h"

#include "common/guid_text.h"
#include "common/text.h"
#include "present/declared_type.h"
#include "present/report_buffer.h"

// Initialised at compile time, so it is ready before any dynamic initialiser runs.
constinit FixedBuffer<char, REPORT_SIZE> reportText;

namespace {

// The longest property type text the property report shows; longer ones are cut.
constexpr size_t PROPERTY_TYPE_SIZE = 60;

// Help contexts are unsigned but printed with %d, so 0xFFFFFFFF shows as -1.
int Signed(uint32_t value) { return static_cast<int>(value); }

}  // namespace

// "TYPELIBARAY" is this program's own heading, spelt as it always was: keep it as it is.
const char* LibraryReport(const LibraryInfo& info) {
  // The temporary from GuidText lives until the end of this statement, which keeps its c_str()
  // valid during the call. A pointer saved from it beforehand would dangle.
  FormatText(reportText, sizeof reportText,
             "TYPELIBARAY %s\r\nCLSID %s\r\nDocumentation = %s\r\nFile = %s\r\nHelp File %s\r\n"
             "Help context %d\r\nSyskind = %s\r\nMajorVerNum = %d\r\nMinorVerNum = %d\r\n",
             info.name, GuidText(info.clsid).c_str(), info.docString, info.serverFile, info.helpFile,
             Signed(info.helpContext), SysKindName(info.libAttr.syskind), info.libAttr.wMajorVerNum,
             info.libAttr.wMinorVerNum);
  return reportText;
}

const char* EnumReport(const VarListInfo& info) {
  FormatText(reportText, sizeof reportText, "Enum -> %s\r\nDocString -> %s\r\nHelp Context -> %d\r\n", info.name,
             info.docString, Signed(info.helpContext));
  return reportText;
}

// Reads the same struct as an enum's report, but shows the count too.
const char* ModuleReport(const VarListInfo& info) {
  FormatText(reportText, sizeof reportText,
             "Module -> %s\r\nDocString -> %s\r\nHelp Context -> %d\r\nNumber of consts -> %d\r\n", info.name,
             info.docString, Signed(info.helpContext), info.count);
  return reportText;
}

// An alias reads like a module, with its GUID in place of a count.
const char* AliasReport(const AliasInfo& info) {
  FormatText(reportText, sizeof reportText, "Module -> %s\r\nDocString -> %s\r\nHelp Context -> %d\r\nUUID -> %s\r\n",
             info.name, info.docString, Signed(info.helpContext), GuidText(info.guid).c_str());
  return reportText;
}

const char* InterfaceReport(const InterfaceInfo& info) {
  FormatText(reportText, sizeof reportText, "%s\r\nDocString -> %s\r\nHelpFile -> %s\r\n", info.name,
             info.docString, info.helpFile);
  return reportText;
}

const char* DispatchReport(const DispatchInfo& info) {
  FormatText(reportText, sizeof reportText,
             "Dispatch -> %s\r\nDocString -> %s\r\nHelpFile -> %s\r\nNumber of Interfaces -> %d\r\nUUID -> %s\r\n",
             info.name, info.docString, info.helpFile, info.interfaceCount, GuidText(info.guid).c_str());
  return reportText;
}

const char* CoClassReport(const CoClassInfo& info) {
  FormatText(reportText, sizeof reportText, "CoClass -> %s\r\nDocString -> %s\r\nHelpFile -> %s\r\nUUID -> %s\r\n",
             info.name, info.docString, info.helpFile, GuidText(info.guid).c_str());
  return reportText;
}

const char* PropertyReport(const PropertyEntry& property) {
  FixedBuffer<char, PROPERTY_TYPE_SIZE> typeText;
  // The type is cut in a buffer of its own, so that a very long one can't crowd the name and the
  // help lines out of the report.
  AppendText(typeText, sizeof typeText, DeclaredTypeText(property.varType, property.typeText));
  FormatText(reportText, sizeof reportText, "%s %s()\r\nDocString -> %s\r\nHelpFile -> %s\r\n", typeText.data(),
             property.name, property.docString, property.helpFile);
  return reportText;
}

// Returns null for a null record and for a tag without a report, so callers must test the result.
const char* RecordReport(const DocHeader* record) {
  if (!record) return nullptr;
  // static_cast checks nothing at run time: the tag alone decides how the record is read, so it
  // must match the struct it was set in.
  switch (record->tag) {
    case TAG_ENUM: return EnumReport(*static_cast<const VarListInfo*>(record));
    case TAG_MODULE: return ModuleReport(*static_cast<const VarListInfo*>(record));
    case TAG_INTERFACE: return InterfaceReport(*static_cast<const InterfaceInfo*>(record));
    case TAG_DISPATCH: return DispatchReport(*static_cast<const DispatchInfo*>(record));
    case TAG_COCLASS: return CoClassReport(*static_cast<const CoClassInfo*>(record));
    case TAG_ALIAS: return AliasReport(*static_cast<const AliasInfo*>(record));
    case TAG_FUNCTION: return FunctionReport(*static_cast<const FunctionEntry*>(record));
    case TAG_PROPERTY: return PropertyReport(*static_cast<const PropertyEntry*>(record));
    default: return nullptr;  // structures, unions, variables and the rest have no report
  }
}

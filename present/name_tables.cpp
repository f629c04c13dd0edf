#include "present/reports.h"

namespace {

struct NameRow {
  int value;
  const char* text;
};

template <size_t N>
const char* Lookup(const NameRow (&rows)[N], int value, const char* fallback) {
  for (const NameRow& row : rows)
    if (row.value == value) return row.text;
  return fallback;
}

// "None Vitual" is this program's own text, spelt as it always was: keep it as it is.
constexpr NameRow kFuncKinds[] = {
    {FUNC_VIRTUAL, "Virtual"},
    {FUNC_PUREVIRTUAL, "Pure Virtual"},
    {FUNC_NONVIRTUAL, "None Vitual"},
    {FUNC_STATIC, "Static"},
    {FUNC_DISPATCH, "Dispatch"},
};

// Whole values only: a combination of invoke kinds has no name.
constexpr NameRow kInvokeKinds[] = {
    {INVOKE_FUNC, "normal function"},
    {INVOKE_PROPERTYGET, "propget"},
    {INVOKE_PROPERTYPUT, "propput"},
    {INVOKE_PROPERTYPUTREF, "propputref"},
};

constexpr NameRow kSysKinds[] = {
    {SYS_WIN16, "SYS_WIN16"},
    {SYS_WIN32, "SYS_WIN32"},
};

}  // namespace

const char* FuncKindName(int value) { return Lookup(kFuncKinds, value, "<None>"); }

const char* InvokeKindName(int value) { return Lookup(kInvokeKinds, value, "<none>"); }

const char* SysKindName(int value) { return Lookup(kSysKinds, value, "SYS_UNKNOWN"); }

/*
 * Finds the types, members and parameters of a library file whose names fit a wildcard pattern, or
 * the types that have a given GUID. MakeNamePattern settles which of the two is compared.
 * SearchLibraryFile then opens the file and runs SearchType on its types, which adds to
 * found.matches. Types and members that can't be read are skipped, so S_OK doesn't mean that
 * everything was searched.
 */
#include "typelib/name_search.h"

#include <cwctype>

#include "common/com_ptr.h"
#include "common/guid_text.h"
#include "common/scoped.h"
#include "common/utf8.h"
#include "typelib/type_services.h"

namespace {

bool Matches(const wchar_t* pattern, const wchar_t* name) {
  // Iterative wildcard matching, with the last '*' kept to come back to.
  const wchar_t *star = nullptr, *resume = nullptr;
  // A '*' first stands for nothing; at a mismatch the latest one takes one more character and the
  // rest is tried again. With *ab and aab, b meets the second a, so name goes back to index 1,
  // where ab fits to the end.
  while (*name) {
    if (*pattern == L'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == L'?' || (*pattern && std::towlower(*pattern) == std::towlower(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  // Anything left in the pattern needs more characters than the name has: ab? doesn't match ab.
  return *pattern == 0;
}

std::string Text(BSTR text) { return text ? WideToUtf8(std::wstring(text, SysStringLen(text))) : std::string(); }

// A property's get and put functions share their name: the member matches once.
void Add(std::vector<NameMatch>& matches, size_t typeStart, NameMatch match) {
  // Starts at the current type's first match, so members of the same name in two types are both
  // kept.
  for (size_t i = typeStart; i < matches.size(); ++i)
    if (matches[i].member == match.member && matches[i].parameter == match.parameter) return;
  matches.push_back(std::move(match));
}

void SearchType(ITypeInfo* info, const NamePattern& pattern, std::vector<NameMatch>& matches) {
  const size_t start = matches.size();
  TypeAttrPtr attr;
  Bstr typeName;
  if (FAILED(attr.Fetch(info)) || FAILED(info->GetDocumentation(MEMBERID_NIL, typeName.Put(), nullptr, nullptr, nullptr)))
    return;
  const std::string type = Text(typeName.Get());
  if (pattern.byGuid) {
    if (IsEqualGUID(attr->guid, pattern.guid)) matches.push_back({type, {}, {}});
    // A GUID belongs to the type as a whole, so its members aren't looked at.
    return;
  }
  if (typeName.Get() && NameMatches(pattern, typeName.Get())) matches.push_back({type, {}, {}});
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FuncDescPtr func;
    if (FAILED(func.Fetch(info, i))) continue;
    // Room for the function's own name and 63 parameter names.
    BSTR names[64] = {};
    UINT count = 0;
    if (FAILED(info->GetNames(func->memid, names, 64, &count)) || count == 0) continue;
    const std::string member = Text(names[0]);
    if (names[0] && NameMatches(pattern, names[0])) Add(matches, start, {type, member, {}});
    for (UINT p = 1; p < count; ++p)
      if (names[p] && NameMatches(pattern, names[p])) Add(matches, start, {type, member, Text(names[p])});
    // GetNames leaves the strings to the caller; the matches hold UTF-8 copies, so they can be
    // freed here.
    for (UINT p = 0; p < count; ++p) SysFreeString(names[p]);
  }
  for (UINT i = 0; i < attr->cVars; ++i) {
    VarDescPtr var;
    Bstr name;
    if (FAILED(var.Fetch(info, i)) || FAILED(info->GetDocumentation(var->memid, name.Put(), nullptr, nullptr, nullptr)))
      continue;
    if (name.Get() && NameMatches(pattern, name.Get())) Add(matches, start, {type, Text(name.Get()), {}});
  }
}

}  // namespace

NamePattern MakeNamePattern(const std::wstring& text) {
  NamePattern pattern;
  pattern.text = text;
  // Text that doesn't parse as a braced GUID is used as a name pattern.
  pattern.byGuid = ParseBracedClsid(text, &pattern.guid);
  return pattern;
}

bool NameMatches(const NamePattern& pattern, const wchar_t* name) { return Matches(pattern.text.c_str(), name); }

HRESULT SearchLibraryFile(const std::wstring& path, const NamePattern& pattern, SearchedLibrary& found) {
  ComPtr<ITypeLib> library;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put());
  if (FAILED(hr)) return hr;
  if (!library) return E_POINTER;
  LibAttrPtr attr;
  // Without attributes the version keeps the values it had, and the search goes on.
  if (SUCCEEDED(attr.Fetch(library.Get()))) {
    found.major = attr->wMajorVerNum;
    found.minor = attr->wMinorVerNum;
  }
  Bstr name;
  if (SUCCEEDED(library->GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr))) found.name = Text(name.Get());
  const UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ComPtr<ITypeInfo> info;
    if (SUCCEEDED(library->GetTypeInfo(i, info.Put())) && info) SearchType(info.Get(), pattern, found.matches);
  }
  return S_OK;
}

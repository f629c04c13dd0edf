// Every type library that ships in the platform's system folder is read whole, and the model's
// counts are those that the platform itself reports for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "support/model_walk.h"
#include "typelib/loader.h"
#include "typelib/type_services.h"

namespace {

// Owns a search handle and closes it on each way out of the search. A failed search is
// INVALID_HANDLE_VALUE, not null, and must not be closed. Copying is deleted because two owners
// would close the same handle twice.
class FindHandle {
 public:
  explicit FindHandle(HANDLE h) : h_(h) {}
  ~FindHandle() {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE Get() const { return h_; }

 private:
  HANDLE h_;
};

// Lists the files that lie directly in the system directory, as full paths; directories are
// skipped, not entered. If the search can't start the list is empty, and the test's check of the
// number of files fails instead of running over nothing.
std::vector<std::string> SystemFiles() {
  char dir[MAX_PATH] = {};
  GetSystemDirectoryA(dir, MAX_PATH);
  std::vector<std::string> files;
  WIN32_FIND_DATAA data{};
  FindHandle find(FindFirstFileA((std::string(dir) + "\\*").c_str(), &data));
  if (find.Get() == INVALID_HANDLE_VALUE) return files;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(std::string(dir) + "\\" + data.cFileName);
  } while (FindNextFileA(find.Get(), &data));
  return files;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

std::string NameOf(ITypeInfo* type) {
  Bstr name;
  type->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
  return ToNarrow(name.Get());
}

// The first implemented type, as the readers take it for a type without functions of its own.
struct Implemented {
  TypeInfoPtr info;
  // Declared after info, so it is destroyed before it: a TYPEATTR goes back through the type info
  // that gave it.
  TypeAttrPtr attr;
  // Goes from the index to a reference, from that to the type info and on to its attributes, and
  // stops at the first step that fails. After false, attr must not be read, though info may
  // already be set.
  bool Open(ITypeInfo* type, UINT index) {
    HREFTYPE ref = 0;
    return SUCCEEDED(type->GetRefTypeOfImplType(index, &ref)) && SUCCEEDED(type->GetRefTypeInfo(ref, info.Put())) &&
           info && SUCCEEDED(attr.Fetch(info.Get()));
  }
};

// Counts of one library, compared with a walk of its own through the platform.
class PlatformComparison {
 public:
  explicit PlatformComparison(const std::string& file) : file_(file) {}
  // Totals of the platform's counts, not of the model's. A dual type adds its functions once for
  // each half, and inherited functions count for each type that shows them.
  long functions = 0;
  long variables = 0;

  // Steps through the model's list and the platform's indices together, so the model must keep the
  // platform's order. A failed ASSERT here or in the methods below leaves just that method, and
  // its caller goes on.
  void Library(const LibraryInfo& info, ITypeLib* library) {
    int count = static_cast<int>(library->GetTypeInfoCount());
    EXPECT_EQ(info.typeCount, count) << file_;
    EXPECT_EQ(ListLength(info.types), count) << file_;
    const TypeEntry* entry = info.types;
    for (int i = 0; i < count && entry; ++i, entry = entry->next) {
      TypeInfoPtr type;
      TYPEKIND kind = TKIND_MAX;
      ASSERT_EQ(library->GetTypeInfo(i, type.Put()), S_OK) << file_;
      ASSERT_EQ(library->GetTypeInfoType(i, &kind), S_OK) << file_;
      EXPECT_EQ(entry->kind, kind) << file_ << " type " << i;
      TypeAttrPtr attr;
      ASSERT_EQ(attr.Fetch(type.Get()), S_OK);
      const DocHeader* record = EntryRecord(*entry);
      ASSERT_TRUE(record) << file_ << " type " << i;
      EXPECT_EQ(std::string(record->name), NameOf(type.Get())) << file_ << " type " << i;
      Type(*entry, type.Get(), *attr.Get());
    }
  }

 private:
  void Type(const TypeEntry& entry, ITypeInfo* type, const TYPEATTR& attr) {
    switch (entry.kind) {
      case TKIND_ENUM: Variables(entry.enumInfo, attr); break;
      case TKIND_RECORD: Variables(entry.recordInfo, attr); break;
      case TKIND_MODULE: Variables(entry.moduleInfo, attr); break;
      case TKIND_UNION: Variables(entry.unionInfo, attr); break;
      case TKIND_ALIAS: EXPECT_NE(entry.aliasInfo->aliasedType, nullptr) << file_; break;
      case TKIND_INTERFACE: Interface(entry.interfaceInfo, type, attr); break;
      case TKIND_DISPATCH:
        Dispatch(entry.dispatchInfo, type, attr);
        EXPECT_EQ(entry.dispatchInfo->dualInterface != nullptr, (attr.wTypeFlags & TYPEFLAG_FDUAL) != 0) << file_;
        // Both halves of a dual type are held against the same type info and attributes. With 10
        // functions of its own, such a type adds 20 to the total.
        if (entry.dispatchInfo->dualInterface) Interface(entry.dispatchInfo->dualInterface, type, attr);
        break;
      case TKIND_COCLASS: CoClass(entry.coclassInfo, type, attr); break;
      default: break;
    }
  }

  void Variables(const VarListInfo* info, const TYPEATTR& attr) {
    ASSERT_TRUE(info) << file_;
    EXPECT_EQ(info->count, attr.cVars) << file_ << " " << info->name;
    EXPECT_EQ(ListLength(info->members), attr.cVars) << file_ << " " << info->name;
    variables += attr.cVars;
  }

  // Compares by position, so entry i of the list must be the platform's function i. source is the
  // type that holds the functions, which is the base when they are inherited; owner just labels
  // the messages.
  void Functions(const FunctionEntry* head, int count, ITypeInfo* source, const char* owner) {
    EXPECT_EQ(ListLength(head), count) << file_ << " " << owner;
    const FunctionEntry* f = head;
    for (int i = 0; i < count && f; ++i, f = f->next) {
      FuncDescPtr desc;
      ASSERT_EQ(desc.Fetch(source, i), S_OK);
      EXPECT_EQ(f->memberId, desc->memid) << file_ << " " << owner;
      EXPECT_EQ(f->paramCount, desc->cParams) << file_ << " " << owner << "." << f->name;
      EXPECT_EQ(ListLength(f->params), desc->cParams) << file_ << " " << owner << "." << f->name;
    }
    functions += count;
  }

  void Interface(const InterfaceInfo* info, ITypeInfo* type, const TYPEATTR& attr) {
    ASSERT_TRUE(info) << file_;
    // Declared outside the condition because source may refer to its attributes until the end of
    // the method.
    Implemented base;
    // Functions are taken from the first implemented type when the type has none of its own and
    // that one can be opened. With cFuncs 0 and a base of 3 functions the record must show
    // inherited 1 and functionCount 3; if the base can't be opened, 0 and 0.
    bool inherited = attr.cFuncs == 0 && attr.cImplTypes != 0 && base.Open(type, 0);
    const TYPEATTR& source = inherited ? *base.attr.Get() : attr;
    EXPECT_EQ(info->inherited, inherited ? 1u : 0u) << file_ << " " << info->name;
    EXPECT_EQ(info->functionCount, source.cFuncs) << file_ << " " << info->name;
    Functions(info->functions, source.cFuncs, inherited ? base.info.Get() : type, info->name);
  }

  void Dispatch(const DispatchInfo* info, ITypeInfo* type, const TYPEATTR& attr) {
    ASSERT_TRUE(info) << file_;
    Implemented base;
    bool inherited = attr.cFuncs == 0 && attr.cImplTypes != 0 && base.Open(type, 0);
    const TYPEATTR& source = inherited ? *base.attr.Get() : attr;
    EXPECT_EQ(info->inherited, inherited ? 1u : 0u) << file_ << " " << info->name;
    EXPECT_EQ(info->functionCount, source.cFuncs) << file_ << " " << info->name;
    // Counted on source, so with inherited methods this is the number of types that the base
    // implements, not the dispinterface's own.
    EXPECT_EQ(info->interfaceCount, source.cImplTypes) << file_ << " " << info->name;
    // The properties are the dispinterface's own, inherited methods or not.
    EXPECT_EQ(info->propertyCount, attr.cVars) << file_ << " " << info->name;
    EXPECT_EQ(ListLength(info->properties), attr.cVars) << file_ << " " << info->name;
    variables += attr.cVars;
    Functions(info->functions, source.cFuncs, inherited ? base.info.Get() : type, info->name);
  }

  // A coclass record keeps a list of its dispinterfaces but a single interface, the last one the
  // platform names. Names are gathered over the whole walk and compared after it, so a model list
  // that is too short is still reported when d has run out.
  void CoClass(const CoClassInfo* info, ITypeInfo* type, const TYPEATTR& attr) {
    ASSERT_TRUE(info) << file_;
    std::vector<std::string> dispatches;
    std::string lastInterface;
    const DispatchInfo* d = info->dispatches;
    for (UINT j = 0; j < attr.cImplTypes; ++j) {
      Implemented implemented;
      // The first implemented type that can't be opened ends the walk, and the model is expected
      // to hold nothing from beyond it.
      if (!implemented.Open(type, j)) break;
      if (implemented.attr->typekind == TKIND_DISPATCH) {
        dispatches.push_back(NameOf(implemented.info.Get()));
        if (d) {
          Dispatch(d, implemented.info.Get(), *implemented.attr.Get());
          EXPECT_EQ(d->dualInterface, nullptr) << file_;
          d = d->next;
        }
      } else if (implemented.attr->typekind == TKIND_INTERFACE) {
        lastInterface = NameOf(implemented.info.Get());
        // Earlier interfaces have no record to be compared with, so the one in the model is picked
        // by its name.
        if (info->interfaceInfo && lastInterface == info->interfaceInfo->name)
          Interface(info->interfaceInfo, implemented.info.Get(), *implemented.attr.Get());
      }
    }
    EXPECT_EQ(ListNames(info->dispatches), dispatches) << file_ << " " << info->name;
    EXPECT_EQ(info->interfaceInfo ? std::string(info->interfaceInfo->name) : std::string(), lastInterface)
        << file_ << " " << info->name;
  }

  std::string file_;
};

}  // namespace

TEST(SystemLibraries, EveryLibraryInTheSystemFolderIsReadWithThePlatformsCounts) {
  std::vector<std::string> files = SystemFiles();
  ASSERT_GT(files.size(), 100u);
  std::set<std::string> loaded;
  long types = 0, functions = 0, variables = 0;
  for (const std::string& file : files) {
    TypeLibPtr library;
    // Whether a file carries a type library is found by trying to load it; the rest are skipped.
    // REGKIND_NONE keeps the platform from registering what it loads.
    if (FAILED(LoadTypeLibEx(ToWide(file.c_str()), REGKIND_NONE, library.Put())) || !library) continue;
    SCOPED_TRACE(file);
    LoadedModel model;
    ASSERT_EQ(LoadLibraryFile(file.c_str(), model.info), 0);
    PlatformComparison comparison(file);
    comparison.Library(model.info, library.Get());
    loaded.insert(Lower(BaseName(file)));
    types += model.info.typeCount;
    functions += comparison.functions;
    variables += comparison.variables;
    std::printf("%-16s %4d types, %6ld functions, %5ld variables\n", BaseName(file).c_str(), model.info.typeCount,
                comparison.functions, comparison.variables);
  }
  std::printf("%zu files, %zu libraries: %ld types, %ld functions, %ld variables\n", files.size(), loaded.size(), types,
              functions, variables);
  // Files known to carry a library in every prefix (msisys.ocx of this platform has no resources).
  for (const char* known : {"stdole2.tlb", "stdole32.tlb", "mshtml.tlb", "activeds.tlb", "msscript.ocx", "hhctrl.ocx",
                            "dhtmled.ocx", "wshom.ocx"})
    EXPECT_TRUE(loaded.count(known)) << known << " was not read";
}

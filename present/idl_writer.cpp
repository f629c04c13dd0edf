#include "present/idl_writer.h"

#include <cstdio>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "present/idl_order.h"
#include "present/idl_text.h"

namespace {

// The automation types that IDL compilers know by name. The library doesn't contain them, so
// what they are declared as here only has to let the compiler read the file.
struct Intrinsic {
  const char* name;
  const char* declaration;
};
constexpr Intrinsic kIntrinsics[] = {
    {"HRESULT", "typedef long HRESULT;"},
    {"SCODE", "typedef long SCODE;"},
    {"VARIANT_BOOL", "typedef short VARIANT_BOOL;"},
    {"DATE", "typedef double DATE;"},
    {"CURRENCY", "typedef hyper CURRENCY;"},
    {"BSTR", "typedef wchar_t* BSTR;"},
    {"LPSTR", "typedef char* LPSTR;"},
    {"LPWSTR", "typedef wchar_t* LPWSTR;"},
    {"VARIANT", "typedef struct tagVARIANT { long placeholder; } VARIANT;"},
    {"DECIMAL", "typedef struct tagDEC { long placeholder; } DECIMAL;"},
    {"IUnknown", "interface IUnknown;"},
    {"IDispatch", "interface IDispatch;"},
};

struct Flag {
  unsigned bit;
  const char* attribute;
};

constexpr Flag kTypeFlags[] = {
    {TYPEFLAG_FAPPOBJECT, "appobject"},   {TYPEFLAG_FLICENSED, "licensed"},
    {TYPEFLAG_FPREDECLID, "predeclid"},   {TYPEFLAG_FHIDDEN, "hidden"},
    {TYPEFLAG_FCONTROL, "control"},       {TYPEFLAG_FNONEXTENSIBLE, "nonextensible"},
    {TYPEFLAG_FRESTRICTED, "restricted"}, {TYPEFLAG_FAGGREGATABLE, "aggregatable"},
    {TYPEFLAG_FREPLACEABLE, "replaceable"}, {TYPEFLAG_FPROXY, "proxy"},
};

constexpr Flag kFuncFlags[] = {
    {FUNCFLAG_FRESTRICTED, "restricted"},     {FUNCFLAG_FSOURCE, "source"},
    {FUNCFLAG_FBINDABLE, "bindable"},         {FUNCFLAG_FREQUESTEDIT, "requestedit"},
    {FUNCFLAG_FDISPLAYBIND, "displaybind"},   {FUNCFLAG_FDEFAULTBIND, "defaultbind"},
    {FUNCFLAG_FHIDDEN, "hidden"},             {FUNCFLAG_FUSESGETLASTERROR, "usesgetlasterror"},
    {FUNCFLAG_FDEFAULTCOLLELEM, "defaultcollelem"}, {FUNCFLAG_FUIDEFAULT, "uidefault"},
    {FUNCFLAG_FNONBROWSABLE, "nonbrowsable"}, {FUNCFLAG_FREPLACEABLE, "replaceable"},
    {FUNCFLAG_FIMMEDIATEBIND, "immediatebind"},
};

constexpr Flag kVarFlags[] = {
    {VARFLAG_FREADONLY, "readonly"},         {VARFLAG_FSOURCE, "source"},
    {VARFLAG_FBINDABLE, "bindable"},         {VARFLAG_FREQUESTEDIT, "requestedit"},
    {VARFLAG_FDISPLAYBIND, "displaybind"},   {VARFLAG_FDEFAULTBIND, "defaultbind"},
    {VARFLAG_FHIDDEN, "hidden"},             {VARFLAG_FRESTRICTED, "restricted"},
    {VARFLAG_FDEFAULTCOLLELEM, "defaultcollelem"}, {VARFLAG_FUIDEFAULT, "uidefault"},
    {VARFLAG_FNONBROWSABLE, "nonbrowsable"}, {VARFLAG_FREPLACEABLE, "replaceable"},
    {VARFLAG_FIMMEDIATEBIND, "immediatebind"},
};

constexpr Flag kParamFlags[] = {
    {PARAMFLAG_FIN, "in"}, {PARAMFLAG_FOUT, "out"}, {PARAMFLAG_FLCID, "lcid"}, {PARAMFLAG_FRETVAL, "retval"},
};

constexpr Flag kImplFlags[] = {
    {IMPLTYPEFLAG_FDEFAULT, "default"},
    {IMPLTYPEFLAG_FSOURCE, "source"},
    {IMPLTYPEFLAG_FRESTRICTED, "restricted"},
    {IMPLTYPEFLAG_FDEFAULTVTABLE, "defaultvtable"},
};

constexpr Flag kLibFlags[] = {
    {LIBFLAG_FRESTRICTED, "restricted"}, {LIBFLAG_FCONTROL, "control"}, {LIBFLAG_FHIDDEN, "hidden"}};

// Type flags that the declaration itself states (a coclass's creatability, an interface's
// dispatch ability) or that follow from its kind.
constexpr unsigned kImpliedTypeFlags = TYPEFLAG_FCANCREATE | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FDUAL |
                                       TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FREVERSEBIND;

std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", value);
  return text;
}

// A member id as IDL writes it: small ones in decimal, the generated ones in hex.
std::string MemberId(MEMBERID id) {
  if (id > -0x10000 && id < 0x10000) return std::to_string(id);
  return Hex(static_cast<unsigned long>(id));
}

// An attribute list, gathered as its text.
class Attributes {
 public:
  void Add(std::string_view attribute) {
    text_.append(text_.empty() ? "[" : ", ").append(attribute);
  }
  void Add(const char* name, std::string_view argument) {
    text_.append(text_.empty() ? "[" : ", ").append(name).append("(").append(argument).append(")");
  }
  template <size_t N>
  void Flags(unsigned bits, const Flag (&flags)[N]) {
    for (const Flag& flag : flags)
      if (bits & flag.bit) Add(flag.attribute);
  }
  void Doc(const FullDoc& doc) {
    if (!doc.docString.empty()) Add("helpstring", IdlString(doc.docString));
    if (doc.helpContext) Add("helpcontext", Hex(doc.helpContext));
    if (doc.helpStringContext) Add("helpstringcontext", Hex(doc.helpStringContext));
  }
  bool Empty() const { return text_.empty(); }
  std::string Text() const { return text_.empty() ? text_ : text_ + "]"; }

 private:
  std::string text_;  // without its closing bracket
};

// A type as the writer places it: one of the library's own types, or one of another library's.
struct Node {
  const FullTypeInfo* type;
  bool external;
};

class Writer {
 public:
  explicit Writer(const FullLibrary& library) : library_(library) {}

  std::string Write() {
    Line("// The type library " + library_.name + ", written as IDL.");
    for (const std::string& problem : library_.problems) Line("// Not read: " + problem + ".");
    Line("");
    Plan();
    WriteIntrinsics();
    WriteForwardDeclarations();
    WriteOutside();
    WriteLibrary();
    return std::move(out_);
  }

 private:
  void Line(std::string_view text) {
    if (!text.empty()) out_.append(static_cast<size_t>(indent_), ' ');
    out_ += text;
    out_ += "\r\n";
  }
  void Comment(const std::string& text) { Line("// " + text); }

  // The node a reference leads to, or -1 for a type the writer doesn't know.
  int NodeOf(const FullTypeRef& ref) const {
    if (ref.localIndex >= 0 && static_cast<size_t>(ref.localIndex) < library_.types.size()) return ref.localIndex;
    if (ref.externalIndex >= 0 && static_cast<size_t>(ref.externalIndex) < library_.externals.size())
      return static_cast<int>(library_.types.size()) + ref.externalIndex;
    return -1;
  }

  static bool IsTagged(TYPEKIND kind) { return kind == TKIND_RECORD || kind == TKIND_UNION; }

  // Whether a declaration outside the library block names the type at node by a tag left
  // undefined: another library's structure or union that this library has a type of the same
  // name for, or that type of this library (which stays in the block) when the other
  // library's is a structure or union. The compiler finds the name in the imported library.
  bool NamedByForeignTag(int node) const {
    if (node < 0) return false;
    if (nodes_[node].external) return shadow_[node] >= 0 && IsTagged(nodes_[node].type->kind);
    auto foreign = foreignTag_.find(nodes_[node].type->name);
    return foreign != foreignTag_.end();
  }

  // The nodes that node depends on, with their needs: its references and, for a dispinterface
  // declared by an interface, that interface. A reference to another library's type that a
  // type of this library shares the name with goes to this library's. outside: as declared
  // outside the library block.
  std::vector<std::pair<int, Need>> FindTargets(int node, bool outside) const {
    std::vector<std::pair<int, Need>> targets;
    for (const Reference& reference : ReferencesOf(*nodes_[node].type)) {
      int target = NodeOf(*reference.ref);
      if (target < 0 || (outside && NamedByForeignTag(target))) continue;
      if (shadow_[target] >= 0) target = shadow_[target];
      targets.push_back({target, NeedOf(reference, nodes_[target].type->kind)});
    }
    if (dispatched_[node] >= 0) targets.push_back({dispatched_[node], Need::kWhole});
    return targets;
  }

  const std::vector<std::pair<int, Need>>& Targets(int node, bool outside) const { return targets_[outside][node]; }

  // Whether the compiler adds a type declared outside the library block, when something in
  // the library refers to it, as this library's: not a module, and not a type other than an
  // interface or coclass whose name an imported library has (it takes that library's).
  bool IsAddedByReference(int node) const {
    const FullTypeInfo& type = *nodes_[node].type;
    if (type.kind == TKIND_MODULE) return false;
    bool byName = type.kind != TKIND_INTERFACE && type.kind != TKIND_DISPATCH && type.kind != TKIND_COCLASS;
    return !(byName && importedNames_.count(type.name));
  }

  // Which types go outside the library block, and in which order everything is written.
  //
  // The compiler adds the library block's types in their order, but a type that something
  // refers to before its place when it meets the reference; a type declared outside the block
  // only then; and a type whose name it finds in an imported library it takes from there. So
  // a type that something before it needs whole is declared outside the block where it can be,
  // and the compiler adds it where the original has it, as it adds a type that is pointed to
  // early (declared forward) where the original has it. Another library's type that shares its
  // name with one of this library's is left to that one.
  void Plan() {
    const int locals = static_cast<int>(library_.types.size());
    const int count = locals + static_cast<int>(library_.externals.size());
    for (const FullTypeInfo& type : library_.types) nodes_.push_back({&type, false});
    for (const FullTypeInfo& type : library_.externals) nodes_.push_back({&type, true});
    outside_.assign(static_cast<size_t>(count), false);
    shadow_.assign(static_cast<size_t>(count), -1);
    dispatched_.assign(static_cast<size_t>(count), -1);
    written_.assign(static_cast<size_t>(count), false);
    cyclic_.assign(static_cast<size_t>(count), false);

    for (const FullImport& import : library_.imports) importedNames_.insert(import.typeNames.begin(), import.typeNames.end());
    // IDL has one name space for types.
    std::map<std::string, int> declared;
    for (int n = 0; n < count; ++n) {
      auto [at, added] = declared.emplace(nodes_[n].type->name, n);
      if (!added && nodes_[n].external) shadow_[n] = at->second;
      else if (nodes_[n].external) outside_[n] = true;
      if (!added && nodes_[n].external && IsTagged(nodes_[n].type->kind) && at->second < locals)
        foreignTag_.emplace(nodes_[n].type->name, n);
    }
    for (int i = 0; i < locals; ++i)
      if (library_.types[i].kind == TKIND_DISPATCH && !library_.types[i].hasDualInterface)
        dispatched_[i] = DispatchedInterface(library_.types[i]);
    for (bool outside : {false, true}) {
      targets_[outside].resize(static_cast<size_t>(count));
      for (int n = 0; n < count; ++n) targets_[outside][n] = FindTargets(n, outside);
    }

    auto local = [&](int n) { return n >= 0 && n < locals; };
    for (int n = 0; n < count; ++n) {
      if (shadow_[n] >= 0) continue;
      for (auto [target, need] : Targets(n, nodes_[n].external))
        if (local(target) && need == Need::kWhole && (nodes_[n].external || target > n)) outside_[target] = true;
    }
    // What those need whole goes outside too...
    std::vector<int> work;
    for (int i = 0; i < locals; ++i)
      if (outside_[i]) work.push_back(i);
    while (!work.empty()) {
      int n = work.back();
      work.pop_back();
      for (auto [target, need] : Targets(n, true))
        if (need == Need::kWhole && local(target) && !outside_[target]) {
          outside_[target] = true;
          work.push_back(target);
        }
    }
    // ...but what the compiler wouldn't add by reference stays in the block, and so does
    // whatever needs it.
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 0; i < locals; ++i) {
        if (!outside_[i]) continue;
        bool stays = !IsAddedByReference(i);
        for (auto [target, need] : Targets(i, true))
          stays = stays || (need == Need::kWhole && local(target) && !outside_[target]);
        if (stays) outside_[i] = false, changed = true;
      }
    }

    // Outside, the other libraries' types first, then this library's; inside, the library's
    // order; each after what it needs whole.
    std::vector<int> outsideMembers, insideMembers;
    for (int n = locals; n < count; ++n)
      if (outside_[n]) outsideMembers.push_back(n);
    for (int i = 0; i < locals; ++i) (outside_[i] ? outsideMembers : insideMembers).push_back(i);
    outsideOrder_ = Ordered(outsideMembers, true);
    insideOrder_ = Ordered(insideMembers, false);

    // Forward declarations for what is referred to before its declaration.
    std::vector<bool> seen(static_cast<size_t>(count), false);
    auto visit = [&](int n) {
      for (auto [target, need] : Targets(n, outside_[n]))
        if (target != n && !seen[target] && ForwardKeyword(*nodes_[target].type) &&
            std::find(forward_.begin(), forward_.end(), target) == forward_.end())
          forward_.push_back(target);
      seen[n] = true;
    };
    for (int n : outsideOrder_) visit(n);
    for (int n : insideOrder_) visit(n);
  }

  // members in their order, each after the members it needs whole; marks cycles.
  std::vector<int> Ordered(const std::vector<int>& members, bool outside) {
    std::map<int, int> position;
    for (size_t m = 0; m < members.size(); ++m) position[members[m]] = static_cast<int>(m);
    std::vector<std::vector<int>> needs(members.size());
    for (size_t m = 0; m < members.size(); ++m)
      for (auto [target, need] : Targets(members[m], outside))
        if (auto at = position.find(target); need == Need::kWhole && at != position.end()) needs[m].push_back(at->second);
    DeclarationOrder order = OrderDeclarations(needs);
    std::vector<int> ordered;
    for (int m : order.order) {
      ordered.push_back(members[static_cast<size_t>(m)]);
      cyclic_[members[static_cast<size_t>(m)]] = order.cyclic[static_cast<size_t>(m)];
    }
    return ordered;
  }

  void WriteIntrinsics() {
    std::set<std::string> declared;
    for (const FullTypeInfo& type : library_.types) declared.insert(type.name);
    for (const FullTypeInfo& type : library_.externals) declared.insert(type.name);
    bool first = true;
    for (const Intrinsic& intrinsic : kIntrinsics) {
      if (declared.count(intrinsic.name)) continue;
      if (first) {
        Comment("Automation types that IDL compilers know by name (a project that imports oaidl.idl has them");
        Comment("from there); what they stand for here doesn't reach the library.");
        first = false;
      }
      Line(intrinsic.declaration);
    }
    if (!first) Line("");
  }

  static const char* ForwardKeyword(const FullTypeInfo& type) {
    switch (type.kind) {
      case TKIND_INTERFACE: return "interface";
      case TKIND_DISPATCH: return type.hasDualInterface ? "interface" : "dispinterface";
      case TKIND_COCLASS: return "coclass";
      default: return nullptr;  // a structure is named by its tag until declared; an alias or enum can't wait
    }
  }

  void WriteForwardDeclarations() {
    if (forward_.empty()) return;
    Comment("Declared here, defined further down.");
    for (int n : forward_) Line(std::string(ForwardKeyword(*nodes_[n].type)) + " " + nodes_[n].type->name + ";");
    Line("");
  }

  void WriteOutside() {
    if (outsideOrder_.empty()) return;
    Comment("Declared outside the library block: the types of other libraries that this one refers to, as those");
    Comment("libraries declare them (the compiler finds them through importlib and compiles nothing of them into");
    Comment("this library), and types of this library that types before them refer to (compiled into the library");
    Comment("where the first type that needs them is).");
    Line("");
    for (int n : outsideOrder_) WriteNode(n);
  }

  void WriteLibrary() {
    Attributes attributes;
    if (!IsNullGuid(library_.guid)) attributes.Add("uuid", IdlGuid(library_.guid));
    attributes.Add("version", Version(library_.majorVersion, library_.minorVersion));
    attributes.Add("lcid", Hex(library_.lcid));
    attributes.Doc(library_.doc);
    if (!library_.doc.helpFile.empty()) attributes.Add("helpfile", IdlString(library_.doc.helpFile));
    if (!library_.helpStringDll.empty()) attributes.Add("helpstringdll", IdlString(library_.helpStringDll));
    attributes.Flags(library_.flags, kLibFlags);
    Line(attributes.Text());
    Line("library " + Name(library_.name) + KeywordNote(library_.name));
    Line("{");
    indent_ += 4;
    bool imported = false;
    for (const FullImport& import : library_.imports) {
      if (import.fileName.empty()) {
        Comment("The library " + import.name + " {" + IdlGuid(import.guid) + "} " +
                Version(import.majorVersion, import.minorVersion) +
                " is not registered with a file: its importlib can't be written.");
      } else {
        Line("importlib(" + IdlString(import.fileName) + ");");
      }
      imported = true;
    }
    if (imported) Line("");
    for (int n : insideOrder_) WriteNode(n);
    indent_ -= 4;
    Line("};");
  }

  void WriteNode(int n) {
    const FullTypeInfo& type = *nodes_[n].type;
    writingOutside_ = outside_[n];
    if (!type.name.empty() && !names_.insert(type.name).second) {
      Comment("A second type named " + type.name + " follows; IDL can't declare a name twice:");
      CommentedType(type, outside_[n]);
    } else if (cyclic_[n]) {
      Comment(std::string(type.kind == TKIND_ALIAS ? "The alias " : "The type ") + type.name +
              " needs itself declared first, which IDL can't express:");
      CommentedType(type, outside_[n]);
    } else {
      WriteType(type, outside_[n], dispatched_[n]);
    }
    written_[n] = true;
    Line("");
  }

  void CommentedType(const FullTypeInfo& type, bool outside) {
    std::string saved = std::move(out_);
    out_.clear();
    int indent = indent_;
    indent_ = 0;
    WriteType(type, outside, -1);
    indent_ = indent;
    std::string text = std::move(out_);
    out_ = std::move(saved);
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      Line("// " + text.substr(start, end - start));
      start = end + 2;
    }
  }

  static std::string Version(WORD major, WORD minor) { return std::to_string(major) + "." + std::to_string(minor); }

  static std::string Name(const std::string& name) {
    if (name.empty()) return "/* no name */";
    return name;
  }

  // A trailing comment for a name that IDL reserves.
  static std::string KeywordNote(const std::string& name) {
    if (!IsIdlKeyword(name)) return "";
    return "  // \"" + name + "\" is an IDL keyword, which IDL can't escape: this line doesn't compile as it stands";
  }

  // outside: declared outside the library block; dispatched: for a dispinterface, the node of
  // the interface it is declared by, or -1.
  void WriteType(const FullTypeInfo& type, bool outside, int dispatched) {
    for (const std::string& problem : type.problems) Comment("Not read in " + type.name + ": " + problem + ".");
    switch (type.kind) {
      case TKIND_ENUM: WriteEnum(type); break;
      case TKIND_RECORD: WriteRecord(type, "struct"); break;
      case TKIND_UNION: WriteRecord(type, "union"); break;
      case TKIND_ALIAS: WriteAlias(type); break;
      case TKIND_MODULE: WriteModule(type); break;
      case TKIND_INTERFACE: WriteInterface(type, type.view, false, outside); break;
      case TKIND_DISPATCH:
        if (type.hasDualInterface) WriteInterface(type, type.dualInterface, true, outside);
        else WriteDispinterface(type, dispatched);
        break;
      case TKIND_COCLASS: WriteCoclass(type); break;
      default:
        Comment("The type " + type.name + " is of a kind IDL has no declaration for (" + std::to_string(type.kind) +
                ").");
        break;
    }
  }

  static Attributes TypeAttributes(const FullTypeInfo& type, unsigned flags) {
    Attributes attributes;
    AddTypeAttributes(attributes, type, flags);
    return attributes;
  }

  static void AddTypeAttributes(Attributes& attributes, const FullTypeInfo& type, unsigned flags) {
    if (!IsNullGuid(type.guid)) attributes.Add("uuid", IdlGuid(type.guid));
    if (type.majorVersion || type.minorVersion) attributes.Add("version", Version(type.majorVersion, type.minorVersion));
    attributes.Doc(type.doc);
    attributes.Flags(flags & ~kImpliedTypeFlags, kTypeFlags);
  }

  void Open(const Attributes& attributes, const std::string& head, const std::string& name) {
    if (!attributes.Empty()) Line(attributes.Text());
    Line(head + KeywordNote(name));
    Line("{");
    indent_ += 4;
  }
  void Close(const std::string& tail = "};") {
    indent_ -= 4;
    Line(tail);
  }

  // Enums, structures and unions are typedefs of tags of the same name: the compiler names
  // the type by its tag.
  void OpenTagged(const FullTypeInfo& type, const char* keyword) {
    Attributes attributes = TypeAttributes(type, type.flags);
    Line("typedef " + (attributes.Empty() ? std::string() : attributes.Text() + " ") + keyword + " " +
         Name(type.name) + KeywordNote(type.name));
    Line("{");
    indent_ += 4;
  }
  void CloseTagged(const FullTypeInfo& type) {
    indent_ -= 4;
    Line("} " + Name(type.name) + ";");
  }

  void WriteEnum(const FullTypeInfo& type) {
    OpenTagged(type, "enum");
    // Only the last constant written goes without a comma.
    size_t last = type.vars.size();
    for (size_t i = 0; i < type.vars.size(); ++i)
      if (WhyUndeclarable(type.vars[i], TKIND_ENUM).empty()) last = i;
    for (size_t i = 0; i < type.vars.size(); ++i) {
      const FullVar& var = type.vars[i];
      if (LeftOut(var, TKIND_ENUM)) continue;
      std::string head = VarAttributes(var, static_cast<MEMBERID>(0x40000000 + i)).Text();
      Line((head.empty() ? "" : head + " ") + var.name + " = " + IdlValue(var.value) + (i < last ? "," : "") +
           KeywordNote(var.name));
    }
    CloseTagged(type);
  }

  // Writes the comment for a variable that IDL can't declare; true if it is one.
  bool LeftOut(const FullVar& var, TYPEKIND owner) {
    std::string why = WhyUndeclarable(var, owner);
    if (!why.empty()) Comment(var.name + " is left out: " + why + ".");
    return !why.empty();
  }

  void WriteRecord(const FullTypeInfo& type, const char* keyword) {
    OpenTagged(type, keyword);
    for (size_t i = 0; i < type.vars.size(); ++i) {
      const FullVar& var = type.vars[i];
      WriteField(var, type.kind, VarAttributes(var, static_cast<MEMBERID>(0x40000000 + i)));
    }
    CloseTagged(type);
  }

  // The attributes of a variable; defaultId is the member id IDL gives it unless told, if any.
  static Attributes VarAttributes(const FullVar& var, std::optional<MEMBERID> defaultId) {
    Attributes attributes;
    if (var.memberId != defaultId) attributes.Add("id", MemberId(var.memberId));
    attributes.Flags(var.flags, kVarFlags);
    attributes.Doc(var.doc);
    return attributes;
  }

  void WriteField(const FullVar& var, TYPEKIND owner, const Attributes& attributes) {
    if (LeftOut(var, owner)) return;
    Line((attributes.Empty() ? "" : attributes.Text() + " ") + Declaration(var.type, var.name) + ";" +
         KeywordNote(var.name));
  }

  // public keeps an alias in the library (and lets another library's be found in its own).
  // An alias of a pointer says what kind of pointer it is: without, the compiler makes a copy
  // of the alias for every use (a library doesn't record the kind).
  void WriteAlias(const FullTypeInfo& type) {
    Attributes attributes;
    attributes.Add("public");
    if (!type.aliased.steps.empty() && type.aliased.steps[0].vt == VT_PTR) attributes.Add("unique");
    AddTypeAttributes(attributes, type, type.flags);
    if (std::string why = WhyUndeclarable(type.aliased); !why.empty()) {
      Comment("The alias " + type.name + " is left out: " + why + ".");
      return;
    }
    Line("typedef " + attributes.Text() + " " + Declaration(type.aliased, Name(type.name)) + ";" + KeywordNote(type.name));
  }

  void WriteModule(const FullTypeInfo& type) {
    Attributes attributes;
    attributes.Add("dllname", IdlString(type.dllName));
    AddTypeAttributes(attributes, type, type.flags);
    Open(attributes, "module " + Name(type.name), type.name);
    for (const FullFunc& func : type.view.funcs) WriteFunc(func, true);
    for (const FullVar& var : type.vars) {
      if (LeftOut(var, TKIND_MODULE)) continue;
      Attributes varAttributes = VarAttributes(var, var.memberId);
      Line((varAttributes.Empty() ? "" : varAttributes.Text() + " ") + "const " + Declaration(var.type, var.name) +
           " = " + IdlValue(var.value) + ";" + KeywordNote(var.name));
    }
    Close();
  }

  void WriteInterface(const FullTypeInfo& type, const FullView& view, bool dual, bool outside) {
    Attributes attributes;
    bool hasBase = !view.impls.empty();
    attributes.Add(hasBase || type.name == "IUnknown" ? "object" : "odl");
    // Outside the library block the compiler checks an interface for marshaling, which a
    // type library doesn't need: local spares it that, and the library doesn't record it.
    if (outside) attributes.Add("local");
    AddTypeAttributes(attributes, type, type.flags);
    if (dual) attributes.Add("dual");
    if ((type.flags & TYPEFLAG_FOLEAUTOMATION) && !dual) attributes.Add("oleautomation");
    std::string head = "interface " + Name(type.name);
    if (hasBase) head += " : " + view.impls[0].ref.name;
    Open(attributes, head, type.name);
    for (size_t i = 1; i < view.impls.size(); ++i)
      Comment("It also names " + view.impls[i].ref.name + " as implemented, which an interface can't declare.");
    for (const FullFunc& func : view.funcs) WriteFunc(func, false);
    Close();
  }

  // The functions of an interface's vtable, its bases' first.
  std::vector<const FullFunc*> VtableFuncs(const FullTypeInfo& type) const {
    std::vector<const FullTypeInfo*> chain;
    for (const FullTypeInfo* at = &type; at && chain.size() < 64; ) {
      chain.push_back(at);
      const FullView& view = at->hasDualInterface ? at->dualInterface : at->view;
      int base = view.impls.empty() ? -1 : NodeOf(view.impls[0].ref);
      at = base < 0 ? nullptr : nodes_[static_cast<size_t>(base)].type;
    }
    std::vector<const FullFunc*> funcs;
    for (size_t i = chain.size(); i-- > 0;) {
      const FullView& view = chain[i]->hasDualInterface ? chain[i]->dualInterface : chain[i]->view;
      for (const FullFunc& func : view.funcs) funcs.push_back(&func);
    }
    return funcs;
  }

  // The interface (its index) whose vtable a dispinterface declared as "interface X;"
  // dispatches, or -1: the dispinterface's functions are that vtable's, slot for slot.
  int DispatchedInterface(const FullTypeInfo& dispatch) const {
    const std::vector<FullFunc>& funcs = dispatch.view.funcs;
    if (funcs.empty() || !dispatch.vars.empty()) return -1;
    for (size_t c = 0; c < library_.types.size(); ++c) {
      const FullTypeInfo& candidate = library_.types[c];
      if (candidate.kind != TKIND_INTERFACE && !candidate.hasDualInterface) continue;
      // The last slot is the candidate's own last function, when it has any.
      const FullView& own = candidate.hasDualInterface ? candidate.dualInterface : candidate.view;
      if (!own.funcs.empty() && (own.funcs.back().name != funcs.back().name || own.funcs.back().memberId != funcs.back().memberId))
        continue;
      std::vector<const FullFunc*> vtable = VtableFuncs(candidate);
      if (vtable.size() != funcs.size()) continue;
      bool same = true;
      for (size_t i = 0; same && i < funcs.size(); ++i)
        same = vtable[i]->name == funcs[i].name && vtable[i]->memberId == funcs[i].memberId &&
               vtable[i]->invokeKind == funcs[i].invokeKind && vtable[i]->vtableOffset == funcs[i].vtableOffset;
      if (same) return static_cast<int>(c);
    }
    return -1;
  }

  void WriteDispinterface(const FullTypeInfo& type, int dispatched) {
    if (dispatched >= 0) {
      Open(TypeAttributes(type, type.flags), "dispinterface " + Name(type.name), type.name);
      Line("interface " + nodes_[static_cast<size_t>(dispatched)].type->name + ";");
      Close();
      return;
    }
    Open(TypeAttributes(type, type.flags), "dispinterface " + Name(type.name), type.name);
    indent_ -= 4;
    Line("properties:");
    indent_ += 4;
    for (const FullVar& var : type.vars) WriteField(var, TKIND_DISPATCH, VarAttributes(var, std::nullopt));
    indent_ -= 4;
    Line("methods:");
    indent_ += 4;
    for (const FullFunc& func : type.view.funcs) WriteFunc(func, false);
    Close();
  }

  void WriteCoclass(const FullTypeInfo& type) {
    unsigned flags = type.flags;
    Attributes attributes = TypeAttributes(type, flags);
    if (!(flags & TYPEFLAG_FCANCREATE)) attributes.Add("noncreatable");
    Open(attributes, "coclass " + Name(type.name), type.name);
    for (const FullImpl& impl : type.view.impls) {
      Attributes implAttributes;
      implAttributes.Flags(static_cast<unsigned>(impl.flags), kImplFlags);
      bool dispatch = impl.ref.kind == TKIND_DISPATCH && !(impl.ref.flags & TYPEFLAG_FDUAL);
      if (impl.ref.name.empty()) {
        Comment("An implemented type that the platform could not resolve is left out.");
        continue;
      }
      Line((implAttributes.Empty() ? "" : implAttributes.Text() + " ") + (dispatch ? "dispinterface " : "interface ") +
           impl.ref.name + ";");
    }
    Close();
  }

  void WriteFunc(const FullFunc& func, bool module) {
    if (std::string why = WhyUndeclarable(func); !why.empty()) {
      Comment(func.name + " is left out: " + why + ".");
      return;
    }
    Attributes attributes;
    if (module && func.hasEntry)
      attributes.Add("entry", func.entryName.empty() ? std::to_string(func.entryOrdinal) : IdlString(func.entryName));
    attributes.Add("id", MemberId(func.memberId));
    switch (func.invokeKind) {
      case INVOKE_PROPERTYGET: attributes.Add("propget"); break;
      case INVOKE_PROPERTYPUT: attributes.Add("propput"); break;
      case INVOKE_PROPERTYPUTREF: attributes.Add("propputref"); break;
      default: break;
    }
    if (func.optionalCount == -1) attributes.Add("vararg");
    attributes.Flags(func.flags, kFuncFlags);
    attributes.Doc(func.doc);

    // The compiler counts the parameters that say optional; a default value implies optional
    // without being counted. So the last of those with defaults say it too where the count
    // is higher than the optional parameters without defaults.
    int unmarked = func.optionalCount, defaulted = 0;
    for (const FullParam& param : func.params) {
      if (!(param.flags & PARAMFLAG_FOPT)) continue;
      if (param.hasDefault) ++defaulted;
      else --unmarked;
    }
    const int quiet = defaulted - (unmarked > 0 ? unmarked : 0);  // the first of those with defaults

    std::string line = attributes.Text();
    line += ' ';
    AppendIdlDeclaration(line, func.result, "", TagFor(func.result));
    line += ' ';
    if (module || func.callConv != CC_STDCALL) line.append(IdlCallConv(func.callConv)).append(" ");
    line.append(Name(func.name)).append("(");
    std::string notes = KeywordNote(func.name);
    int defaults = 0;
    for (size_t i = 0; i < func.params.size(); ++i) {
      const FullParam& param = func.params[i];
      Attributes paramAttributes;
      paramAttributes.Flags(param.flags, kParamFlags);
      bool optional = param.flags & PARAMFLAG_FOPT;
      if (optional && (!param.hasDefault || defaults++ >= quiet)) paramAttributes.Add("optional");
      if (param.hasDefault) paramAttributes.Add("defaultvalue", IdlValue(param.defaultValue));
      if (i) line += ", ";
      if (!paramAttributes.Empty()) line.append(paramAttributes.Text()).append(" ");
      AppendIdlDeclaration(line, param.type, param.name, TagFor(param.type));
      if (notes.empty()) notes = KeywordNote(param.name);
    }
    line.append(");").append(notes);
    Line(line);
  }

  // The tag keyword IDL must name a structure or union by (or null): before the typedef that
  // names it is written, and where NamedByForeignTag says.
  const char* TagFor(const FullType& type) const {
    if (type.vt != VT_USERDEFINED) return nullptr;
    int node = NodeOf(type.ref);
    if (node < 0) return nullptr;
    if (writingOutside_ && NamedByForeignTag(node)) {
      int tagged = nodes_[node].external ? node : foreignTag_.find(nodes_[node].type->name)->second;
      return nodes_[tagged].type->kind == TKIND_RECORD ? "struct" : "union";
    }
    int declaring = shadow_[node] >= 0 ? shadow_[node] : node;
    TYPEKIND kind = nodes_[declaring].type->kind;
    if (!IsTagged(kind) || written_[declaring]) return nullptr;
    return kind == TKIND_RECORD ? "struct" : "union";
  }

  // The declaration of a type that IDL can declare.
  std::string Declaration(const FullType& type, std::string_view name) const {
    std::string text;
    AppendIdlDeclaration(text, type, name, TagFor(type));
    return text;
  }

  const FullLibrary& library_;
  std::string out_;
  int indent_ = 0;
  std::vector<Node> nodes_;           // the library's types, then the other libraries'
  std::vector<bool> outside_;         // declared outside the library block
  std::vector<int> shadow_;           // for another library's type, this library's of its name, or -1
  std::vector<bool> cyclic_;          // needs itself declared first
  std::vector<int> dispatched_;       // a dispinterface's interface, or -1
  std::vector<std::vector<std::pair<int, Need>>> targets_[2];  // FindTargets of each node, inside and outside
  std::vector<bool> written_;
  std::vector<int> outsideOrder_;
  std::vector<int> insideOrder_;
  std::vector<int> forward_;
  std::set<std::string> names_;
  std::set<std::string> importedNames_;   // the names of the imported libraries' types
  std::map<std::string, int> foreignTag_;  // a name this library shares with another's structure or union, to that
  bool writingOutside_ = false;
};

}  // namespace

std::string LibraryIdl(const FullLibrary& library) { return Writer(library).Write(); }

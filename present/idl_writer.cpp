#include "present/idl_writer.h"

#include <optional>
#include <set>
#include <string_view>

#include "common/text.h"
#include "present/idl_plan.h"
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
    {TYPEFLAG_FAPPOBJECT, "appobject"},     {TYPEFLAG_FLICENSED, "licensed"},
    {TYPEFLAG_FPREDECLID, "predeclid"},     {TYPEFLAG_FHIDDEN, "hidden"},
    {TYPEFLAG_FCONTROL, "control"},         {TYPEFLAG_FNONEXTENSIBLE, "nonextensible"},
    {TYPEFLAG_FRESTRICTED, "restricted"},   {TYPEFLAG_FAGGREGATABLE, "aggregatable"},
    {TYPEFLAG_FREPLACEABLE, "replaceable"}, {TYPEFLAG_FPROXY, "proxy"},
};

constexpr Flag kFuncFlags[] = {
    {FUNCFLAG_FRESTRICTED, "restricted"},
    {FUNCFLAG_FSOURCE, "source"},
    {FUNCFLAG_FBINDABLE, "bindable"},
    {FUNCFLAG_FREQUESTEDIT, "requestedit"},
    {FUNCFLAG_FDISPLAYBIND, "displaybind"},
    {FUNCFLAG_FDEFAULTBIND, "defaultbind"},
    {FUNCFLAG_FHIDDEN, "hidden"},
    {FUNCFLAG_FUSESGETLASTERROR, "usesgetlasterror"},
    {FUNCFLAG_FDEFAULTCOLLELEM, "defaultcollelem"},
    {FUNCFLAG_FUIDEFAULT, "uidefault"},
    {FUNCFLAG_FNONBROWSABLE, "nonbrowsable"},
    {FUNCFLAG_FREPLACEABLE, "replaceable"},
    {FUNCFLAG_FIMMEDIATEBIND, "immediatebind"},
};

constexpr Flag kVarFlags[] = {
    {VARFLAG_FREADONLY, "readonly"},
    {VARFLAG_FSOURCE, "source"},
    {VARFLAG_FBINDABLE, "bindable"},
    {VARFLAG_FREQUESTEDIT, "requestedit"},
    {VARFLAG_FDISPLAYBIND, "displaybind"},
    {VARFLAG_FDEFAULTBIND, "defaultbind"},
    {VARFLAG_FHIDDEN, "hidden"},
    {VARFLAG_FRESTRICTED, "restricted"},
    {VARFLAG_FDEFAULTCOLLELEM, "defaultcollelem"},
    {VARFLAG_FUIDEFAULT, "uidefault"},
    {VARFLAG_FNONBROWSABLE, "nonbrowsable"},
    {VARFLAG_FREPLACEABLE, "replaceable"},
    {VARFLAG_FIMMEDIATEBIND, "immediatebind"},
};

constexpr Flag kParamFlags[] = {
    {PARAMFLAG_FIN, "in"},
    {PARAMFLAG_FOUT, "out"},
    {PARAMFLAG_FLCID, "lcid"},
    {PARAMFLAG_FRETVAL, "retval"},
};

constexpr Flag kImplFlags[] = {
    {IMPLTYPEFLAG_FDEFAULT, "default"},
    {IMPLTYPEFLAG_FSOURCE, "source"},
    {IMPLTYPEFLAG_FRESTRICTED, "restricted"},
    {IMPLTYPEFLAG_FDEFAULTVTABLE, "defaultvtable"},
};

constexpr Flag kLibFlags[] = {
    {LIBFLAG_FRESTRICTED, "restricted"}, {LIBFLAG_FCONTROL, "control"}, {LIBFLAG_FHIDDEN, "hidden"}};

// Function flags that widl takes on no function (MIDL does).
constexpr unsigned kUntakenFuncFlags = FUNCFLAG_FUSESGETLASTERROR | FUNCFLAG_FREPLACEABLE;

// Type flags that the declaration itself states (a coclass's creatability, an interface's
// dispatch ability) or that follow from its kind.
constexpr unsigned kImpliedTypeFlags =
    TYPEFLAG_FCANCREATE | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FREVERSEBIND;

std::string Hex(unsigned long value) { return FormattedText("0x%08lx", value); }

// A member id as IDL writes it: small ones in decimal, the generated ones in hex.
std::string MemberId(MEMBERID id) {
  if (id > -0x10000 && id < 0x10000) return std::to_string(id);
  return Hex(static_cast<unsigned long>(id));
}

// An attribute list, gathered as its text.
class Attributes {
 public:
  void Add(std::string_view attribute) { text_.append(text_.empty() ? "[" : ", ").append(attribute); }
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
  // Custom data: the items whose values widl writes back, and in other (when given) those it
  // doesn't.
  void Custom(const FullCustomData& custom, Attributes* other) {
    for (const FullCustom& item : custom) {
      std::string value = WidlCustomValue(item.value);
      if (!value.empty())
        Add("custom", IdlGuid(item.guid) + ", " + value);
      else if (other)
        other->MidlCustom(item);
    }
  }
  // An item of custom data as MIDL takes it.
  void MidlCustom(const FullCustom& item) {
    std::string value = IdlValue(item.value);
    Add("custom", IdlGuid(item.guid) + ", " +
                      (value.empty() ? FormattedText("/* a value of variant type %u */", item.value.vt) : value));
  }
  bool Empty() const { return text_.empty(); }
  std::string Text() const { return text_.empty() ? text_ : text_ + "]"; }

 private:
  std::string text_;  // without its closing bracket
};

class Writer {
 public:
  explicit Writer(const FullLibrary& library) : library_(library) {}

  std::string Write() {
    Line("// The type library " + library_.name + ", written as IDL.");
    for (const std::string& problem : library_.problems) Line("// Not read: " + problem + ".");
    Line("");
    plan_ = PlanIdl(library_);
    written_.assign(plan_.nodes.size(), false);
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

  void WriteForwardDeclarations() {
    if (plan_.forward.empty()) return;
    Comment("Declared here, defined further down.");
    for (int n : plan_.forward)
      Line(std::string(ForwardKeyword(*plan_.nodes[n].type)) + " " + plan_.nodes[n].type->name + ";");
    Line("");
  }

  void WriteOutside() {
    if (plan_.outsideOrder.empty()) return;
    Comment("Declared outside the library block: the types of other libraries that this one refers to, as those");
    Comment("libraries declare them (the compiler finds them through importlib and compiles nothing of them into");
    Comment("this library), and types of this library that types before them refer to (compiled into the library");
    Comment("where the first type that needs them is).");
    Line("");
    for (int n : plan_.outsideOrder) WriteNode(n);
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
    Attributes untaken, stamps;
    FullCustomData custom;
    for (const FullCustom& item : library_.custom)
      if (IsCompilerStamp(item.guid))
        stamps.MidlCustom(item);
      else
        custom.push_back(item);
    attributes.Custom(custom, &untaken);
    if (!stamps.Empty()) Comment("The compiler's stamps, which the compiler of this IDL writes anew: " + stamps.Text());
    if (!untaken.Empty()) Comment("widl takes no " + untaken.Text() + " here");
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
    for (int n : plan_.insideOrder) WriteNode(n);
    indent_ -= 4;
    Line("};");
  }

  void WriteNode(int n) {
    const FullTypeInfo& type = *plan_.nodes[n].type;
    writingOutside_ = plan_.outside[n];
    if (!type.name.empty() && !names_.insert(type.name).second) {
      Comment("A second type named " + type.name + " follows; IDL can't declare a name twice:");
      CommentedType(type, plan_.outside[n]);
    } else if (plan_.cyclic[n]) {
      Comment(std::string(type.kind == TKIND_ALIAS ? "The alias " : "The type ") + type.name +
              " needs itself declared first, which IDL can't express:");
      CommentedType(type, plan_.outside[n]);
    } else {
      WriteType(type, plan_.outside[n], plan_.dispatched[n]);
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
    CommentUntakenTypeAttributes(type);
    switch (type.kind) {
      case TKIND_ENUM: WriteEnum(type); break;
      case TKIND_RECORD: WriteRecord(type, "struct"); break;
      case TKIND_UNION: WriteRecord(type, "union"); break;
      case TKIND_ALIAS: WriteAlias(type); break;
      case TKIND_MODULE: WriteModule(type); break;
      case TKIND_INTERFACE: WriteInterface(type, type.view, false, outside); break;
      case TKIND_DISPATCH:
        if (type.hasDualInterface)
          WriteInterface(type, type.dualInterface, true, outside);
        else
          WriteDispinterface(type, dispatched);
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

  // A dispinterface that widl declares (not a dual interface) takes no version or nonextensible.
  static bool IsPlainDispinterface(const FullTypeInfo& type) {
    return type.kind == TKIND_DISPATCH && !type.hasDualInterface;
  }
  static unsigned UntakenTypeFlags(const FullTypeInfo& type) {
    return TYPEFLAG_FPREDECLID | TYPEFLAG_FREPLACEABLE | (IsPlainDispinterface(type) ? TYPEFLAG_FNONEXTENSIBLE : 0);
  }
  static bool HasVersion(const FullTypeInfo& type) { return type.majorVersion || type.minorVersion; }

  static void AddTypeAttributes(Attributes& attributes, const FullTypeInfo& type, unsigned flags) {
    if (!IsNullGuid(type.guid)) attributes.Add("uuid", IdlGuid(type.guid));
    if (HasVersion(type) && !IsPlainDispinterface(type))
      attributes.Add("version", Version(type.majorVersion, type.minorVersion));
    attributes.Doc(type.doc);
    attributes.Flags(flags & ~kImpliedTypeFlags & ~UntakenTypeFlags(type), kTypeFlags);
    if (type.kind != TKIND_COCLASS) attributes.Custom(type.view.custom, nullptr);
  }

  // The type's attributes that widl takes nowhere or not on a type of its kind (MIDL does),
  // as a comment before its declaration.
  void CommentUntakenTypeAttributes(const FullTypeInfo& type) {
    Attributes untaken;
    if (HasVersion(type) && IsPlainDispinterface(type))
      untaken.Add("version", Version(type.majorVersion, type.minorVersion));
    untaken.Flags(type.flags & UntakenTypeFlags(type), kTypeFlags);
    // widl refuses custom data on a coclass.
    if (type.kind == TKIND_COCLASS) {
      for (const FullCustom& item : type.view.custom) untaken.MidlCustom(item);
    } else {
      Attributes().Custom(type.view.custom, &untaken);
    }
    if (!untaken.Empty()) Comment("widl takes no " + untaken.Text() + " here");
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
    Line("typedef " + (attributes.Empty() ? std::string() : attributes.Text() + " ") + keyword + " " + Name(type.name) +
         KeywordNote(type.name));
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
      VarAttributeTexts attributes = VarAttributes(var, TKIND_ENUM, static_cast<MEMBERID>(0x40000000 + i));
      std::string note = KeywordNote(var.name);
      Line((attributes.taken.Empty() ? "" : attributes.taken.Text() + " ") + var.name + " = " + IdlValue(var.value) +
           (i < last ? "," : "") + (note.empty() ? attributes.comment : note));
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
      WriteField(var, type.kind, VarAttributes(var, type.kind, static_cast<MEMBERID>(0x40000000 + i)));
    }
    CloseTagged(type);
  }

  // The attributes of a variable in a type of the given kind: those widl takes there, and in
  // a trailing comment those it doesn't (MIDL does). On a field or a property it takes the
  // member id and readonly, on an enum's constant hidden, on a module's constant anything.
  // defaultId is the member id the compiler gives the variable unless told, if any.
  struct VarAttributeTexts {
    Attributes taken;
    std::string comment;
  };
  static VarAttributeTexts VarAttributes(const FullVar& var, TYPEKIND owner, std::optional<MEMBERID> defaultId) {
    Attributes taken, other;
    bool any = owner == TKIND_MODULE;
    if (var.memberId != defaultId) (any || owner != TKIND_ENUM ? taken : other).Add("id", MemberId(var.memberId));
    const unsigned takenFlags = any                   ? ~0u
                                : owner == TKIND_ENUM ? unsigned{VARFLAG_FHIDDEN}
                                                      : unsigned{VARFLAG_FREADONLY};
    taken.Flags(var.flags & takenFlags, kVarFlags);
    other.Flags(var.flags & ~takenFlags, kVarFlags);
    (any ? taken : other).Doc(var.doc);
    taken.Custom(var.custom, &other);
    VarAttributeTexts texts{taken, ""};
    if (!other.Empty()) texts.comment = "  // widl takes no " + other.Text() + " here";
    return texts;
  }

  void WriteField(const FullVar& var, TYPEKIND owner, const VarAttributeTexts& attributes) {
    if (LeftOut(var, owner)) return;
    std::string note = KeywordNote(var.name);
    Line((attributes.taken.Empty() ? "" : attributes.taken.Text() + " ") + Declaration(var.type, var.name) + ";" +
         (note.empty() ? attributes.comment : note));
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
    Line("typedef " + attributes.Text() + " " + Declaration(type.aliased, Name(type.name)) + ";" +
         KeywordNote(type.name));
  }

  void WriteModule(const FullTypeInfo& type) {
    Attributes attributes;
    attributes.Add("dllname", IdlString(type.dllName));
    AddTypeAttributes(attributes, type, type.flags);
    Open(attributes, "module " + Name(type.name), type.name);
    for (const FullFunc& func : type.view.funcs) WriteFunc(func, true);
    for (const FullVar& var : type.vars) {
      if (LeftOut(var, TKIND_MODULE)) continue;
      Attributes varAttributes = VarAttributes(var, TKIND_MODULE, var.memberId).taken;
      Line((varAttributes.Empty() ? "" : varAttributes.Text() + " ") + "const " + Declaration(var.type, var.name) +
           " = " + IdlValue(var.value) + ";" + KeywordNote(var.name));
    }
    Close();
  }

  void WriteInterface(const FullTypeInfo& type, const FullView& view, bool dual, bool outside) {
    Attributes attributes;
    const std::string base = view.impls.empty() ? "" : BaseName(view);
    attributes.Add(!base.empty() || type.name == "IUnknown" ? "object" : "odl");
    // Outside the library block the compiler checks an interface for marshaling, which a
    // type library doesn't need: local spares it that, and the library doesn't record it.
    if (outside) attributes.Add("local");
    AddTypeAttributes(attributes, type, type.flags);
    if (dual) attributes.Add("dual");
    if ((type.flags & TYPEFLAG_FOLEAUTOMATION) && !dual) attributes.Add("oleautomation");
    std::string head = "interface " + Name(type.name);
    if (!base.empty()) head += " : " + base;
    Open(attributes, head, type.name);
    for (size_t i = 1; i < view.impls.size(); ++i)
      Comment("It also names " + view.impls[i].ref.name + " as implemented, which an interface can't declare.");
    for (const FullFunc& func : view.funcs) WriteFunc(func, false);
    Close();
  }

  // The interface an interface is declared to derive from, or "" for none. A base that isn't
  // one (a widl-built library's base can resolve to a structure) can't be declared: as the
  // vtable offset of the first function says, IDispatch or IUnknown stands for it, or no base
  // where nothing comes before that function, and a comment says what it was.
  std::string BaseName(const FullView& view) {
    const FullTypeRef& base = view.impls[0].ref;
    if (base.kind == TKIND_INTERFACE || (base.kind == TKIND_DISPATCH && (base.flags & TYPEFLAG_FDUAL))) return base.name;
    const int slot = library_.sysKind == SYS_WIN64 ? 8 : 4;
    const int inherited = view.funcs.empty() ? 3 : view.funcs[0].vtableOffset / slot;
    const char* stand = inherited >= 7 ? "IDispatch" : inherited > 0 ? "IUnknown" : "";
    Comment("The original names " +
            (base.name.empty() ? std::string("a type that the platform could not resolve")
                               : "the " + KindName(base.kind) + " " + base.name) +
            " as the base of the next interface, which IDL can't declare: " +
            (*stand ? std::string(stand) + " stands for it." : "it is declared without a base, as its first function's "
                                                               "vtable slot is the first."));
    return stand;
  }

  static std::string KindName(TYPEKIND kind) {
    static const char* const names[] = {"enum",          "structure", "module", "interface",
                                        "dispinterface", "coclass",   "alias",  "union"};
    return kind >= 0 && kind < TKIND_MAX ? names[kind] : "type of kind " + std::to_string(kind);
  }

  void WriteDispinterface(const FullTypeInfo& type, int dispatched) {
    if (dispatched >= 0) {
      Open(TypeAttributes(type, type.flags), "dispinterface " + Name(type.name), type.name);
      Line("interface " + plan_.nodes[static_cast<size_t>(dispatched)].type->name + ";");
      Close();
      return;
    }
    Open(TypeAttributes(type, type.flags), "dispinterface " + Name(type.name), type.name);
    indent_ -= 4;
    Line("properties:");
    indent_ += 4;
    for (const FullVar& var : type.vars)
      WriteField(var, TKIND_DISPATCH, VarAttributes(var, TKIND_DISPATCH, std::nullopt));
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
      Attributes implUntaken;
      implAttributes.Custom(impl.custom, &implUntaken);
      bool dispatch = impl.ref.kind == TKIND_DISPATCH && !(impl.ref.flags & TYPEFLAG_FDUAL);
      if (impl.ref.name.empty()) {
        Comment("An implemented type that the platform could not resolve is left out.");
        continue;
      }
      Line((implAttributes.Empty() ? "" : implAttributes.Text() + " ") + (dispatch ? "dispinterface " : "interface ") +
           impl.ref.name + ";" + (implUntaken.Empty() ? "" : "  // widl takes no " + implUntaken.Text() + " here"));
    }
    Close();
  }

  void WriteFunc(const FullFunc& func, bool module) {
    if (std::string why = WhyUndeclarable(func); !why.empty()) {
      Comment(func.name + " is left out: " + why + LostSlot(func) + ".");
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
    attributes.Flags(func.flags & ~kUntakenFuncFlags, kFuncFlags);
    attributes.Doc(func.doc);
    Attributes untaken;
    untaken.Flags(func.flags & kUntakenFuncFlags, kFuncFlags);
    attributes.Custom(func.custom, &untaken);

    // The compiler counts the parameters that say optional; a default value implies optional
    // without being counted. So the last of those with defaults say it too where the count
    // is higher than the optional parameters without defaults.
    int unmarked = func.optionalCount, defaulted = 0;
    for (const FullParam& param : func.params) {
      if (!(param.flags & PARAMFLAG_FOPT)) continue;
      if (param.hasDefault)
        ++defaulted;
      else
        --unmarked;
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
      if (param.hasDefault) paramAttributes.Add("defaultvalue", IdlDefaultValue(param));
      Attributes paramUntaken;
      paramAttributes.Custom(param.custom, &paramUntaken);
      if (!paramUntaken.Empty()) untaken.Add(param.name + " " + paramUntaken.Text());
      if (i) line += ", ";
      if (!paramAttributes.Empty()) line.append(paramAttributes.Text()).append(" ");
      AppendIdlDeclaration(line, param.type, param.name, TagFor(param.type));
      if (notes.empty()) notes = KeywordNote(param.name);
    }
    line.append(");").append(notes.empty() && !untaken.Empty() ? "  // widl takes no " + untaken.Text() + " here"
                                                               : notes);
    Line(line);
  }

  // What leaving a function out costs beyond the function: its vtable slot, which the compiler
  // then gives the next one.
  std::string LostSlot(const FullFunc& func) const {
    if (func.funcKind == FUNC_DISPATCH || func.funcKind == FUNC_STATIC) return "";
    const int slot = library_.sysKind == SYS_WIN64 ? 8 : 4;
    return FormattedText("; so is its vtable slot %d (offset %d), and each function after it comes a slot earlier",
                         func.vtableOffset / slot, func.vtableOffset);
  }

  // The tag keyword IDL must name a structure or union by (or null): before the typedef that
  // names it is written, and where NamedByForeignTag says.
  const char* TagFor(const FullType& type) const {
    if (type.vt != VT_USERDEFINED) return nullptr;
    int node = plan_.NodeOf(type.ref);
    if (node < 0) return nullptr;
    if (writingOutside_ && plan_.NamedByForeignTag(node)) {
      int tagged = plan_.nodes[node].external ? node : plan_.foreignTag.find(plan_.nodes[node].type->name)->second;
      return plan_.nodes[tagged].type->kind == TKIND_RECORD ? "struct" : "union";
    }
    int declaring = plan_.shadow[node] >= 0 ? plan_.shadow[node] : node;
    TYPEKIND kind = plan_.nodes[declaring].type->kind;
    if (!IsTaggedKind(kind) || written_[declaring]) return nullptr;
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
  IdlPlan plan_;
  std::vector<bool> written_;
  std::set<std::string> names_;
  bool writingOutside_ = false;
};

}  // namespace

std::string LibraryIdl(const FullLibrary& library) { return Writer(library).Write(); }

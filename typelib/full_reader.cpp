/*
 * Walks a type library through ITypeLib and ITypeInfo and copies what it finds into a FullLibrary
 * that needs no COM object afterwards. LibraryReader first reads the library's own attributes,
 * then its types in index order, and last the types of other libraries that Resolve queued on the
 * way. Resolve ties these passes together: it turns each reference into indexes into the types,
 * imports and externals. Only a library without readable attributes or a lack of memory ends the
 * reading; many smaller failures become texts in the problems lists, and the rest is still read.
 */
#include "typelib/full_reader.h"

#include <map>
#include <new>
#include <string>

#include "common/text.h"
#include "common/utf8.h"
#include "typelib/constant_integer.h"
#include "typelib/type_services.h"

namespace {

// Bounds against strange libraries: how many dimensions of a fixed array and how many
// characters of a text are kept.
constexpr USHORT kMaxDimensions = 64;
// Counted in UTF-16 units before the conversion, so the UTF-8 text may be longer than this.
constexpr UINT kMaxTextUnits = 1 << 16;
constexpr UINT kMaxTypes = 1 << 20;
// External types can refer to further external types, so this bound also limits how far the reader
// follows such chains.
constexpr size_t kMaxExternals = 4096;

// Compared in ImportIndex to give this library a file name when no registered path is found.
const GUID kStdOleGuid = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A BSTR as UTF-8, whole but for texts beyond the bound.
std::string Utf8(BSTR text) {
  // A null BSTR is an empty text. The length comes from the BSTR itself, so null characters inside
  // the text don't end it.
  UINT length = text ? SysStringLen(text) : 0;
  return WideToUtf8({text ? text : L"", length < kMaxTextUnits ? length : kMaxTextUnits});
}

std::string Failure(const char* what, HRESULT hr) {
  return FormattedText("%s failed (0x%08lX)", what, static_cast<unsigned long>(hr));
}

std::string Indexed(const char* what, unsigned index, HRESULT hr) {
  return FormattedText("%s %u failed (0x%08lX)", what, index, static_cast<unsigned long>(hr));
}

// A DECIMAL as its exact decimal text: the 96-bit magnitude divided down by ten, the point
// put in at its scale.
std::string DecimalText(const DECIMAL& value) {
  // Highest part first, as the long division below carries each remainder down into the next lower
  // part.
  uint32_t parts[3] = {value.Hi32, value.Mid32, value.Lo32};
  std::string digits;
  while (parts[0] || parts[1] || parts[2]) {
    uint64_t rest = 0;
    for (uint32_t& part : parts) {
      // rest is at most 9, so at stays below 10 * 2^32 and its quotient fits back into 32 bits.
      uint64_t at = (rest << 32) | part;
      part = static_cast<uint32_t>(at / 10);
      rest = at % 10;
    }
    // Each round yields the lowest digit left, so digits go in at the front: 125 gives "5", "25",
    // "125".
    digits.insert(digits.begin(), static_cast<char>('0' + rest));
  }
  // 28 is the largest scale that a DECIMAL may have.
  const size_t scale = value.scale <= 28 ? value.scale : 28;
  // Pads with zeros until one digit stands before the point: magnitude 5 at scale 2 becomes "005"
  // and then "0.05". Zero, for which the loop makes no digits, becomes "0" here.
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale) digits.insert(digits.size() - scale, 1, '.');
  // The sign is dropped when every digit is zero, so a negative zero reads "0" or "0.00" without a
  // minus.
  return (value.sign & DECIMAL_NEG) && digits.find_first_not_of("0.") != std::string::npos ? "-" + digits : digits;
}

FullValue ReadValue(const VARIANT& variant) {
  FullValue value;
  value.vt = V_VT(&variant);
  // Integer kinds are done here. A VT_UI8 from 2^63 up is negative in integer, so a user of the
  // value needs vt to read it as unsigned again.
  if (std::optional<int64_t> integer = ConstantInteger(variant)) {
    value.integer = *integer;
    return value;
  }
  // VT_EMPTY and VT_NULL carry nothing beyond their vt and count as supported.
  switch (V_VT(&variant)) {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_BOOL: value.integer = V_BOOL(&variant); break;
    case VT_ERROR: value.integer = V_ERROR(&variant); break;
    // The raw 64-bit count of ten-thousandths: 1.5 is kept as 15000, without rounding.
    case VT_CY: value.integer = V_CY(&variant).int64; break;
    case VT_R4: value.real = V_R4(&variant); break;
    case VT_R8: value.real = V_R8(&variant); break;
    case VT_DATE: value.real = V_DATE(&variant); break;
    case VT_BSTR: value.text = Utf8(V_BSTR(&variant)); break;
    case VT_VARIANT: value.integer = V_I4(&variant); break;  // a library's default for a VARIANT*
    case VT_DECIMAL: value.text = DecimalText(V_DECIMAL(&variant)); break;
    case VT_DISPATCH:
    // Both kinds keep their pointer in the same place of the union, so V_UNKNOWN tests either. A
    // pointer that isn't null has no form outside the process and is marked unsupported.
    case VT_UNKNOWN: value.supported = V_UNKNOWN(&variant) == nullptr; break;  // a null pointer's default
    default: value.supported = false; break;
  }
  return value;
}

// Reads one library into one FullLibrary. It appends to out's lists and uses their sizes as
// indexes, so out must be empty at the start and Read is to be called once per reader.
class LibraryReader {
 public:
  LibraryReader(ITypeLib* library, FullLibrary& out) : library_(library), out_(out) {}

  Outcome Read() {
    LibAttrPtr attr;
    // Nothing can be read sensibly without the attributes, so this is the one HRESULT that Read
    // returns as an error.
    if (HRESULT hr = attr.Fetch(library_); FAILED(hr)) return {ERR_NO_LIB_ATTR, hr};
    // The GUID and version must be in out_ before any type is read, because IsThisLibrary compares
    // other containers with them.
    out_.guid = attr->guid;
    out_.lcid = attr->lcid;
    out_.sysKind = attr->syskind;
    out_.majorVersion = attr->wMajorVerNum;
    out_.minorVersion = attr->wMinorVerNum;
    out_.flags = attr->wLibFlags;
    attr.Reset();

    Documentation doc;
    // Index -1 asks for the documentation of the library itself instead of one of its types.
    if (HRESULT hr = doc.Fetch(library_, -1); SUCCEEDED(hr))
      Keep(doc, out_.name, out_.doc);
    else
      out_.problems.push_back(Failure("GetDocumentation of the library", hr));
    ComPtr<ITypeLib2> library2;
    // A library object without ITypeLib2 is no problem to report: its help string context stays 0
    // and its custom data empty.
    if (SUCCEEDED(library_->QueryInterface(IID_ITypeLib2, library2.PutVoid())) && library2) {
      Bstr dll;
      DWORD context = 0;
      if (SUCCEEDED(library2->GetDocumentation2(-1, 0, nullptr, &context, dll.Put()))) {
        out_.doc.helpStringContext = context;
        out_.helpStringDll = Utf8(dll.Get());
      }
      CustomDataList custom;
      if (HRESULT hr = library2->GetAllCustData(custom.Put()); SUCCEEDED(hr))
        Keep(custom, out_.custom);
      else
        out_.problems.push_back(Failure("GetAllCustData of the library", hr));
    }

    UINT count = library_->GetTypeInfoCount();
    if (count > kMaxTypes) {
      out_.problems.push_back("the library claims more types than the reader reads; the rest is left out");
      count = kMaxTypes;
    }
    // Sized in advance so that a type's position equals its index in the library, which
    // FullTypeRef::localIndex relies on. A type that can't be opened keeps its place as an empty
    // record with a problem.
    out_.types.resize(count);
    for (UINT i = 0; i < count; ++i) {
      TypeInfoPtr info;
      HRESULT hr = library_->GetTypeInfo(i, info.Put());
      if (FAILED(hr) || !info)
        out_.types[i].problems.push_back(Indexed("GetTypeInfo of type", i, FAILED(hr) ? hr : E_POINTER));
      else
        ReadTypeInfo(info.Get(), out_.types[i]);
    }
    // Reading an external type may find more; each is read once, up to the bound.
    for (size_t i = 0; i < pendingExternals_.size(); ++i) {
      // Read into a local record, not into externals[i]: resolving its references may append to
      // externals and move the elements, which would leave a reference into the vector dangling.
      FullTypeInfo type;
      // Resolve noted the import when it queued the type. It is carried over because the whole
      // placeholder is replaced below.
      type.importIndex = out_.externals[i].importIndex;
      ReadTypeInfo(pendingExternals_[i].Get(), type);
      out_.externals[i] = std::move(type);
    }
    return ERR_NONE;
  }

 private:
  // Serves the library's own types and the external ones alike. When the attributes can't be read,
  // the record keeps only its name, documentation and problem.
  void ReadTypeInfo(ITypeInfo* info, FullTypeInfo& type) {
    HRESULT hr = S_OK;
    Documentation doc;
    if (SUCCEEDED(hr = doc.Fetch(info, MEMBERID_NIL)))
      Keep(doc, type.name, type.doc);
    else
      type.problems.push_back(Failure("GetDocumentation of the type", hr));
    type.doc.helpStringContext = HelpStringContext(info, MEMBERID_NIL);

    TypeAttrPtr attr;
    if (FAILED(hr = attr.Fetch(info))) {
      type.problems.push_back(Failure("GetTypeAttr", hr));
      return;
    }
    type.guid = attr->guid;
    type.kind = attr->typekind;
    type.flags = attr->wTypeFlags;
    type.majorVersion = attr->wMajorVerNum;
    type.minorVersion = attr->wMinorVerNum;
    type.lcid = attr->lcid;
    type.alignment = attr->cbAlignment;
    type.instanceSize = attr->cbSizeInstance;
    if (attr->typekind == TKIND_ALIAS) ReadType(info, attr->tdescAlias, type.aliased);
    // The attributes are passed by reference, so attr has to stay held until the view and the
    // variables are read.
    ReadView(info, *attr.Get(), type.view, type.problems);
    ReadVars(info, attr->cVars, type);
    // A module has no DLL name of its own in its attributes, so the first function with a named
    // DLL supplies it. This needs the functions that ReadView has just read.
    if (attr->typekind == TKIND_MODULE) {
      for (const FullFunc& func : type.view.funcs)
        if (func.hasEntry && !func.dllName.empty()) {
          type.dllName = func.dllName;
          break;
        }
    }
    // The platform describes a dual interface as a dispinterface with TYPEFLAG_FDUAL, so the view
    // read above is the dispatch one and the vtable one is fetched separately.
    if (attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL)) ReadDualInterface(info, type);
  }

  // The vtable interface behind a dual dispinterface.
  void ReadDualInterface(ITypeInfo* info, FullTypeInfo& type) {
    ImplementedType vtable;
    // Index -1 is the platform's way to ask a dual dispinterface for its vtable interface.
    if (HRESULT hr = OpenImplementedType(info, static_cast<UINT>(-1), vtable); FAILED(hr)) {
      type.problems.push_back(Failure("reading the vtable interface of the dual interface", hr));
      return;
    }
    // Set only once the interface is open, so a failure leaves the type as a plain dispinterface
    // with a problem noted.
    type.hasDualInterface = true;
    ReadView(vtable.info.Get(), *vtable.attr.Get(), type.dualInterface, type.problems);
  }

  // Runs once for a type info, and a second time with the vtable interface's type info and
  // attributes for a dual interface. Both runs add to the problems of the same type.
  void ReadView(ITypeInfo* info, const TYPEATTR& attr, FullView& view, std::vector<std::string>& problems) {
    ReadCustom(info, view.custom, problems, "GetAllCustData of the type",
               [](ITypeInfo2* info2, CUSTDATA* data) { return info2->GetAllCustData(data); });
    view.typeFlags = attr.wTypeFlags;
    view.vtableSize = attr.cbSizeVft;
    // Implemented types keep their index even when one fails: its record stays with an unresolved
    // reference. Functions below are skipped instead.
    view.impls.resize(attr.cImplTypes);
    for (UINT i = 0; i < attr.cImplTypes; ++i) {
      FullImpl& impl = view.impls[i];
      HREFTYPE ref = 0;
      HRESULT hr = info->GetRefTypeOfImplType(i, &ref);
      if (SUCCEEDED(hr))
        impl.ref = Resolve(info, ref);
      else
        problems.push_back(Indexed("GetRefTypeOfImplType", i, hr));
      if (FAILED(hr = info->GetImplTypeFlags(i, &impl.flags))) problems.push_back(Indexed("GetImplTypeFlags", i, hr));
      // A dispinterface's implemented type is IDispatch, which the platform makes up without a
      // record of it to hold custom data (asking for it crashes Wine's oleaut32).
      if (attr.typekind != TKIND_DISPATCH)
        ReadCustom(info, impl.custom, problems, "GetAllImplTypeCustData",
                   [i](ITypeInfo2* info2, CUSTDATA* data) { return info2->GetAllImplTypeCustData(i, data); });
    }
    view.funcs.reserve(attr.cFuncs);
    for (UINT i = 0; i < attr.cFuncs; ++i) {
      FuncDescPtr desc;
      // A skipped function shifts the later ones, so a position in view.funcs may differ from the
      // index in the type info. ReadFunc therefore gets i, which the custom data calls need.
      if (HRESULT hr = desc.Fetch(info, i); FAILED(hr)) {
        problems.push_back(Indexed("GetFuncDesc of function", i, hr));
        continue;
      }
      view.funcs.emplace_back();
      ReadFunc(info, i, *desc.Get(), attr.typekind, view.funcs.back(), problems);
    }
  }

  void ReadFunc(ITypeInfo* info, UINT index, const FUNCDESC& desc, TYPEKIND kind, FullFunc& func,
                std::vector<std::string>& problems) {
    func.memberId = desc.memid;
    func.funcKind = desc.funckind;
    func.invokeKind = desc.invkind;
    func.callConv = desc.callconv;
    func.flags = desc.wFuncFlags;
    func.vtableOffset = desc.oVft;
    func.optionalCount = desc.cParamsOpt;
    ReadType(info, desc.elemdescFunc.tdesc, func.result);
    // A negative count or a missing parameter array is treated as no parameters, which keeps the
    // size and the loop below valid.
    SHORT count = desc.cParams > 0 && desc.lprgelemdescParam ? desc.cParams : 0;
    // Name 0 is the function's and name p + 1 is parameter p's: two parameters ask for three
    // names, and the second parameter takes name 2. names_ is refilled for each member, so the
    // texts are copied out at once.
    names_.Fetch(info, desc.memid, static_cast<UINT>(count) + 1);
    func.name = Utf8(names_.At(0));
    func.params.resize(static_cast<size_t>(count));
    for (SHORT p = 0; p < count; ++p) {
      const ELEMDESC& elem = desc.lprgelemdescParam[p];
      FullParam& param = func.params[static_cast<size_t>(p)];
      param.name = Utf8(names_.At(static_cast<UINT>(p) + 1));
      ReadType(info, elem.tdesc, param.type);
      param.flags = elem.paramdesc.wParamFlags;
      // The flag alone is not enough, as the value lies behind a pointer that is checked too.
      if ((param.flags & PARAMFLAG_FHASDEFAULT) && elem.paramdesc.pparamdescex) {
        param.hasDefault = true;
        param.defaultValue = ReadValue(elem.paramdesc.pparamdescex->varDefaultValue);
      }
      ReadCustom(info, param.custom, problems, "GetAllParamCustData", [index, p](ITypeInfo2* info2, CUSTDATA* data) {
        return info2->GetAllParamCustData(index, static_cast<UINT>(p), data);
      });
    }
    ReadDoc(info, desc.memid, func.doc);
    ReadCustom(info, func.custom, problems, "GetAllFuncCustData",
               [index](ITypeInfo2* info2, CUSTDATA* data) { return info2->GetAllFuncCustData(index, data); });
    if (kind == TKIND_MODULE) {
      Bstr dll, entry;
      WORD ordinal = 0;
      // A function without a readable entry keeps hasEntry false and adds no problem.
      if (SUCCEEDED(info->GetDllEntry(desc.memid, desc.invkind, dll.Put(), entry.Put(), &ordinal))) {
        func.hasEntry = true;
        func.dllName = Utf8(dll.Get());
        func.entryName = Utf8(entry.Get());
        // The ordinal counts only when there is no entry name; otherwise it is stored as 0.
        func.entryOrdinal = entry.Get() ? 0 : ordinal;
      }
    }
  }

  void ReadVars(ITypeInfo* info, WORD count, FullTypeInfo& type) {
    type.vars.reserve(count);
    for (UINT i = 0; i < count; ++i) {
      VarDescPtr desc;
      // An unreadable variable is left out, so i, not the position in type.vars, is the index for
      // its custom data.
      if (HRESULT hr = desc.Fetch(info, i); FAILED(hr)) {
        type.problems.push_back(Indexed("GetVarDesc of variable", i, hr));
        continue;
      }
      type.vars.emplace_back();
      FullVar& var = type.vars.back();
      var.memberId = desc->memid;
      var.varKind = desc->varkind;
      var.flags = desc->wVarFlags;
      ReadType(info, desc->elemdescVar.tdesc, var.type);
      // The constant's value pointer and the field offset share one union in VARDESC, so varkind
      // decides which may be read. Taking an offset for a pointer would read from a meaningless
      // address.
      if (desc->varkind == VAR_CONST && desc->lpvarValue) var.value = ReadValue(*desc->lpvarValue);
      if (desc->varkind == VAR_PERINSTANCE) var.offset = desc->oInst;
      names_.Fetch(info, desc->memid, 1);
      var.name = Utf8(names_.At(0));
      ReadDoc(info, desc->memid, var.doc);
      ReadCustom(info, var.custom, type.problems, "GetAllVarCustData",
                 [i](ITypeInfo2* info2, CUSTDATA* data) { return info2->GetAllVarCustData(i, data); });
    }
  }

  static void Keep(const Documentation& found, std::string& name, FullDoc& doc) {
    name = Utf8(found.name.Get());
    doc.docString = Utf8(found.docString.Get());
    doc.helpFile = Utf8(found.helpFile.Get());
    doc.helpContext = found.helpContext;
  }

  // A member's documentation; its name comes from GetNames.
  void ReadDoc(ITypeInfo* info, MEMBERID memberId, FullDoc& doc) {
    // A failure returns with doc as it was and reports no problem, since a member may simply have
    // no documentation.
    Documentation found;
    if (FAILED(
            info->GetDocumentation(memberId, nullptr, found.docString.Put(), &found.helpContext, found.helpFile.Put())))
      return;
    // Keep also writes a name. None was asked for above, so the empty one goes here and the
    // member's name stays untouched.
    std::string noName;
    Keep(found, noName, doc);
    doc.helpStringContext = HelpStringContext(info, memberId);
  }

  // The help string context and custom data are ITypeInfo2's; the interface is asked for once
  // per type info. Null for a type info that has none.
  ITypeInfo2* Info2(ITypeInfo* info) {
    // Calls for one type's members follow one another, so comparing with the last type info spares
    // a QueryInterface for each member and parameter. A refusal is remembered too, as a null
    // info2_.
    if (info != info2Of_) {
      info2_.Reset();
      if (FAILED(info->QueryInterface(IID_ITypeInfo2, info2_.PutVoid()))) info2_.Reset();
      info2Of_ = info;
    }
    return info2_.Get();
  }

  DWORD HelpStringContext(ITypeInfo* info, MEMBERID memberId) {
    DWORD context = 0;
    ITypeInfo2* info2 = Info2(info);
    // Set back to 0 in case a failing call wrote something into it.
    if (info2 && FAILED(info2->GetDocumentation2(memberId, 0, nullptr, &context, nullptr))) context = 0;
    return context;
  }

  // The custom data of the type or one of its members, as fetch asks ITypeInfo2 for it.
  template <class Fetch>
  void ReadCustom(ITypeInfo* info, FullCustomData& out, std::vector<std::string>& problems, const char* what,
                  Fetch fetch) {
    ITypeInfo2* info2 = Info2(info);
    // Without ITypeInfo2 there is no custom data to ask for, so this is not reported; a failing
    // fetch is, under the name in what.
    if (!info2) return;
    CustomDataList custom;
    if (HRESULT hr = fetch(info2, custom.Put()); FAILED(hr))
      problems.push_back(Failure(what, hr));
    else
      Keep(custom, out);
  }

  static void Keep(const CustomDataList& found, FullCustomData& out) {
    const CUSTDATA& data = found.Get();
    if (!data.prgCustData) return;
    out.reserve(data.cCustData);
    for (DWORD i = 0; i < data.cCustData; ++i)
      out.push_back({data.prgCustData[i].guid, ReadValue(data.prgCustData[i].varValue)});
  }

  // Flattens a type description: its steps outermost first, then its element type. As the
  // dialog's text follows arrays of arrays, MAX_TYPE_DEPTH steps are followed and one more is cut.
  void ReadType(ITypeInfo* info, const TYPEDESC& desc, FullType& type) {
    // Each turn either adds a step and moves inward or ends at the element type. A pointer to a
    // safe array of BSTR gives the steps VT_PTR and VT_SAFEARRAY and then vt VT_BSTR.
    const TYPEDESC* at = &desc;
    for (int depth = 0;; ++depth) {
      const bool step = at && (at->vt == VT_PTR || at->vt == VT_SAFEARRAY || at->vt == VT_CARRAY);
      // Only a further step is refused at the limit, so an element type right after MAX_TYPE_DEPTH
      // steps is still read. A description cut here keeps vt as VT_EMPTY. A null inner description
      // ends the same way.
      if (!at || (step && depth >= MAX_TYPE_DEPTH)) {
        type.cut = true;
        return;
      }
      switch (at->vt) {
        case VT_PTR:
        case VT_SAFEARRAY:
          type.steps.push_back({at->vt, {}});
          // TYPEDESC uses lptdesc for the target of a pointer and for the element of a safe array
          // alike.
          at = at->lptdesc;
          break;
        case VT_CARRAY: {
          const ARRAYDESC* array = at->lpadesc;
          if (!array) {
            type.cut = true;
            return;
          }
          FullTypeStep step{VT_CARRAY, {}};
          USHORT dims = array->cDims < kMaxDimensions ? array->cDims : kMaxDimensions;
          // rgbounds is declared with one element but runs on for cDims of them, so the count must
          // come from cDims.
          step.bounds.assign(array->rgbounds, array->rgbounds + dims);
          // Too many dimensions also set cut, but the walk goes on, so the element type is still
          // found.
          if (dims < array->cDims) type.cut = true;
          type.steps.push_back(std::move(step));
          at = &array->tdescElem;
          break;
        }
        case VT_USERDEFINED:
          type.vt = VT_USERDEFINED;
          // An HREFTYPE has meaning only within the type info that gave it, so info must be the
          // one that desc came from.
          type.ref = Resolve(info, at->hreftype);
          return;
        default: type.vt = at->vt; return;
      }
    }
  }

  // Names the type that ref refers to and finds the library it lives in.
  FullTypeRef Resolve(ITypeInfo* info, HREFTYPE ref) {
    TypeInfoPtr target;
    // An unresolved reference returns an empty name and -1 for every index, without a problem of
    // its own.
    if (FAILED(info->GetRefTypeInfo(ref, target.Put())) || !target) return {};
    // A type met before gets its stored answer, so the same object isn't queued as an external
    // twice.
    if (auto known = resolved_.find(target.Get()); known != resolved_.end()) return known->second.ref;
    FullTypeRef found;
    Bstr name;
    if (SUCCEEDED(target->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr)))
      found.name = Utf8(name.Get());
    if (TypeAttrPtr attr; SUCCEEDED(attr.Fetch(target.Get()))) {
      found.guid = attr->guid;
      found.kind = attr->typekind;
      found.flags = attr->wTypeFlags;
    }
    TypeLibPtr container;
    UINT index = 0;
    if (SUCCEEDED(target->GetContainingTypeLib(container.Put(), &index)) && container) {
      LibAttrPtr attr;
      // The cheap pointer comparison comes first. When it matches, attr is never fetched, which is
      // fine because only the branch for other libraries uses it.
      if (container.Get() == library_ || (SUCCEEDED(attr.Fetch(container.Get())) && IsThisLibrary(*attr.Get()))) {
        found.localIndex = static_cast<int>(index);
      } else {
        found.importIndex = attr ? ImportIndex(container.Get(), *attr.Get()) : -1;
        // externals and pendingExternals_ grow together here, so one index fits both. The new
        // record is a placeholder holding only importIndex until the last loop in Read fills it.
        // Beyond the bound externalIndex stays -1, while the name and import are still given.
        if (out_.externals.size() < kMaxExternals) {
          found.externalIndex = static_cast<int>(out_.externals.size());
          out_.externals.emplace_back().importIndex = found.importIndex;
          pendingExternals_.push_back(target);
        } else if (!externalsCut_) {
          externalsCut_ = true;
          out_.problems.push_back("the library refers to more types of other libraries than the reader reads");
        }
      }
    }
    // The cache holds a reference of its own, so the key stays the same object.
    resolved_.emplace(target.Get(), Resolved{target, found});
    return found;
  }

  // Another object of this very library (the platform may hand out one per load).
  bool IsThisLibrary(const TLIBATTR& attr) const {
    return IsEqualGUID(attr.guid, out_.guid) && attr.wMajorVerNum == out_.majorVersion &&
           attr.wMinorVerNum == out_.minorVersion;
  }

  // Returns the index of the import with this GUID, version and LCID, adding it on first sight.
  // Its names and path are thus gathered once per library, not per reference.
  int ImportIndex(ITypeLib* container, const TLIBATTR& attr) {
    for (size_t i = 0; i < out_.imports.size(); ++i) {
      const FullImport& known = out_.imports[i];
      if (IsEqualGUID(known.guid, attr.guid) && known.majorVersion == attr.wMajorVerNum &&
          known.minorVersion == attr.wMinorVerNum && known.lcid == attr.lcid)
        return static_cast<int>(i);
    }
    FullImport import;
    import.guid = attr.guid;
    import.majorVersion = attr.wMajorVerNum;
    import.minorVersion = attr.wMinorVerNum;
    import.lcid = attr.lcid;
    Bstr name;
    if (SUCCEEDED(container->GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr)))
      import.name = Utf8(name.Get());
    UINT types = container->GetTypeInfoCount();
    for (UINT i = 0; i < types && i < kMaxTypes; ++i) {
      Bstr typeName;
      // Names that can't be read are skipped, so a position in typeNames isn't a type index.
      if (SUCCEEDED(container->GetDocumentation(static_cast<INT>(i), typeName.Put(), nullptr, nullptr, nullptr)))
        import.typeNames.push_back(Utf8(typeName.Get()));
    }
    Bstr path;
    // The path is what the registry holds for this library, so an unregistered one leaves path and
    // fileName empty.
    if (SUCCEEDED(QueryPathOfRegTypeLib(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid, path.Put())) &&
        path.Get())
      import.path = Utf8(path.Get());
    import.fileName = FileNameOf(import.path);
    // The standard OLE library has well-known file names, chosen by major version: 2.0 gives
    // stdole2.tlb, 1.0 gives stdole32.tlb.
    if (import.fileName.empty() && IsEqualGUID(attr.guid, kStdOleGuid))
      import.fileName = attr.wMajorVerNum >= 2 ? "stdole2.tlb" : "stdole32.tlb";
    out_.imports.push_back(std::move(import));
    return static_cast<int>(out_.imports.size() - 1);
  }

  // The file's name in a registered path; a trailing resource number ("x.dll\2") is not part of it.
  static std::string FileNameOf(std::string path) {
    while (!path.empty() && (path.back() == '\0' || path.back() == '\\')) path.pop_back();
    size_t slash = path.find_last_of("\\/");
    std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
    bool number = !last.empty() && last.find_first_not_of("0123456789") == std::string::npos;
    // "C:\lib\x.dll\2" ends in the number "2", so the part before it is examined again and yields
    // "x.dll".
    if (number && slash != std::string::npos) return FileNameOf(path.substr(0, slash));
    return last;
  }

  // keep holds the reference that stops the address used as map key from being reused by another
  // object.
  struct Resolved {
    TypeInfoPtr keep;
    FullTypeRef ref;
  };

  // Borrowed: the caller keeps the library alive while the reader works.
  ITypeLib* library_;
  FullLibrary& out_;
  std::map<ITypeInfo*, Resolved> resolved_;
  std::vector<TypeInfoPtr> pendingExternals_;  // parallel to out_.externals
  MemberNameList names_;                       // one list for every member, so that its room is found once
  ComPtr<ITypeInfo2> info2_;                   // of info2Of_ (holding it keeps that address that object's)
  ITypeInfo* info2Of_ = nullptr;
  bool externalsCut_ = false;
};

}  // namespace

Outcome ReadFullLibrary(ITypeLib* library, FullLibrary& out) {
  out = FullLibrary{};
  if (!library) return ERR_LOAD_LIBRARY;
  try {
    // The reader is a temporary, so its references to type infos are released before this function
    // returns and before the caller lets the library go.
    return LibraryReader(library, out).Read();
  } catch (const std::bad_alloc&) {
    // Drops the half-filled result, so a caller never takes part of a library for the whole.
    out = FullLibrary{};
    return ERR_NO_MEMORY;
  }
}

Outcome ReadFullLibraryFile(const wchar_t* path, FullLibrary& out) {
  out = FullLibrary{};
  if (!path) return ERR_LOAD_LIBRARY;
  TypeLibPtr library;
  // REGKIND_NONE loads the file without registering it, so reading leaves the registry unchanged.
  HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, library.Put());
  if (FAILED(hr)) return {ERR_LOAD_LIBRARY, hr};
  if (!library) return {ERR_LOAD_LIBRARY, E_POINTER};
  return ReadFullLibrary(library.Get(), out);
}

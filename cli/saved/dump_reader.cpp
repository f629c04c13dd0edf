#include "cli/saved/dump_reader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>

#include "common/guid_text.h"
#include "common/utf8.h"
#include "present/dump_names.h"

namespace {

using Json = nlohmann::json;

// A document that is JSON but not what dump writes.
struct NotADump : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "0x1F" as dump writes a bit or a variant type that has no name.
std::optional<unsigned> HexNumber(const std::string& text) {
  if (text.size() < 3 || text[0] != '0' || text[1] != 'x') return std::nullopt;
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
  if (*end) return std::nullopt;
  return static_cast<unsigned>(value);
}

// A kind by its name, or by its number where dump had no name for it.
unsigned Kind(const Json& value, std::span<const DumpName> names, const char* what) {
  if (value.is_number_integer()) return value.get<unsigned>();
  const std::string& text = value.get_ref<const std::string&>();
  if (std::optional<unsigned> named = DumpValueOf(names, text)) return *named;
  throw NotADump(std::string("unknown ") + what + " \"" + text + "\"");
}

unsigned Flags(const Json& list, std::span<const DumpName> names) {
  unsigned bits = 0;
  for (const Json& flag : list) {
    const std::string& text = flag.get_ref<const std::string&>();
    std::optional<unsigned> bit = HexNumber(text);
    if (!bit) bit = DumpValueOf(names, text);
    if (!bit) throw NotADump("unknown flag \"" + text + "\"");
    bits |= *bit;
  }
  return bits;
}

VARTYPE VarType(const Json& value) {
  const std::string& text = value.get_ref<const std::string&>();
  if (std::optional<unsigned> number = HexNumber(text)) return static_cast<VARTYPE>(*number);
  return static_cast<VARTYPE>(Kind(value, kDumpVarTypes, "variant type"));
}

GUID Guid(const Json& value) {
  GUID guid{};
  if (value.is_null()) return guid;
  if (!ParseBracedClsid(Utf8ToWide(value.get_ref<const std::string&>()), &guid))
    throw NotADump("\"" + value.get<std::string>() + "\" is no GUID");
  return guid;
}

// A 64-bit integer: a number, or a decimal string where a double can't hold it.
int64_t Integer(const Json& value) {
  if (value.is_number_unsigned()) return static_cast<int64_t>(value.get<uint64_t>());
  if (value.is_number_integer()) return value.get<int64_t>();
  const std::string& text = value.get_ref<const std::string&>();
  char* end = nullptr;
  int64_t number = text[0] == '-' ? std::strtoll(text.c_str(), &end, 10)
                                  : static_cast<int64_t>(std::strtoull(text.c_str(), &end, 10));
  if (text.empty() || *end) throw NotADump("\"" + text + "\" is no integer");
  return number;
}

// A double; one that JSON has no number for ("inf", "nan") as text.
double Real(const Json& value) {
  if (value.is_number()) return value.get<double>();
  return std::strtod(value.get_ref<const std::string&>().c_str(), nullptr);
}

FullValue Value(const Json& json) {
  FullValue value;
  value.vt = VarType(json.at("vt"));
  const Json& held = json.at("value");
  if (held.is_null()) {
    // Null is dump's "nothing" for these and "not represented" for any other.
    value.supported = value.vt == VT_EMPTY || value.vt == VT_NULL || value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN;
    return value;
  }
  switch (value.vt) {
    case VT_R4:
    case VT_R8:
    case VT_DATE: value.real = Real(held); break;
    case VT_BSTR:
    case VT_DECIMAL: value.text = held.get<std::string>(); break;
    case VT_CY:
      value.integer = std::llround(std::strtod(held.get_ref<const std::string&>().c_str(), nullptr) * 10000);
      break;
    default: value.integer = Integer(held); break;
  }
  return value;
}

FullCustomData Custom(const Json& owner) {
  FullCustomData custom;
  for (const Json& item : owner.at("custom")) custom.push_back({Guid(item.at("guid")), Value(item.at("value"))});
  return custom;
}

FullDoc Doc(const Json& owner) {
  FullDoc doc;
  doc.docString = owner.at("doc").get<std::string>();
  doc.helpFile = owner.at("helpFile").get<std::string>();
  doc.helpContext = owner.at("helpContext").get<DWORD>();
  doc.helpStringContext = owner.at("helpStringContext").get<DWORD>();
  return doc;
}

std::vector<std::string> Texts(const Json& list) { return list.get<std::vector<std::string>>(); }

class DumpReader {
 public:
  FullLibrary Read(const Json& document) {
    if (!document.is_object() || document.value("schema", 0) != 1 || !document.contains("library") ||
        !document.contains("types"))
      throw NotADump("not a file that dump writes (no schema 1, library and types)");
    FullLibrary library;
    const Json& lib = document.at("library");
    library.guid = Guid(lib.at("guid"));
    library.majorVersion = lib.at("version").at("major").get<WORD>();
    library.minorVersion = lib.at("version").at("minor").get<WORD>();
    library.lcid = lib.at("lcid").get<LCID>();
    library.sysKind = static_cast<SYSKIND>(Kind(lib.at("syskind"), kDumpSysKinds, "syskind"));
    library.flags = static_cast<WORD>(Flags(lib.at("flags"), kDumpLibFlags));
    library.name = lib.at("name").get<std::string>();
    library.doc = Doc(lib);
    library.helpStringDll = lib.at("helpStringDll").get<std::string>();
    library.custom = Custom(lib);
    for (const Json& json : lib.at("imports")) {
      FullImport& import = library.imports.emplace_back();
      import.guid = Guid(json.at("guid"));
      import.majorVersion = json.at("version").at("major").get<WORD>();
      import.minorVersion = json.at("version").at("minor").get<WORD>();
      import.lcid = json.at("lcid").get<LCID>();
      import.name = json.at("name").get<std::string>();
      import.fileName = json.at("file").get<std::string>();
    }
    imports_ = &library.imports;
    for (const Json& json : document.at("types")) library.types.push_back(Type(json));
    library.problems = Texts(document.at("problems"));
    return library;
  }

 private:
  FullTypeRef Ref(const Json& json) {
    FullTypeRef ref;
    ref.name = json.at("name").get<std::string>();
    ref.guid = Guid(json.at("guid"));
    if (const Json& library = json.at("library"); !library.is_null()) {
      const GUID guid = Guid(library);
      for (size_t i = 0; i < imports_->size(); ++i)
        if (IsEqualGUID((*imports_)[i].guid, guid)) ref.importIndex = static_cast<int>(i);
    }
    return ref;
  }

  FullType TypeDesc(const Json& json) {
    FullType type;
    const Json* at = &json;
    for (;;) {
      const VARTYPE vt = VarType(at->at("vt"));
      if (vt != VT_PTR && vt != VT_SAFEARRAY && vt != VT_CARRAY) {
        type.vt = vt;
        if (vt == VT_USERDEFINED) type.ref = Ref(at->at("ref"));
        type.cut = at->value("cut", false);
        return type;
      }
      FullTypeStep& step = type.steps.emplace_back();
      step.vt = vt;
      if (vt == VT_CARRAY)
        for (const Json& bound : at->at("bounds"))
          step.bounds.push_back({bound.at(1).get<ULONG>(), bound.at(0).get<LONG>()});
      at = &at->at("of");
    }
  }

  std::vector<FullImpl> Implements(const Json& owner) {
    std::vector<FullImpl> impls;
    for (const Json& json : owner.at("implements"))
      impls.push_back({Ref(json.at("ref")), static_cast<INT>(Flags(json.at("flags"), kDumpImplFlags)), Custom(json)});
    return impls;
  }

  std::vector<FullFunc> Functions(const Json& owner) {
    std::vector<FullFunc> funcs;
    for (const Json& json : owner.at("functions")) {
      FullFunc& func = funcs.emplace_back();
      func.name = json.at("name").get<std::string>();
      func.memberId = json.at("memberId").get<MEMBERID>();
      func.invokeKind = static_cast<INVOKEKIND>(Kind(json.at("invokeKind"), kDumpInvokeKinds, "invoke kind"));
      func.funcKind = static_cast<FUNCKIND>(Kind(json.at("funcKind"), kDumpFuncKinds, "function kind"));
      func.callConv = static_cast<CALLCONV>(Kind(json.at("callConv"), kDumpCallConvs, "calling convention"));
      func.vtableOffset = json.at("vtableOffset").get<SHORT>();
      func.optionalCount = json.at("optionalCount").get<SHORT>();
      func.flags = static_cast<WORD>(Flags(json.at("flags"), kDumpFuncFlags));
      func.result = TypeDesc(json.at("returns"));
      for (const Json& p : json.at("params")) {
        FullParam& param = func.params.emplace_back();
        param.name = p.at("name").get<std::string>();
        param.type = TypeDesc(p.at("type"));
        param.flags = static_cast<USHORT>(Flags(p.at("flags"), kDumpParamFlags));
        if (p.contains("default")) {
          param.hasDefault = true;
          param.defaultValue = Value(p.at("default"));
        }
        param.custom = Custom(p);
      }
      func.doc = Doc(json);
      func.custom = Custom(json);
      if (json.contains("entry")) {
        func.hasEntry = true;
        func.dllName = json.at("dllName").get<std::string>();
        const Json& entry = json.at("entry");
        if (entry.is_string())
          func.entryName = entry.get<std::string>();
        else
          func.entryOrdinal = entry.get<WORD>();
      }
    }
    return funcs;
  }

  FullTypeInfo Type(const Json& json) {
    FullTypeInfo type;
    type.name = json.at("name").get<std::string>();
    type.kind = static_cast<TYPEKIND>(Kind(json.at("kind"), kDumpTypeKinds, "type kind"));
    type.guid = Guid(json.at("guid"));
    type.majorVersion = json.at("version").at("major").get<WORD>();
    type.minorVersion = json.at("version").at("minor").get<WORD>();
    type.lcid = json.at("lcid").get<LCID>();
    type.flags = static_cast<WORD>(Flags(json.at("flags"), kDumpTypeFlags));
    type.instanceSize = json.at("size").get<ULONG>();
    type.alignment = json.at("alignment").get<WORD>();
    type.doc = Doc(json);
    type.view.custom = Custom(json);
    type.view.typeFlags = type.flags;
    type.view.vtableSize = json.at("vtableSize").get<WORD>();
    type.view.impls = Implements(json);
    type.view.funcs = Functions(json);
    if (json.contains("aliasOf")) type.aliased = TypeDesc(json.at("aliasOf"));
    if (json.contains("dllName")) type.dllName = json.at("dllName").get<std::string>();
    for (const Json& v : json.at("variables")) {
      FullVar& var = type.vars.emplace_back();
      var.name = v.at("name").get<std::string>();
      var.memberId = v.at("memberId").get<MEMBERID>();
      var.varKind = static_cast<VARKIND>(Kind(v.at("varKind"), kDumpVarKinds, "variable kind"));
      var.type = TypeDesc(v.at("type"));
      if (v.contains("value")) var.value = Value(v.at("value"));
      if (v.contains("offset")) var.offset = v.at("offset").get<ULONG>();
      var.flags = static_cast<WORD>(Flags(v.at("flags"), kDumpVarFlags));
      var.doc = Doc(v);
      var.custom = Custom(v);
    }
    if (json.contains("dual")) {
      const Json& dual = json.at("dual");
      type.hasDualInterface = true;
      type.dualInterface.custom = Custom(dual);
      type.dualInterface.typeFlags = static_cast<WORD>(Flags(dual.at("flags"), kDumpTypeFlags));
      type.dualInterface.vtableSize = dual.at("vtableSize").get<WORD>();
      type.dualInterface.impls = Implements(dual);
      type.dualInterface.funcs = Functions(dual);
    }
    type.problems = Texts(json.at("problems"));
    return type;
  }

  const std::vector<FullImport>* imports_ = nullptr;
};

// The file's text as UTF-8: as it is, or from UTF-16 after its byte order mark (as Windows
// PowerShell's redirection saves it).
std::optional<std::string> ReadText(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::wstring wide((bytes.size() - 2) / 2, L'\0');
    std::memcpy(wide.data(), bytes.data() + 2, wide.size() * sizeof(wchar_t));
    return WideToUtf8(wide);
  }
  return bytes;
}

}  // namespace

bool IsJsonFile(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  char head[64] = {};
  file.read(head, sizeof head);
  const std::streamsize read = file.gcount();
  std::streamsize at = 0;
  if (read >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) at = 3;
  const bool wide = read >= 2 && std::memcmp(head, "\xFF\xFE", 2) == 0;
  if (wide) at = 2;
  for (; at < read; at += wide ? 2 : 1) {
    if (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n') continue;
    return head[at] == '{' && (!wide || (at + 1 < read && head[at + 1] == 0));
  }
  return false;
}

std::optional<FullLibrary> ReadDumpFile(const std::wstring& path, std::string& error) {
  std::optional<std::string> text = ReadText(path);
  if (!text) {
    error = "can't be read";
    return std::nullopt;
  }
  try {
    return DumpReader().Read(Json::parse(*text));
  } catch (const Json::parse_error& e) {
    error = std::string("is not JSON: ") + e.what();
  } catch (const NotADump& e) {
    error = std::string("is not a file that dump writes: ") + e.what();
  } catch (const Json::exception& e) {
    error = std::string("is not a file that dump writes: ") + e.what();
  }
  return std::nullopt;
}

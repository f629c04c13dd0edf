// Default values: one row per kind, each on a parameter of a type it is usual on, with the
// literal the IDL writer gives it. The kinds widl writes come from a fixture compiled by widl
// (and the round trip shows that the literal compiles back into the same value); the kinds
// widl doesn't write (it warns "can't write value of type N yet", or takes no 1.5) come from a
// test double that hands the reader the value, as no writer here stores them.
#include "present/idl_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/faulty_type_info.h"
#include "support/fixtures.h"
#include "support/typelib_writer.h"
#include "typelib/full_reader.h"

namespace {

const FullFunc* FindFunc(const FullLibrary& library, const std::string& name) {
  for (const FullTypeInfo& type : library.types)
    for (const FullFunc& func : type.view.funcs)
      if (func.name == name) return &func;
  return nullptr;
}

VARIANT Variant(VARTYPE vt) {
  VARIANT v;
  std::memset(&v, 0, sizeof v);
  V_VT(&v) = vt;
  return v;
}

}  // namespace

TEST(IdlDefaults, EachKindWidlWritesHasItsLiteral) {
  struct Row {
    const char* function;  // in defaults.idl, its parameter's default and what the reader makes of it
    VARTYPE vt;
    const char* declaration;  // as the IDL writes it
  } rows[] = {
      {"EmptyText", VT_BSTR, "[in, defaultvalue(\"\")] BSTR text"},
      {"Phrase", VT_BSTR, "[in, defaultvalue(\"say \\\"hi\\\"\")] BSTR text"},
      // widl refuses a string on a BSTR* and writes 0 as the empty string
      {"EmptyTextOut", VT_BSTR, "[out, retval, defaultvalue(0)] BSTR* text"},
      {"EmptyTextIn", VT_BSTR, "[in, defaultvalue(0)] BSTR* text"},
      {"NullDispatch", VT_DISPATCH, "[in, defaultvalue(0)] IDispatch* object"},
      {"NullUnknown", VT_UNKNOWN, "[in, defaultvalue(0)] IUnknown* object"},
      {"True", VT_BOOL, "[in, defaultvalue(-1)] VARIANT_BOOL flag"},
      {"False", VT_BOOL, "[in, defaultvalue(0)] VARIANT_BOOL flag"},
      {"Char", VT_I1, "[in, defaultvalue(-5)] char value"},
      {"Byte", VT_UI1, "[in, defaultvalue(200)] unsigned char value"},
      {"Short", VT_I2, "[in, defaultvalue(-3)] short value"},
      {"UShort", VT_UI2, "[in, defaultvalue(65535)] unsigned short value"},
      {"Long", VT_I4, "[in, defaultvalue(-7)] long value"},
      {"ULong", VT_UI4, "[in, defaultvalue(0xffffffff)] unsigned long value"},
      {"Int", VT_INT, "[in, defaultvalue(-2147483647)] int value"},
      {"UInt", VT_UINT, "[in, defaultvalue(4294967295)] unsigned int value"},
      {"VariantNumber", VT_I4, "[in, defaultvalue(7)] VARIANT value"},
      {"VariantText", VT_BSTR, "[in, defaultvalue(\"seven\")] VARIANT value"},
      {"VariantPointer", VT_VARIANT, "[in, defaultvalue(0)] VARIANT* value"},
  };
  FullLibrary library;
  ASSERT_EQ(ReadFullLibraryFile(FixturePath(L"defaults.dll").c_str(), library), ERR_NONE);
  const std::string idl = LibraryIdl(library);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.function);
    const FullFunc* func = FindFunc(library, row.function);
    ASSERT_TRUE(func);
    ASSERT_EQ(func->params.size(), 1u);
    EXPECT_TRUE(func->params[0].hasDefault);
    EXPECT_EQ(func->params[0].defaultValue.vt, row.vt);
    EXPECT_NE(idl.find(std::string(row.function) + "(" + row.declaration + ");"), std::string::npos) << idl;
  }
  // The method of a dual interface with two such defaults keeps its place.
  EXPECT_NE(idl.find("Find([in, defaultvalue(\"\")] BSTR name, [in, defaultvalue(0)] IDispatch* after, [out, retval] "
                     "IDispatch** found);"),
            std::string::npos)
      << idl;
}

TEST(IdlDefaults, KindsWidlDoesntWriteHaveMidlsLiteral) {
  struct Row {
    const char* what;
    VARTYPE type;  // of the parameter
    VARIANT value;
    const char* declaration;
  };
  std::vector<Row> rows;
  auto add = [&](const char* what, VARTYPE type, VARIANT value, const char* declaration) {
    rows.push_back({what, type, value, declaration});
  };
  VARIANT v = Variant(VT_R8);
  V_R8(&v) = 1.5;
  add("a double", VT_R8, v, "[in, defaultvalue(1.5)] double value");
  v = Variant(VT_R4);
  V_R4(&v) = 0.25f;
  add("a float", VT_R4, v, "[in, defaultvalue(0.25)] float value");
  v = Variant(VT_CY);
  V_CY(&v).int64 = -123450;
  add("a currency", VT_CY, v, "[in, defaultvalue(-12.345)] CURRENCY value");
  v = Variant(VT_DATE);
  V_DATE(&v) = 36526.5;
  add("a date", VT_DATE, v, "[in, defaultvalue(36526.5)] DATE value");
  v = Variant(VT_DECIMAL);
  V_DECIMAL(&v).scale = 3;
  V_DECIMAL(&v).sign = DECIMAL_NEG;
  V_DECIMAL(&v).Lo64 = 1234567;
  V_VT(&v) = VT_DECIMAL;  // (the DECIMAL overlays the vt)
  add("a decimal", VT_DECIMAL, v, "[in, defaultvalue(-1234.567)] DECIMAL value");
  v = Variant(VT_I8);
  V_I8(&v) = -9000000000LL;
  add("a negative hyper", VT_I8, v, "[in, defaultvalue(-9000000000)] hyper value");
  v = Variant(VT_UI8);
  V_UI8(&v) = 18446744073709551615ULL;
  add("an unsigned hyper", VT_UI8, v, "[in, defaultvalue(18446744073709551615)] unsigned hyper value");
  v = Variant(VT_ERROR);
  V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
  add("missing, in a VARIANT", VT_VARIANT, v, "[in, defaultvalue(0x80020004)] VARIANT value");
  add("an SCODE", VT_ERROR, v, "[in, defaultvalue(0x80020004)] SCODE value");
  v = Variant(VT_I4);
  V_I4(&v) = -1;
  add("a negative number in a VARIANT", VT_VARIANT, v, "[in, defaultvalue(-1)] VARIANT value");

  TypeLibWriter writer(L"Undefaulted");
  ComPtr<ICreateTypeInfo> type = writer.AddType(L"IUndefaulted", TKIND_INTERFACE);
  TYPEDESC result{};
  result.vt = VT_HRESULT;
  for (size_t i = 0; i < rows.size(); ++i) {
    TYPEDESC param{};
    param.vt = rows[i].type;
    TypeLibWriter::AddFunction(type.Get(), static_cast<UINT>(i), FUNC_PUREVIRTUAL,
                               {L"F" + std::to_wstring(i), L"value"}, result, {param});
  }
  TypeLibPtr written = writer.SaveAndLoad();
  ASSERT_TRUE(written);
  TypeLibFaults faults;
  for (size_t i = 0; i < rows.size(); ++i) faults.typeInfos[0].defaultAt[static_cast<int>(i)] = rows[i].value;
  TypeLibPtr library = MakeFaultyTypeLib(written.Get(), faults);
  FullLibrary full;
  ASSERT_EQ(ReadFullLibrary(library.Get(), full), ERR_NONE);
  const std::string idl = LibraryIdl(full);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_NE(idl.find("F" + std::to_string(i) + "(" + rows[i].declaration + ");"), std::string::npos) << idl;
  }
}

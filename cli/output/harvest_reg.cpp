#include <windows.h>

#include <cwchar>

#include "cli/output/harvest_forms.h"
#include "cli/output/harvest_keys.h"
#include "registration/harvest_capture.h"

namespace {

constexpr size_t kLineWidth = 76;  // regedit folds hexadecimal data before the 80th column

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A text value's data with the server's path replaced, its terminators kept.
std::vector<BYTE> DataWithServerPath(const CapturedValue& value, const CapturedRegistration& registration,
                                     const std::wstring& path) {
  if (!IsText(value.type) || path.empty() || value.data.size() % 2) return value.data;
  std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / 2);
  // Each piece of a multi-string on its own, so that a path never spans two.
  std::wstring replaced;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(L'\0', start);
    if (end == std::wstring::npos) end = text.size();
    replaced += WithServerPath(text.substr(start, end - start), registration, path);
    if (end < text.size()) replaced += L'\0';
    start = end + 1;
  }
  const BYTE* bytes = reinterpret_cast<const BYTE*>(replaced.data());
  return {bytes, bytes + replaced.size() * 2};
}

std::wstring Quoted(std::wstring_view text) {
  std::wstring quoted = L"\"";
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

void AppendHex(std::wstring& line, std::wstring& out, const std::vector<BYTE>& data) {
  for (size_t i = 0; i < data.size(); ++i) {
    if (i > 0) {
      line += L',';
      if (line.size() >= kLineWidth) {
        out += line + L"\\\r\n";
        line = L"  ";
      }
    }
    wchar_t byte[4];
    std::swprintf(byte, std::size(byte), L"%02x", data[i]);
    line += byte;
  }
}

std::wstring ValueLine(const CapturedValue& value, const std::vector<BYTE>& data) {
  std::wstring line = value.name.empty() ? L"@=" : Quoted(value.name) + L"=";
  std::wstring out;
  if (value.type == REG_SZ) {
    CapturedValue shown{value.name, value.type, data};
    const std::wstring text = ValueText(shown);
    if (text.find_first_of(std::wstring_view(L"\r\n\0", 3)) == std::wstring::npos && data.size() % 2 == 0)
      return line + Quoted(text) + L"\r\n";
    line += L"hex(1):";
  } else if (value.type == REG_DWORD && data.size() == 4) {
    wchar_t number[16];
    std::swprintf(number, std::size(number), L"dword:%08lx",
                  static_cast<unsigned long>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24));
    return line + number + L"\r\n";
  } else if (value.type == REG_BINARY) {
    line += L"hex:";
  } else {
    wchar_t prefix[24];
    std::swprintf(prefix, std::size(prefix), L"hex(%lx):", static_cast<unsigned long>(value.type));
    line += prefix;
  }
  AppendHex(line, out, data);
  return out + line + L"\r\n";
}

}  // namespace

std::string HarvestReg(const CapturedRegistration& registration, const HarvestWriting& writing,
                       const std::wstring& outputName) {
  std::wstring text = L"Windows Registry Editor Version 5.00\r\n";
  if (registration.machine == IMAGE_FILE_MACHINE_I386)
    text += L"; for 32-bit hosts: reg import " + outputName + L" /reg:32\r\n";
  if (!registration.complete)
    text += L"; incomplete: DllRegisterServer failed with " + Utf8ToWide(ResultText(registration.result)) +
            L" after writing these keys\r\n";
  for (const CapturedKey& key : KeysToWrite(registration, writing)) {
    text += L"\r\n[" + std::wstring(RootName(key.root)) + (key.path.empty() ? L"" : L"\\" + key.path) + L"]\r\n";
    for (const CapturedValue& value : key.values)
      text += ValueLine(value, DataWithServerPath(value, registration, writing.serverPath));
  }
  text += L"\r\n";
  std::string bytes = "\xFF\xFE";
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  return bytes;
}

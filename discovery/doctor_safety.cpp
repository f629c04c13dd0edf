// Steps 5 and 6: the ProgIDs that name the class, and what stops hosts that honour kill bits.
#include <cwchar>
#include <vector>

#include "common/guid_text.h"
#include "common/scoped.h"
#include "common/utf8.h"
#include "discovery/class_registration.h"
#include "discovery/doctor_steps.h"

namespace {

// Reports two things about one class in one registry view: whether its ProgIDs lead back to it,
// and whether flags under HKLM keep Internet Explorer or Office from creating it. Both steps start
// from ReadClassRegistration, so they agree with the listing, and add registry reads of their own.
// The helpers treat a key or value they can't read as one that isn't there. Findings gather in a
// StepFindings, so a step goes on after a failure and reports the rest as well.
constexpr DWORD kKillBit = 0x400;
constexpr wchar_t kOffice[] = L"SOFTWARE\\Microsoft\\Office";
constexpr wchar_t kBrowserCompatibility[] = L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\";

// A missing key, a missing value and a value of another type all give nullopt, so the caller can't
// tell them apart and takes each as no flags.
std::optional<DWORD> Flags(const std::wstring& path, RegistryView view) {
  RegKey key;
  // On 64-bit Windows HKLM\SOFTWARE has a 32-bit and a 64-bit side; without the view's access bits
  // the open would follow this process's bitness.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | ViewAccess(view), key.Put()) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD flags = 0, size = sizeof flags, type = REG_NONE;
  // A value longer than four bytes fails with ERROR_MORE_DATA, but a short text or binary value
  // would fit into flags, so the type is tested too.
  if (RegQueryValueExW(key.Get(), L"Compatibility Flags", nullptr, &type, reinterpret_cast<BYTE*>(&flags), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    return std::nullopt;
  return flags;
}

// Office's COM Compatibility keys of the class: the common one and each version's (<n>.0).
std::vector<std::wstring> OfficeKeys(const std::wstring& clsidText, RegistryView view) {
  // These are candidate paths: nothing here checks that the class has a key below them, which is
  // left to Flags.
  std::vector<std::wstring> keys;
  RegKey office;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kOffice, 0, KEY_READ | ViewAccess(view), office.Put()) != ERROR_SUCCESS)
    return keys;  // no Office, and so none of its keys
  keys.push_back(std::wstring(kOffice) + L"\\Common\\COM Compatibility\\" + clsidText);
  wchar_t name[64];
  for (DWORD index = 0; index < 1024; ++index) {
    // RegEnumKeyExW overwrites length with the length of the name it found, so it must be set back
    // to the buffer's size on each pass.
    DWORD length = 64;
    LONG status = RegEnumKeyExW(office.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // A name too long for the buffer can't be a version's, so it is passed over; ending the loop
    // here would lose the versions after it.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    wchar_t* end = nullptr;
    std::wcstoul(name, &end, 10);
    // For "16.0" wcstoul stops at ".0" and the key is taken. "Common" has no leading digits, so
    // end stays at name, and "16.0.1" leaves ".0.1"; both are left out.
    if (end != name && std::wcscmp(end, L".0") == 0)
      keys.push_back(std::wstring(kOffice) + L"\\" + name + L"\\Common\\COM Compatibility\\" + clsidText);
  }
  return keys;
}

std::optional<std::wstring> BrowserAlternate(const std::wstring& clsidText, RegistryView view) {
  RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kBrowserCompatibility + clsidText).c_str(), 0, KEY_READ | ViewAccess(view),
                    key.Put()) != ERROR_SUCCESS)
    return std::nullopt;
  wchar_t text[64] = {};
  // One character is held back, so the zeroed buffer stays terminated even when the value was
  // stored without a terminator. A braced CLSID has 38 characters and fits; a text too long for
  // the buffer counts as missing.
  DWORD size = sizeof text - sizeof(wchar_t), type = REG_NONE;
  if (RegQueryValueExW(key.Get(), L"AlternateCLSID", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ || !text[0])
    return std::nullopt;
  return std::wstring(text);
}

// A class's name (its key's default value) in the view, or "no name".
std::string ClassName(const CLSID& clsid, RegistryView view) {
  const ClassInView named = ClassOfView(clsid, view);
  RegKey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (L"CLSID\\" + named.clsidText).c_str(), 0, KEY_READ | ViewAccess(view),
                    key.Put()) != ERROR_SUCCESS)
    return "not registered in this view";
  std::optional<std::wstring> text = KeyValue(key.Get(), L"");
  return text && !text->empty() ? WideToUtf8(*text) : "no name";
}

// The key paths in the findings don't show the view. The suffix appears only where a 64-bit view
// exists too, since otherwise there is no second key to confuse it with.
const char* ViewSuffix(RegistryView view) {
  return view == RegistryView::Bits32 && ViewExists(RegistryView::Bits64) ? " (32-bit view)" : "";
}

}  // namespace

std::optional<std::wstring> OfficeKillBitKey(const ClassInView& target) {
  // The common key comes first in the list, so it is the one reported when a version's key has the
  // bit as well. Other flags may be set beside it: 0x401 & 0x400 is 0x400 and counts, 0x1 & 0x400
  // is 0 and doesn't.
  for (const std::wstring& key : OfficeKeys(target.clsidText, target.view))
    if (std::optional<DWORD> flags = Flags(key, target.view); flags && (*flags & kKillBit)) return key;
  return std::nullopt;
}

DoctorStep ProgIdStep(const ClassInView& target) {
  // The listing's rule for the ProgID; the version-independent one is followed through CurVer.
  ClassRegistration registration = ReadClassRegistration(target.clsid, target.view);
  std::optional<std::wstring> independent = ClassValue(target, L"VersionIndependentProgID", L"");
  const bool hasProgId = registration.progId && !registration.progId->empty();
  if (!hasProgId && (!independent || independent->empty()))
    return Skipped("progid", "the class has no ProgID: hosts create it by its CLSID");
  StepFindings findings("progid");
  const std::string remedy = "register the control's server again with " + RegsvrOfView(target.view) +
                             ": hosts that create it by name (CreateObject) get another class or none";
  if (hasProgId) {
    const std::string name = WideToUtf8(*registration.progId);
    if (registration.progIdMatches)
      findings.Add(StepStatus::Ok, name + " names the class");
    else if (std::optional<CLSID> named = ClassOfProgId(*registration.progId))
      // Another class holds the name: hosts that create this one by its CLSID still do.
      findings.Add(StepStatus::Warn,
                   name + " names another class, " + GuidText(*named) + " (" + ClassName(*named, target.view) +
                       "): a host that creates it by this ProgID gets that class; one that creates it by its CLSID "
                       "gets this one",
                   "create it by its CLSID " + WideToUtf8(target.clsidText) +
                       "; if the ProgID is to be its own, register the control's server again with " +
                       RegsvrOfView(target.view));
    else
      findings.Add(StepStatus::Fail, name + " names no class", remedy);
  }
  if (independent && !independent->empty()) {
    const std::string name = WideToUtf8(*independent);
    std::optional<CLSID> named = ClassOfProgId(*independent);
    if (named && IsEqualCLSID(*named, target.clsid))
      findings.Add(StepStatus::Ok, name + " (version-independent) names the class");
    else if (named)
      // A newer version's class is the current one: hosts that create it by this name get that.
      findings.Add(StepStatus::Ok, name + " (version-independent) names the current version's class, " + GuidText(*named));
    else
      findings.Add(StepStatus::Fail, name + " (version-independent) names no class", remedy);
  }
  return findings.Done();
}

DoctorStep KillBitStep(const ClassInView& target) {
  StepFindings findings("kill bits");
  const std::string remedy =
      "a kill bit is set on purpose, usually by a security update: use a version of the control that isn't blocked "
      "(an update from its maker) rather than clearing the bit";
  // The listing's rule for the browser's kill bit.
  ClassRegistration registration = ReadClassRegistration(target.clsid, target.view);
  const std::wstring browserKey = kBrowserCompatibility + target.clsidText;
  if (registration.killBit)
    findings.Add(StepStatus::Fail,
                 "Internet Explorer won't create it: kill bit in HKLM\\" + WideToUtf8(browserKey) + ViewSuffix(target.view),
                 remedy);
  if (std::optional<std::wstring> alternate = BrowserAlternate(target.clsidText, target.view))
    findings.Add(StepStatus::Warn, "Internet Explorer creates " + WideToUtf8(*alternate) + " instead (AlternateCLSID)",
                 "name the alternate class where the page or document names this one");
  // The helper returns the key's path rather than a yes or no, so that the finding can name the
  // exact key.
  if (std::optional<std::wstring> key = OfficeKillBitKey(target))
    findings.Add(StepStatus::Fail, "Office won't create it: kill bit in HKLM\\" + WideToUtf8(*key) + ViewSuffix(target.view),
                 remedy);
  // Only the browser's kill bit silences this warning; Office's is kept under another key and
  // doesn't stop a web page. With the browser's bit set the Ok line is added instead, and the step
  // still fails through the finding above.
  if (registration.safeForScripting && !registration.killBit)
    findings.Add(StepStatus::Warn, "marked safe for scripting, with no kill bit: any page a browser opens may script it",
                 "if the control isn't made for web pages, its maker's update or a kill bit stops that");
  else
    findings.Add(StepStatus::Ok, std::string("safe for scripting: ") + (registration.safeForScripting ? "yes" : "no") +
                                     ", safe for initialising: " + (registration.safeForInitializing ? "yes" : "no"));
  return findings.Done();
}

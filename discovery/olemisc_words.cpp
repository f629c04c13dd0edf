#include "discovery/olemisc_words.h"

#include <oleidl.h>

namespace {

constexpr OleMiscWord kWords[] = {
    {OLEMISC_RECOMPOSEONRESIZE, "recomposeonresize"},
    {OLEMISC_ONLYICONIC, "onlyiconic"},
    {OLEMISC_INSERTNOTREPLACE, "insertnotreplace"},
    {OLEMISC_STATIC, "static"},
    {OLEMISC_CANTLINKINSIDE, "cantlinkinside"},
    {OLEMISC_CANLINKBYOLE1, "canlinkbyole1"},
    {OLEMISC_ISLINKOBJECT, "islinkobject"},
    {OLEMISC_INSIDEOUT, "insideout"},
    {OLEMISC_ACTIVATEWHENVISIBLE, "activatewhenvisible"},
    {OLEMISC_RENDERINGISDEVICEINDEPENDENT, "renderingisdeviceindependent"},
    {OLEMISC_INVISIBLEATRUNTIME, "invisibleatruntime"},
    {OLEMISC_ALWAYSRUN, "alwaysrun"},
    {OLEMISC_ACTSLIKEBUTTON, "actslikebutton"},
    {OLEMISC_ACTSLIKELABEL, "actslikelabel"},
    {OLEMISC_NOUIACTIVATE, "nouiactivate"},
    {OLEMISC_ALIGNABLE, "alignable"},
    {OLEMISC_SIMPLEFRAME, "simpleframe"},
    {OLEMISC_SETCLIENTSITEFIRST, "setclientsitefirst"},
    {OLEMISC_IMEMODE, "imemode"},
    {OLEMISC_IGNOREACTIVATEWHENVISIBLE, "ignoreactivatewhenvisible"},
    {OLEMISC_WANTSTOMENUMERGE, "wantstomenumerge"},
    {OLEMISC_SUPPORTSMULTILEVELUNDO, "supportsmultilevelundo"},
};

bool SameWord(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != b[i]) return false;
  }
  return i == a.size() && !b[i];
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::span<const OleMiscWord> OleMiscWords() { return kWords; }

std::string OleMiscText(DWORD status, DWORD* unnamed) {
  std::string text;
  DWORD named = 0;
  for (const OleMiscWord& word : kWords) {
    if (!(status & word.bit)) continue;
    text += (text.empty() ? "" : ",") + std::string(word.word);
    named |= word.bit;
  }
  if (unnamed) *unnamed = status & ~named;
  return text;
}

std::optional<DWORD> ReadOleMiscText(std::string_view text, std::string* unknown) {
  DWORD status = 0;
  while (!Trimmed(text).empty()) {
    const size_t comma = text.find(',');
    const std::string_view word = Trimmed(text.substr(0, comma));
    bool found = false;
    for (const OleMiscWord& known : kWords)
      if (SameWord(word, known.word)) {
        status |= known.bit;
        found = true;
      }
    if (!found) {
      if (unknown) *unknown = std::string(word);
      return std::nullopt;
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return status;
}

const char* MiscStatusAttribute(std::wstring_view aspect) {
  if (aspect.empty()) return "miscStatus";
  if (aspect == L"1") return "miscStatusContent";
  if (aspect == L"2") return "miscStatusThumbnail";
  if (aspect == L"4") return "miscStatusIcon";
  if (aspect == L"8") return "miscStatusDocPrint";
  return nullptr;
}

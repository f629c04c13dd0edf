#include "common/error_codes.h"

#include <cstdio>

namespace {

struct MessageRow {
  int code;
  const char* text;
};

// "Too may libraries" is this program's own message, spelt as it always was: keep it as it is.
constexpr MessageRow kMessages[] = {
    {ERR_NO_MEMORY, "Memory allocation failed"},
    {ERR_TOO_MANY_LIBRARIES, "Too may libraries"},
    {ERR_NO_CATEGORY_MANAGER, "Could not create 'Component Categories Manager'"},
    {ERR_NO_CLASS_ENUM, "Could not create EnumClassesOfCategories"},
    {ERR_NO_SERVER_FILE, "Could not retrieve control's filename [No InprocServer32?]"},
    {ERR_LOAD_LIBRARY, "Could not load library"},
    {ERR_NO_LIB_ATTR, "No Library Attributes"},
    {ERR_NO_TYPE_COMP, "Could not get GetTypeComp Interface"},
    {ERR_NO_TYPE_INFO, "No Library Type Info"},
    {ERR_NO_TYPE_KIND, "No Library Type Kind"},
    {ERR_NO_TYPES, "No Types in Library"},
    {ERR_NO_VARDESC, "No VARDESC"},
    {ERR_NO_FUNCDESC, "No FUNCDESC"},
};

}  // namespace

// ERR_NONE and ERR_PLATFORM have no row, so they give "Unknown error" too. The texts are literals:
// callers may keep the pointer and must not free it.
const char* ErrorMessage(int code) {
  for (const MessageRow& row : kMessages)
    if (row.code == code) return row.text;
  return "Unknown error";
}

std::string PlatformCodeText(long hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

std::string Outcome::Text() const {
  std::string text = Message();
  if (platformCode_) text += " (" + PlatformCodeText(*platformCode_) + ")";
  return text;
}

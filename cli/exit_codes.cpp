#include "cli/exit_codes.h"

#include <cstdio>

#include "common/error_codes.h"

int Fail(Output& err, const std::string& message) {
  err.Utf8("ctrlscope-cli: ");
  err.Utf8(message);
  err.Utf8("\r\n");
  err.Flush();
  return EXIT_FAILED;
}

std::string PlatformCodeText(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::optional<std::string> PlatformCode(int code) {
  if (code >= ERR_NO_FUNCDESC) return std::nullopt;
  return PlatformCodeText(static_cast<HRESULT>(code));
}

std::string LoadErrorText(int code) {
  std::string text = ErrorMessage(code);
  if (std::optional<std::string> platform = PlatformCode(code)) text += " (" + *platform + ")";
  return text;
}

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

std::string LoadErrorText(int code) {
  std::string text = ErrorMessage(code);
  if (code < ERR_NO_FUNCDESC) {
    char hresult[32];
    std::snprintf(hresult, sizeof hresult, " (0x%08lX)", static_cast<unsigned long>(code));
    text += hresult;
  }
  return text;
}

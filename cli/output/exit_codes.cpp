#include "cli/output/exit_codes.h"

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

std::string LoadErrorText(const Outcome& outcome) { return outcome.Text(); }

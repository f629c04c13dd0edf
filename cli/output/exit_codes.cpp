#include "cli/output/exit_codes.h"

int Fail(Output& err, const std::string& message) {
  err.Utf8("ctrlscope-cli: ");
  err.Utf8(message);
  err.Utf8("\r\n");
  err.Flush();
  return EXIT_FAILED;
}

std::string LoadErrorText(const Outcome& outcome) { return outcome.Text(); }

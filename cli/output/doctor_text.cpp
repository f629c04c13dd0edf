#include "cli/output/doctor_text.h"

#include <algorithm>

namespace {

constexpr size_t kStatusWidth = 6;
constexpr size_t kStepWidth = 18;
constexpr size_t kDetailColumn = 2 + kStatusWidth + kStepWidth;

}  // namespace

void WriteStepLine(Output& out, StepStatus status, const std::string& step, const std::string& detail,
                   const std::string& remedy) {
  std::string statusText = status == StepStatus::Fail ? "FAIL" : StepStatusName(status);
  statusText.resize(std::max(statusText.size() + 1, kStatusWidth), ' ');
  std::string name = step;
  name.resize(std::max(name.size() + 1, kStepWidth), ' ');
  std::string lines;
  for (char c : detail) lines += c == '\n' ? "\r\n" + std::string(kDetailColumn, ' ') : std::string(1, c);
  out.Utf8("  " + statusText + name + lines + "\r\n");
  if (!remedy.empty()) out.Utf8(std::string(kDetailColumn, ' ') + "remedy: " + remedy + "\r\n");
}

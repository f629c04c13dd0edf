#include "support/child_test.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/command_line.h"
#include "common/scoped.h"

namespace {

constexpr const char* kArgumentVariable = "CTRLSCOPE_CHILD_ARGUMENT";

std::string Tail(const std::string& text, size_t length = 3000) {
  return text.size() > length ? text.substr(text.size() - length) : text;
}

std::string HexCode(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(code));
  return text;
}

// The last phase line, "case N phase label", of a child's output.
bool LastPhase(const std::string& output, CaseEnd* end) {
  size_t at = output.rfind("\ncase ");
  if (at == std::string::npos) return false;
  char phase[32] = {};
  int consumed = 0;
  if (std::sscanf(output.c_str() + at + 1, "case %d %31s%n", &end->index, phase, &consumed) != 2) return false;
  end->phase = phase;
  size_t labelAt = at + 1 + static_cast<size_t>(consumed);
  size_t lineEnd = output.find('\n', labelAt);
  end->label = output.substr(labelAt, lineEnd == std::string::npos ? std::string::npos : lineEnd - labelAt);
  end->label.erase(0, end->label.find_first_not_of(' '));
  return true;
}

}  // namespace

ChildRun RunChildTest(const char* test, const std::string& argument, DWORD stallMs) {
  ChildRun run;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  SetEnvironmentVariableA(kArgumentVariable, argument.c_str());
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE pipeRead = nullptr, pipeWrite = nullptr;
  CreatePipe(&pipeRead, &pipeWrite, &inherit, 0);
  KernelHandle readEnd(pipeRead), writeEnd(pipeWrite);
  SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
  std::wstring filter(test, test + std::char_traits<char>::length(test));
  KernelHandle process = StartProcess(self, {L"--gtest_filter=" + filter}, writeEnd.Get(), writeEnd.Get());
  SetEnvironmentVariableA(kArgumentVariable, nullptr);
  writeEnd.Reset();  // the child's is the only write end left: the pipe breaks when it ends
  if (!process) {
    run.exitCode = 0xdead;
    return run;
  }
  // Progress is output: a child that writes nothing for stallMs has hung. (A step takes
  // milliseconds; the bound is for a shared machine that starts programs slowly.)
  DWORD lastOutput = GetTickCount();
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(readEnd.Get(), nullptr, 0, nullptr, &available, nullptr)) break;  // the child is gone
    if (available) {
      char chunk[4096];
      DWORD got = 0;
      if (!ReadFile(readEnd.Get(), chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr) || !got) break;
      run.output.append(chunk, got);
      lastOutput = GetTickCount();
    } else if (WaitForSingleObject(process.Get(), 20) == WAIT_OBJECT_0) {
      continue;  // drain what it wrote before it ended
    } else if (GetTickCount() - lastOutput > stallMs) {
      TerminateProcess(process.Get(), kHungExit);
      run.hung = true;
      break;
    }
  }
  WaitForSingleObject(process.Get(), INFINITE);
  GetExitCodeProcess(process.Get(), &run.exitCode);
  return run;
}

std::string ChildArgument() {
  char value[64] = {};
  DWORD n = GetEnvironmentVariableA(kArgumentVariable, value, sizeof value);
  return n && n < sizeof value ? value : "";
}

void ReportPhase(int index, const char* phase, const std::string& label) {
  std::printf("\ncase %d %s %s\n", index, phase, label.c_str());
  std::fflush(stdout);
}

void RunCasesFromArgument(int caseCount, const std::function<void(int index)>& runCase) {
  for (int i = std::stoi(ChildArgument()); i < caseCount; ++i) runCase(i);
}

CorpusRun RunCorpusInChildren(const char* childTest, int caseCount, DWORD stallMs) {
  CorpusRun corpus;
  int idleStarts = 0;  // children in a row that ran no case to its end nor ended inside one
  int from = 0;
  while (from < caseCount) {
    ChildRun run = RunChildTest(childTest, std::to_string(from), stallMs);
    // A child may fail checks of a case and still run on, or end later in another case.
    for (size_t at = run.output.find(": Failure"); at != std::string::npos; at = run.output.find(": Failure", at + 1)) {
      size_t from = run.output.rfind('\n', at) + 1, to = run.output.find("\ncase ", at);
      corpus.failure += run.output.substr(from, std::min<size_t>(to == std::string::npos ? 1000 : to - from, 1000));
    }
    CaseEnd end{};
    bool reported = LastPhase(run.output, &end);
    if (!reported || (end.phase == "done" && end.index < caseCount - 1)) {
      // The child ran no further case, or ended between two in the test's own code: the next one
      // starts after the last case done.
      if (reported && end.index + 1 > from) {
        from = end.index + 1;
        idleStarts = 0;
      }
      if (++idleStarts == 3) {
        corpus.failure +=
            "children end before their next case (exit code " + HexCode(run.exitCode) + "):\n" + Tail(run.output);
        return corpus;
      }
      continue;
    }
    if (end.phase == "done") {
      if (run.exitCode != 0 && corpus.failure.empty())
        corpus.failure = "the last child failed (exit code " + HexCode(run.exitCode) + "):\n" + Tail(run.output);
      return corpus;
    }
    idleStarts = 0;
    end.exitCode = run.exitCode;
    end.hung = run.hung;
    end.output = Tail(run.output);
    corpus.ends.push_back(end);
    from = end.index + 1;
  }
  return corpus;
}

std::string DescribeEnd(const CaseEnd& end) {
  return "case " + std::to_string(end.index) + " (" + end.label + ") " + (end.hung ? "hung" : "ended the child") +
         " in its phase " + end.phase + " (exit code " + HexCode(end.exitCode) + "):\n" + end.output;
}

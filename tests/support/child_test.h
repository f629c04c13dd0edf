#pragma once
// Tests that run part of their work in a child process of this same test program, so that a
// crash or a hang ends only the child. The child is one test, left out of the test list, that
// takes its argument from the environment and reports on its standard output.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// What the platform makes the exit code of a process that ends on an unhandled fault.
constexpr DWORD kAccessViolationExit = 0xC0000005;  // EXCEPTION_ACCESS_VIOLATION
constexpr DWORD kHungExit = 0xDEAD0001;             // ended by RunChildTest as hung

struct ChildRun {
  std::string output;  // standard output and standard error together
  DWORD exitCode = 0;
  bool hung = false;
};

// Runs test ("Suite.Name") in a child with argument; a child that writes nothing for stallMs
// has hung and is ended (exit code kHungExit). A child that can't be started has exit code
// 0xdead and no output.
ChildRun RunChildTest(const char* test, const std::string& argument, DWORD stallMs = 30000);

// In the child, the argument its parent gave; "" when the test runs on its own, which it then
// skips.
std::string ChildArgument();

// A corpus of numbered cases that each say, on the child's standard output, which phase they
// are in (ReportPhase). The phase a child ended in tells whose code it ended in.
struct CaseEnd {
  int index;
  std::string phase;
  std::string label;  // the case's label, as its phases reported it
  DWORD exitCode;
  bool hung;
  std::string output;  // the last few thousand characters of the child's output
};

struct CorpusRun {
  std::vector<CaseEnd> ends;  // the cases that ended a child, in order
  std::string failure;        // the checks that failed in a child, and why the corpus could not be
                              // run to its end; empty when all is well
};

// Runs cases 0..caseCount-1 in children of childTest: each child gets the index to start at and
// runs the rest (RunCasesFromArgument); after a child ends inside a case, the next one starts
// after that case. A phase that lasts stallMs has hung.
CorpusRun RunCorpusInChildren(const char* childTest, int caseCount, DWORD stallMs = 30000);

// In the child: runs cases from the parent's index to caseCount-1.
void RunCasesFromArgument(int caseCount, const std::function<void(int index)>& runCase);

// Reports that case index enters phase (one word), with an optional label for the record.
// "done" ends a case.
void ReportPhase(int index, const char* phase, const std::string& label = "");

// "case 12 (label) ended the child in its phase program (exit code 0xc0000005)", and the end of
// the child's output.
std::string DescribeEnd(const CaseEnd& end);

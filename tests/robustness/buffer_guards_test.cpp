// In the tests' build every fixed buffer of the program sits right before a page that can't be
// written. Each buffer here is reached the way the program reaches it, and a child process
// writes one byte past its end at the moment its memory is made: the child must end on that
// fault, so that a guard can't quietly stop working.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/fixed_buffer.h"
#include "common/text.h"
#include "discovery/interface_probe.h"
#include "discovery/server_file.h"
#include "present/line_text.h"
#include "present/reports.h"
#include "present/tree_steps.h"
#include "support/child_test.h"
#include "support/hand_model.h"
#include "support/scratch_class.h"
#include "support/tree_outline.h"
#include "typelib/type_text.h"

namespace {

struct GuardCase {
  const char* buffer;
  size_t bytes;
  int nth;  // the buffer is the nth of its size that the use makes
  void (*use)();
};

// A use of the server file's buffers that doesn't reach the key name's.
void UseServerFile() { GetServerFile(nullptr); }

void UseKeyName() {
  static ScratchClass control;
  control.RegisterServer("C:\\guarded.dll");
  GetServerFile(&control.Clsid());
}

void UseTypeText() {
  TYPEDESC pointee{};
  pointee.vt = VT_I4;
  TYPEDESC pointer{};
  pointer.vt = VT_PTR;
  pointer.lptdesc = &pointee;
  TypeDescText(&pointer, nullptr);
}

void UseArrayDimension() {
  ARRAYDESC array{};
  array.tdescElem.vt = VT_I4;
  array.cDims = 1;
  array.rgbounds[0] = {2, 0};
  TYPEDESC desc{};
  desc.vt = VT_CARRAY;
  desc.lpadesc = &array;
  TypeDescText(&desc, nullptr);
}

const GuardCase kCases[] = {
    {"ToWide's buffer", sizeof(wchar_t) * TEXT_BUFFER_SIZE, 1, [] { ToWide("x"); }},
    {"ToNarrow's buffer", TEXT_BUFFER_SIZE, 1, [] { ToNarrow(L"x"); }},
    {"the line buffer", LINE_TEXT_SIZE, 1,
     [] {
       LineRecorder sink;
       AddLine(sink, 1, nullptr, "x");
     }},
    {"the report buffer", REPORT_SIZE, 1,
     [] {
       HandModel model;
       EnumReport(*model.VarList(TAG_ENUM, "E"));
     }},
    {"the prototype buffer", 1024, 1,
     [] {
       HandModel model;
       FunctionReport(*model.Function("F"));
     }},
    {"the property type buffer", 60, 1,
     [] {
       HandModel model;
       PropertyReport(*model.Property("P"));
     }},
    {"the type text buffer", TYPE_TEXT_SIZE, 1, UseTypeText},
    {"the array dimension buffer", 64, 1, UseArrayDimension},
    {"the server file buffer", 260, 1, UseServerFile},
    {"the wide server file buffer", sizeof(wchar_t) * 260, 1, UseServerFile},
    // The server file's buffer is made first.
    {"the registry key name buffer", 260, 2, UseKeyName},
    // Each interface's subkey name is read before its default value.
    {"the interface subkey buffer", 260, 1, [] { BuildInterfaceList(); }},
    {"the interface name buffer", 260, 2, [] { BuildInterfaceList(); }},
};

const GuardCase* watched = nullptr;
int seen = 0;

void WritePastTheWatchedBuffer(void* memory, size_t bytes) {
  if (bytes != watched->bytes || ++seen != watched->nth) return;
  volatile char* end = static_cast<char*>(memory) + bytes;
  end[-1] = 1;  // the buffer's last byte is its own
  std::printf("\nwriting one byte past %s\n", watched->buffer);
  std::fflush(stdout);
  end[0] = 1;
  std::printf("\nthe write past %s went through\n", watched->buffer);
  std::fflush(stdout);
}

}  // namespace

TEST(BufferGuards, ChildWritesPastABuffer) {
  if (ChildArgument().empty()) GTEST_SKIP() << "runs as the child of AWriteOneBytePastAnyBufferFaults";
  watched = &kCases[std::stoi(ChildArgument())];
  ObserveGuardedBuffers(WritePastTheWatchedBuffer);
  watched->use();
  ObserveGuardedBuffers(nullptr);
}

TEST(BufferGuards, AWriteOneBytePastAnyBufferFaults) {
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const GuardCase& c = kCases[i];
    ChildRun run = RunChildTest("BufferGuards.ChildWritesPastABuffer", std::to_string(i));
    EXPECT_NE(run.output.find(std::string("writing one byte past ") + c.buffer), std::string::npos)
        << c.buffer << ": the use made no such buffer\n"
        << run.output;
    EXPECT_EQ(run.exitCode, kAccessViolationExit) << c.buffer << "\n" << run.output;
  }
}

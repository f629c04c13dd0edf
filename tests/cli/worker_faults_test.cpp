// Workers that die early or leave their pipe open behind them: the sweep ends, the row of the
// item at hand says that the worker ended, and every other row is as it is without the fault.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/workers/worker.h"
#include "common/command_line.h"
#include "common/scoped.h"
#include "driver/program.h"
#include "support/fixtures.h"
#include "support/scratch_class.h"

namespace {

std::map<std::string, nlohmann::json> Rows(const ConsoleRun& run) {
  std::map<std::string, nlohmann::json> rows;
  nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
  if (!document.is_object()) return rows;
  for (const nlohmann::json& row : document["controls"]) rows[row["clsid"]] = row;
  return rows;
}

// The first worker that parent starts (a ctrlscope-cli.exe whose parent it is, not its console
// host), waited for up to boundMs; 0 when none came.
DWORD WorkerOf(DWORD parent, DWORD boundMs) {
  const ULONGLONG until = GetTickCount64() + boundMs;
  do {
    KernelHandle snapshot(NullIfInvalid(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = snapshot && Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry))
      if (entry.th32ParentProcessID == parent && lstrcmpiW(entry.szExeFile, L"ctrlscope-cli.exe") == 0)
        return entry.th32ProcessID;
    Sleep(1);
  } while (GetTickCount64() < until);
  return 0;
}

// The rows of faulted that differ from those of clean: each must be one of the expected rows,
// whose fields but those named may differ.
void ExpectRowsAsWithoutTheFault(const std::map<std::string, nlohmann::json>& clean,
                                 const std::map<std::string, nlohmann::json>& faulted, size_t mostDiffering,
                                 const std::function<void(const nlohmann::json& row)>& expectDiffering) {
  ASSERT_FALSE(clean.empty());
  ASSERT_EQ(faulted.size(), clean.size()) << "no row is lost";
  size_t differing = 0;
  for (const auto& [clsid, row] : clean) {
    auto found = faulted.find(clsid);
    ASSERT_NE(found, faulted.end()) << clsid;
    if (found->second == row) continue;
    ++differing;
    SCOPED_TRACE(clsid);
    expectDiffering(found->second);
  }
  EXPECT_LE(differing, mostDiffering);
}

// How a test ends a worker DELAY ms after it appeared; true when it did.
using Kill = std::function<bool(DWORD cli, DWORD delayMs)>;

// By its process id, with the platform's TerminateProcess.
bool Terminate(DWORD cli, DWORD delayMs) {
  DWORD worker = WorkerOf(cli, 30000);
  if (!worker) return false;
  Sleep(delayMs);
  KernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, worker));
  return process && TerminateProcess(process.Get(), 1);
}

// The Linux path of a file that this program sees on drive Z: (Wine's root), or "".
std::string LinuxPath(const std::wstring& path) {
  if (path.size() < 3 || (path[0] != L'Z' && path[0] != L'z') || path[1] != L':') return "";
  std::string linux = WideToUtf8(path.substr(2));
  std::replace(linux.begin(), linux.end(), '\\', '/');
  return linux;
}

// The file that kill_worker.sh leaves when it has killed, in Linux's and in Windows' form.
std::string KillMarker(const std::string& tag) { return "/tmp/ctrlscope-killed-" + tag; }

// By its Linux process id, with SIGKILL from outside Wine (kill_worker.sh, which finds it by its
// command line), where this runs under Wine with its folder on drive Z:. Wine doesn't wait for
// a Linux program: whether it killed shows after the run (KilledFromLinux).
bool StartKillFromLinux(const std::string& tag, DWORD delayMs) {
  const std::string script = LinuxPath(BesideThisProgram(L"kill_worker.sh"));
  if (script.empty()) return false;
  char delay[32];
  std::snprintf(delay, sizeof delay, "%.3f", delayMs / 1000.0);
  std::wstring command = L"Z:\\bin\\sh " + QuoteArgument(Utf8ToWide(script)) + L" " +
                         QuoteArgument(BesideThisProgram(L"ctrlscope-cli.exe")) + L" " + Utf8ToWide(delay) + L" " +
                         Utf8ToWide(KillMarker(tag));
  DeleteFileW((L"Z:" + Utf8ToWide(KillMarker(tag))).c_str());  // an earlier process's, under the same tag
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
    return false;
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
  return true;
}

bool KilledFromLinux(const std::string& tag) {
  const std::wstring marker = L"Z:" + Utf8ToWide(KillMarker(tag));
  const bool killed = GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
  DeleteFileW(marker.c_str());
  return killed;
}

}  // namespace

// The first worker of list --check ended by its process id at several points of its start (and
// of its first items), from this process and from Linux, with one sweep and with eight at once:
// the sweep goes on with a new worker, and at most the item it was on says that the worker ended.
TEST(WorkerFaults, AWorkerKilledAtAnyPointOfItsStartCostsAtMostItsRow) {
  // From a test program under Wine 8 a run that follows such a kill can come back with exit code
  // 3 and nothing in the capture of its standard output (a kill of the same worker from a shell
  // leaves the whole output): from a 32-bit program after a kill of the one sweep's worker, from
  // a 64-bit one after a kill of one of eight. Those kills are made from a shell by
  // worker_kill_test.sh.
  const bool underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  struct Sweeps {
    const wchar_t* jobs;
    bool killsFromLinux;
  };
  const Sweeps table[] = {{L"8", false}, {L"1", sizeof(void*) == 8 && underWine}};
  int runs = 0, killed = 0;
  for (const Sweeps& sweeps : table) {
    SCOPED_TRACE("--jobs " + WideToUtf8(sweeps.jobs));
    ConsoleRun clean = Cli({L"list", L"--check", L"--json", L"--jobs", sweeps.jobs});
    ASSERT_TRUE(clean.finished);
    ASSERT_EQ(clean.exitCode, 3u) << clean.err;  // the demo plain control has no library
    const std::map<std::string, nlohmann::json> cleanRows = Rows(clean);
    for (bool fromLinux : {false, true}) {
      if (fromLinux && !sweeps.killsFromLinux) continue;
      for (DWORD delayMs : {0, 5, 20, 50, 100, 150, 300}) {
        SCOPED_TRACE(std::string(fromLinux ? "SIGKILL" : "TerminateProcess") + " " + std::to_string(delayMs) +
                     " ms after the worker appeared");
        const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
        ConsoleRun run = Cli({L"list", L"--check", L"--json", L"--jobs", sweeps.jobs}, 60000, [&](DWORD cli) {
          if (fromLinux ? StartKillFromLinux(tag, delayMs) : Terminate(cli, delayMs)) ++killed;
        });
        if (fromLinux && !KilledFromLinux(tag)) --killed;
        ASSERT_TRUE(run.finished) << "the sweep ended";
        EXPECT_EQ(run.exitCode, 3u) << run.err;
        EXPECT_EQ(run.err, "");
        ExpectRowsAsWithoutTheFault(cleanRows, Rows(run), 1, [](const nlohmann::json& row) {
          EXPECT_EQ(row["status"], "crashed") << row.dump();
          EXPECT_EQ(row["message"], "the worker process ended") << row.dump();
        });
      }
    }
  }
  EXPECT_GE(killed, runs * 2 / 3) << "most kills found their worker still running";
}

// Process ids come back soon, and a worker of an earlier process of this one's id may still
// hold its end of the pipe that a worker of this process would be given: another pipe is taken.
TEST(WorkerFaults, AWorkerStartsWhileAnEarlierProcesssPipesOfItsNamesAreHeld) {
  std::vector<KernelHandle> held;
  for (int count = 1; count <= 8; ++count) {
    const std::wstring name =
        L"\\\\.\\pipe\\ctrlscope-worker-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(count);
    held.emplace_back(NullIfInvalid(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr)));
    ASSERT_TRUE(held.back()) << GetLastError();
  }
  const std::wstring list = TempFilePath(L"libraries", L".txt");
  KernelHandle(NullIfInvalid(CreateFileW(list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
  Worker worker;
  ASSERT_TRUE(worker.Start(BesideThisProgram(L"ctrlscope-cli.exe"), {L"libcheck", sizeof(void*) == 8 ? L"64" : L"32", list},
                           60000));
  std::string text;
  EXPECT_EQ(worker.Next(text), Worker::Event::Ended) << text;
  DeleteFileW(list.c_str());
}

// A control whose creation starts a process that holds the worker's standard handles, and then
// ends the worker: list --probe and probe end all the same.
TEST(WorkerFaults, AWorkerThatLeavesAChildHoldingItsPipe) {
  ScratchClass orphan, safe;
  for (ScratchClass* scratch : {&orphan, &safe}) scratch->RegisterServer(BesideThisProgram(L"test_server.dll"));
  orphan.SetValue(L"TestBehaviour", L"plain");
  orphan.RegisterAsControl(L"Scratch Orphaning Control");
  safe.SetValue(L"TestBehaviour", L"safety 3 1 3 3");
  safe.RegisterAsControl(L"Scratch Safe Control");
  // The children nap until this is set, at the end of the test.
  const std::wstring napName = L"ctrlscope-test-nap-" + Braced(orphan.Clsid());
  KernelHandle nap(CreateEventW(nullptr, TRUE, FALSE, napName.c_str()));
  ASSERT_TRUE(nap);

  ConsoleRun clean = Cli({L"list", L"--probe", L"--json"});
  ASSERT_TRUE(clean.finished);
  ASSERT_EQ(clean.exitCode, 0u) << clean.err;

  orphan.SetValue(L"TestBehaviour", L"orphan");
  ConsoleRun faulted = Cli({L"list", L"--probe", L"--json"}, 60000);
  ConsoleRun probed = Cli({L"probe", Braced(orphan.Clsid())}, 60000);
  SetEvent(nap.Get());

  ASSERT_TRUE(faulted.finished) << "the sweep ended while the child held the pipe";
  EXPECT_EQ(faulted.exitCode, 0u) << faulted.err;
  const std::string orphanClsid = WideToUtf8(Braced(orphan.Clsid()));
  std::map<std::string, nlohmann::json> rows = Rows(faulted);
  EXPECT_EQ(rows[orphanClsid]["objectSafety"], nlohmann::json({{"error", "crashed: the worker process ended"}}))
      << rows[orphanClsid].dump();
  ExpectRowsAsWithoutTheFault(Rows(clean), rows, 1,
                              [&](const nlohmann::json& row) { EXPECT_EQ(row["clsid"], orphanClsid) << row.dump(); });

  ExpectFailure(probed, 1, {"the worker process crashed"});
}

#pragma once
// Runs a console program as a script would: its arguments quoted as the platform's parser
// reads them back, its standard output and standard error caught whole, its exit code kept; or
// as a user at a console runs it, reading back what the console shows.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "common/scoped.h"
#include "common/utf8.h"

struct ConsoleRun {
  bool finished = false;  // false: it was still running after the bound and was ended
  DWORD exitCode = 0;
  std::string out;  // the bytes written, as written
  std::string err;
};

// whileRunning, when given, is called once the program has started, with its process id.
ConsoleRun RunConsole(const std::wstring& exe, const std::vector<std::wstring>& arguments, DWORD boundMs = 120000,
                      const std::function<void(DWORD processId)>& whileRunning = {});

// The lines of a text ended with CR LF; false in *allCrLf when a line ends otherwise.
std::vector<std::string> CrLfLines(const std::string& text, bool* allCrLf = nullptr);

// What a console's screen buffer shows: its rows from the top, each without the blanks at its
// end, up to the last that holds anything, and where its cursor is.
struct ConsoleShows {
  std::vector<std::wstring> rows;
  COORD cursor{};
  bool operator==(const ConsoleShows& other) const {
    return rows == other.rows && cursor.X == other.cursor.X && cursor.Y == other.cursor.Y;
  }
};

// A console of this process's own, without a window, and a screen buffer of it, of the size
// asked for, for a program to write to. The console is that of a process started without a
// window (cmd's pause, ended with this object), to which this process attaches, keeping its
// own standard handles; it has no console afterwards.
class ConsoleScreen {
 public:
  ConsoleScreen(SHORT width, SHORT height);
  ~ConsoleScreen();
  ConsoleScreen(const ConsoleScreen&) = delete;
  ConsoleScreen& operator=(const ConsoleScreen&) = delete;

  // Why there is no screen; empty when there is one.
  const std::string& Failure() const { return failure_; }
  HANDLE Handle() const { return screen_.Get(); }  // inheritable
  ConsoleShows Shows() const;
  // Blanks every cell and puts the cursor at the top left.
  void Clear() const;

 private:
  KernelHandle keeper_, screen_;
  bool attached_ = false;
  std::string failure_;
};

// Runs the program as RunConsole does, but on the screen's console, with its standard error the
// screen, cleared first, and its standard output too when outputToo says so (out then stays
// empty). While it runs, watch is called every few milliseconds, and once more after it ended.
ConsoleRun RunOnConsole(const ConsoleScreen& screen, bool outputToo, const std::wstring& exe,
                        const std::vector<std::wstring>& arguments, const std::function<void()>& watch,
                        DWORD boundMs = 120000);

/*
 * Works out, after the fact, which start-up step ended the program and puts it into one readable
 * sentence. Three sources are combined: the exit code, the window events recorded while it ran,
 * and Wine's output where it was kept. They are asked in order of how much they settle, and the
 * first one that gives an answer supplies the cause. The time run, the list of windows and Wine's
 * remaining messages are then added to it. The program must have ended before this is called, as
 * its exit code is taken as final.
 */
#include "driver/early_end.h"

#include <cstdio>

#include "driver/wait.h"

namespace {

constexpr char kApartmentClass[] = "OleMainThreadWndClass";

// Counts lines, not occurrences: a line that holds the text twice counts once.
size_t CountOf(const std::vector<std::string>& lines, const std::string& text) {
  size_t count = 0;
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

// Which of the two steps ended it, from Wine's class traces: each registration of a class is
// traced as it starts (name=L"..." hinst=) and once more when it made the class (->L"..." atom=).
std::string FromClassTraces(const std::vector<std::string>& lines, const char* dialogClass, bool apartment) {
  // The quotes are part of the search text, so a class whose name merely begins or ends with this
  // one doesn't match.
  const std::string name = std::string("L\"") + dialogClass + "\"";
  // An empty result means that the traces have nothing to say, and it sends the caller on to the
  // window events.
  if (CountOf(lines, "trace:class:") == 0) return {};
  size_t asked = CountOf(lines, "name=" + name + " hinst=");
  if (asked == 0) return "neither: it ended before it asked to register its dialog's class (its start-up never ran)";
  // Each successful registration leaves two lines, so fewer "made" lines than "asked" lines mean a
  // failure: 1 asked and 0 made is a failed call, 1 and 1 is not.
  if (CountOf(lines, "->" + name + " atom=") < asked)
    return "RegisterClass failed (Wine traced the call and no class made)";
  // Either source is enough to show that the apartment was entered: the window event passed in by
  // the caller or the registration of its class in the trace.
  if (apartment || CountOf(lines, "name=L\"" + std::string(kApartmentClass) + "\" hinst=") > 0)
    return "CoInitialize did not answer S_OK (RegisterClass made the class; CoInitialize entered its apartment)";
  return "CoInitialize did not answer S_OK (RegisterClass made the class; CoInitialize failed before it entered "
         "its apartment)";
}

std::string Windows(const WindowEvents& events, ULONGLONG since) {
  // An empty list has two meanings, so a hook that was never set is reported apart from "none".
  if (!events.Watching()) return "not watched (the WinEvent hook could not be set)";
  std::string text;
  for (const WindowEvent& seen : events.Seen()) {
    const char* what = seen.event == EVENT_OBJECT_CREATE ? "created"
                       : seen.event == EVENT_OBJECT_SHOW ? "shown"
                                                         : "destroyed";
    // A very long class name is cut at 199 characters by snprintf rather than running over the
    // buffer.
    char line[200] = {};
    std::snprintf(line, sizeof line, "%s%s %s (seen %llu ms after the start)", text.empty() ? "" : ", ",
                  seen.windowClass.empty() ? "a window gone before its class was read" : seen.windowClass.c_str(),
                  what, seen.tick - since);
    text += line;
  }
  return text.empty() ? "none" : text;
}

}  // namespace

std::string AccountOfEarlyEnd(const RunningProgram& program, const char* dialogClass) {
  PumpMessages();  // the window events of a program that has ended are all in this thread's queue
  DWORD code = 0;
  GetExitCodeProcess(program.Handle(), &code);
  std::optional<ULONGLONG> ran = program.MillisecondsRun();
  const WindowEvents& events = program.Windows();
  bool apartment = events.Created(kApartmentClass);
  bool ownWindows = false;
  // Any created window other than the apartment's shows that start-up got past both steps. One
  // whose class could not be read counts here too.
  for (const WindowEvent& seen : events.Seen())
    if (seen.event == EVENT_OBJECT_CREATE && seen.windowClass != kApartmentClass) ownWindows = true;
  std::optional<std::vector<std::string>> wine = program.WineOutputOfMainThread();

  std::string cause;
  char text[160] = {};
  // Comes first because both failing steps end with code 0, so any other code rules them out
  // whatever the windows and traces say.
  if (code != 0) {
    std::snprintf(text, sizeof text, "neither (both end it with exit code 0): it ended with exit code 0x%08lX%s", code,
                  code == 0xFFFFFFFF ? ", the dialog could not be created" : ", Wine could not start it or it crashed");
    cause = text;
  } else if (ownWindows) {
    // Ranks above the traces: once later windows exist, both steps have succeeded, and
    // FromClassTraces, which assumes that one of them failed, would name the wrong one.
    cause = "neither: windows past CoInitialize's were created, and closed before the test found the dialog";
  } else if (std::string traced = wine ? FromClassTraces(*wine, dialogClass, apartment) : ""; !traced.empty()) {
    cause = traced;
  } else if (!events.Watching()) {
    // Without the hook, a missing apartment window proves nothing, so this must be ruled out
    // before the two branches below draw conclusions from it.
    cause = "RegisterClass or CoInitialize failed (neither its windows nor Wine's class traces tell which)";
  } else if (apartment) {
    cause = "CoInitialize did not answer S_OK (it entered its apartment, so RegisterClass had made the class)";
  } else {
    cause = "RegisterClass failed, or CoInitialize failed before it entered its apartment (no window was created; "
            "Wine's class traces, which would tell which, were not kept)";
  }

  std::string account = "the program ended before its dialog was found";
  if (ran) {
    // Reusing text is possible because cause is a std::string with its own copy of what was
    // written there earlier.
    std::snprintf(text, sizeof text, ", %llu ms after its start", *ran);
    account += text;
  }
  account += ": " + cause + ". Its windows: " + Windows(events, program.StartTick()) + ".";
  if (wine) {
    // What Wine said of it besides the class traces (its own errors, a failed start).
    for (const std::string& line : *wine)
      if (line.rfind("trace:class:", 0) == std::string::npos) account += "\nWine: " + line;
  }
  return account;
}

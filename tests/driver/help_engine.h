#pragma once
// Stands in for the platform's help engine, to see what the program asks of it. Wine's WinHelpA
// looks for a top-level window of the class "MS_WINHELP" and hands it each request as
// WM_COPYDATA: a header (size, command, data, reserved, file name offset, data offset) followed
// by the file name. While this window exists, every request of the program comes here.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

struct HelpRequest {
  UINT command;                     // HELP_CONTENTS, HELP_QUIT, ...
  std::optional<std::string> file;  // absent when the caller passed no file
  HWND caller;
};

class HelpEngineStandIn {
 public:
  HelpEngineStandIn();
  ~HelpEngineStandIn();
  HelpEngineStandIn(const HelpEngineStandIn&) = delete;
  HelpEngineStandIn& operator=(const HelpEngineStandIn&) = delete;

  bool Ready() const { return window_ != nullptr; }
  // Requests in the order they came. They arrive while this thread pumps its messages.
  const std::vector<HelpRequest>& Requests() const { return requests_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND window_ = nullptr;
  std::vector<HelpRequest> requests_;
};

// The window class of the platform's help engine.
constexpr char kHelpEngineClass[] = "MS_WINHELP";

/*
 * Receives the help requests that a program sends by WM_COPYDATA and records them for a test to
 * read. The constructor creates a hidden window that carries a pointer to its object; the window
 * procedure uses that pointer to append each well-formed request to the list. Messages are handled
 * on the thread that created the window, so the list needs no lock, but that thread must pump
 * messages for it to grow.
 */
#include "driver/help_engine.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr ULONG_PTR kWinHelpMagic = 0xA1DE505;

#pragma pack(push, 1)
// Laid over bytes from another process, so the fields must keep this order and size: 2 + 2 + 4 + 4
// + 2 + 2 = 16 bytes without padding.
struct WinHelpHeader {
  uint16_t size;
  uint16_t command;
  int32_t data;
  int32_t reserved;
  uint16_t fileOffset;
  uint16_t dataOffset;
};
#pragma pack(pop)

}  // namespace

HelpEngineStandIn::HelpEngineStandIn() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kHelpEngineClass;
  RegisterClassA(&windowClass);  // fails harmlessly when an earlier stand-in registered it
  // A hidden top-level window: FindWindow finds it, the user never sees it.
  window_ = CreateWindowExA(0, kHelpEngineClass, "help engine stand-in", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            windowClass.hInstance, this);
}

HelpEngineStandIn::~HelpEngineStandIn() {
  // The window holds the object's address, so it must not outlive the object. DestroyWindow works
  // only on the thread that created the window.
  if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK HelpEngineStandIn::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    // Stored at creation, since later messages carry no pointer to the object. Messages that come
    // before this one find null and go to the default handling.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<HelpEngineStandIn*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_COPYDATA && self) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Checks the size before the header is read, so a shorter block is refused with FALSE and not
    // recorded.
    if (copy->dwData != kWinHelpMagic || copy->cbData < sizeof(WinHelpHeader)) return FALSE;
    WinHelpHeader header;
    std::memcpy(&header, copy->lpData, sizeof header);
    HelpRequest request = {header.command, std::nullopt, reinterpret_cast<HWND>(wParam)};
    // Offset 0 means that no file was passed, and an offset at or beyond the end is treated the
    // same way; file then stays absent.
    if (header.fileOffset && header.fileOffset < copy->cbData) {
      const char* text = static_cast<const char*>(copy->lpData) + header.fileOffset;
      // The name may lack a terminator, so the search stops at the end of the block: with 26 bytes
      // and offset 16 it reads at most 10. The text is copied because the sender's block is valid
      // only during this message.
      request.file = std::string(text, strnlen(text, copy->cbData - header.fileOffset));
    }
    self->requests_.push_back(request);
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

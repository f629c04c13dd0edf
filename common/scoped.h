/*
 * Ties a handle to the function that closes it, so that it is closed once, on Reset, reassignment
 * or destruction. Ownership moves by leaving Invalid behind in the source, and the aliases at the
 * end fix the close function for each kind of handle.
 */
#pragma once
// Header only.
#include <windows.h>
#include <oleauto.h>

#include <utility>

// A move-only owner of a handle and its close function.
template <class Handle, auto Close, Handle Invalid = Handle{}>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle h) : h_(h) {}
  UniqueHandle(UniqueHandle&& other) noexcept : h_(std::exchange(other.h_, Invalid)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    // The source is emptied before Reset closes the old handle; a self-move changes nothing.
    if (this != &other) Reset(std::exchange(other.h_, Invalid));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  void Reset(Handle h = Invalid) {
    Handle old = std::exchange(h_, h);
    if (old != Invalid) Close(old);
  }
  Handle Get() const { return h_; }
  // For out-parameters: the old handle is closed first, since the callee overwrites the slot
  // unseen.
  Handle* Put() {
    Reset();
    return &h_;
  }
  // The caller must close the handle from here on.
  Handle Release() { return std::exchange(h_, Invalid); }
  explicit operator bool() const { return h_ != Invalid; }

 private:
  Handle h_ = Invalid;
};

inline void CloseRegKey(HKEY key) { RegCloseKey(key); }
inline void FreeBstr(BSTR s) { SysFreeString(s); }
inline void FreeCoTaskText(LPOLESTR s) { CoTaskMemFree(s); }
inline void DestroyIconHandle(HICON icon) { DestroyIcon(icon); }
inline void CloseKernelHandle(HANDLE handle) { CloseHandle(handle); }

using RegKey = UniqueHandle<HKEY, CloseRegKey>;
using Bstr = UniqueHandle<BSTR, FreeBstr>;
using CoTaskText = UniqueHandle<LPOLESTR, FreeCoTaskText>;
using IconHandle = UniqueHandle<HICON, DestroyIconHandle>;
// A process, thread, job, pipe or file; hold CreateFile's result through NullIfInvalid.
using KernelHandle = UniqueHandle<HANDLE, CloseKernelHandle>;

// CreateFile reports failure as INVALID_HANDLE_VALUE, which KernelHandle, whose Invalid is null,
// would take for a handle it holds.
inline HANDLE NullIfInvalid(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? nullptr : handle; }

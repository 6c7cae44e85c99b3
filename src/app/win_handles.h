// Small owners for Windows handles, so every handle is released exactly once.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <wininet.h>

#include <utility>

// Owns one handle and closes it through Traits::Close. A value-initialised Handle counts as empty
// and is never closed. Copying is deleted, so only one owner closes a given handle.
template <typename Handle, typename Traits>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  // The source is left empty, so its destructor closes nothing.
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Handle())) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    // A self-move is skipped. Otherwise the handle held here is closed before the moved one is
    // taken.
    if (this != &other) reset(std::exchange(other.handle_, Handle()));
    return *this;
  }
  ~UniqueHandle() { reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Handle(); }
  // Closes the held handle, if any, and then holds the new one.
  void reset(Handle handle = Handle()) {
    if (handle_ != Handle()) Traits::Close(handle_);
    handle_ = handle;
  }
  // Gives up ownership without closing, so the caller must close the handle.
  Handle release() { return std::exchange(handle_, Handle()); }

 private:
  Handle handle_ = Handle();
};

struct InternetHandleTraits {
  static void Close(HINTERNET handle) { InternetCloseHandle(handle); }
};
using InternetHandle = UniqueHandle<HINTERNET, InternetHandleTraits>;

struct RegistryKeyTraits {
  static void Close(HKEY key) { RegCloseKey(key); }
};
using RegistryKey = UniqueHandle<HKEY, RegistryKeyTraits>;

struct GdiObjectTraits {
  static void Close(HGDIOBJ object) { DeleteObject(object); }
};
using GdiFont = UniqueHandle<HFONT, GdiObjectTraits>;
using GdiBitmap = UniqueHandle<HBITMAP, GdiObjectTraits>;

struct ComReleaseTraits {
  // Release is called once when the owner ends, so each owner accounts for exactly one reference.
  static void Close(IUnknown* object) { object->Release(); }
};
using StreamRef = UniqueHandle<IStream*, ComReleaseTraits>;

struct MemoryDcTraits {
  static void Close(HDC dc) { DeleteDC(dc); }
};
using MemoryDc = UniqueHandle<HDC, MemoryDcTraits>;

// A window's device context, released back to the window.
class WindowDc {
 public:
  // GetDC may return null, and then the destructor releases nothing.
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Small owners for Windows handles, so every handle is released exactly once.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <wininet.h>

#include <type_traits>
#include <utility>

// The value a handle type holds when it owns nothing: null, unless the
// traits name another (files fail as INVALID_HANDLE_VALUE).
template <typename Handle, typename Traits, typename = void>
struct NoHandleOf {
  static Handle Value() { return Handle(); }
};
template <typename Handle, typename Traits>
struct NoHandleOf<Handle, Traits, std::void_t<decltype(Traits::NoHandle())>> {
  static Handle Value() { return Traits::NoHandle(); }
};

template <typename Handle, typename Traits>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, None())) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, None()));
    return *this;
  }
  ~UniqueHandle() { reset(); }

  static Handle None() { return NoHandleOf<Handle, Traits>::Value(); }
  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != None(); }
  void reset(Handle handle = None()) {
    if (handle_ != None()) Traits::Close(handle_);
    handle_ = handle;
  }
  Handle release() { return std::exchange(handle_, None()); }

 private:
  Handle handle_ = None();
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
using GdiBrush = UniqueHandle<HBRUSH, GdiObjectTraits>;

struct ComReleaseTraits {
  static void Close(IUnknown* object) { object->Release(); }
};
using StreamRef = UniqueHandle<IStream*, ComReleaseTraits>;

struct MemoryDcTraits {
  static void Close(HDC dc) { DeleteDC(dc); }
};
using MemoryDc = UniqueHandle<HDC, MemoryDcTraits>;

// Files fail as INVALID_HANDLE_VALUE, threads and events as null.
struct FileHandleTraits {
  static HANDLE NoHandle() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { CloseHandle(handle); }
};
using FileHandle = UniqueHandle<HANDLE, FileHandleTraits>;

struct KernelHandleTraits {
  static void Close(HANDLE handle) { CloseHandle(handle); }
};
using ThreadHandle = UniqueHandle<HANDLE, KernelHandleTraits>;
using EventHandle = UniqueHandle<HANDLE, KernelHandleTraits>;
using ProcessHandle = UniqueHandle<HANDLE, KernelHandleTraits>;

// A window's device context, released back to the window.
class WindowDc {
 public:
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

// Selects an object into a device context and selects the previous one back
// when it goes.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  // False when the object could not be selected.
  explicit operator bool() const { return previous_ && previous_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// The wait cursor for as long as it lives: a window thread that waits shows
// it, as its windows answer nothing meanwhile. The cursor shown before comes
// back (the arrow when there was none, so that the cursor never vanishes).
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { SetCursor(previous_ ? previous_ : LoadCursorA(nullptr, IDC_ARROW)); }

 private:
  HCURSOR previous_;
};

// The component-object library on this thread for as long as it lives; a
// thread that had it already keeps it.
class ComInitialisation {
 public:
  explicit ComInitialisation(DWORD model = COINIT_APARTMENTTHREADED)
      : result_(CoInitializeEx(nullptr, model)) {}
  ComInitialisation(const ComInitialisation&) = delete;
  ComInitialisation& operator=(const ComInitialisation&) = delete;
  ~ComInitialisation() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }

 private:
  HRESULT result_;
};

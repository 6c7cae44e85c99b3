/*
 * Turns picture bytes or the checkout banner resource into a bitmap selected into a memory context
 * held by a DrawnImage, which DrawImage then block-copies. Bytes must pass PictureWorthDecoding
 * before GDI+ sees them. GDI+ then runs for just one decode from a memory stream, the decoded size
 * is checked again, and transparency is blended over the button face. TakeBitmap moves the bitmap
 * and context into the image. Every loader releases the previous picture first, so a failure
 * leaves the image empty with its owner set.
 */
#include "product/drawn_image.h"

#include <objidl.h>
#include <gdiplus.h>
#include <shlwapi.h>

#include <memory>

#include "net/store_exchange.h"
#include "product/picture_bytes.h"
#include "resource.h"

namespace {

const int kBannerWidth = 150;
const int kBannerHeight = 34;

// GDI+ runs only for the length of one decode.
class GdiplusSession {
 public:
  GdiplusSession() {
    const Gdiplus::GdiplusStartupInput input;
    started_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
  }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  ~GdiplusSession() {
    if (started_) Gdiplus::GdiplusShutdown(token_);
  }
  bool started() const { return started_; }

 private:
  ULONG_PTR token_ = 0;
  bool started_ = false;
};

// A decoded GDI+ bitmap, disposed of before GDI+ shuts down.
class GdiplusBitmap {
 public:
  explicit GdiplusBitmap(IStream* stream) {
    if (Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &bitmap_) != Gdiplus::Ok) bitmap_ = nullptr;
  }
  GdiplusBitmap(const GdiplusBitmap&) = delete;
  GdiplusBitmap& operator=(const GdiplusBitmap&) = delete;
  ~GdiplusBitmap() {
    if (bitmap_) Gdiplus::DllExports::GdipDisposeImage(bitmap_);
  }
  Gdiplus::GpBitmap* get() const { return bitmap_; }

 private:
  Gdiplus::GpBitmap* bitmap_ = nullptr;
};

// GetSysColor gives a COLORREF laid out as 0x00BBGGRR, while GDI+ wants ARGB. The components are
// reordered under alpha 0xFF: COLORREF 0x00332211 becomes 0xFF112233.
Gdiplus::ARGB ButtonFaceColour() {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  return 0xFF000000u | (static_cast<Gdiplus::ARGB>(GetRValue(face)) << 16) |
         (static_cast<Gdiplus::ARGB>(GetGValue(face)) << 8) | GetBValue(face);
}

// The bitmap of the picture in bytes, transparency blended over the
// button face; nullptr when it does not decode.
HBITMAP DecodeToBitmap(const std::string& bytes) {
  StreamRef stream(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
  if (!stream) return nullptr;
  // Declared between the stream and the bitmap. Locals are destroyed in reverse order, so the
  // bitmap is disposed before GDI+ shuts down, and the stream outlives both.
  const GdiplusSession gdiplus;
  if (!gdiplus.started()) return nullptr;
  const GdiplusBitmap picture(stream.get());
  if (!picture.get()) return nullptr;
  PictureSize size;
  UINT width = 0, height = 0;
  Gdiplus::DllExports::GdipGetImageWidth(picture.get(), &width);
  Gdiplus::DllExports::GdipGetImageHeight(picture.get(), &height);
  // Sides beyond int range become 0, which PictureSizeAccepted rejects. This check also covers
  // formats that PictureWorthDecoding passes without reading their size.
  size.width = width > 0x7FFFFFFFu ? 0 : static_cast<int>(width);
  size.height = height > 0x7FFFFFFFu ? 0 : static_cast<int>(height);
  if (!PictureSizeAccepted(size)) return nullptr;
  HBITMAP bitmap = nullptr;
  if (Gdiplus::DllExports::GdipCreateHBITMAPFromBitmap(picture.get(), &bitmap, ButtonFaceColour()) !=
      Gdiplus::Ok)
    return nullptr;
  return bitmap;
}

// Selects a bitmap into a memory context compatible with owner and takes
// its size; on failure the image stays empty.
int TakeBitmap(HBITMAP bitmap, DrawnImage& image, HWND owner) {
  // Ownership is taken at once, so the bitmap is deleted on every failure below. A null bitmap
  // from a failed decode just returns -1.
  GdiBitmap owned(bitmap);
  if (!owned) return -1;
  MemoryDc memory;
  {
    const WindowDc screen(owner);
    memory.reset(CreateCompatibleDC(screen.get()));
  }
  BITMAP description = {};
  if (!memory || !SelectObject(memory.get(), owned.get()) ||
      GetObjectA(owned.get(), sizeof description, &description) != sizeof description)
    return -1;
  image.owner = owner;
  image.bitmap = std::move(owned);
  image.memory = std::move(memory);
  image.description = description;
  image.width = description.bmWidth;
  // A top-down bitmap reports a negative height, so the drawn height is its magnitude.
  image.height = description.bmHeight < 0 ? -description.bmHeight : description.bmHeight;
  return 0;
}

}  // namespace

void ReleaseImage(DrawnImage& image) {
  image.memory.reset();
  image.bitmap.reset();
  image.description = BITMAP();
  image.width = 0;
  image.height = 0;
}

int LoadImageFromBytes(const std::string& bytes, DrawnImage& image, HWND owner) {
  ReleaseImage(image);
  image.owner = owner;
  // Formats other than PNG and JPEG pass this test and are left to GDI+. PNG and JPEG bytes are
  // checked first for their size and for being whole.
  if (!PictureWorthDecoding(bytes)) return -1;
  return TakeBitmap(DecodeToBitmap(bytes), image, owner);
}

int LoadBannerImage(HINSTANCE instance, DrawnImage& image, HWND owner) {
  ReleaseImage(image);
  image.owner = owner;
  const HANDLE banner = LoadImageA(instance, MAKEINTRESOURCEA(IDB_CHECKOUT_BANNER), IMAGE_BITMAP,
                                   kBannerWidth, kBannerHeight, 0);
  if (!banner) return 1;
  // TakeBitmap's -1 is mapped to this function's 1 for failure.
  return TakeBitmap(static_cast<HBITMAP>(banner), image, owner) == 0 ? 0 : 1;
}

void DrawImage(const DrawnImage& image, HDC target) {
  if (image.width == 0 || !image.memory) return;
  BitBlt(target, image.x, image.y, image.width, image.height, image.memory.get(), 0, 0, SRCCOPY);
}

int FetchImage(const std::string& path, DrawnImage& image, HWND owner) {
  // Called from the window procedure: a failed allocation must end here.
  try {
    // A failed or cut exchange gives empty text, which LoadImageFromBytes turns into -1 with the
    // image emptied.
    const StoreReply reply = ExchangeWithStore(StoreScheme::kPlainGet, path, "", kMaxPictureBytes);
    return LoadImageFromBytes(reply.text, image, owner);
  } catch (const std::exception&) {
    ReleaseImage(image);
    image.owner = owner;
    return -1;
  }
}

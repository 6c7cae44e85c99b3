#include "product/picture_bytes.h"

#include <cstring>

namespace {

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
const std::size_t kPngSignatureLength = 8;

unsigned Byte(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

unsigned long BigEndian32(const std::string& bytes, std::size_t at) {
  return (static_cast<unsigned long>(Byte(bytes, at)) << 24) | (Byte(bytes, at + 1) << 16) |
         (Byte(bytes, at + 2) << 8) | Byte(bytes, at + 3);
}

unsigned BigEndian16(const std::string& bytes, std::size_t at) {
  return (Byte(bytes, at) << 8) | Byte(bytes, at + 1);
}

bool IsPng(const std::string& bytes) {
  return bytes.size() >= kPngSignatureLength &&
         std::memcmp(bytes.data(), kPngSignature, kPngSignatureLength) == 0;
}

bool IsJpeg(const std::string& bytes) {
  return bytes.size() >= 3 && Byte(bytes, 0) == 0xFF && Byte(bytes, 1) == 0xD8 && Byte(bytes, 2) == 0xFF;
}

// IHDR is the first chunk: length, "IHDR", width, height.
bool ReadPngSize(const std::string& bytes, PictureSize& size) {
  if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return false;
  const unsigned long width = BigEndian32(bytes, 16);
  const unsigned long height = BigEndian32(bytes, 20);
  if (width > 0x7FFFFFFFul || height > 0x7FFFFFFFul) return false;
  size.width = static_cast<int>(width);
  size.height = static_cast<int>(height);
  return true;
}

bool IsStartOfFrame(unsigned marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsRestartMarker(unsigned marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Moves at past scan data to the next marker (inside the data 0xFF is
// followed by 0 or a restart marker); false when the bytes end first.
bool SkipScanData(const std::string& bytes, std::size_t& at) {
  for (;;) {
    at = bytes.find('\xFF', at);
    if (at == std::string::npos || at + 1 >= bytes.size()) return false;
    const unsigned next = Byte(bytes, at + 1);
    if (next != 0x00 && !IsRestartMarker(next)) return true;
    at += 2;
  }
}

enum class JpegMark { kFrame, kEnd, kBroken };

// Walks a JPEG's markers from the one at `at`: segments are passed by their
// length, scans to the next marker. Stops at the first start-of-frame when
// toFrame (at then names it), otherwise at the end-of-image marker; bytes
// that end or leave the format first, or a scan or end before the frame,
// are kBroken.
JpegMark WalkJpeg(const std::string& bytes, bool toFrame, std::size_t& at) {
  while (at + 2 <= bytes.size()) {
    if (Byte(bytes, at) != 0xFF) return JpegMark::kBroken;
    const unsigned marker = Byte(bytes, at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9) return toFrame ? JpegMark::kBroken : JpegMark::kEnd;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a segment
      at += 2;
      continue;
    }
    if (at + 4 > bytes.size()) return JpegMark::kBroken;
    const unsigned length = BigEndian16(bytes, at + 2);
    if (length < 2) return JpegMark::kBroken;
    if (toFrame && IsStartOfFrame(marker)) return JpegMark::kFrame;
    if (toFrame && marker == 0xDA) return JpegMark::kBroken;
    at += 2 + length;
    if (marker == 0xDA && !SkipScanData(bytes, at)) return JpegMark::kBroken;
  }
  return JpegMark::kBroken;
}

// The first start-of-frame holds the size.
bool ReadJpegSize(const std::string& bytes, PictureSize& size) {
  std::size_t at = 2;
  if (WalkJpeg(bytes, true, at) != JpegMark::kFrame) return false;
  if (BigEndian16(bytes, at + 2) < 7 || at + 9 > bytes.size()) return false;
  size.height = static_cast<int>(BigEndian16(bytes, at + 5));
  size.width = static_cast<int>(BigEndian16(bytes, at + 7));
  return true;
}

// A JPEG is whole when its markers lead to the end-of-image marker; bytes
// after it do not matter to the decoder.
bool JpegIsWhole(const std::string& bytes) {
  std::size_t at = 2;
  return WalkJpeg(bytes, false, at) == JpegMark::kEnd;
}

// A PNG is whole when its chunks lead to the IEND chunk; bytes after it do
// not matter to the decoder.
bool PngIsWhole(const std::string& bytes) {
  std::size_t at = kPngSignatureLength;
  while (at + 12 <= bytes.size()) {
    const unsigned long length = BigEndian32(bytes, at);
    if (length > 0x7FFFFFFFul) return false;
    const std::size_t next = at + 12 + length;  // length, type, data, checksum
    if (bytes.compare(at + 4, 4, "IEND") == 0) return next <= bytes.size();
    at = next;
  }
  return false;
}

}  // namespace

bool ReadPictureSize(const std::string& bytes, PictureSize& size) {
  if (IsPng(bytes)) return ReadPngSize(bytes, size);
  if (IsJpeg(bytes)) return ReadJpegSize(bytes, size);
  return false;
}

bool PictureSizeAccepted(const PictureSize& size) {
  return size.width > 0 && size.height > 0 && size.width <= kMaxPictureSide && size.height <= kMaxPictureSide;
}

bool PictureWorthDecoding(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > kMaxPictureBytes) return false;
  const bool png = IsPng(bytes);
  const bool jpeg = IsJpeg(bytes);
  if (!png && !jpeg) return true;
  PictureSize size;
  if (!ReadPictureSize(bytes, size) || !PictureSizeAccepted(size)) return false;
  return png ? PngIsWhole(bytes) : JpegIsWhole(bytes);
}

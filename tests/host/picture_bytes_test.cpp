/*
 * Checks that PNG and JPEG headers yield a picture's size, and that the check run before decoding
 * refuses pictures that are empty, cut short, too many bytes, too wide or without pixels. The
 * helpers build minimal PNG and JPEG bytes with chosen sizes and endings, so each case changes one
 * field or cuts the bytes at a chosen point.
 */
#include "product/picture_bytes.h"

#include <gtest/gtest.h>

namespace {

// Writes the low 32 bits of value as four bytes, most significant first, so 13 becomes three zero
// bytes then 0x0D.
std::string BigEndian32(unsigned long value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// A PNG's signature and IHDR; the pixels do not matter here.
std::string Png(unsigned long width, unsigned long height, bool whole = true) {
  // Width and height follow the IHDR type as big-endian 32-bit fields. Then come five more header
  // bytes and the four-byte CRC field that every chunk here carries.
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian32(13) + "IHDR" + BigEndian32(width) +
                    BigEndian32(height) + std::string("\x08\x06\0\0\0", 5) + "CRC!";
  png += BigEndian32(4) + "IDATdataCRC!";
  // Leaving out the end chunk gives the cut-short picture that the decoding check refuses.
  if (whole) png += BigEndian32(0) + "IEND" + "CRC!";
  return png;
}

// A JPEG with an application segment before its frame header.
std::string Jpeg(unsigned width, unsigned height, const std::string& end = "\xFF\xD9") {
  std::string jpeg = "\xFF\xD8";
  jpeg += std::string("\xFF\xE0\x00\x06JFIF", 8);
  jpeg += std::string("\xFF\xFF\xC0\x00\x11\x08", 6);
  // The frame header stores height before width, each as two bytes with the high byte first.
  jpeg += static_cast<char>(height >> 8);
  jpeg += static_cast<char>(height);
  jpeg += static_cast<char>(width >> 8);
  jpeg += static_cast<char>(width);
  jpeg += std::string(10, '\x01');
  jpeg += std::string("\xFF\xDA\x00\x02scan data", 13);
  return jpeg + end;
}

TEST(ReadPictureSize, ReadsPngAndJpegHeaders) {
  PictureSize size;
  ASSERT_TRUE(ReadPictureSize(Png(182, 94), size));
  EXPECT_EQ(size.width, 182);
  EXPECT_EQ(size.height, 94);
  ASSERT_TRUE(ReadPictureSize(Jpeg(640, 480), size));
  EXPECT_EQ(size.width, 640);
  EXPECT_EQ(size.height, 480);

  // Unreadable inputs are no bytes, another format, a PNG cut before its size fields, a scan
  // before any frame, a segment whose length is too small, a JPEG cut right after its frame
  // marker, and a width of 2^31 that no int holds.
  const std::string unreadable[] = {"",
                                    "GIF89a",
                                    Png(1, 1).substr(0, 20),
                                    std::string("\xFF\xD8\xFF\xDA\x00\x02", 6),
                                    std::string("\xFF\xD8\xFF\xE0\x00\x01", 6),
                                    Jpeg(10, 10).substr(0, 16),
                                    Png(0x80000000ul, 1)};
  for (const std::string& bytes : unreadable) EXPECT_FALSE(ReadPictureSize(bytes, size)) << bytes.size();
}

TEST(PictureWorthDecoding, RefusesEmptyHugeCutAndOversizedPictures) {
  const struct {
    const char* name;
    std::string bytes;
    bool worth;
  } cases[] = {
      {"png", Png(150, 40), true},
      {"jpeg", Jpeg(182, 94), true},
      {"jpeg with padding", Jpeg(182, 94, std::string("\xFF\xD9\r\n\0", 5)), true},
      {"largest side", Png(kMaxPictureSide, kMaxPictureSide), true},
      {"other format goes to the decoder", "<html>404</html>", true},
      {"empty", "", false},
      {"png of 10000 by 10000", Png(10000, 10000), false},
      {"jpeg too wide", Jpeg(kMaxPictureSide + 1, 10), false},
      {"png of no pixels", Png(0, 40), false},
      {"png cut short", Png(150, 40, false), false},
      {"jpeg cut short", Jpeg(182, 94, ""), false},
      {"jpeg without frame", std::string("\xFF\xD8\xFF\xD9", 4), false},
      {"over 8 MB", Png(10, 10) + std::string(kMaxPictureBytes, '\0'), false},
      // Decoders stop at the end chunk or marker: what follows is no reason to refuse.
      {"png with bytes after its end", Png(150, 40) + "trailing bytes", true},
      {"png followed by another", Png(150, 40) + Png(10, 10), true},
      {"jpeg with bytes after its end",
       Jpeg(182, 94,
            "\xFF\xD9"
            "trailing \xFF\xD8 bytes"),
       true},
      {"jpeg with stuffed bytes and restarts",
       Jpeg(182, 94, std::string("\xFF\x00\xFF\xD0more\xFF\xFF\xD9", 11)), true},
      {"png cut inside a chunk", Png(150, 40).substr(0, 40), false},
      {"png whose data merely holds IEND", Png(150, 40, false) + BigEndian32(8) + "IDATIEND", false},
      {"jpeg cut in its scan", Jpeg(182, 94, std::string("\xFF\x00", 2)), false},
      {"jpeg whose end marker is cut", Jpeg(182, 94, "\xFF"), false},
  };
  // Bytes of neither format pass through to the decoder. A PNG counts as whole only when walking
  // chunk lengths reaches its end chunk, so IEND inside chunk data does not count. A JPEG counts
  // only when its scan reaches an uncut end marker past stuffed bytes and restart markers.
  for (const auto& c : cases) EXPECT_EQ(PictureWorthDecoding(c.bytes), c.worth) << c.name;
}

}  // namespace

// Checks on picture bytes before they reach the decoder. No window code, so
// it also builds natively.
#pragma once

#include <cstddef>
#include <string>

// A picture reply larger than this is not decoded.
const std::size_t kMaxPictureBytes = 8 * 1024 * 1024;
// Pictures fill a corner of one window; a larger one would only cost
// hundreds of megabytes to decode.
const int kMaxPictureSide = 4096;

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The size a PNG or JPEG announces in its header; false for other bytes and
// for a header that cannot be read.
bool ReadPictureSize(const std::string& bytes, PictureSize& size);

// Whether bytes are worth decoding: not empty, at most kMaxPictureBytes, and
// a PNG or JPEG must be whole (its end marker present) and within
// kMaxPictureSide on each side. Other formats are left to the decoder.
bool PictureWorthDecoding(const std::string& bytes);

// Whether a decoded picture's size can be drawn.
bool PictureSizeAccepted(const PictureSize& size);

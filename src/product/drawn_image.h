// Pictures decoded once into a memory device context and drawn by block copy.
#pragma once

#include <windows.h>

#include <string>

#include "base/win_handles.h"

// One decoded picture ready for drawing. It owns its bitmap and memory
// context; loading another picture into it releases them. An image of
// width 0 draws nothing.
struct DrawnImage {
  HWND owner = nullptr;
  GdiBitmap bitmap;
  int width = 0;
  int height = 0;
  BITMAP description = {};
  // Declared after the bitmap so that it goes first: the bitmap is selected into it.
  MemoryDc memory;
  int x = 0;
  int y = 0;
};

// Releases the bitmap and memory context; the position stays.
void ReleaseImage(DrawnImage& image);

// Decodes PNG, JPEG or any format GDI+ reads, blending transparent pixels
// over the button-face colour. 0 when decoded; -1 when the bytes are empty,
// over 8 MB, cut short, too large or not a picture; the image is then empty.
int LoadImageFromBytes(const std::string& bytes, DrawnImage& image, HWND owner);

// The checkout banner, bitmap resource 1142 at 150 by 34: 0 when loaded,
// 1 when the resource cannot be loaded (the image is then empty).
int LoadBannerImage(HINSTANCE instance, DrawnImage& image, HWND owner);

// Copies the whole picture to (x, y) of target; nothing for an empty image.
void DrawImage(const DrawnImage& image, HDC target);

// Fetches a picture from the store web server over plain HTTP and decodes
// it: 0 when decoded, -1 otherwise (the image is then empty).
int FetchImage(const std::string& path, DrawnImage& image, HWND owner);

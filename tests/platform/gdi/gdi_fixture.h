// Shared helpers of the graphics tests: a memory DC with a bitmap of a
// given size, and reading its pixels back as text rows.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi32.h"

using namespace vplat;

struct MemSurface {
  HDC dc = 0;
  HBITMAP bmp = 0;
  HGDIOBJ oldBmp = 0;
  int w = 0, h = 0;
  MemSurface(int width, int height, COLORREF fill = RGB(255, 255, 255)) : w(width), h(height) {
    dc = CreateCompatibleDC(0);
    bmp = MakeColourBitmap(width, height);
    oldBmp = SelectObject(dc, bmp);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, width, height};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~MemSurface() {
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // A colour bitmap in the screen's format (a bitmap compatible with a
  // fresh memory DC would be monochrome, as it follows the DC's default
  // bitmap).
  static HBITMAP MakeColourBitmap(int width, int height) {
    BITMAPINFOHEADER h;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    return CreateDIBitmap(0, &h, 0, nullptr, nullptr, DIB_RGB_COLORS);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  // One character per pixel: '#' for `ink`, '.' for `back`, '?' otherwise.
  std::vector<std::string> Rows(COLORREF ink, COLORREF back = RGB(255, 255, 255)) const {
    std::vector<std::string> out;
    for (int y = 0; y < h; ++y) {
      std::string row;
      for (int x = 0; x < w; ++x) {
        COLORREF c = At(x, y);
        row += c == ink ? '#' : c == back ? '.' : '?';
      }
      out.push_back(row);
    }
    return out;
  }
};

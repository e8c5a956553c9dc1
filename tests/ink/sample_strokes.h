// The strokes of a handwriting sample's point field ("x y,x y;x y,..."):
// strokes separated by ';', points by ','. Points that do not read as two
// numbers are skipped, and so are strokes left without points.
#pragma once
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace inktest {

inline std::vector<std::vector<POINT>> ParseStrokeField(const std::string& field) {
  std::vector<std::vector<POINT>> strokes;
  std::stringstream all(field);
  std::string stroke;
  while (std::getline(all, stroke, ';')) {
    std::vector<POINT> pts;
    std::stringstream ss(stroke);
    std::string pt;
    while (std::getline(ss, pt, ',')) {
      int x = 0, y = 0;
      if (std::sscanf(pt.c_str(), "%d %d", &x, &y) == 2) pts.push_back({x, y});
    }
    if (!pts.empty()) strokes.push_back(pts);
  }
  return strokes;
}

}  // namespace inktest

// Point records of strokes given as coordinate lists: a pen-down record, the
// points that follow, and a pen-up record that repeats the last point.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "recognizer/norvel.h"

namespace recogtest {

using Stroke = std::vector<std::pair<int, int>>;

inline std::vector<norvel::PenPoint> Points(const std::vector<Stroke>& strokes) {
  std::vector<norvel::PenPoint> p;
  for (const Stroke& s : strokes) {
    for (std::size_t i = 0; i < s.size(); ++i)
      p.push_back({static_cast<std::int16_t>(i == 0 ? 1 : 2), static_cast<std::int16_t>(s[i].first),
                   static_cast<std::int16_t>(s[i].second)});
    p.push_back({3, static_cast<std::int16_t>(s.back().first), static_cast<std::int16_t>(s.back().second)});
  }
  return p;
}

}  // namespace recogtest

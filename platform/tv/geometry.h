// Points and rectangles of the text screen (right and bottom exclusive).
#pragma once

#include <algorithm>

namespace tv {

struct TPoint {
  int x = 0, y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
  TPoint operator+(const TPoint& o) const { return {x + o.x, y + o.y}; }
  TPoint operator-(const TPoint& o) const { return {x - o.x, y - o.y}; }
};

struct TRect {
  TPoint a, b;
  TRect() = default;
  TRect(int ax, int ay, int bx, int by) : a{ax, ay}, b{bx, by} {}
  TRect(TPoint p1, TPoint p2) : a(p1), b(p2) {}
  friend bool operator==(const TRect&, const TRect&) = default;

  void move(int dx, int dy) { a.x += dx; a.y += dy; b.x += dx; b.y += dy; }
  // Each side moves out, so the width changes by twice dx: a grow by 1 turns 2 to 5 into 1 to 6.
  // Negative values shrink.
  void grow(int dx, int dy) { a.x -= dx; a.y -= dy; b.x += dx; b.y += dy; }
  // Rectangles that do not meet leave a beyond b: 0 to 5 with 7 to 9 gives 7 to 5, which isEmpty
  // reports, and width is then negative.
  void intersect(const TRect& r) {
    a.x = std::max(a.x, r.a.x); a.y = std::max(a.y, r.a.y);
    b.x = std::min(b.x, r.b.x); b.y = std::min(b.y, r.b.y);
  }
  bool contains(TPoint p) const { return p.x >= a.x && p.x < b.x && p.y >= a.y && p.y < b.y; }
  bool isEmpty() const { return a.x >= b.x || a.y >= b.y; }
  int width() const { return b.x - a.x; }
  int height() const { return b.y - a.y; }
};

}  // namespace tv

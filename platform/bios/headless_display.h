// A screen in memory for tests: cells put in and read out, keys queued. When a key is
// asked for and none is queued, the test's waiting hook runs (it may look at the screen
// and queue keys); with no hook, or a hook that queues none, ESC is read so that a wait
// never hangs.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/bios/display.h"

namespace bios {

class HeadlessDisplay : public Display {
 public:
  explicit HeadlessDisplay(int columns = 80, int rows = 25, bool colour = true);

  int rows() const override { return rows_; }
  int columns() const override { return columns_; }
  bool colour() const override { return colour_; }
  Cell Read(Position at) override { return cells_[Index(at)]; }
  void Write(Position at, Cell cell) override;
  Position cursor() override { return cursor_; }
  void MoveCursor(Position to) override { cursor_ = to; }
  CursorShape cursorShape() override { return shape_; }
  void SetCursorShape(CursorShape shape) override { shape_ = shape; }
  void Bell() override { ++bells; }
  uint16_t ReadKey() override;

  const std::vector<Cell>& cells() const { return cells_; }
  Cell at(int row, int column) const { return cells_[Index({row, column})]; }
  void Fill(const std::function<Cell(Position)>& cellAt);

  std::deque<uint16_t> keys;
  std::function<void()> whenWaitingForKey;
  int bells = 0;
  int keysRead = 0;
  int writes = 0;

 private:
  size_t Index(Position at) const { return static_cast<size_t>(at.row * columns_ + at.column); }

  int columns_, rows_;
  bool colour_;
  std::vector<Cell> cells_;
  Position cursor_;
  CursorShape shape_;
};

}  // namespace bios

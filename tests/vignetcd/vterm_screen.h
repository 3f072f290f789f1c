// An emulation of a terminal of its own for the tests, to see what bytes do to a screen:
// the cells and cursor after them, each cell described with everything it shows.
#pragma once

#include <vterm.h>

#include <string>

namespace test {

class VtermScreen {
 public:
  explicit VtermScreen(int rows = 25, int columns = 80)
      : vt_(vterm_new(rows, columns)), screen_(vterm_obtain_screen(vt_)), rows_(rows), columns_(columns) {
    vterm_set_utf8(vt_, 1);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermPos Cursor() const {
    VTermPos at;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
    return at;
  }

  // The character, width, attributes and colours. The right half of a wide character has
  // no look of its own: its left half draws it.
  std::string Describe(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, {row, column}, &c);
    if (c.chars[0] == static_cast<uint32_t>(-1)) return "right half";
    auto colour = [](const VTermColor& k) {
      return std::to_string(k.type) + ":" + std::to_string(k.rgb.red) + "," + std::to_string(k.rgb.green) + "," +
             std::to_string(k.rgb.blue);
    };
    return "U+" + std::to_string(c.chars[0]) + " w" + std::to_string(c.width) + " b" + std::to_string(c.attrs.bold) +
           " u" + std::to_string(c.attrs.underline) + " r" + std::to_string(c.attrs.reverse) + " i" +
           std::to_string(c.attrs.italic) + " fg" + colour(c.fg) + " bg" + colour(c.bg);
  }

  // Every cell, row after row, for comparing two screens.
  std::string Cells() const {
    std::string all;
    for (int row = 0; row < rows_; ++row)
      for (int column = 0; column < columns_; ++column)
        all += std::to_string(row) + "," + std::to_string(column) + " " + Describe(row, column) + "\n";
    return all;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, columns_;
};

}  // namespace test

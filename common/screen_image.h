// The screen image: 50 rows x 80 columns of character and attribute bytes, the
// layout of the PC text screen's cell store, so the live local screen is an image too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zyp {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenMaxRows = 50;
inline constexpr size_t kScreenImageBytes = kScreenColumns * kScreenMaxRows * 2;

struct ScreenImage {
  std::array<uint8_t, kScreenImageBytes> bytes{};
  // Rows from the top that were the caller's when the image was taken (a
  // snapshot sets it): rows below them held something else, such as the
  // sysop's status line, and no repaint to or from the image covers them. An
  // image made any other way, the live screen among them, limits nothing.
  int callerRows = kScreenMaxRows;

  // Byte offset of the character of cell (column, row), both from 1.
  static constexpr size_t Offset(int column, int row) {
    return static_cast<size_t>(row - 1) * kScreenColumns * 2 + static_cast<size_t>(column - 1) * 2;
  }
  uint8_t Char(int column, int row) const { return bytes[Offset(column, row)]; }
  uint8_t Attr(int column, int row) const { return bytes[Offset(column, row) + 1]; }
  void Set(int column, int row, uint8_t ch, uint8_t attr) {
    bytes[Offset(column, row)] = ch;
    bytes[Offset(column, row) + 1] = attr;
  }
  // Two images are equal when their cells are.
  bool operator==(const ScreenImage& other) const { return bytes == other.bytes; }
};

}  // namespace zyp

/*
 * Implements the scrolling plot image, in which the band's rows are stored rotated by turn_
 * instead of being shifted. Scroll only changes turn_, and SetBand and Unrolled rotate stored rows
 * back into logical order. All drawing maps logical columns through PhysicalColumn.
 */
#include "monitor/column_ring.h"

#include <cstdlib>

namespace monitor {

void ColumnRing::Create(int height) {
  // The band settings are kept; only the turn is reset, because the new image holds no rotated
  // rows.
  image_ = QImage(kWidth, height, QImage::Format_RGB32);
  image_.fill(Qt::black);
  turn_ = 0;
}

void ColumnRing::SetBand(int left, int top, int bottom) {
  if (!image_.isNull() && turn_ != 0) {
    const int width = kWidth - left_;
    for (int y = std::max(top_, 0); y <= std::min(bottom_, image_.height() - 1); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y)) + left_;
      // Rotating each row left by turn_ puts logical column i back at stored column i, which
      // undoes the mapping left + (x - left + turn) mod width.
      std::rotate(row, row + turn_, row + width);
    }
  }
  turn_ = 0;
  // The band's top and bottom are not clamped here; the loops above and below clamp them to the
  // image.
  left_ = std::clamp(left, 0, kWidth);
  top_ = top;
  bottom_ = bottom;
}

void ColumnRing::Scroll(int shift) {
  const int width = kWidth - left_;
  if (shift <= 0 || width <= 0 || top_ > bottom_) return;
  // The result stays in 0 to width - 1. For example, with width 900, turn 0 and shift 3, the turn
  // becomes 897, so logical column left + 3 now reads stored column left, where logical column
  // left used to be.
  turn_ = ((turn_ - shift) % width + width) % width;
}

void ColumnRing::SetPixel(int x, int y, QRgb color) {
  // Pixels outside the image are dropped without drawing.
  if (x < 0 || y < 0 || x >= kWidth || y >= image_.height()) return;
  reinterpret_cast<QRgb*>(image_.scanLine(y))[PhysicalColumn(x, y)] = color;
}

void ColumnRing::Fill(int left, int top, int right, int bottom, QRgb color) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, kWidth);
  bottom = std::min(bottom, image_.height());
  if (left >= right) return;
  // Rows above, within and below the band: within each, every row stores the columns alike, in at
  // most three runs (left of the band, then up to the ring's end and from its start).
  const int aboveEnd = std::min(bottom, std::max(top, top_));
  const int bandEnd = std::min(bottom, std::max(aboveEnd, bottom_ + 1));
  // Every band row shares one column mapping, so runs are worked out once per group from its first
  // row, then filled into every row of the group.
  const int parts[3][2] = {{top, aboveEnd}, {aboveEnd, bandEnd}, {bandEnd, bottom}};
  for (const auto& [first, last] : parts) {
    if (first >= last) continue;
    const bool turned = Turned(first);
    struct Run {
      int stored, count;
    } runs[3];
    int runCount = 0;
    for (int x = left; x < right;) {
      const int stored = PhysicalColumn(x, first);
      // For example, with left_ 100 and turn 897, columns 0 to 1000 split into three runs: columns
      // 0 to 99 in place, columns 100 to 102 at stored 997 to 999, and columns 103 to 999 from
      // stored 100.
      const int end = !turned     ? right
                      : x < left_ ? std::min(right, left_)
                                  : std::min(right, x + kWidth - stored);
      runs[runCount++] = {stored, end - x};
      x = end;
    }
    for (int y = first; y < last; ++y) {
      auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
      for (int r = 0; r < runCount; ++r) {
        std::fill(row + runs[r].stored, row + runs[r].stored + runs[r].count, color);
      }
    }
  }
}

void ColumnRing::Line(int x0, int y0, int x1, int y1, QRgb color) {
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  int x = x0;
  int y = y0;
  // The loop stops on reaching the end point before drawing it, so equal end points draw nothing.
  while (x != x1 || y != y1) {
    SetPixel(x, y, color);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

QImage ColumnRing::Unrolled() const {
  if (image_.isNull()) return {};
  QImage copy = image_.copy();
  // With no turn, the copy is already in logical order.
  if (turn_ == 0) return copy;
  const int width = kWidth - left_;
  for (int y = std::max(top_, 0); y <= std::min(bottom_, copy.height() - 1); ++y) {
    auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y)) + left_;
    std::rotate(row, row + turn_, row + width);
  }
  return copy;
}

}  // namespace monitor

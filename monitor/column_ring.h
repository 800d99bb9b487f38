// ColumnRing: the chart's plot image, 1000 columns wide, whose plot rows scroll right without
// moving a pixel. Columns band left .. 999 of rows band top .. band bottom form a ring: logical
// column x of those rows is stored at left + (x - left + turn) mod (1000 - left), so scrolling
// right by s pixels only turns the ring, and the s columns that fall off the right end come back
// at the left, where the caller refills them. Rows outside the band, and the columns left of it,
// never scroll. Everything the chart draws addresses logical columns.
#pragma once

#include <QImage>
#include <QRgb>

#include <algorithm>

namespace monitor {

class ColumnRing {
 public:
  static constexpr int kWidth = 1000;

  bool isNull() const { return image_.isNull(); }
  int height() const { return image_.height(); }

  // A fresh image of the given height, every pixel black, the ring unturned.
  void Create(int height);
  void Clear() { image_ = QImage(); }

  // Unrolls the ring into plain column order, then makes columns left..999 of rows top..bottom
  // the ring that scrolls from now on.
  void SetBand(int left, int top, int bottom);

  // Logical columns moved right by `shift` (the band's rows only).
  void Scroll(int shift);

  // Drawing in logical columns, clipped to the image. Fill's right and bottom are exclusive.
  void SetPixel(int x, int y, QRgb color);
  void Fill(int left, int top, int right, int bottom, QRgb color);
  // Bresenham from (x0, y0) towards (x1, y1); the end point itself is not set.
  void Line(int x0, int y0, int x1, int y1, QRgb color);

  // Where logical column x of row y is stored, and a stored row: for the rows of the band the
  // stored column of x is the same in every row.
  int StoredColumn(int x, int y) const { return PhysicalColumn(x, y); }
  const QRgb* Row(int y) const { return reinterpret_cast<const QRgb*>(image_.constScanLine(y)); }
  // Pixels from one stored row to the next.
  qsizetype Stride() const { return image_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb)); }

  // The image in logical column order (the ring unrolled into a copy); null before Create.
  QImage Unrolled() const;

  // Calls run(logicalColumn, pixels, count) for the stored pieces of logical columns
  // first .. last - 1 of row y, left to right; the columns must lie within 0 .. 999.
  template <typename Run>
  void ForEachRun(int y, int first, int last, Run&& run) const;

 private:
  int PhysicalColumn(int x, int y) const {
    if (y < top_ || y > bottom_ || x < left_) return x;
    return left_ + (x - left_ + turn_) % (kWidth - left_);
  }
  bool Turned(int y) const { return turn_ != 0 && y >= top_ && y <= bottom_; }

  QImage image_;
  int left_ = 0;
  int turn_ = 0;
  int top_ = 0;
  int bottom_ = -1;
};

template <typename Run>
void ColumnRing::ForEachRun(int y, int first, int last, Run&& run) const {
  const QRgb* row = Row(y);
  // Columns left of the band, and rows outside it, are stored in place.
  const int split = Turned(y) ? std::clamp(left_, first, last) : last;
  if (split > first) run(first, row + first, split - first);
  for (int c = split; c < last;) {
    const int physical = PhysicalColumn(c, y);
    const int count = std::min(last - c, kWidth - physical);
    run(c, row + physical, count);
    c += count;
  }
}

}  // namespace monitor

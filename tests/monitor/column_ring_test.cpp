// The column ring against a plain image that really moves its pixels: after any mix of scrolls,
// fills, pixels and band changes both hold the same picture, unrolled and piece by piece.
#include "monitor/column_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace monitor {
namespace {

constexpr int kHeight = 40;

// The reference: scrolling rotates the band's rows in place.
class PlainImage {
 public:
  PlainImage() : image_(ColumnRing::kWidth, kHeight, QImage::Format_RGB32) {
    image_.fill(Qt::black);
  }
  void SetBand(int left, int top, int bottom) {
    left_ = std::clamp(left, 0, ColumnRing::kWidth);
    top_ = top;
    bottom_ = bottom;
  }
  void Scroll(int shift) {
    const int width = ColumnRing::kWidth - left_;
    if (shift <= 0 || width <= 0) return;
    for (int y = std::max(top_, 0); y <= std::min(bottom_, kHeight - 1); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y)) + left_;
      std::rotate(row, row + width - shift % width, row + width);
    }
  }
  void Fill(int left, int top, int right, int bottom, QRgb color) {
    for (int y = std::max(top, 0); y < std::min(bottom, kHeight); ++y) {
      for (int x = std::max(left, 0); x < std::min(right, ColumnRing::kWidth); ++x) {
        image_.setPixel(x, y, color);
      }
    }
  }
  const QImage& image() const { return image_; }

 private:
  QImage image_;
  int left_ = 0;
  int top_ = 0;
  int bottom_ = -1;
};

std::vector<QRgb> Pieces(const ColumnRing& ring, int y, int first, int last) {
  std::vector<QRgb> row;
  ring.ForEachRun(y, first, last, [&](int column, const QRgb* pixels, int count) {
    EXPECT_EQ(column, first + static_cast<int>(row.size()));
    EXPECT_GT(count, 0);
    row.insert(row.end(), pixels, pixels + count);
  });
  return row;
}

std::vector<QRgb> Columns(const QImage& image, int y, int first, int last) {
  const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
  return {row + first, row + last};
}

TEST(ColumnRingTest, HoldsWhatAPlainImageHoldsAfterAnyMixOfOperations) {
  struct Band {
    int left, top, bottom;
  };
  // The chart's own band, one from the left edge, one with no ring rows, one past the image.
  const Band bands[] = {{30, 10, 35}, {0, 0, kHeight - 1}, {30, 20, 10}, {1000, 5, 30}};
  for (const Band& band : bands) {
    SCOPED_TRACE(::testing::Message() << band.left << "," << band.top << "," << band.bottom);
    std::mt19937 random(static_cast<unsigned>(band.left * 7 + band.top));
    ColumnRing ring;
    ring.Create(kHeight);
    PlainImage plain;
    ring.SetBand(band.left, band.top, band.bottom);
    plain.SetBand(band.left, band.top, band.bottom);
    for (int step = 0; step < 2000; ++step) {
      const int what = std::uniform_int_distribution<int>(0, 9)(random);
      const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
      };
      if (what < 5) {
        const int shift = pick(1, 120);
        ring.Scroll(shift);
        plain.Scroll(shift);
      } else if (what < 9) {
        const int left = pick(-5, 1005);
        const int top = pick(-3, kHeight + 3);
        const int right = left + pick(0, 40);
        const int bottom = top + pick(0, 8);
        const QRgb color = 0xff000000u | static_cast<QRgb>(random());
        ring.Fill(left, top, right, bottom, color);
        plain.Fill(left, top, right, bottom, color);
      } else {
        const int x = pick(-2, 1001);
        const int y = pick(-2, kHeight + 1);
        const QRgb color = 0xff000000u | static_cast<QRgb>(random());
        ring.SetPixel(x, y, color);
        plain.Fill(x, y, x + 1, y + 1, color);
      }
    }
    ASSERT_EQ(ring.Unrolled(), plain.image());
    for (int y = 0; y < kHeight; ++y) {
      for (const auto& [first, last] :
           {std::pair{0, 1000}, std::pair{29, 360}, std::pair{600, 999}, std::pair{31, 32}}) {
        ASSERT_EQ(Pieces(ring, y, first, last), Columns(plain.image(), y, first, last))
            << "row " << y << ", columns " << first << ".." << last;
      }
    }
    // A new band unrolls the old one: the picture stays, the ring starts unturned.
    ring.SetBand(25, 0, kHeight - 1);
    plain.SetBand(25, 0, kHeight - 1);
    ASSERT_EQ(ring.Unrolled(), plain.image());
    ring.Scroll(7);
    plain.Scroll(7);
    ASSERT_EQ(ring.Unrolled(), plain.image());
  }
}

TEST(ColumnRingTest, LineLeavesOutItsEndPointAndFollowsTheScroll) {
  ColumnRing ring;
  ring.Create(kHeight);
  ring.SetBand(30, 0, kHeight - 1);
  ring.Scroll(995);  // turned almost all the way round: the line's columns wrap in storage
  ring.Line(30, 20, 35, 10, 0xffff0000u);
  const QImage image = ring.Unrolled();
  std::vector<QPoint> red;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < ColumnRing::kWidth; ++x) {
      if (image.pixel(x, y) == 0xffff0000u) red.emplace_back(x, y);
    }
  }
  // Ten steps up, five across: one pixel per row from y = 20 to 11, not (35, 10).
  ASSERT_EQ(red.size(), 10u);
  EXPECT_EQ(red.front(), QPoint(35, 11));
  EXPECT_EQ(red.back(), QPoint(30, 20));
  ring.Scroll(4);
  EXPECT_EQ(ring.Unrolled().pixel(34, 20), 0xffff0000u);
}

}  // namespace
}  // namespace monitor

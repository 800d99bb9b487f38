// COScopeCtrl: the monitor's strip chart. Four lines enter at the left edge of the plot and
// move right by shiftPixels per sample set; the chart keeps no values, only pixels. A client-
// sized grid image (frame, grid, labels, captions, legend) and a 1000-column plot image (the
// segments) are combined by a bitwise OR when painting; scrollOffset chooses the plot columns
// shown, so the owner can look back at older samples.
#pragma once

#include "monitor/chart_snapshot.h"
#include "monitor/column_ring.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <span>
#include <vector>

class QDateTime;

namespace monitor {

inline constexpr int kScopeLineCount = 4;

// A rectangle as the chart computes it: right and bottom are coordinates, not sizes.
struct ScopeRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct ScopeLine {
  QColor color;
  double value = 0.0;  // newest value given by AppendPoints
  double previousValue = 0.0;
  int previousY = -1;  // 0 or less: take the y from previousValue
  double lower = -10.0;
  double upper = 10.0;
  double range = 20.0;
  double factor = 0.0;  // pixels per unit, fixed by SetLineRange
  QString name;
};

class COScopeCtrl : public QWidget {
 public:
  // Lines as the monitor uses them; axisFlags follow the same order.
  enum Channel { kTemperature = 0, kVoltage = 1, kCurrent = 2, kThrottle = 3 };

  explicit COScopeCtrl(QWidget* parent = nullptr);
  ~COScopeCtrl() override;

  // Places the control over `rect` (parent coordinates, including the 3-pixel sunken window
  // edge), lays it out, runs InvalidateCtrl(true), shows it and marks it created.
  virtual bool Create(QWidget* parent, const QRect& rect, int id = 0);

  // Each of these ends in InvalidateCtrl(true), which clears the drawn history.
  void SetLineName(int index, const QString& name);
  void SetXUnits(const QString& text);
  void SetYUnits(const QString& text);
  void SetRange(double lower, double upper);  // global scale; also yDecimals = 1
  void SetLineRange(int index, double lower, double upper);
  void SetBackgroundColor(const QColor& color);

  // The owner's label switches (temperature, voltage, current, throttle). The owner keeps the
  // booleans and runs InvalidateCtrl(true) after changing one. A line whose switch is false
  // draws no segment; a label group without a switch (null) is not drawn, its line is.
  void SetAxisFlags(const std::array<const bool*, kScopeLineCount>& flags);

  // Plain stores (the scroll offset also repaints); the monitor follows a scroll with
  // InvalidateCtrl(false) and a new sampling period with InvalidateCtrl(true).
  void SetScrollOffset(int offset);
  void SetSamplingTenths(int tenths);
  void SetShiftPixels(int pixels);  // 0 to 100

  void InvalidateCtrl(bool erasePlot);

  // One value per line in line order. NaN draws no segment for that line.
  void AppendPoints(std::span<const double, kScopeLineCount> values);
  void AppendPoints(const double* values);

  // The picture with its band, written by the image writer the extension chooses.
  SnapshotResult SaveBitmap(const QString& path) const;
  SnapshotResult SaveBitmap(const QString& path, const QDateTime& when) const;

  // The client area exactly as paint shows it (grid image OR the visible plot columns).
  QImage ComposeClient() const;
  void ComposeInto(QImage& target) const;

  // The plot image in its own column order (the ring unrolled); null before the first redraw.
  QImage PlotImage() const;
  const QImage& GridImage() const { return gridImage_; }

  // The font of the drawing surface: tick labels, x caption, legend and the snapshot band.
  static QFont SurfaceFont();
  // The rotated y caption's font at the given vertical resolution (dots per inch).
  static QFont CaptionFont(int logicalDpiY);

  bool created() const { return created_; }
  int shiftPixels() const { return shiftPixels_; }
  int yDecimals() const { return yDecimals_; }
  int samplingTenths() const { return samplingTenths_; }
  int scrollOffset() const { return scrollOffset_; }
  const QString& xUnits() const { return xUnits_; }
  const QString& yUnits() const { return yUnits_; }
  QColor backColor() const { return backColor_; }
  QColor gridColor() const { return gridColor_; }
  QColor faceColor() const { return faceColor_; }
  int hGridCount() const { return hGridCount_; }
  int vGridCount() const { return vGridCount_; }
  double lowerLimit() const { return lowerLimit_; }
  double upperLimit() const { return upperLimit_; }
  int clientWidth() const { return clientWidth_; }
  int clientHeight() const { return clientHeight_; }
  ScopeRect plotRect() const { return plotRect_; }
  int plotWidth() const { return plotWidth_; }
  int plotHeight() const { return plotHeight_; }
  const ScopeLine& line(int index) const { return lines_[index]; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnSize(int width, int height);
  void DrawPoint();
  void DrawAxisLabels(QPainter& painter);
  void DrawCaptions(QPainter& painter);
  void DrawLegend(QPainter& painter);
  bool LineSwitch(int index) const;
  bool LabelSwitch(int index) const;

  // The ring in plain column order, its scrolling band set to the plot rows.
  void UnrollRing();
  QRect OrArea() const;
  void OrPlotInto(QImage& target, const QRect& area, QPoint origin) const;
  // The OR area as shown moves with the plot after a sample instead of being composed again.
  void ShiftShown();
  // The shown image's column of window column x of the OR area, and its stored runs.
  int ShownColumn(int x) const;
  template <typename Run>
  void ForEachShownRun(int first, int last, Run&& run) const;
  void FindSeams(const QRect& area, int from, int shift);

  int shiftPixels_ = 2;
  int yDecimals_ = 1;
  int samplingTenths_ = 10;
  bool created_ = false;
  QString xUnits_ = QStringLiteral("Samples");
  QString yUnits_ = QStringLiteral("Y units");
  QColor backColor_{0, 0, 0};
  QColor gridColor_{0, 255, 255};
  QColor faceColor_;
  QColor textColor_;
  int hGridCount_ = 9;
  int vGridCount_ = 9;
  double lowerLimit_ = -10.0;
  double upperLimit_ = 10.0;
  ScopeRect clientRect_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  ScopeRect plotRect_;
  int plotHeight_ = 0;
  int plotWidth_ = 0;
  std::array<ScopeLine, kScopeLineCount> lines_;
  std::array<const bool*, kScopeLineCount> axisFlags_{};
  int scrollOffset_ = 0;
  QImage gridImage_;
  // The plot image; its plot rows scroll as a ring of columns.
  ColumnRing plot_;
  // The OR area as the window shows it (grid OR plot), kept from paint to paint: a sample moves
  // its columns along with the plot and composes only the new columns and the seams.
  QImage shown_;
  QRect shownArea_;
  bool shownValid_ = false;
  // Window columns shownBase_ .. the area's right edge form a ring like the plot's: column x is
  // stored at shownBase_ + (x - shownBase_ + shownTurn_) mod their count (less the area's left).
  int shownBase_ = 0;
  int shownTurn_ = 0;
  // Where moving the shown pixels by `shift` from column `from` on would also move the grid:
  // rows composed whole (window rows), and the other seam pixels by column: columns[k] has the
  // OR area's rows columnRows[columnStarts[k]] up to columnRows[columnStarts[k + 1]].
  struct Seams {
    QRect area;
    int from = 0;
    int shift = -1;
    std::vector<int> rows;
    std::vector<int> columns;
    std::vector<size_t> columnStarts;
    std::vector<int> columnRows;
    std::vector<int> allRows;  // 0 .. the OR area's height - 1, for the new columns
  };
  Seams seams_;
};

}  // namespace monitor

#include "monitor/oscope_ctrl.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace monitor {
namespace {

// The window edge around the client area: a 1-pixel static edge and a 2-pixel client edge.
constexpr int kWindowEdge = 3;
// Columns at the right of the client that show only the grid image (the right-hand labels).
constexpr int kLabelColumns = 50;
// Caps the left-margin digit count, so absurd limits cannot push the plot off the control.
constexpr int kMaxDigits = 20;

const std::array<QColor, kScopeLineCount> kLineColors = {QColor(255, 0, 0), QColor(255, 192, 192),
                                                         QColor(255, 255, 0), QColor(0, 0, 255)};
const QColor kTemperatureText(255, 0, 0);
const QColor kThrottleText(0, 0, 255);
const QColor kCurrentText(248, 177, 11);
const QColor kVoltageText(198, 0, 99);

// Where a text is anchored at its reference point, as the drawing surface aligns it.
enum class Anchor { kLeftTop, kRightTop, kRightBaseline, kCenterTop };

void DrawCellText(QPainter& painter, const QFontMetrics& metrics, int x, int y, Anchor anchor,
                  const QString& text, const QColor& color, const QColor& background) {
  const int width = metrics.horizontalAdvance(text);
  int left = x;
  if (anchor == Anchor::kRightTop || anchor == Anchor::kRightBaseline) left = x - width;
  if (anchor == Anchor::kCenterTop) left = x - width / 2;
  const int top = anchor == Anchor::kRightBaseline ? y - metrics.ascent() : y;
  painter.fillRect(QRect(left, top, width, metrics.height()), background);
  painter.setPen(color);
  painter.drawText(QPoint(left, top + metrics.ascent()), text);
}

void FillImage(QImage& image, int left, int top, int right, int bottom, QRgb color) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, image.width());
  bottom = std::min(bottom, image.height());
  for (int y = top; y < bottom; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(row + left, row + std::max(left, right), color);
  }
}

void SetImagePixel(QImage& image, int x, int y, QRgb color) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
  reinterpret_cast<QRgb*>(image.scanLine(y))[x] = color;
}

// A sunken two-line edge inside (left, top, right, bottom), right and bottom exclusive: shadow
// lines at the top and left, light lines at the bottom and right, outer ring first.
void DrawSunkenEdge(QImage& image, const ScopeRect& rect, const QPalette& palette) {
  const auto ring = [&image](int left, int top, int right, int bottom, QRgb upper, QRgb lower) {
    FillImage(image, left, top, right - 1, top + 1, upper);
    FillImage(image, left, top, left + 1, bottom - 1, upper);
    FillImage(image, left, bottom - 1, right, bottom, lower);
    FillImage(image, right - 1, top, right, bottom, lower);
  };
  ring(rect.left, rect.top, rect.right, rect.bottom, palette.color(QPalette::Dark).rgb(),
       palette.color(QPalette::Light).rgb());
  ring(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1,
       palette.color(QPalette::Shadow).rgb(), palette.color(QPalette::Midlight).rgb());
}

int DigitCount(double value) {
  const double digits = std::fabs(std::trunc(std::log10(std::fabs(value))));
  if (std::isnan(digits)) return 0;
  return digits > kMaxDigits ? kMaxDigits : static_cast<int>(digits);
}

// (value - lower) x factor, held within +-(clientHeight + 1) so a far value cannot overflow
// the pixel arithmetic; values in range keep the exact offset. Empty for NaN.
std::optional<int> PixelOffset(double value, const ScopeLine& line, int clientHeight) {
  const double offset = (value - line.lower) * line.factor;
  if (std::isnan(offset)) return std::nullopt;
  const double limit = clientHeight + 1;
  return static_cast<int>(std::clamp(offset, -limit, limit));
}

// The three rows never overlap; saying so lets the compiler vectorise the loop.
void OrRun(QRgb* __restrict target, const QRgb* __restrict grid, const QRgb* __restrict plot,
           int count) {
  int i = 0;
  // Blocks of eight with a fixed trip count, which the optimiser turns into vector operations.
  for (; i + 8 <= count; i += 8) {
    for (int k = 0; k < 8; ++k) target[i + k] = grid[i + k] | plot[i + k];
  }
  for (; i < count; ++i) target[i] = grid[i] | plot[i];
}

}  // namespace

COScopeCtrl::COScopeCtrl(QWidget* parent) : QWidget(parent) {
  for (int i = 0; i < kScopeLineCount; ++i) {
    lines_[i].color = kLineColors[i];
    lines_[i].name = QStringLiteral("Line %1").arg(i);
  }
  setContentsMargins(kWindowEdge, kWindowEdge, kWindowEdge, kWindowEdge);
  // Every pixel is painted from the images: no background erase, so no flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

COScopeCtrl::~COScopeCtrl() = default;

QFont COScopeCtrl::SurfaceFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(12);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

QFont COScopeCtrl::CaptionFont(int logicalDpiY) {
  // 8 points: height -(LOGPIXELSY x 80 / 720) pixels, a character height without leading.
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(std::max(1, logicalDpiY * 80 / 720));
  font.setWeight(QFont::Normal);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

bool COScopeCtrl::Create(QWidget* parent, const QRect& rect, int id) {
  if (rect.width() <= 2 * kWindowEdge || rect.height() <= 2 * kWindowEdge) return false;
  setParent(parent);
  setProperty("controlId", id);
  setGeometry(rect);
  OnSize(rect.width() - 2 * kWindowEdge, rect.height() - 2 * kWindowEdge);
  InvalidateCtrl(true);
  created_ = true;
  show();
  return true;
}

void COScopeCtrl::SetLineName(int index, const QString& name) {
  if (index < 0 || index >= kScopeLineCount) return;
  lines_[index].name = name;
  InvalidateCtrl(true);
}

void COScopeCtrl::SetXUnits(const QString& text) {
  xUnits_ = text;
  InvalidateCtrl(true);
}

void COScopeCtrl::SetYUnits(const QString& text) {
  yUnits_ = text;
  InvalidateCtrl(true);
}

void COScopeCtrl::SetRange(double lower, double upper) {
  lowerLimit_ = lower;
  upperLimit_ = upper;
  yDecimals_ = 1;
  InvalidateCtrl(true);
}

void COScopeCtrl::SetLineRange(int index, double lower, double upper) {
  if (index < 0 || index >= kScopeLineCount) return;
  ScopeLine& line = lines_[index];
  line.lower = lower;
  line.upper = upper;
  line.range = upper - lower;
  // A zero range draws the line at its lower limit instead of dividing by zero.
  line.factor = line.range == 0.0 ? 0.0 : static_cast<double>(plotHeight_) / line.range;
  InvalidateCtrl(true);
}

void COScopeCtrl::SetBackgroundColor(const QColor& color) {
  backColor_ = color;
  InvalidateCtrl(true);
}

void COScopeCtrl::SetAxisFlags(const std::array<const bool*, kScopeLineCount>& flags) {
  axisFlags_ = flags;
}

void COScopeCtrl::SetScrollOffset(int offset) {
  scrollOffset_ = offset;
  shownValid_ = false;
  update();
}

void COScopeCtrl::SetSamplingTenths(int tenths) { samplingTenths_ = tenths; }

void COScopeCtrl::SetShiftPixels(int pixels) { shiftPixels_ = std::clamp(pixels, 0, 100); }

bool COScopeCtrl::LineSwitch(int index) const {
  return axisFlags_[index] == nullptr || *axisFlags_[index];
}

bool COScopeCtrl::LabelSwitch(int index) const {
  return axisFlags_[index] != nullptr && *axisFlags_[index];
}

void COScopeCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize client = contentsRect().size();
  if (client.width() == clientWidth_ && client.height() == clientHeight_) return;
  OnSize(client.width(), client.height());
  shownValid_ = false;
  if (gridImage_.isNull()) return;
  // A new size needs new images; the old history does not fit them.
  gridImage_ = QImage();
  plot_.Clear();
  if (clientWidth_ > 0 && clientHeight_ > 0) InvalidateCtrl(true);
}

void COScopeCtrl::OnSize(int width, int height) {
  UnrollRing();
  clientRect_ = {0, 0, width, height};
  clientWidth_ = width;
  clientHeight_ = height;
  plotRect_ = {20, 10, clientRect_.right - 50, clientRect_.bottom - 25};
  plotHeight_ = clientRect_.bottom - 35;
  plotWidth_ = plotRect_.right - plotRect_.left;
  UnrollRing();
}

void COScopeCtrl::InvalidateCtrl(bool erasePlot) {
  shownValid_ = false;
  seams_.shift = -1;
  if (clientWidth_ <= 0 || clientHeight_ <= 0) return;
  if (gridImage_.isNull()) {
    gridImage_ = QImage(clientWidth_, clientHeight_, QImage::Format_RGB32);
  }
  const QWidget* owner = parentWidget() != nullptr ? parentWidget() : this;
  faceColor_ = owner->palette().color(QPalette::Window);
  textColor_ = owner->palette().color(QPalette::WindowText);
  gridImage_.fill(faceColor_);

  // The left margin grows with the digits of the temperature limit and the global lower limit.
  int digits = lines_[0].upper == 0.0 ? 0 : DigitCount(lines_[0].upper);
  if (lowerLimit_ != 0.0) digits = std::max(digits, DigitCount(lowerLimit_));
  plotRect_.left = clientRect_.left + (yDecimals_ + 4 + digits) * 5;
  // Fixed right edge: the right-hand label columns (plotRight + 62) end at the client's edge.
  plotRect_.right = clientRect_.right - 62;
  plotWidth_ = plotRect_.right - plotRect_.left;
  const int left = plotRect_.left;
  const int top = plotRect_.top;
  const int right = plotRect_.right;
  const int bottom = plotRect_.bottom;

  FillImage(gridImage_, left, top, left + plotWidth_ + 1, bottom + 1, backColor_.rgb());
  DrawSunkenEdge(gridImage_, {left - 1, top - 1, right + 3, bottom + 3}, palette());

  const QRgb grid = gridColor_.rgb();
  for (int t = 1; t <= hGridCount_; ++t) {
    const int y = t * (bottom - top) / (hGridCount_ + 1) + top;
    for (int x = left; x < right; x += 4) SetImagePixel(gridImage_, x, y, grid);
  }
  if (vGridCount_ > 0) {
    const int n = vGridCount_;
    const int step = plotWidth_ / n;
    const int rest = plotWidth_ - n * step;
    const int offset = rest < step ? rest : 0;
    int extra = rest < step ? 0 : rest;
    int cumulative = 0;
    for (int i = 1; i <= n; ++i) {
      int bonus = 0;
      if (extra > 0) {
        bonus = 1;
        --extra;
      }
      cumulative += step + bonus;
      const int x = left + offset + cumulative - step;
      const int dot = (n - i + 1) % 10 == 0 ? 2 : 4;
      for (int y = top; y < bottom; y += dot) SetImagePixel(gridImage_, x, y, grid);
    }
  }

  {
    QPainter painter(&gridImage_);
    DrawAxisLabels(painter);
    DrawCaptions(painter);
    DrawLegend(painter);
  }

  if (plot_.isNull()) plot_.Create(clientHeight_);
  UnrollRing();
  if (erasePlot) plot_.Fill(0, 0, clientWidth_, clientHeight_, backColor_.rgb());
  update();
}

void COScopeCtrl::DrawAxisLabels(QPainter& painter) {
  const QFont font = SurfaceFont();
  const QFontMetrics metrics(font);
  painter.setFont(font);
  const int top = plotRect_.top;
  const int bottom = plotRect_.bottom;
  const int g = hGridCount_;
  const int h = bottom - top;
  const bool room = g + 1 > 0 && h / (g + 1) >= 14;
  const auto gridY = [&](int t) { return t * h / (g + 1) + top; };
  const auto gridValue = [&](double lo, double hi, int t) {
    return (hi - lo) * (g - t + 1) / (g + 1) + lo;
  };

  // Top, grid (or middle) and bottom labels of one scale, right-aligned at column x.
  const auto scale = [&](int x, int middleX, double lo, double hi, const char* format,
                         const QColor& color) {
    DrawCellText(painter, metrics, x, top - 7, Anchor::kRightTop, QString::asprintf(format, hi),
                 color, faceColor_);
    if (room) {
      for (int t = 1; t <= g; ++t) {
        DrawCellText(painter, metrics, x, gridY(t) - 7, Anchor::kRightTop,
                     QString::asprintf(format, gridValue(lo, hi, t)), color, faceColor_);
      }
    } else {
      DrawCellText(painter, metrics, middleX, bottom - 7 + (top - bottom) / 2, Anchor::kRightTop,
                   QString::asprintf(format, (lo + hi) / 2), color, faceColor_);
    }
    DrawCellText(painter, metrics, x, bottom, Anchor::kRightBaseline, QString::asprintf(format, lo),
                 color, faceColor_);
  };

  const int left = plotRect_.left;
  const int right = plotRect_.right;
  if (LabelSwitch(kTemperature)) {
    const ScopeLine& line = lines_[kTemperature];
    scale(left - 4, left - 2, line.lower, line.upper, "%.0f", kTemperatureText);
  }
  if (LabelSwitch(kThrottle) && room) {
    const int x = LabelSwitch(kTemperature) ? left - 25 : left - 4;
    for (int t = 1; t <= g; ++t) {
      const double value = gridValue(lowerLimit_, upperLimit_, t);
      const char* text = value == 15.0 ? "1" : value == 5.0 ? "0" : nullptr;
      if (text == nullptr) continue;
      DrawCellText(painter, metrics, x, gridY(t) - 7, Anchor::kRightTop, QString::fromLatin1(text),
                   kThrottleText, faceColor_);
    }
  }
  if (LabelSwitch(kCurrent)) {
    const ScopeLine& line = lines_[kCurrent];
    const int x = LabelSwitch(kVoltage) ? right + 62 : right + 28;
    scale(x, x, line.lower / 1000, line.upper / 1000, "%.1f", kCurrentText);
  }
  if (LabelSwitch(kVoltage)) {
    const ScopeLine& line = lines_[kVoltage];
    scale(right + 34, right + 34, line.lower / 1000, line.upper / 1000, "%.1f", kVoltageText);
  }
}

void COScopeCtrl::DrawCaptions(QPainter& painter) {
  const QFont font = SurfaceFont();
  const QColor black(0, 0, 0);
  painter.setFont(font);
  DrawCellText(painter, QFontMetrics(font), (plotRect_.left + plotRect_.right) / 2,
               plotRect_.bottom + 4, Anchor::kCenterTop, xUnits_, black, faceColor_);

  // The y caption runs bottom to top; its reference point is the centre of its baseline.
  const QFont caption = CaptionFont(logicalDpiY());
  const QFontMetrics metrics(caption);
  const int h = metrics.height();
  const int x = (clientRect_.left + plotRect_.left - 8) / 2 - h / 2;
  const int y = (plotRect_.top + plotRect_.bottom) / 2 - h / 2;
  painter.save();
  painter.setFont(caption);
  painter.setPen(black);
  painter.translate(x, y);
  painter.rotate(-90);
  painter.drawText(QPoint(-metrics.horizontalAdvance(yUnits_) / 2, 0), yUnits_);
  painter.restore();
}

void COScopeCtrl::DrawLegend(QPainter& painter) {
  const QFont font = SurfaceFont();
  const QFontMetrics metrics(font);
  painter.setFont(font);
  int x = plotRect_.left + 15;
  int y = plotRect_.bottom + 5;
  for (const ScopeLine& line : lines_) {
    const int cx = metrics.horizontalAdvance(line.name);
    const int cy = metrics.height();
    if (x + 24 + cx > plotRect_.right) {
      x = plotRect_.left + 2;
      y = plotRect_.bottom + cy + 2;
    }
    // Outline (x - 1, y + 1)..(x + 9, y + 11) in the text colour, then the 9 x 9 swatch.
    painter.fillRect(QRect(x - 1, y + 1, 11, 1), textColor_);
    painter.fillRect(QRect(x - 1, y + 11, 11, 1), textColor_);
    painter.fillRect(QRect(x - 1, y + 1, 1, 11), textColor_);
    painter.fillRect(QRect(x + 9, y + 1, 1, 11), textColor_);
    painter.fillRect(QRect(x, y + 2, 9, 9), line.color);
    DrawCellText(painter, metrics, x + 12, y, Anchor::kLeftTop, line.name, QColor(0, 0, 0),
                 faceColor_);
    x += cx + 24;
  }
}

void COScopeCtrl::AppendPoints(std::span<const double, kScopeLineCount> values) {
  for (int i = 0; i < kScopeLineCount; ++i) lines_[i].value = values[i];
  DrawPoint();
  if (!created_) return;
  // Only the plot's pixels changed.
  const QRect area = OrArea();
  if (area.isEmpty()) {
    update();
    return;
  }
  ShiftShown();
  update(area.translated(contentsRect().topLeft()));
}

// After a sample, window column x of the OR area shows grid(x) OR plot(x + scrollOffset), and
// the plot's columns from its left edge + s + 1 on hold what they held s columns to the left. So
// from there on the shown pixels move right by s like the plot, except where the grid under them
// differs from the grid they came from (the seams: the grid's dotted rows and columns, the
// frame's inner line); the columns before are composed again, as are the seams.
void COScopeCtrl::ShiftShown() {
  const QRect area = OrArea();
  if (!shownValid_ || area != shownArea_ || !isVisible()) {
    // Composed whole at the next paint.
    shownValid_ = false;
    return;
  }
  const int s = shiftPixels_;
  const int ringLeft = std::clamp(plotRect_.left, 0, ColumnRing::kWidth);
  const int from =
      std::min(area.right() + 1, std::max(area.left() + s, ringLeft - scrollOffset_ + s + 1));
  if (seams_.area != area || seams_.from != from || seams_.shift != s) FindSeams(area, from, s);
  const QPoint origin = area.topLeft();
  // Rows of the shown image, of the grid image from the OR area's top.
  auto* shown = reinterpret_cast<QRgb*>(shown_.bits());
  const qsizetype shownStride = shown_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  const auto* grid = reinterpret_cast<const QRgb*>(gridImage_.constScanLine(area.top()));
  const qsizetype gridStride = gridImage_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  // The shown columns from shownBase_ on turn like the plot's ring: no pixel moves.
  const int width = area.right() + 1 - shownBase_;
  if (width > 0) shownTurn_ = ((shownTurn_ - s) % width + width) % width;
  // Every row of the OR area lies within the ring's rows, so a column's plot pixels are stored in
  // one column for all of them.
  const QRgb* plot = plot_.Row(area.top());
  const qsizetype plotStride = plot_.Stride();
  const auto compose = [&](int x, const int* rows, size_t count) {
    const int stored = plot_.StoredColumn(x + scrollOffset_, area.top());
    const int at = ShownColumn(x);
    for (size_t i = 0; i < count; ++i) {
      const int y = rows[i];
      shown[y * shownStride + at] = grid[y * gridStride + x] | plot[y * plotStride + stored];
    }
  };
  for (int x = area.left(); x < from; ++x) compose(x, seams_.allRows.data(), seams_.allRows.size());
  for (size_t k = 0; k < seams_.columns.size(); ++k) {
    const size_t first = seams_.columnStarts[k];
    compose(seams_.columns[k], seams_.columnRows.data() + first,
            seams_.columnStarts[k + 1] - first);
  }
  for (const int y : seams_.rows) {
    ForEachShownRun(from, area.right() + 1, [&](int x, int column, int count) {
      OrPlotInto(shown_, QRect(x, y, count, 1), QPoint(x - column, origin.y()));
    });
  }
}

int COScopeCtrl::ShownColumn(int x) const {
  const int left = shownArea_.left();
  if (x < shownBase_) return x - left;
  return shownBase_ - left + (x - shownBase_ + shownTurn_) % (shownArea_.right() + 1 - shownBase_);
}

template <typename Run>
void COScopeCtrl::ForEachShownRun(int first, int last, Run&& run) const {
  const int end = shownArea_.right() + 1;
  for (int x = first; x < last;) {
    const int column = ShownColumn(x);
    const int count = x < shownBase_ ? std::min(last, shownBase_) - x
                                     : std::min(last - x, end - shownArea_.left() - column);
    run(x, column, count);
    x += count;
  }
}

void COScopeCtrl::FindSeams(const QRect& area, int from, int shift) {
  seams_.area = area;
  seams_.from = from;
  seams_.shift = shift;
  seams_.rows.clear();
  seams_.columns.clear();
  seams_.columnStarts.assign(1, 0);
  seams_.columnRows.clear();
  seams_.allRows.resize(static_cast<size_t>(area.height()));
  for (int y = 0; y < area.height(); ++y) seams_.allRows[static_cast<size_t>(y)] = y;
  if (from > area.right()) return;
  // A row where the grid differs in more than a quarter of its columns (a dotted grid row) is
  // composed whole; the other seam pixels (the dotted grid columns, the frame's inner line) one
  // by one, column by column.
  const int rowLimit = std::max(8, area.width() / 4);
  std::vector<std::vector<int>> byColumn(static_cast<size_t>(area.width()));
  std::vector<int> found;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* grid = reinterpret_cast<const QRgb*>(gridImage_.constScanLine(y));
    found.clear();
    for (int x = from; x <= area.right(); ++x) {
      if (grid[x] != grid[x - shift]) found.push_back(x);
    }
    if (static_cast<int>(found.size()) > rowLimit) {
      seams_.rows.push_back(y);
    } else {
      for (const int x : found)
        byColumn[static_cast<size_t>(x - area.left())].push_back(y - area.top());
    }
  }
  for (int x = area.left(); x <= area.right(); ++x) {
    const std::vector<int>& rows = byColumn[static_cast<size_t>(x - area.left())];
    if (rows.empty()) continue;
    seams_.columns.push_back(x);
    seams_.columnRows.insert(seams_.columnRows.end(), rows.begin(), rows.end());
    seams_.columnStarts.push_back(seams_.columnRows.size());
  }
}

void COScopeCtrl::AppendPoints(const double* values) {
  AppendPoints(std::span<const double, kScopeLineCount>(values, kScopeLineCount));
}

void COScopeCtrl::DrawPoint() {
  if (plot_.isNull()) return;
  const int s = shiftPixels_;
  const int left = plotRect_.left;
  const int top = plotRect_.top;
  const int bottom = plotRect_.bottom;
  const QRgb back = backColor_.rgb();

  plot_.Scroll(s);
  plot_.Fill(left, top, left + s, bottom + 1, back);

  for (int i = 0; i < kScopeLineCount; ++i) {
    ScopeLine& line = lines_[i];
    // An unticked channel or a missing value draws nothing and leaves the line's state alone.
    if (!LineSwitch(i)) continue;
    const std::optional<int> current = PixelOffset(line.value, line, clientHeight_);
    if (!current) continue;

    const int prevX = left + s;
    int prevY = line.previousY;
    if (prevY <= 0) {
      prevY = bottom - PixelOffset(line.previousValue, line, clientHeight_).value_or(0);
    }
    int curX = left;
    int curY = bottom - *current;
    line.previousY = curY;

    // A line leaves out its end point: extend the end by one pixel along the longer axis.
    const int dx = prevX - curX;
    const int dy = prevY - curY;
    if (std::abs(dx) > std::abs(dy)) {
      curX += dx > 0 ? -1 : 1;
    } else {
      curY += dy > 0 ? -1 : 1;
    }
    plot_.Line(prevX, prevY, curX, curY, line.color.rgb());

    // Whatever the segment drew outside the plot rows is wiped again, across the whole segment.
    const int clearLeft = std::min(prevX, curX);
    const int clearRight = std::max(prevX, curX) + 1;
    if (prevY <= top || curY <= top) plot_.Fill(clearLeft, clientRect_.top, clearRight, top, back);
    if (prevY > bottom || curY > bottom) {
      plot_.Fill(clearLeft, bottom + 1, clearRight, clientRect_.bottom + 1, back);
    }
    line.previousValue = line.value;
  }
}

QImage COScopeCtrl::PlotImage() const { return plot_.Unrolled(); }

void COScopeCtrl::UnrollRing() { plot_.SetBand(plotRect_.left, plotRect_.top, plotRect_.bottom); }

QImage COScopeCtrl::ComposeClient() const {
  QImage client;
  ComposeInto(client);
  return client;
}

void COScopeCtrl::ComposeInto(QImage& target) const {
  if (gridImage_.isNull()) {
    target = QImage();
    return;
  }
  if (target.size() != gridImage_.size() || target.format() != QImage::Format_RGB32) {
    target = QImage(gridImage_.size(), QImage::Format_RGB32);
  }
  std::memcpy(target.bits(), gridImage_.constBits(), static_cast<size_t>(gridImage_.sizeInBytes()));
  const QRect area = OrArea();
  if (!area.isEmpty()) OrPlotInto(target, area, QPoint(0, 0));
}

QRect COScopeCtrl::OrArea() const {
  if (gridImage_.isNull() || plot_.isNull()) return {};
  // Plot columns scrollOffset + x land at window column x, but only inside the plot rectangle:
  // outside it the OR would tint the labels and the frame with older samples. The 50 columns
  // at the right never show plot columns; columns outside the plot image add nothing.
  const int shownRight = std::min({plotRect_.right + 1, clientWidth_ - kLabelColumns,
                                   gridImage_.width(), ColumnRing::kWidth - scrollOffset_});
  const int shownLeft = std::max({plotRect_.left, 0, -scrollOffset_});
  const int top = std::max(plotRect_.top, 0);
  const int bottom = std::min({plotRect_.bottom, gridImage_.height() - 1, plot_.height() - 1});
  if (shownLeft >= shownRight || top > bottom) return {};
  return QRect(QPoint(shownLeft, top), QPoint(shownRight - 1, bottom));
}

// Window pixels of `area` (grid OR plot) into target, window (x, y) at (x, y) - origin.
void COScopeCtrl::OrPlotInto(QImage& target, const QRect& area, QPoint origin) const {
  const int first = area.left() + scrollOffset_;  // plot columns first .. last - 1
  const int last = area.right() + 1 + scrollOffset_;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(target.scanLine(y - origin.y()));
    const auto* grid = reinterpret_cast<const QRgb*>(gridImage_.constScanLine(y));
    plot_.ForEachRun(y, first, last, [&](int column, const QRgb* plot, int count) {
      const int x = column - scrollOffset_;
      OrRun(out + (x - origin.x()), grid + x, plot, count);
    });
  }
}

void COScopeCtrl::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect client = contentsRect();
  if (gridImage_.isNull()) {
    painter.fillRect(client, palette().color(QPalette::Window));
  } else {
    // Only what was asked for: the grid image outside the OR area, the OR area as kept composed
    // (ShiftShown), each pixel written once.
    const QPoint at = client.topLeft();
    const QRegion dirty = event->region().translated(-at) & QRect(QPoint(0, 0), gridImage_.size());
    const QRect area = OrArea();
    const QRegion composed = area.isEmpty() ? QRegion() : dirty & area;
    for (const QRect& part : dirty - composed) {
      painter.drawImage(at + part.topLeft(), gridImage_, part);
    }
    if (!composed.isEmpty() && (!shownValid_ || shownArea_ != area)) {
      if (shown_.size() != area.size()) shown_ = QImage(area.size(), QImage::Format_RGB32);
      OrPlotInto(shown_, area, area.topLeft());
      shownArea_ = area;
      // Columns showing plot columns left of the ring never move.
      shownBase_ = std::clamp(std::clamp(plotRect_.left, 0, ColumnRing::kWidth) - scrollOffset_,
                              area.left(), area.right() + 1);
      shownTurn_ = 0;
      shownValid_ = true;
    }
    for (const QRect& part : composed) {
      ForEachShownRun(part.left(), part.right() + 1, [&](int x, int column, int count) {
        painter.drawImage(at + QPoint(x, part.top()), shown_,
                          QRect(column, part.top() - area.top(), count, part.height()));
      });
    }
  }
  if (client.contains(event->rect())) return;
  // The window's own edge: a 1-pixel static edge around a 2-pixel sunken client edge.
  const auto ring = [&painter](QRect r, const QColor& upper, const QColor& lower) {
    painter.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), upper);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), upper);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), lower);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), lower);
  };
  const QPalette& colors = palette();
  ring(rect(), colors.color(QPalette::Dark), colors.color(QPalette::Light));
  ring(rect().adjusted(1, 1, -1, -1), colors.color(QPalette::Dark), colors.color(QPalette::Light));
  ring(rect().adjusted(2, 2, -2, -2), colors.color(QPalette::Shadow),
       colors.color(QPalette::Midlight));
}

SnapshotResult COScopeCtrl::SaveBitmap(const QString& path) const {
  return SaveBitmap(path, QDateTime::currentDateTime());
}

SnapshotResult COScopeCtrl::SaveBitmap(const QString& path, const QDateTime& when) const {
  if (!created_ || gridImage_.isNull()) {
    SnapshotResult result;
    result.path = path;
    return result;
  }
  return WriteSnapshot(RenderSnapshot(ComposeClient(), when, samplingTenths_), path);
}

}  // namespace monitor

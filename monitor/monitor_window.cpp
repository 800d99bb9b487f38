#include "monitor/monitor_window.h"

#include "gui/prompts.h"
#include "interp/battery_record.h"
#include "interp/number_text.h"
#include "monitor/monitor_chart_setup.h"
#include "monitor/oscope_ctrl.h"
#include "monitor/set_range_dialog.h"
#include "os/folders.h"
#include "resources/templates/dialog_templates.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGlyphRun>
#include <QMoveEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

namespace monitor {
namespace {

constexpr int kChart = 1081;
constexpr int kScrollBar = 1020;
constexpr int kBatterySelector = 1054;
constexpr int kShowTemperature = 1087;
constexpr int kShowVoltage = 1088;
constexpr int kShowCurrent = 1089;
constexpr int kShowThrottle = 1082;
constexpr int kThrottleSelector = 1053;
constexpr int kThrottleBitSelector = 1083;
constexpr int kSetRange = 1091;
constexpr int kLog = 1085;
constexpr int kLogPathEdit = 1009;
constexpr int kPath = 1040;
constexpr int kSave = 1090;
constexpr int kSamplingTime = 1080;
constexpr int kRunTime = 1086;
constexpr int kReset = 1078;
constexpr int kStartStop = 1011;

// Enabled while paused as well as while idle.
constexpr int kPausedEnabled[] = {kReset, kLog, kLogPathEdit, kPath, kSave};
// Enabled only while idle.
constexpr int kIdleEnabled[] = {kSamplingTime,        kShowThrottle,    kShowTemperature,
                                kShowVoltage,         kShowCurrent,     kThrottleSelector,
                                kThrottleBitSelector, kBatterySelector, kSetRange};

constexpr int kDockDistance = 50;
constexpr int kDockGap = 10;

// The throttle channel: a set bit is drawn at 15, a clear one at 5, between the labels "1" and
// "0" of the chart's global 0..50 scale.
constexpr double kThrottleSet = 15.0;
constexpr double kThrottleClear = 5.0;

constexpr double kNoSample = std::numeric_limits<double>::quiet_NaN();

QString DefaultPath(const char* fileName) {
  return QString::fromStdString((os::DefaultSaveFolder() / fileName).string());
}

std::filesystem::path FilePath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A window rectangle as left, top and exclusive right, bottom.
struct Edges {
  int left, top, right, bottom;
};
Edges EdgesOf(const QRect& rect) {
  return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

}  // namespace

// Paints the run-time label as the label paints itself, but its background and sunken frame come
// from an image made once per size, palette and state, and its digits are placed from advances
// measured once instead of laying the text out again: a sample redraws only the glyphs.
class RunTimeFace : public QObject {
 public:
  explicit RunTimeFace(QLabel* label) : label_(label) {
    // Every pixel comes from the image: no background fill before the paint event.
    label->setAttribute(Qt::WA_OpaquePaintEvent);
    label->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != label_ || event->type() != QEvent::Paint) return false;
    QStyleOption option;
    option.initFrom(label_);
    const Key key{label_->size(), label_->palette().cacheKey(), option.state, label_->font()};
    if (key != key_ || face_.isNull()) {
      face_ = Face();
      textRect_ = TextRect();
      // Other styles may draw item text their own way; they get the label's own drawing.
      glyphs_.reset();
      if (label_->style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
        glyphs_ = Glyphs(label_->font());
      }
      key_ = key;
    }
    QPainter painter(label_);
    painter.drawImage(0, 0, face_);
    const int flags = static_cast<int>(Alignment()) | Qt::TextForceLeftToRight;
    if (!label_->isEnabled() || !DrawGlyphs(painter, option.palette)) {
      label_->style()->drawItemText(&painter, textRect_, flags, option.palette, label_->isEnabled(),
                                    label_->text(), label_->foregroundRole());
    }
    return true;
  }

 private:
  struct Key {
    QSize size;
    qint64 palette = 0;
    QStyle::State state;
    QFont font;
    bool operator!=(const Key& other) const {
      return size != other.size || palette != other.palette || state != other.state ||
             font != other.font;
    }
  };

  // The characters a run time is printed with, each one glyph of one font without shaping.
  static constexpr char kCharacters[] = "0123456789.-";
  struct GlyphTable {
    QRawFont font;
    std::array<quint32, sizeof kCharacters - 1> index{};
    std::array<qreal, sizeof kCharacters - 1> advance{};
    qreal ascent = 0;
    qreal height = 0;
  };

  Qt::Alignment Alignment() const {
    return QStyle::visualAlignment(Qt::LeftToRight, label_->alignment());
  }

  // The text's rectangle as the label places it: an automatic indent of half an x inside a
  // frame, on the sides the text is aligned to.
  QRect TextRect() const {
    const int margin = label_->margin();
    QRect text = label_->contentsRect().adjusted(margin, margin, -margin, -margin);
    const Qt::Alignment align = Alignment();
    int indent = label_->indent();
    if (indent < 0 && label_->frameWidth() != 0) {
      indent = label_->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    }
    if (indent > 0) {
      if ((align & Qt::AlignLeft) != 0) text.setLeft(text.left() + indent);
      if ((align & Qt::AlignRight) != 0) text.setRight(text.right() - indent);
      if ((align & Qt::AlignTop) != 0) text.setTop(text.top() + indent);
      if ((align & Qt::AlignBottom) != 0) text.setBottom(text.bottom() - indent);
    }
    return text;
  }

  // The glyphs and advances a text layout gives the characters; empty when they are not one
  // glyph each of one font.
  static std::optional<GlyphTable> Glyphs(const QFont& font) {
    QTextLayout layout(QString::fromLatin1(kCharacters), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (!line.isValid() || runs.size() != 1) return std::nullopt;
    const QList<quint32> indexes = runs[0].glyphIndexes();
    const QList<QPointF> positions = runs[0].positions();
    GlyphTable table;
    if (indexes.size() != static_cast<qsizetype>(table.index.size())) return std::nullopt;
    table.font = runs[0].rawFont();
    for (size_t i = 0; i < table.index.size(); ++i) {
      const auto at = static_cast<qsizetype>(i);
      table.index[i] = indexes[at];
      const qreal next =
          i + 1 < table.index.size() ? positions[at + 1].x() : line.naturalTextWidth();
      table.advance[i] = next - positions[at].x();
    }
    table.ascent = line.ascent();
    table.height = line.height();
    return table;
  }

  // Draws the text's glyphs where the label's text drawing puts them (one line, aligned in the
  // text rectangle, on whole 1/64 pixels, clipped to the rectangle only when it overflows).
  // False when a character is not in the table.
  bool DrawGlyphs(QPainter& painter, const QPalette& palette) const {
    if (!glyphs_) return false;
    const QString text = label_->text();
    if (text.isEmpty()) return true;
    QList<quint32> indexes(text.size());
    QList<QPointF> positions(text.size());
    qreal width = 0;
    std::array<size_t, 64> found{};
    if (text.size() > static_cast<qsizetype>(found.size())) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char* at = std::strchr(kCharacters, text[i].toLatin1());
      if (text[i].unicode() > 0x7f || at == nullptr || *at == '\0') return false;
      found[static_cast<size_t>(i)] = static_cast<size_t>(at - kCharacters);
      width += glyphs_->advance[found[static_cast<size_t>(i)]];
    }
    const QRect& r = textRect_;
    const Qt::Alignment align = Alignment();
    qreal xoff = 0;
    if ((align & Qt::AlignRight) != 0) xoff = r.width() - width;
    if ((align & Qt::AlignHCenter) != 0) xoff = (r.width() - width) / 2;
    qreal yoff = 0;
    if ((align & Qt::AlignBottom) != 0) yoff = r.height() - glyphs_->height;
    if ((align & Qt::AlignVCenter) != 0) yoff = (r.height() - glyphs_->height) / 2;
    // The text engine keeps positions in 64ths of a pixel, cut towards zero.
    const auto fixed = [](qreal v) { return std::trunc(v * 64.0) / 64.0; };
    qreal x = fixed(r.x() + xoff);
    const qreal baseline = fixed(r.y() + yoff) + glyphs_->ascent;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const size_t k = found[static_cast<size_t>(i)];
      indexes[i] = glyphs_->index[k];
      positions[i] = QPointF(x, baseline);
      x += glyphs_->advance[k];
    }
    QGlyphRun run;
    run.setRawFont(glyphs_->font);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    const QRectF bounds(r.x() + xoff, r.y() + yoff, width, glyphs_->height);
    const bool clip = !QRectF(r).contains(bounds);
    if (clip) {
      painter.save();
      painter.setClipRect(r, Qt::IntersectClip);
    }
    painter.setPen(QPen(palette.brush(label_->foregroundRole()), painter.pen().widthF()));
    painter.drawGlyphRun(QPointF(0, 0), run);
    if (clip) painter.restore();
    return true;
  }

  // The background the window would fill and the frame the label draws around its text.
  QImage Face() const {
    QImage face(label_->size(), QImage::Format_RGB32);
    QPainter painter(&face);
    painter.fillRect(face.rect(), label_->palette().brush(label_->backgroundRole()));
    QStyleOptionFrame frame;
    frame.initFrom(label_);
    frame.rect = label_->frameRect();
    frame.frameShape = label_->frameShape();
    frame.lineWidth = label_->lineWidth();
    frame.midLineWidth = label_->midLineWidth();
    if (label_->frameShadow() == QFrame::Sunken) frame.state |= QStyle::State_Sunken;
    if (label_->frameShadow() == QFrame::Raised) frame.state |= QStyle::State_Raised;
    label_->style()->drawControl(QStyle::CE_ShapedFrame, &frame, &painter, label_);
    return face;
  }

  QLabel* label_;
  Key key_;
  QImage face_;
  QRect textRect_;
  std::optional<GlyphTable> glyphs_;
};

CMonitor::CMonitor() : gui::TemplateDialog(resources::MonitorTemplate()) {
  scope_ = std::make_unique<COScopeCtrl>();
  scope_->SetAxisFlags({&showTemperature_, &showVoltage_, &showCurrent_, &showThrottle_});
  Check(kShowTemperature)->setChecked(true);
  Check(kShowVoltage)->setChecked(true);
  Check(kShowCurrent)->setChecked(true);
  Check(kShowThrottle)->setChecked(false);
  scope_->Create(this, Frame(kChart)->geometry(), 0);

  SetUpMonitorChart(*scope_);

  Edit(kSamplingTime)->setText(QStringLiteral("10"));
  for (int selector : {kThrottleSelector, kThrottleBitSelector}) {
    QComboBox* combo = Combo(selector);
    // Typed text selects nothing and never adds an entry.
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (int bit = 0; bit < 8; ++bit) combo->addItem(QString::number(bit));
  }
  Combo(kThrottleSelector)->setCurrentIndex(5);
  Combo(kThrottleBitSelector)->setCurrentIndex(6);
  Combo(kBatterySelector)->addItem(QStringLiteral("Battery 1"));
  Combo(kBatterySelector)->setCurrentIndex(0);

  logPath_ = DefaultPath("Packwatch.log");
  bitmapPath_ = DefaultPath("Packwatch.bmp");
  Edit(kLogPathEdit)->setText(logPath_);

  rangeDialog_ = std::make_unique<CSetRange>();
  rangeDialog_->SetScope(scope_.get());

  QSlider* scrollBar = TrackBar(kScrollBar);
  scrollBar->setRange(0, 600);
  scrollBar->setValue(0);
  scrollBar->setPageStep(10);
  dockMode = 1;

  timer_.setTimerType(Qt::PreciseTimer);
  // The run time changes with every sample: opaque, so it repaints alone, and its digits are
  // drawn without a shaping pass each time (plain Latin text looks the same without one). Plain
  // text spares the rich-text guess on every change, and a fixed size the layout request a new
  // text would post to the window (nothing lays the template's controls out again).
  QLabel* runTime = Label(kRunTime);
  runTime->setAutoFillBackground(true);
  QFont runTimeFont = runTime->font();
  runTimeFont.setStyleStrategy(QFont::PreferNoShaping);
  runTime->setFont(runTimeFont);
  runTime->setTextFormat(Qt::PlainText);
  runTime->setFixedSize(runTime->size());
  runTimeFace_ = std::make_unique<RunTimeFace>(runTime);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  connect(Button(kStartStop), &QPushButton::clicked, this, [this] { OnStartStop(); });
  connect(Button(kReset), &QPushButton::clicked, this, [this] { OnReset(); });
  connect(Button(kPath), &QPushButton::clicked, this, [this] { OnPath(); });
  connect(Button(kSave), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(Button(kSetRange), &QPushButton::clicked, this, [this] { OnSetRange(); });
  connect(scrollBar, &QSlider::valueChanged, this, [this](int position) { OnScroll(position); });
  for (int id : {kShowTemperature, kShowVoltage, kShowCurrent, kShowThrottle}) {
    connect(Check(id), &QCheckBox::clicked, this, [this, id] { OnChannelClicked(id); });
  }
  ApplyState(State::kIdle);
}

CMonitor::~CMonitor() {
  timer_.stop();
  log_.Close();
}

void CMonitor::SetThrottleStatus(const std::uint32_t* word) { throttleStatus_ = word; }

void CMonitor::SetBatteries(interp::BatteryRecord* battery1, interp::BatteryRecord* battery2) {
  batteries_[0] = battery1;
  batteries_[1] = battery2;
}

void CMonitor::ApplyState(State state) {
  state_ = state;
  static constexpr const char* kCaptions[] = {"Start", "Stop", "Continue"};
  Button(kStartStop)->setText(QString::fromLatin1(kCaptions[static_cast<int>(state)]));
  for (int id : kPausedEnabled) Control(id)->setEnabled(state != State::kRunning);
  for (int id : kIdleEnabled) Control(id)->setEnabled(state == State::kIdle);
}

void CMonitor::OnStartStop() {
  if (!running_) {
    ApplyState(State::kRunning);
    if (Check(kLog)->isChecked()) OpenLog();
    // Single precision, as the period is kept: 16.3 s gives 16299 ms.
    timer_.start(static_cast<int>(samplePeriod_ * 1000.0f));
    running_ = true;
  } else {
    ApplyState(State::kPaused);
    running_ = false;
    timer_.stop();
    if (Check(kLog)->isChecked()) CloseLog();
  }
}

void CMonitor::OnReset() {
  if (running_) return;
  Label(kRunTime)->setText(QStringLiteral("0.0"));
  scope_->InvalidateCtrl(true);
  runTime_ = 0.0f;
  log_.ResetCounter();
  ApplyState(State::kIdle);
}

void CMonitor::OnKillFocusSamplingTime() {
  QLineEdit* edit = Edit(kSamplingTime);
  const std::int32_t tenths = interp::ParseDecimalSaturating(edit->text().toStdString());
  if (tenths >= 1 && tenths <= 600) {
    samplePeriod_ = static_cast<float>(tenths / 10.0);
    scope_->SetSamplingTenths(static_cast<int>(samplePeriod_ * 10.0f));
    scope_->InvalidateCtrl(true);
    return;
  }
  gui::Prompts().MessageBox(this, QStringLiteral("Please Enter 1 - 600 !!"),
                            QStringLiteral("Warning"), gui::BoxIcon::kWarning);
  edit->setText(QStringLiteral("10"));
  samplePeriod_ = 1.0f;
  scope_->SetSamplingTenths(10);
}

void CMonitor::OnTimer() {
  runTime_ += samplePeriod_;
  // As "%.1f" prints it, without the cost of a printf.
  char digits[64];
  const auto printed = std::to_chars(std::begin(digits), std::end(digits),
                                     static_cast<double>(runTime_), std::chars_format::fixed, 1);
  Label(kRunTime)->setText(
      QString::fromLatin1(digits, static_cast<qsizetype>(printed.ptr - std::begin(digits))));

  interp::BatteryRecord* selected =
      Combo(kBatterySelector)->currentIndex() == 1 ? batteries_[1] : batteries_[0];
  double values[kScopeLineCount] = {kNoSample, kNoSample, kNoSample, kNoSample};
  if (selected != nullptr) {
    // One consistent reading of the record; unticked channels are not read and draw nothing.
    selected->WithLock([&](const interp::BatteryInfo& info) {
      if (showTemperature_) values[0] = static_cast<double>(info.temperature);
      if (showVoltage_) values[1] = static_cast<double>(info.voltage);
      if (showCurrent_) values[2] = static_cast<double>(info.current);
    });
  }
  if (showThrottle_) {
    const int bit = Combo(kThrottleBitSelector)->currentIndex();
    const bool set =
        bit >= 0 && bit < 32 && throttleStatus_ != nullptr && ((*throttleStatus_ >> bit) & 1u) != 0;
    values[3] = set ? kThrottleSet : kThrottleClear;
  }
  scope_->AppendPoints(values);

  if (Check(kLog)->isChecked() && log_.IsOpen()) {
    const interp::BatteryInfo battery1 =
        batteries_[0] != nullptr ? batteries_[0]->Snapshot() : interp::BatteryInfo(1);
    const interp::BatteryInfo battery2 =
        batteries_[1] != nullptr ? batteries_[1]->Snapshot() : interp::BatteryInfo(2);
    const std::error_code error = log_.WriteLine(formats::CurrentLogTime(), battery1, battery2);
    if (error) {
      log_.Close();
      StopLogging(
          QStringLiteral("Cannot write the log file %1:\n%2")
              .arg(QDir::toNativeSeparators(logPath_), QString::fromLocal8Bit(error.message())));
    }
  }
}

void CMonitor::OpenLog() {
  bool battery2Present = false;
  if (batteries_[1] != nullptr) {
    battery2Present =
        batteries_[1]->WithLock([](const interp::BatteryInfo& info) { return info.present; });
  }
  const std::error_code error = log_.Open(FilePath(logPath_), battery2Present);
  if (error) {
    StopLogging(
        QStringLiteral("Cannot open the log file %1:\n%2")
            .arg(QDir::toNativeSeparators(logPath_), QString::fromLocal8Bit(error.message())));
  }
}

void CMonitor::CloseLog() {
  if (!log_.IsOpen()) return;
  const std::error_code error = log_.Close();
  if (error) {
    gui::Prompts().MessageBox(
        this,
        QStringLiteral("Cannot write the log file %1:\n%2")
            .arg(QDir::toNativeSeparators(logPath_), QString::fromLocal8Bit(error.message())),
        gui::ApplicationName(), gui::BoxIcon::kWarning);
  }
}

void CMonitor::StopLogging(const QString& text) {
  // Logging is off for the rest of the run; sampling goes on.
  Check(kLog)->setChecked(false);
  gui::Prompts().MessageBox(this, text, gui::ApplicationName(), gui::BoxIcon::kWarning);
}

void CMonitor::OnPath() {
  const std::optional<QString> chosen =
      gui::Prompts().SaveFileName(this, logPath_, QStringLiteral(".log(*.log)"), QString());
  if (!chosen) return;
  logPath_ = *chosen;
  Edit(kLogPathEdit)->setText(logPath_);
}

void CMonitor::OnSave() {
  const std::optional<QString> chosen =
      gui::Prompts().SaveFileName(this, bitmapPath_, QStringLiteral(".bmp(*.bmp)"), QString());
  if (!chosen) return;
  bitmapPath_ = *chosen;
  // A name no image writer knows, or a folder that cannot be written, saves nothing and says
  // why in the box a report that cannot be written shows.
  const SnapshotResult result = scope_->SaveBitmap(bitmapPath_);
  if (result.ok()) return;
  const QString reason = result.status == SnapshotResult::Status::kWriteFailed ? result.detail
                         : result.status == SnapshotResult::Status::kNoWriter
                             ? QStringLiteral("No image format has this file name's extension.")
                             : result.Message();
  gui::Prompts().MessageBox(
      this, QStringLiteral("Cannot write the file \"%1\".\n%2").arg(bitmapPath_, reason),
      gui::ApplicationName());
}

void CMonitor::OnDropDownBattery() {
  QComboBox* selector = Combo(kBatterySelector);
  if (selector->count() >= 2 || batteries_[1] == nullptr) return;
  const bool present =
      batteries_[1]->WithLock([](const interp::BatteryInfo& info) { return info.present; });
  if (!present) return;
  selector->addItem(QStringLiteral("Battery 2"));
  selector->setCurrentIndex(0);
}

void CMonitor::OnScroll(int position) {
  scope_->SetScrollOffset(position);
  scope_->InvalidateCtrl(false);
}

void CMonitor::OnChannelClicked(int id) {
  const bool ticked = Check(id)->isChecked();
  switch (id) {
    case kShowTemperature:
      showTemperature_ = ticked;
      break;
    case kShowVoltage:
      showVoltage_ = ticked;
      break;
    case kShowCurrent:
      showCurrent_ = ticked;
      break;
    case kShowThrottle:
      showThrottle_ = ticked;
      break;
    default:
      return;
  }
  scope_->InvalidateCtrl(true);
}

void CMonitor::OnSetRange() {
  rangeDialog_->show();
  rangeDialog_->raise();
}

bool CMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit(kSamplingTime) && event->type() == QEvent::FocusOut && !validating_) {
    // The warning box takes the focus itself; one check per focus loss.
    validating_ = true;
    OnKillFocusSamplingTime();
    validating_ = false;
  } else if (watched == Combo(kBatterySelector) &&
             (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
    // Before the list opens, so a battery 2 found now is already in it.
    OnDropDownBattery();
  }
  return gui::TemplateDialog::eventFilter(watched, event);
}

void CMonitor::moveEvent(QMoveEvent* event) {
  gui::TemplateDialog::moveEvent(event);
  // A window shown after moves made while hidden gets one event with no change: not a move.
  if (event->pos() == event->oldPos()) return;
  const QRect monitorRect = frameGeometry();
  const Edges m = EdgesOf(monitorRect);
  const Edges main = EdgesOf(mainRect);
  const bool beside = main.top - kDockGap < m.top && m.top < main.bottom;
  if (std::abs(m.left - main.right) <= kDockDistance && beside) {
    dockMode = 1;
  } else if (std::abs(m.right - main.left) <= kDockDistance && beside) {
    dockMode = 2;
  } else {
    dockMode = 0;
  }
  PlaceDocked(monitorRect);
}

void CMonitor::DockToMain() { PlaceDocked(frameGeometry()); }

void CMonitor::PlaceDocked(const QRect& monitorRect) {
  const Edges main = EdgesOf(mainRect);
  if (dockMode == 1) {
    move(main.right + kDockGap, main.top);
  } else if (dockMode == 2) {
    move(main.left - (kDockGap + 1) - monitorRect.width(), main.top);
  }
}

}  // namespace monitor

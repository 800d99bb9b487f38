#include "app/packwatch_dlg.h"

#include "app/battery_panel.h"
#include "app/report_saving.h"
#include "formats/health_table.h"
#include "gui/artwork.h"
#include "gui/dialog_units.h"
#include "gui/hot_key.h"
#include "gui/picture.h"
#include "gui/prompts.h"
#include "gui/screen.h"
#include "interp/number_text.h"
#include "monitor/monitor_window.h"
#include "powerwiz/power_wiz_window.h"
#include "resources/templates/dialog_templates.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QStyle>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace app {

namespace {
constexpr int kTimerPeriodMs = 500;  // timer 5
constexpr int kHotKeyId = 127;
// Above this many screen pixels the EC labels use a 10-point font.
constexpr long kLargeScreenPixels = 3225600;
// 1680 × 1050, the screen the layout's proportions were drawn for.
constexpr float kReferenceScreenPixels = 1764000.0f;

QString Wide(const std::wstring& text) { return QString::fromStdWString(text); }

// The EC labels: red text in the label font. Their rectangles were drawn for the dialog font;
// they grow to the label font's line height so the larger digits are not cut off.
void PaintRed(QLabel* label, const QFont& font) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
  label->setPalette(palette);
  label->setFont(font);
  label->resize(label->width(), std::max(label->height(), QFontMetrics(font).height()));
}
}  // namespace

CPackwatchDlg::CPackwatchDlg(session::SessionOptions options)
    : gui::TemplateDialog(resources::MainWindowTemplate()), session_(*this, options) {
  timer_.setInterval(kTimerPeriodMs);
  connect(&timer_, &QTimer::timeout, this, &CPackwatchDlg::OnTimer);
  connect(PictureControl(1006), &gui::Picture::clicked, this, &CPackwatchDlg::OnToggleBatteryCount);
  connect(PictureControl(1007), &gui::Picture::clicked, this, &CPackwatchDlg::OnToggleBatteryCount);
  connect(PictureControl(1002), &gui::Picture::clicked, this, &CPackwatchDlg::OnInformation);
  connect(PictureControl(1016), &gui::Picture::clicked, this, &CPackwatchDlg::OnShowMonitor);
  connect(PictureControl(1013), &gui::Picture::clicked, this, &CPackwatchDlg::OnShowPowerWiz);
  connect(PictureControl(1015), &gui::Picture::clicked, this, &CPackwatchDlg::OnSaveReport);
  // A double click on 1014 does nothing.
  connect(Button(1010), &QPushButton::clicked, this, &CPackwatchDlg::ReadEcByte);
  connect(Button(1011), &QPushButton::clicked, this, &CPackwatchDlg::WriteEcByte);
}

CPackwatchDlg::~CPackwatchDlg() { OnDestroy(); }

bool CPackwatchDlg::OnInitDialog() {
  // Icon and the EC labels' red font: the window's own look, which needs no hardware.
  icon_ = QIcon(gui::LoadBitmap(128, QSize(64, 64)));
  setWindowIcon(icon_);
  labelFont_ = gui::DialogFont("Arial", 11);
  PaintRed(Label(1000), labelFont_);
  PaintRed(Label(1001), labelFont_);

  // Single instance: two programs would drive the same EC and write the same library copies.
  if (!session_.AcquireSingleInstance()) {
    gui::Prompts().MessageBox(this, QStringLiteral("Program is Running"),
                              QStringLiteral("Warning"));
    StartupFailed();
    return false;
  }
  // Probe the backends: load the libraries and ask whether the EC answers over I2C. Without a
  // way to the EC there is nothing to show.
  if (shutdownRequested_ || !session_.ProbeBackends()) {
    StartupFailed();
    return false;
  }
  // Start the worker: it chooses the backend itself, because what it makes there (the ACPI
  // wrapper) must be used and destroyed on the thread that made it.
  if (shutdownRequested_ || !session_.StartWorker()) {
    StartupFailed();
    return false;
  }
  // Check the EC's identity: the address tables fit the maker's ECs only, so any other EC is
  // refused before a battery value is read.
  if (shutdownRequested_ || !CheckEcIdentity()) {
    StartupFailed();
    return false;
  }
  // Child windows: the panels read their set-points through the backend just chosen.
  CreateChildWindows();
  // The run loop: every tick asks the worker for a refresh.
  timer_.start();
  // The health table last, once the panels that show its verdicts exist.
  LoadHealthTable();
  return true;
}

void CPackwatchDlg::StartupFailed() {
  startupFailed_ = true;
  hide();
  OnDestroy();
}

bool CPackwatchDlg::CheckEcIdentity() {
  const session::EcIdentity identity = session_.CheckEcIdentity();
  if (!identity.valid) {
    gui::Prompts().MessageBox(this, Wide(identity.failureText), gui::ApplicationName());
    return false;
  }
  setWindowTitle(QString::fromLatin1(kProgramTitle));
  Label(1001)->setText(Wide(identity.versionText));
  Label(1000)->setText(Wide(identity.chipLabel));
  machineText_ = QString::fromStdString(session::DescribeMachine(session_.machine()));
  twoBatteryView_ = false;
  monitorCreated_ = false;
  panelFrames_[0] = Frame(1017);
  panelFrames_[1] = Frame(1018);
  return true;
}

void CPackwatchDlg::CreateChildWindows() {
  CreateBatteryPanel(0);
  CreateBatteryPanel(1);
  if (!wiz_) wiz_ = std::make_unique<powerwiz::CWiz>();
  wiz_->SetData(&session_.powerWizData());
  PictureControl(1014)->hide();
  // The host has no S3/D3 readings to show.
  if (session_.IsHost()) PictureControl(1013)->setEnabled(false);
  CreateMonitor();
  hotKey_ = std::make_unique<gui::HotKey>(this);
  connect(hotKey_.get(), &gui::HotKey::activated, this, &CPackwatchDlg::OnHotKey);
  hotKey_->Register(kHotKeyId, Qt::Key_Q);
  CreateStatusBar();
  LayoutWindow();
  SetUpToolTips();
}

void CPackwatchDlg::CreateBatteryPanel(int index) {
  panels_[index].reset();
  auto panel = std::make_unique<CBat>(panelFrames_[index]);
  panel->show();
  panelFrames_[index]->resize(panel->size());
  panel->SetRecord(&session_.record(index));
  panel->SetTitle(QStringLiteral("Battry %1").arg(index + 1));
  // Read into both the requested and the written words, so nothing is sent until the user
  // changes a set-point.
  session_.InitThrottleSetPoints(index);
  panel->ShowThrottleSetPoints();
  // Fixed once the worker chose the backend; the panels read it at every refresh.
  cycleCountReadable_ = session_.cycleCountReadable();
  panel->SetCycleCountReadable(&cycleCountReadable_);
  panel->ApplyPresence();
  panels_[index] = std::move(panel);
}

void CPackwatchDlg::CreateMonitor() {
  if (!monitor_) monitor_ = std::make_unique<monitor::CMonitor>();
  monitor_->SetThrottleStatus(&monitorLink_.throttleStatus);
  monitor_->SetBatteries(&session_.record(0), &session_.record(1));
  monitor_->mainRect = frameGeometry();
  monitorCreated_ = true;
}

void CPackwatchDlg::CreateStatusBar() {
  statusBar_ = new gui::StatusBar(this);
  const int clientWidth = width();
  const int half = clientWidth / 2;
  if (session_.cycleCountReadable()) {
    statusBar_->SetIndicators({101, 102, 103, 104});
    statusBar_->SetPaneInfo(0, 101, static_cast<int>(half * 0.3));
    statusBar_->SetPaneInfo(1, 102, static_cast<int>(half * 0.7));
    statusBar_->SetPaneInfo(2, 103, static_cast<int>(half * 0.3));
    statusBar_->SetPaneInfo(3, 104, static_cast<int>(half * 0.7));
    statusBar_->SetPaneText(0, QStringLiteral("Battery1 status"));
  } else {
    statusBar_->SetIndicators({101});
    statusBar_->SetPaneInfo(0, 101, clientWidth);
    statusBar_->SetPaneText(0, QStringLiteral("Read cycle count is unsupported"));
  }
  statusBar_->Reposition();
  statusBar_->SetBarFont(gui::DialogFont("Arial", 9));
  statusBar_->SetMachineText(machineText_);
  statusBar_->show();
}

void CPackwatchDlg::UpdateStatusBar() {
  if (!session_.cycleCountReadable() || statusBar_ == nullptr) return;
  statusBar_->SetPaneText(1, panels_[0] ? panels_[0]->HealthText() : QString());
  if (twoBatteryView_) {
    statusBar_->SetPaneText(2, QStringLiteral("Battery2 status"));
    statusBar_->SetPaneText(3, panels_[1] ? panels_[1]->HealthText() : QString());
  } else {
    statusBar_->SetPaneText(2, QString());
    statusBar_->SetPaneText(3, QString());
  }
}

void CPackwatchDlg::LayoutWindow() {
  // Scale: the layout was drawn for a 1680 x 1050 screen and grows with the square root of the
  // screen's pixels, in single precision so sizes round as the drawn layout's did. A large
  // screen also gets the larger label font.
  const QSize screen = gui::ScreenSize();
  const long screenPixels = static_cast<long>(screen.width()) * screen.height();
  const float s = std::sqrt(static_cast<float>(screenPixels) / kReferenceScreenPixels);
  if (screenPixels > kLargeScreenPixels) {
    labelFont_ = gui::DialogFont("Arial", 10);
    PaintRed(Label(1000), labelFont_);
    PaintRed(Label(1001), labelFont_);
  }
  // Pictures: the information picture small, the tool pictures large, at the scaled sizes.
  const int small = static_cast<int>(s * 25.0f);
  const int large = static_cast<int>(s * 45.0f);
  PictureControl(1002)->SetBitmap(135, QSize(small, small));
  PictureControl(1016)->SetBitmap(138, QSize(large, large));
  PictureControl(1013)->SetBitmap(140, QSize(large, large));
  PictureControl(1015)->SetBitmap(139, QSize(large, large));
  // Margins: the layout's gaps of 15 and 7 units at this scale.
  const int g15 = static_cast<int>(s * 15.0f);
  const int g7 = static_cast<int>(s * 7.0f);
  // Information picture: right of the EC revision label, one scaled gap apart.
  const QRect revision = Label(1001)->geometry();
  QWidget* information = Control(1002);
  information->move(
      static_cast<int>(static_cast<float>(revision.x() + revision.width()) + s * 15.0f),
      revision.y());
  // Battery frames: below the EC RAM box, battery 2's under battery 1's.
  const QRect write = Control(1011)->geometry();
  const int writeBottom = write.y() + write.height();
  QWidget* upperFrame = Control(1017);
  QWidget* lowerFrame = Control(1018);
  upperFrame->move(g7, writeBottom + g15);
  lowerFrame->move(g7, upperFrame->y() + upperFrame->height());
  // Battery 2's frame shows in the two-battery view only; the window ends below the last frame
  // shown.
  lowerFrame->setVisible(twoBatteryView_);
  QWidget* bottomFrame = twoBatteryView_ ? lowerFrame : upperFrame;
  // Battery-count picture: centred in the room between the information picture and the panel's
  // AC picture, whatever width the panel took on this screen.
  int panelPictureRight = upperFrame->x() + upperFrame->width();
  if (panels_[0]) {
    QWidget* acPicture = panels_[0]->Control(1044);
    panelPictureRight = acPicture->mapTo(this, QPoint(acPicture->width(), 0)).x();
  }
  const int informationRight = information->x() + information->width();
  const float d = static_cast<float>(panelPictureRight - informationRight);
  QWidget* toggle = Control(1006);
  toggle->setGeometry(static_cast<int>(static_cast<float>(informationRight) + 0.12f * d), g15 / 2,
                      static_cast<int>(0.75f * d + static_cast<float>(g15)), writeBottom / 2);
  // The second battery-count picture: the same size, just below the first; the view's toggle
  // shows or hides it.
  QWidget* toggleBelow = Control(1007);
  toggleBelow->setGeometry(toggle->x(), toggle->y() + toggle->height() + g15 / 3, toggle->width(),
                           toggle->height());
  // Both battery-count bitmaps drawn at the pictures' new size, so they are not stretched.
  const QSize toggleSize = toggle->size();
  PictureControl(1006)->SetBitmap(136, toggleSize);
  PictureControl(1007)->SetBitmap(136, toggleSize);
  // Window size: around everything placed above, with scaled margins (the outer size, caption
  // and borders included).
  const int right = std::max(panelPictureRight, toggle->x() + toggle->width());
  layoutWindowSize_ = QSize(
      static_cast<int>(static_cast<float>(right) + s * 28.0f),
      static_cast<int>(s * 70.0f + static_cast<float>(bottomFrame->y() + bottomFrame->height())));
  const QSize decoration = WindowDecoration();
  resize(layoutWindowSize_ - decoration);
  // Status bar: back to the bottom edge the resize just moved.
  if (statusBar_ != nullptr) statusBar_->Reposition();
}

QSize CPackwatchDlg::WindowDecoration() const {
  const QSize measured = frameGeometry().size() - geometry().size();
  if (isVisible() && !measured.isEmpty()) return measured;
  // Before the window manager framed it: a caption and thin borders.
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2;
  return QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
}

void CPackwatchDlg::SetUpToolTips() {
  toolTip_.Activate(true);
  toolTip_.SetTipTextColor(QColor(0, 0, 255));
  toolTip_.SetDelayTime(300);
  toolTip_.AddTool(Control(1006), QStringLiteral("One Battery or Two Battery"));
  toolTip_.AddTool(Control(1007), QStringLiteral("One Battery or Two Battery"));
  toolTip_.AddTool(Control(1016), QStringLiteral("Show Monitor"));
  toolTip_.AddTool(Control(1002), QStringLiteral("Show Packwatch Information"));
  toolTip_.AddTool(Control(1013), QStringLiteral("Show Power Wiz"));
  toolTip_.AddTool(Control(1014), QStringLiteral("ZYL Function Not Ready"));
  toolTip_.AddTool(Control(1015), QStringLiteral("Save LOG"));
}

void CPackwatchDlg::LoadHealthTable() {
  const formats::HealthTableLoad load = formats::LoadHealthTable(session_.record(0));
  if (load.truncated) {
    std::fprintf(
        stderr, "Packwatch: %s is longer than %zu bytes; only its first %zu bytes are read\n",
        formats::kHealthFileName, formats::kHealthFileReadLimit, formats::kHealthFileReadLimit);
  }
  if (load.ShouldReportInvalidArgument()) gui::ShowInvalidArgumentError(this);
}

void CPackwatchDlg::OnTimer() {
  ++tickCount_;
  session_.RequestRefresh();
  // What the worker read with its last refresh: the tick never waits for the EC.
  session_.ReadPowerWizData();
  if (wiz_) wiz_->RefreshPowerWiz();
  UpdateStatusBar();
  monitorLink_.throttleStatus = session_.ThrottleStatus();
}

void CPackwatchDlg::OnToggleBatteryCount() {
  if (!twoBatteryView_) {
    Control(1007)->show();
    twoBatteryView_ = true;
  } else {
    Control(1007)->hide();
    twoBatteryView_ = false;
  }
  LayoutWindow();
}

void CPackwatchDlg::OnInformation() {
  gui::Prompts().MessageBox(this, QString::fromLatin1(kProgramTitle),
                            QStringLiteral("Packwatch Information"));
}

void CPackwatchDlg::OnShowMonitor() {
  if (monitor_) monitor_->showNormal();
}

void CPackwatchDlg::OnShowPowerWiz() {
  if (wiz_) wiz_->showNormal();
}

void CPackwatchDlg::OnSaveReport() {
  const std::time_t now = std::time(nullptr);
  std::tm localTime{};
  localtime_r(&now, &localTime);
  SaveReport(this, session_.Snapshot(0), session_.Snapshot(1), session_.powerWizData(), localTime);
}

void CPackwatchDlg::OnHotKey(int id) {
  if (id != kHotKeyId) return;
  const std::uint32_t driverMode = session_.ecDriverMode();
  const QString text = driverMode == 1 ? QStringLiteral("IoPort")
                                       : QString::asprintf("WMI Buffer address %X", driverMode);
  gui::Prompts().MessageBox(this, text, gui::ApplicationName());
}

void CPackwatchDlg::ReadEcByte() {
  const std::uint32_t address = interp::ParseHexSaturating(Edit(1008)->text().toStdWString());
  if (address > 0xFFFF) {
    gui::Prompts().MessageBox(this, QStringLiteral("Address Over 0xFFFF !!"),
                              gui::ApplicationName());
    Edit(1009)->setText(QStringLiteral("0x0"));
    Edit(1008)->setText(QStringLiteral("0x0"));
    return;
  }
  const session::EcAccess read = session_.ReadEc(address);
  if (!read.ok) {
    gui::Prompts().MessageBox(this, QString::fromStdString(read.error), gui::ApplicationName());
    Edit(1009)->setText(QStringLiteral("0x0"));
    return;
  }
  Edit(1008)->setText(QString::asprintf("0x%04X", address));
  Edit(1009)->setText(QString::asprintf("0x%02X", read.value));
}

void CPackwatchDlg::WriteEcByte() {
  const std::uint32_t address = interp::ParseHexSaturating(Edit(1008)->text().toStdWString());
  if (address > 0xFFFF) {
    gui::Prompts().MessageBox(this, QStringLiteral("Address Over 0xFFFF !!"),
                              gui::ApplicationName());
    Edit(1008)->setText(QStringLiteral("0x0"));
    return;
  }
  const std::uint32_t value = interp::ParseHexSaturating(Edit(1009)->text().toStdWString());
  if (value > 0xFF) {
    gui::Prompts().MessageBox(this, QStringLiteral("Value Over 0xFF !!"), gui::ApplicationName());
    Edit(1009)->setText(QStringLiteral("0x0"));
    return;
  }
  const session::EcAccess written = session_.WriteEc(address, static_cast<std::uint8_t>(value));
  if (!written.ok) {
    gui::Prompts().MessageBox(this, QString::fromStdString(written.error), gui::ApplicationName());
    return;
  }
  Edit(1008)->setText(QString::asprintf("0x%X", address));
  Edit(1009)->setText(QString::asprintf("0x%X", value));
}

bool CPackwatchDlg::PreTranslateKey(QKeyEvent* event, QWidget* target) {
  QLineEdit* address = Edit(1008);
  QLineEdit* value = Edit(1009);
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (target == address) {
      ReadEcByte();
    } else if (target == value) {
      WriteEcByte();
    }
    return true;  // Enter never closes the window
  }
  if (gui::IsEditingKey(key)) return false;
  if (gui::IsTabKey(key)) {
    gui::AlternateFocus(target, address, value);
    return true;
  }
  // Hexadecimal digits, X, and the keypad digits (the same key codes) go to the control.
  const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
  const bool hexLetter = key >= Qt::Key_A && key <= Qt::Key_F;
  return !(digit || hexLetter || key == Qt::Key_X);
}

void CPackwatchDlg::moveEvent(QMoveEvent* event) {
  gui::TemplateDialog::moveEvent(event);
  DockMonitor();
}

void CPackwatchDlg::DockMonitor() {
  if (!monitorCreated_ || !monitor_) return;
  monitor_->mainRect = frameGeometry();
  monitor_->DockToMain();
}

void CPackwatchDlg::BatteryRefreshed(int index) {
  // Stands for the panel's refresh message: queued, never blocking the worker.
  uiQueue_.Post([this, index] {
    if (index >= 0 && index < 2 && panels_[index]) panels_[index]->Refresh();
  });
}

void CPackwatchDlg::ShowMessage(std::wstring text, std::wstring caption, bool ownedByMainWindow) {
  if (QThread::currentThread() == thread()) {
    gui::Prompts().MessageBox(ownedByMainWindow ? this : nullptr, Wide(text), Wide(caption));
    return;
  }
  // The worker waits for the answer; the box is opened without a nested event loop, so the
  // queue keeps draining and a close request is served while it is up.
  const std::shared_ptr<WorkerBoxes> boxes = workerBoxes_;
  auto answered = std::make_shared<bool>(false);
  QWidget* owner = ownedByMainWindow ? this : nullptr;
  uiQueue_.Post([boxes, answered, owner, text = Wide(text), caption = Wide(caption)] {
    gui::Prompts().OpenMessageBox(owner, text, caption, gui::BoxIcon::kNone, [boxes, answered] {
      std::lock_guard<std::mutex> lock(boxes->mutex);
      *answered = true;
      boxes->changed.notify_all();
    });
  });
  std::unique_lock<std::mutex> lock(boxes->mutex);
  boxes->changed.wait(lock, [&] { return *answered || boxes->released; });
}

void CPackwatchDlg::ReleaseWaitingMessages() {
  {
    std::lock_guard<std::mutex> lock(workerBoxes_->mutex);
    workerBoxes_->released = true;
    workerBoxes_->changed.notify_all();
  }
  uiQueue_.Close();
  gui::Prompts().DismissAll();
}

void CPackwatchDlg::OnTerminationRequested() {
  // Whatever box is open (the worker's, the window's own, one of the start-up) is dismissed and
  // the waiting worker released, so the ordered shutdown always runs.
  shutdownRequested_ = true;
  ReleaseWaitingMessages();
  close();
}

void CPackwatchDlg::OnDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // Stop the worker, then close the queue: nothing reads the EC during the shutdown, and nothing
  // the worker queued runs afterwards.
  session_.StopWorker();
  uiQueue_.Close();
  // Stop the timer: no tick asks the stopped worker for a refresh.
  timer_.stop();
  // Unload the EC driver and release the ACPI library: the worker, their last user, has ended.
  session_.UnloadEcDriver();
  session_.ReleaseAcpiLibrary();
  // Release the hot key: Ctrl+Q belongs to the system again.
  hotKey_.reset();
  // Destroy the child windows: they point into the session's records and figures.
  panels_[0].reset();
  panels_[1].reset();
  wiz_.reset();
  monitor_.reset();
  monitorCreated_ = false;
  // Free the backend's accessor and battery object, which no window or worker calls any more.
  session_.FreeBackend();
  // Then the libraries, deleting the copies this run wrote.
  session_.ReleaseLibraries();
}

}  // namespace app

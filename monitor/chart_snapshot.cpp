/*
 * Renders and saves a chart picture with a text band above it, and turns the result into a message
 * line. RenderSnapshot draws the band and the client image into one picture. WriteSnapshot picks
 * the writer format from the file's extension and writes the picture atomically. Any failure is
 * described in the returned SnapshotResult.
 */
#include "monitor/chart_snapshot.h"

#include "monitor/oscope_ctrl.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

namespace monitor {

QString SnapshotResult::Message() const {
  switch (status) {
    case Status::kSaved:
      return QStringLiteral("Saved %1").arg(path);
    case Status::kNoPicture:
      return QStringLiteral("The chart has no picture to save.");
    case Status::kNoWriter:
      // For kNoWriter the message shows the whole path, not the extension kept in detail.
      return QStringLiteral("No image format for the file name %1").arg(path);
    case Status::kWriteFailed:
      return QStringLiteral("Cannot write %1: %2").arg(path, detail);
  }
  return {};
}

QString SnapshotBandText(const QDateTime& when, int samplingTenths) {
  const QDate date = when.date();
  const QTime time = when.time();
  // The date fields are not zero-padded while the time fields are two digits; a samplingTenths of
  // 5 prints "10s/1Grid".
  return QString::asprintf("%d-%d-%d    %02d:%02d:%02d    %ds/1Grid        PKWT by Norvane FW EC",
                           date.year(), date.month(), date.day(), time.hour(), time.minute(),
                           time.second(), 2 * samplingTenths);
}

QByteArray SnapshotFormatFor(const QString& path) {
  // Only the file-name part counts: a dot in a folder name is no extension.
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  // "chart" has no extension and "chart." has an empty one, and both give an empty format.
  if (dot < 0) return {};
  const QString extension = name.mid(dot + 1);
  if (extension.isEmpty()) return {};
  for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
    // The match ignores case, so "chart.PNG" picks the "png" writer.
    if (QString::fromLatin1(format).compare(extension, Qt::CaseInsensitive) == 0) return format;
  }
  return {};
}

QImage RenderSnapshot(const QImage& client, const QDateTime& when, int samplingTenths) {
  QImage picture(client.width(), client.height() + kSnapshotBandHeight, QImage::Format_RGB888);
  // A picture that cannot be allocated, for example when the client image is zero wide, comes back
  // null, and WriteSnapshot then reports kNoPicture.
  if (picture.isNull()) return picture;
  picture.fill(Qt::black);
  QPainter painter(&picture);
  // The client image goes below the band, so its row 0 lands on picture row 20.
  painter.drawImage(0, kSnapshotBandHeight, client);
  const QString band = SnapshotBandText(when, samplingTenths);
  const QFont font = COScopeCtrl::SurfaceFont();
  const QFontMetrics metrics(font);
  // The clip keeps the text from spilling onto the chart when the font is taller than the band.
  painter.setClipRect(0, 0, picture.width(), kSnapshotBandHeight);
  painter.setFont(font);
  painter.fillRect(QRect(0, 3, metrics.horizontalAdvance(band), metrics.height()), Qt::black);
  painter.setPen(QColor(255, 255, 255));
  // The baseline sits at 3 plus the ascent, so the top of the text lines up with the black box
  // that starts at row 3.
  painter.drawText(QPoint(0, 3 + metrics.ascent()), band);
  return picture;
}

SnapshotResult WriteSnapshot(const QImage& picture, const QString& path) {
  SnapshotResult result;
  result.path = path;
  // A null picture keeps the default kNoPicture status.
  if (picture.isNull()) return result;
  const QByteArray format = SnapshotFormatFor(path);
  if (format.isEmpty()) {
    result.status = SnapshotResult::Status::kNoWriter;
    result.detail = QFileInfo(path).suffix();
    return result;
  }
  // Through a new file renamed into place: a failed write leaves the previous picture alone.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    result.status = SnapshotResult::Status::kWriteFailed;
    result.detail = file.errorString();
    return result;
  }
  QImageWriter writer(&file, format);
  if (!writer.write(picture)) {
    // Cancelling makes the save file drop the partial temporary file instead of renaming it over
    // the target.
    file.cancelWriting();
    result.status = SnapshotResult::Status::kWriteFailed;
    result.detail = writer.errorString();
    return result;
  }
  // Only commit renames the new file into place, and it can still fail at this step.
  if (!file.commit()) {
    result.status = SnapshotResult::Status::kWriteFailed;
    result.detail = file.errorString();
    return result;
  }
  result.status = SnapshotResult::Status::kSaved;
  return result;
}

}  // namespace monitor

// The chart picture saved by the monitor's Save button: a 20-pixel band with the date, time and
// grid time scale above a copy of the chart's client area, written by the image writer that the
// file name's extension chooses.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QDateTime;

namespace monitor {

inline constexpr int kSnapshotBandHeight = 20;

struct SnapshotResult {
  enum class Status {
    kSaved,
    kNoPicture,    // the chart has no window or no images yet
    kNoWriter,     // no installed image writer lists the extension (or there is none)
    kWriteFailed,  // the writer could not write the file
  };
  Status status = Status::kNoPicture;
  QString path;
  QString detail;  // the writer's error text for kWriteFailed, the extension for kNoWriter

  bool ok() const { return status == Status::kSaved; }
  // One line a window can show in a message box.
  QString Message() const;
};

// "%d-%d-%d    %02d:%02d:%02d    %ds/1Grid        PKWT by Norvane FW EC" with 2 x samplingTenths.
QString SnapshotBandText(const QDateTime& when, int samplingTenths);

// The writer format for the extension of the file-name part (from its last dot), compared
// without case with the formats the installed writers list; empty when none lists it.
QByteArray SnapshotFormatFor(const QString& path);

// clientWidth x (clientHeight + 20), 24 bits per pixel: the band text in white on black at
// (0, 3), the client picture from row 20.
QImage RenderSnapshot(const QImage& client, const QDateTime& when, int samplingTenths);

SnapshotResult WriteSnapshot(const QImage& picture, const QString& path);

}  // namespace monitor

// The chart picture: size, band, pixels from the chart's own images, and the writer chosen by
// the file name's extension.
#include "monitor/chart_snapshot.h"
#include "monitor/oscope_ctrl.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace monitor {
namespace {

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    chart = std::make_unique<COScopeCtrl>();
    chart->SetAxisFlags({&on, &on, &on, &on});
    // The window is 6 pixels wider and taller than the 420 x 260 client; the tests below depend on
    // that client size.
    ASSERT_TRUE(chart->Create(&parent, QRect(0, 0, 426, 266)));  // client 420 x 260
    chart->SetRange(0, 50);
    chart->SetLineRange(0, 0, 50);
    chart->SetLineRange(1, 0, 20000);
    chart->SetLineRange(2, -2000, 3000);
    chart->SetLineRange(3, 0, 50);
    // 120 samples fill the plot with a temperature wobble, a falling voltage and current and
    // throttle switching every 15 samples, so the picture has content to compare.
    for (int i = 0; i < 120; ++i) {
      const double values[4] = {20.0 + i % 7, 12000.0 - 10 * i, i % 30 < 15 ? -1500.0 : 800.0,
                                i % 30 < 15 ? 15.0 : 5.0};
      chart->AppendPoints(values);
    }
  }

  QString Path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

  const QDateTime when{QDate(2024, 3, 5), QTime(9, 4, 3)};
  QTemporaryDir folder;
  bool on = true;
  // Declared before chart, so it is destroyed after it, since members are destroyed in reverse
  // order.
  QWidget parent;
  std::unique_ptr<COScopeCtrl> chart;
};

TEST(SnapshotBand, TextForAFixedTime) {
  const QDateTime when(QDate(2024, 3, 5), QTime(9, 4, 3));
  // The grid label is twice the sampling value passed in (5 gives 10s, 600 gives 1200s); the date
  // is unpadded while the time is zero-padded.
  EXPECT_EQ(SnapshotBandText(when, 5),
            QStringLiteral("2024-3-5    09:04:03    10s/1Grid        PKWT by Norvane FW EC"));
  EXPECT_EQ(SnapshotBandText(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 0)), 600),
            QStringLiteral("2023-12-31    23:59:00    1200s/1Grid        PKWT by Norvane FW EC"));
}

TEST(SnapshotBand, WriterFromTheFileNamesExtension) {
  struct Case {
    const char* path;
    const char* format;  // empty: no file
  };
  // Only the last path component's extension counts, in any letter case: a dot in a directory
  // name, a trailing dot or an unknown extension gives no writer.
  for (const Case& c :
       {Case{"/tmp/chart.bmp", "bmp"}, Case{"/tmp/chart.PNG", "png"}, Case{"/tmp/Chart.Bmp", "bmp"},
        Case{"/tmp/a.b/chart", ""}, Case{"/tmp/chart", ""}, Case{"/tmp/chart.", ""},
        Case{"/tmp/chart.xyz", ""}, Case{"/tmp/x.png/chart.bmp", "bmp"}}) {
    EXPECT_EQ(SnapshotFormatFor(QString::fromLatin1(c.path)), QByteArray(c.format)) << c.path;
  }
}

TEST_F(SnapshotTest, PictureIsTheBandOverWhatPaintShows) {
  chart->SetSamplingTenths(5);
  chart->SetScrollOffset(40);
  const QImage client = chart->ComposeClient();
  const QImage picture = RenderSnapshot(client, when, chart->samplingTenths());
  // 280 rows are the 20-row band stacked over the 260-row client.
  ASSERT_EQ(picture.size(), QSize(420, 280));
  EXPECT_EQ(picture.depth(), 24);
  // Rows 20.. are the client as painted (with its scroll offset), pixel for pixel.
  EXPECT_EQ(picture.copy(0, 20, 420, 260).convertToFormat(QImage::Format_RGB32), client);
  // The band: white text on black from (0, 3), black everywhere else.
  const QString text =
      QStringLiteral("2024-3-5    09:04:03    10s/1Grid        PKWT by Norvane FW EC");
  const QFont font = COScopeCtrl::SurfaceFont();
  const QFontMetrics metrics(font);
  QImage band(420, 20, QImage::Format_RGB32);
  band.fill(Qt::black);
  {
    QPainter painter(&band);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPoint(0, 3 + metrics.ascent()), text);
  }
  EXPECT_EQ(picture.copy(0, 0, 420, 20).convertToFormat(QImage::Format_RGB32), band);
  int white = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 420; ++x) white += picture.pixel(x, y) == 0xffffffffu;
  }
  // Guards against a band that matches only because both it and the reference drew no text.
  EXPECT_GT(white, 200);
}

TEST_F(SnapshotTest, BmpFileIs24BitsAndHoldsThePicture) {
  const SnapshotResult result = chart->SaveBitmap(Path("chart.bmp"), when);
  ASSERT_TRUE(result.ok()) << result.Message().toStdString();
  QFile file(Path("chart.bmp"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // 54 bytes is the 14-byte file header plus the 40-byte info header whose fields are read below.
  ASSERT_GT(bytes.size(), 54);
  EXPECT_EQ(bytes.left(2), QByteArray("BM"));
  // Reads two little-endian bytes, enough for these fields because 420 and 280 fit in 16 bits.
  const auto word = [&bytes](int at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  };
  EXPECT_EQ(word(18), 420);  // width
  EXPECT_EQ(word(22), 280);  // height
  EXPECT_EQ(word(28), 24);   // bits per pixel
  EXPECT_EQ(word(30), 0);    // uncompressed
  const QImage read(Path("chart.bmp"));
  // The 10 must equal the sampling value the fixture's chart holds, since SaveBitmap renders with
  // the chart's own value.
  EXPECT_EQ(read.convertToFormat(QImage::Format_RGB888),
            RenderSnapshot(chart->ComposeClient(), when, 10));
}

TEST_F(SnapshotTest, PngByExtensionAndNoFileWithoutOne) {
  EXPECT_TRUE(chart->SaveBitmap(Path("chart.PNG"), when).ok());
  EXPECT_EQ(QImageReader(Path("chart.PNG")).format(), QByteArray("png"));
  EXPECT_EQ(QImage(Path("chart.PNG")).size(), QSize(420, 280));

  // With no extension or an unknown one, nothing is written, so the folder holds only the PNG at
  // the end.
  const SnapshotResult none = chart->SaveBitmap(Path("chart"), when);
  EXPECT_EQ(none.status, SnapshotResult::Status::kNoWriter);
  EXPECT_FALSE(QFile::exists(Path("chart")));
  const SnapshotResult unknown = chart->SaveBitmap(Path("chart.xyz"), when);
  EXPECT_EQ(unknown.status, SnapshotResult::Status::kNoWriter);
  EXPECT_FALSE(QFile::exists(Path("chart.xyz")));
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"chart.PNG"});
}

TEST_F(SnapshotTest, FailuresAreReported) {
  // The subdirectory does not exist, so the write itself fails after the picture is rendered.
  const SnapshotResult unwritable = chart->SaveBitmap(Path("missing/chart.bmp"), when);
  EXPECT_EQ(unwritable.status, SnapshotResult::Status::kWriteFailed);
  EXPECT_FALSE(unwritable.Message().isEmpty());

  // A chart whose Create was never called has no client image, so it reports kNoPicture before any
  // file is opened.
  COScopeCtrl notCreated;
  EXPECT_EQ(notCreated.SaveBitmap(Path("never.bmp"), when).status,
            SnapshotResult::Status::kNoPicture);
  EXPECT_FALSE(QFile::exists(Path("never.bmp")));
}

}  // namespace
}  // namespace monitor

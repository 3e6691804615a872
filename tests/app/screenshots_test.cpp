// touch-utility --screenshot: one picture per page of every view, at the views' sizes, from a
// run against the simulator that ends by itself.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "support/emulator.h"

namespace touch::test {
namespace {

TEST(Screenshots, EveryViewsPagesArePictured) {
  TOUCH_SKIP_WHERE_QPROCESS_CANNOT_START();
  QTemporaryDir dir;
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  program.start(TOUCH_UTILITY_PATH,
                {"--sim", dir.filePath("flash.bin"), "--screenshot", dir.filePath("shots")});
  ASSERT_TRUE(program.waitForFinished(60000)) << "touch-utility --screenshot did not end";
  ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
  const QByteArray err = program.readAllStandardError();
  EXPECT_EQ(program.exitCode(), 0) << err.left(2000).toStdString();
  EXPECT_NE(err.indexOf("OUT 02"), -1) << "the engineering view's pictures show a traced read";

  struct Picture {
    const char* file;
    QSize size;  // the view's page control (the status line adds to the height); empty:
                 // whatever the screen gives the maximised engineering window
  };
  const Picture pictures[] = {
      {"standard-general.png", {400, 640}},
      {"standard-performance.png", {400, 640}},
      {"standard-second-display.png", {400, 640}},
      {"compact.png", {600, 430}},
      {"engineering-performance.png", {}},
      {"engineering-sensor-y.png", {}},
      {"engineering-sensor-x.png", {}},
      {"engineering-switch.png", {}},
      {"station.png", {}},
  };
  for (const Picture& picture : pictures) {
    const QImage image(QDir(dir.filePath("shots")).filePath(picture.file));
    ASSERT_FALSE(image.isNull()) << picture.file;
    if (!picture.size.isEmpty()) {
      EXPECT_EQ(image.width(), picture.size.width()) << picture.file;
      EXPECT_GT(image.height(), picture.size.height()) << picture.file;
      EXPECT_LT(image.height(), picture.size.height() + 60) << picture.file;
    }
  }
}

}  // namespace
}  // namespace touch::test

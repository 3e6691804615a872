/*
 * Builds the real window over the given environment to write documentation pictures. For each of
 * three views it writes a settings file into a fresh start-up folder (or none), builds a TForm1
 * there, runs the view's prepare steps, then selects each listed tab and saves a palette PNG.
 * After the views, a station view runs over a three-unit simulated line until every unit is done,
 * and that picture is saved too. Any folder or file that cannot be made or written ends the run
 * with 1.
 */
#include "app/screenshots.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>

#include "app/pages/end_user_page.h"
#include "app/station_view.h"
#include "device/link.h"
#include "device/sim/sim_line.h"
#include "device/sim/simulated_controller.h"
#include "ops/simulated_time.h"

namespace touch {
namespace {

// One picture: the tab sheet selected before grabbing and the file name inside the output folder.
struct Shot {
  std::string_view tabSheet;
  std::string_view file;
};

// One window to build; prepare runs once after it is shown and before any of its shots.
struct ViewShots {
  std::optional<int> userType;  // nullopt: no settings file (the standard view)
  std::function<void(TForm1&)> prepare;
  std::vector<Shot> shots;
};

// Five rounds of event processing let posted work such as layout and repaints reach the widgets
// before grab() draws them.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Returns false only when the PNG cannot be written; the page control and the tab sheet are looked
// up by designed name.
bool Save(TForm1& form, std::string_view tabSheet, const QString& path) {
  form.Find<QTabWidget>(std::string(kPageControl))->setCurrentWidget(form.Find<QWidget>(tabSheet));
  Settle();
  // A window's picture has few colours: a palette keeps the committed files small.
  const QImage picture = form.grab().toImage().convertToFormat(
      QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
  return picture.save(path, "PNG", 9);
}

// The station view once three simulated units are done: two PASS, one whose Burn failed.
bool SaveStation(const QString& path) {
  sim::SimulatedLine line(
      sim::LineScript{.units = {{.serial = "A1"},
                                {.serial = "B2"},
                                {.serial = "C3", .fault = sim::LineFault::kBurnFails}}});
  // One simulated time object is both the view's clock and its waiter.
  SimulatedTime time;
  // Backups and the station journal go under this folder, which is removed when the function
  // returns.
  const QTemporaryDir work;
  StationRequest request;
  const auto factory = sim::SimulatedController::FactoryImage();
  // The golden block is the factory image's bytes from offset 0x7000, as many as request.golden
  // holds, so the image must reach at least that far.
  std::copy_n(factory.begin() + 0x7000, request.golden.size(), request.golden.begin());
  request.station = "line-1";
  request.vendorId = static_cast<uint16_t>(kDefaultVendorId);
  request.productId = static_cast<uint16_t>(kDefaultProductId);
  request.backupFolder = QDir(work.path()).filePath("backups").toStdString();
  StationView view(request,
                   StationPlatform{.transport = line,
                                   .events = line.events(),
                                   .clock = time,
                                   .waiter = time,
                                   .finder = {},
                                   .journal = nullptr},
                   QDir(work.path()).filePath("station.jsonl").toStdString());
  view.resize(1280, 800);
  view.show();
  view.Start();
  // Polls until the view has counted every unit of the line or 60 s pass, each round waiting at
  // most 100 ms for events; running out of time makes the result false below.
  QDeadlineTimer deadline(60000);
  while (view.units() < line.size() && !deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  Settle();
  const QImage picture = view.grab().toImage().convertToFormat(
      QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
  return view.units() == line.size() && picture.save(path, "PNG", 9);
}

}  // namespace

int TakeScreenshots(FormEnvironment environment, const std::string& dir) {
  // Pauses are recorded rather than shown, the companion program is left alone, and messages go to
  // stderr instead of a message box.
  RecordingWaiter waits;
  environment.waiter = &waits;
  environment.endCompanion = false;
  environment.showMessage = [](std::string_view text, QMessageBox::Icon) {
    std::fprintf(stderr, "touch-utility: message: %.*s\n", static_cast<int>(text.size()),
                 text.data());
  };

  const std::array views = {
      ViewShots{.userType = std::nullopt,
                .prepare = [](TForm1& form) { (void)form.endUserPage()->Button15Click(); },
                .shots = {{"TabSheet6", "standard-general.png"},
                          {"TabSheet8", "standard-performance.png"},
                          {"TabSheet7", "standard-second-display.png"}}},
      ViewShots{.userType = 61834207,
                .prepare =
                    [](TForm1& form) {
                      (void)form.endUserPage()->Button15Click();
                      (void)form.operations().ButReadClick();
                    },
                .shots = {{"TabSheet1", "compact.png"}}},
      ViewShots{.userType = 5829,
                .prepare =
                    [](TForm1& form) {
                      form.SetTrace(true);
                      (void)form.endUserPage()->Button15Click();
                      (void)form.operations().ButReadClick();
                      (void)form.operations().Button1Click();
                    },
                .shots = {{"TabSheet1", "engineering-performance.png"},
                          {"TabSheet2", "engineering-sensor-y.png"},
                          {"TabSheet3", "engineering-sensor-x.png"},
                          {"TabSheet4", "engineering-switch.png"}}},
  };

  const QDir out(QString::fromStdString(dir));
  if (!QDir().mkpath(out.path())) {
    std::fprintf(stderr, "touch-utility: the folder %s cannot be created.\n", dir.c_str());
    return 1;
  }
  for (const ViewShots& view : views) {
    // A fresh start-up folder per view; declared before the form, it outlives the form and is
    // removed after it.
    QTemporaryDir startup;
    if (view.userType) {
      QFile settings(QDir(startup.path()).filePath("VELPara.ini"));
      // The file is closed when this block ends, before the form is built; its lines end in CRLF.
      if (!settings.open(QIODevice::WriteOnly)) return 1;
      settings.write(QByteArray("[GENERAL]\r\nUSER_TYPE=") + QByteArray::number(*view.userType) +
                     "\r\n");
    }
    // Each view gets its own copy, so one view's start-up folder never reaches the next.
    FormEnvironment viewEnvironment = environment;
    viewEnvironment.startupDir = startup.path().toStdString();
    TForm1 form(std::move(viewEnvironment));
    form.show();
    Settle();
    // A failing prepare step is reported, but the view's pictures are still taken as the failure
    // left the window.
    try {
      view.prepare(form);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "touch-utility: %s\n", e.what());
    }
    for (const Shot& shot : view.shots) {
      const QString path = out.filePath(ToQString(shot.file));
      if (!Save(form, shot.tabSheet, path)) {
        std::fprintf(stderr, "touch-utility: %s cannot be written.\n", qPrintable(path));
        return 1;
      }
      std::printf("%s\n", qPrintable(path));
    }
  }
  const QString station = out.filePath("station.png");
  if (!SaveStation(station)) {
    std::fprintf(stderr, "touch-utility: %s cannot be written.\n", qPrintable(station));
    return 1;
  }
  std::printf("%s\n", qPrintable(station));
  return 0;
}

}  // namespace touch

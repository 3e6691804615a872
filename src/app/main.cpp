// touch-utility: the window over the controller, or over the simulated controller with --sim.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/display_check.h"
#include "app/form1.h"
#include "app/screenshots.h"
#include "app/translations.h"
#include "device/hidapi_transport.h"
#include "device/link.h"
#include "device/plug_events.h"
#include "device/sim/sim_plug_events.h"
#include "device/sim/simulated_controller.h"
#include "firmware/boot_disk.h"

namespace {

// The transport and the link live as long as the process, so that every way out, the
// shortcut keys' immediate exit included, closes the device on the way (statics are
// destroyed in reverse order: the link first, then its transport).
std::unique_ptr<touch::HidTransport>& Transport() {
  static std::unique_ptr<touch::HidTransport> transport;
  return transport;
}

touch::DeviceLink& Link() {
  static touch::DeviceLink link(*Transport());
  return link;
}

void PrintError(const QString& text) {
  std::fprintf(stderr, "touch-utility: %s\n", qPrintable(text));
}

// Real devices come and go as udev says, the simulated one as it announces itself. Without
// udev's monitor the window looks for the controller once and after each operation.
std::unique_ptr<touch::PlugEvents> MakePlugEvents(touch::HidTransport& transport) {
  if (auto* sim = dynamic_cast<touch::sim::SimulatedController*>(&transport)) {
    return std::make_unique<touch::sim::SimPlugEvents>(*sim);
  }
  if (dynamic_cast<touch::HidapiTransport*>(&transport) == nullptr) return nullptr;
  std::string why;
  std::unique_ptr<touch::PlugEvents> events = touch::UdevHidrawEvents::Open(&why);
  if (events == nullptr) PrintError(QString::fromStdString(why));
  return events;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is read before the window system is reached, so --help, --version and
  // a usage error work on a machine without a display.
  touch::GuiOptions options;
  {
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName("touch-utility");
    options = touch::ParseCommandLine(QCoreApplication::arguments());
  }
  if (!options.error.isEmpty()) {
    PrintError(options.error);
    return 2;
  }
  if (options.help) {
    std::fputs(qPrintable(options.helpText), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("touch-utility %s\n", TOUCH_VERSION);
    return 0;
  }
  if (!touch::HasDisplay([](const char* name) { return std::getenv(name); })) {
    std::fprintf(stderr, "%s\n", touch::kNoDisplayText);
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("touch-utility");
  QApplication::setApplicationVersion(TOUCH_VERSION);
  touch::InstallTranslations(app, QLocale::system(), touch::TranslationDirs());

  QString error;
  Transport() = touch::MakeTransport(options, &error);
  if (Transport() == nullptr) {
    PrintError(error);
    return 2;
  }
  touch::DeviceLink& link = Link();

  // A session of hours with the simulator needs no transcript of it.
  if (auto* sim = dynamic_cast<touch::sim::SimulatedController*>(Transport().get())) {
    sim->transcriptLimit = 0;
  }
  const std::unique_ptr<touch::BootDiskFinder> simDisks =
      touch::MakeBootDisks(options, *Transport());
  const std::unique_ptr<touch::PlugEvents> plugEvents = MakePlugEvents(*Transport());

  try {
    touch::FormEnvironment environment;
    environment.link = &link;
    environment.startupDir = QDir::currentPath().toStdString();
    environment.bootDisks = simDisks.get();
    environment.transport = Transport().get();
    environment.plugEvents = plugEvents.get();
    environment.trace = options.trace;
    if (options.printMessages) {
      environment.showMessage = [](std::string_view text, QMessageBox::Icon) {
        std::fprintf(stderr, "touch-utility: message: %.*s\n", static_cast<int>(text.size()),
                     text.data());
      };
    }
    if (options.screenshotDir) {
      return touch::TakeScreenshots(environment, *options.screenshotDir);
    }
    touch::TForm1 form(std::move(environment));
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    PrintError(e.what());
    QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromUtf8(e.what()));
    return 1;
  } catch (...) {
    QMessageBox::critical(nullptr, QApplication::applicationName(), QString());
    return 1;
  }
}

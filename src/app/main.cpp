// touch-utility: the window over the controller, or over the simulated controller with --sim.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/display_check.h"
#include "app/form1.h"
#include "app/screenshots.h"
#include "app/station_view.h"
#include "app/touch_test_window.h"
#include "app/translations.h"
#include "device/hidapi_transport.h"
#include "device/link.h"
#include "device/plug_events.h"
#include "device/recording.h"
#include "device/sim/sim_plug_events.h"
#include "device/sim/simulated_controller.h"
#include "firmware/boot_disk.h"
#include "ops/controller_service.h"
#include "ops/station_machine.h"
#include "words/error_words.h"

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

// Qt's messages while QApplication connects to the window system.
class StartupMessages {
 public:
  static void Begin() { previous() = qInstallMessageHandler(&Handle); }
  static void End() {
    qInstallMessageHandler(previous());
    for (const Held& message : held()) {
      const QMessageLogContext context(message.file, message.line, message.function,
                                       message.category);
      if (previous() != nullptr) previous()(message.type, context, message.text);
    }
    held().clear();
  }

 private:
  // The context's strings are literals of the code that logs, so keeping them is safe.
  struct Held {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
  };
  static QtMessageHandler& previous() {
    static QtMessageHandler handler = nullptr;
    return handler;
  }
  static std::vector<Held>& held() {
    static std::vector<Held> messages;
    return messages;
  }
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
      const std::string sentence =
          touch::UnreachableDisplayText([](const char* name) { return std::getenv(name); });
      std::fprintf(stderr, "%s\n", sentence.c_str());
      std::_Exit(1);
    }
    held().push_back({type, context.file, context.line, context.function, context.category, text});
  }
};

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

// Reads the command line before the window system is reached, so --help, --version and a
// usage error work on a machine without a display. Returns the exit code when the program
// ends here, else nullopt with *options filled.
std::optional<int> ReadCommandLine(int argc, char** argv, touch::GuiOptions* options) {
  {
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName("touch-utility");
    *options = touch::ParseCommandLine(QCoreApplication::arguments());
  }
  if (!options->error.isEmpty()) {
    PrintError(options->error);
    return 2;
  }
  if (options->help) {
    std::fputs(qPrintable(options->helpText), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("touch-utility %s\n", TOUCH_VERSION);
    return 0;
  }
  if (!touch::HasDisplay([](const char* name) { return std::getenv(name); })) {
    std::fprintf(stderr, "%s\n", touch::kNoDisplayText);
    return 1;
  }
  return std::nullopt;
}

// Every session may be recorded (--record, or the trace pane's "Record session..."): the
// recorder passes everything through while it does not record. It becomes Transport(), and
// records the bridge's interfaces only, not the machine's keyboard and mouse.
touch::RecordingTransport* InstallRecorder(std::unique_ptr<touch::HidTransport> made) {
  auto recorder = std::make_unique<touch::RecordingTransport>(
      std::move(made), std::string("touch-utility ") + TOUCH_VERSION);
  touch::RecordingTransport* const recording = recorder.get();
  Transport() = std::move(recorder);
  touch::DeviceLink& link = Link();
  recording->SetFilter([&link](const touch::HidInterfaceInfo& info) {
    if (info.vendorId == (link.LinkVendorId & 0xFFFF)) return true;
    return std::any_of(
        touch::kProbeTable.begin(), touch::kProbeTable.end(),
        [&](const touch::ProbeEntry& probe) { return probe.vendorId == info.vendorId; });
  });
  return recording;
}

// Whatever way the window ends, a recording gets its final document.
struct StopRecording {
  explicit StopRecording(touch::RecordingTransport* recording) : recorder(recording) {}
  touch::RecordingTransport* recorder;
  StopRecording(const StopRecording&) = delete;
  StopRecording& operator=(const StopRecording&) = delete;
  ~StopRecording() {
    const char* home = std::getenv("HOME");
    const touch::Status stopped = recorder->Stop(std::nullopt, home != nullptr ? home : "");
    if (!stopped.ok()) PrintError(QString::fromStdString(touch::ErrorText(stopped.error())));
  }
};

}  // namespace

int main(int argc, char** argv) {
  touch::GuiOptions options;
  if (const std::optional<int> exitCode = ReadCommandLine(argc, argv, &options)) return *exitCode;

  // Qt aborts when the window system it was told of does not answer; say so in one sentence
  // and exit 1 instead. What Qt says while it starts is held back until it has started.
  StartupMessages::Begin();
  QApplication app(argc, argv);
  StartupMessages::End();
  QApplication::setApplicationName("touch-utility");
  QApplication::setApplicationVersion(TOUCH_VERSION);
  touch::InstallTranslations(app, QLocale::system(), touch::TranslationDirs());

  if (options.touchTest) return touch::RunTouchTest(options);

  QString error;
  std::unique_ptr<touch::HidTransport> made = touch::MakeTransport(options, &error);
  if (made == nullptr) {
    PrintError(error);
    return 2;
  }
  touch::RecordingTransport* const recording = InstallRecorder(std::move(made));
  touch::HidTransport& inner = recording->inner();
  touch::DeviceLink& link = Link();
  if (options.record) {
    if (const touch::Status started = recording->Start(*options.record, {}); !started.ok()) {
      PrintError(QString::fromStdString(touch::ErrorText(started.error())));
      return 2;
    }
  }
  const StopRecording stopRecording(recording);

  if (options.station) return touch::RunStationView(options, inner);

  // A session of hours with the simulator needs no transcript of it.
  if (auto* sim = dynamic_cast<touch::sim::SimulatedController*>(&inner)) {
    sim->transcriptLimit = 0;
  }
  const std::unique_ptr<touch::BootDiskFinder> simDisks = touch::MakeBootDisks(options, inner);
  std::unique_ptr<touch::PlugEvents> plugEvents;

  try {
    touch::FormEnvironment environment;
    environment.link = &link;
    environment.startupDir = QDir::currentPath().toStdString();
    environment.bootDisks = simDisks.get();
    environment.transport = Transport().get();
    environment.recorder = recording;
    environment.openPlugEvents = [&plugEvents, &inner] {
      plugEvents = MakePlugEvents(inner);
      return plugEvents.get();
    };
    environment.trace = options.trace;
    environment.openStationMachine = [&inner, &options](QString* why) {
      return touch::OpenStationMachine(inner, options.simFlash.value_or(""), why);
    };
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

// A window over the simulated controller, with its settings file in a temporary start-up
// directory, instant waits, and message boxes and file dialogs answered by the test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/form1.h"
#include "device/plug_events.h"
#include "device/sim/simulated_controller.h"

namespace touch::test {

// Plug events the test sends: a byte down a pipe each, seen by the window's event loop.
class PipePlugEvents final : public PlugEvents {
 public:
  PipePlugEvents() {
    if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  }
  ~PipePlugEvents() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  PipePlugEvents(const PipePlugEvents&) = delete;
  PipePlugEvents& operator=(const PipePlugEvents&) = delete;

  int Descriptor() const override { return fds_[0]; }
  int Take() override {
    int count = 0;
    char bytes[64];
    for (ssize_t n; (n = ::read(fds_[0], bytes, sizeof bytes)) > 0;) count += static_cast<int>(n);
    return count;
  }
  void Send() {
    if (::write(fds_[1], "+", 1) != 1) throw std::runtime_error("pipe write");
  }

 private:
  int fds_[2] = {-1, -1};
};
// A screen that holds every view at its designed size.
inline const QRect kRoomyScreen(0, 0, 1280, 1024);

struct FormRig {
  // settings: the text of VELPara.ini, or nullopt for no file at all. screen: the screen the
  // window is sized for and must fit on.
  explicit FormRig(std::optional<std::string> settings = std::nullopt,
                   std::vector<sim::SimDevice> devices = {sim::SimDevice{}},
                   QRect screen = kRoomyScreen, DesktopHooks desktop = {})
      : controller(std::move(devices)), link(controller) {
    if (settings) {
      QFile file(QDir(dir.path()).filePath("VELPara.ini"));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << "the rig cannot write VELPara.ini";
      file.write(settings->data(), static_cast<qint64>(settings->size()));
    }
    FormEnvironment environment;
    environment.link = &link;
    environment.startupDir = dir.path().toStdString();
    environment.waiter = &waits;
    environment.endCompanion = false;
    environment.showMessage = [this](std::string_view text, QMessageBox::Icon icon) {
      messages.emplace_back(text);
      icons.push_back(icon);
      if (duringMessage) duringMessage();
    };
    environment.pickFile = [this](std::string_view filter) {
      filters.emplace_back(filter);
      return nextPick;
    };
    environment.pickSaveFile = [this](std::string_view, const std::string& suggested) {
      ++saveDialogs;
      offeredSave = suggested;
      return nextSave;
    };
    environment.ask = [this](std::string_view question, std::string_view, std::string_view) {
      questions.emplace_back(question);
      return answer;
    };
    environment.transport = &controller;
    environment.plugEvents = &plugEvents;
    environment.screenArea = screen;
    environment.mayOpen = [this](const std::string&) { return mayOpen; };
    // An X11 session unless the test gives its own: never the one the tests run in.
    if (!desktop.session) desktop.session = DesktopSession{};
    environment.desktop = std::move(desktop);
    form = std::make_unique<TForm1>(std::move(environment));
    form->StartAfterShown();  // as the first show does
  }

  QTemporaryDir dir;
  sim::SimulatedController controller;
  PipePlugEvents plugEvents;
  DeviceLink link;
  RecordingWaiter waits;
  std::vector<std::string> messages;
  std::vector<QMessageBox::Icon> icons;  // of each message, in order
  std::vector<std::string> filters;
  std::optional<std::string> nextPick;
  std::optional<std::string> nextSave;  // what the save dialog answers
  std::string offeredSave;              // what it offered last
  int saveDialogs = 0;
  bool mayOpen = true;                  // the user may open the controller's node
  std::function<void()> duringMessage;  // runs while a message box would be up
  std::vector<std::string> questions;   // every question asked, in order
  bool answer = false;                  // the answer to each: true for the first choice
  std::unique_ptr<TForm1> form;
};

inline std::string UserType(int type) {
  return "[GENERAL]\r\nUSER_TYPE=" + std::to_string(type) + "\r\n";
}

}  // namespace touch::test

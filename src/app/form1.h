// The main window Form1: the designed pages and controls, the start-up sequence and the
// three views. It holds no operation logic: it shows the controls to the operations
// through the Form interface and forwards its control events to them.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/designed_layout.h"
#include "app/shell/key_handler.h"
#include "device/link.h"
#include "model/form.h"
#include "ops/operations.h"
#include "ops/session.h"

class QKeyEvent;
class QPushButton;
class QTabWidget;

namespace touch {

class BootDiskFinder;
class ChangeMarks;
class Clock;
class HidTransport;
class EndUserPage;
class FirmwarePage;

// What the window takes from the process; tests hand in their own.
struct FormEnvironment {
  DeviceLink* link = nullptr;  // required: lives as long as the process (exit closes the device)
  std::string startupDir;      // the directory of VELPara.ini
  Waiter* waiter = nullptr;    // nullptr: every pause in a progress dialog
  bool endCompanion = true;    // look for the companion program at start-up
  // nullptr: a modal message box.
  std::function<void(std::string_view)> showMessage;
  // nullptr: the open dialog. Answers nullopt when cancelled.
  std::function<std::optional<std::string>(std::string_view filter)> pickFile;
  BootDiskFinder* bootDisks = nullptr;  // nullptr: the machine's mounted volumes
  Clock* clock = nullptr;               // nullptr: the steady clock
  // The link's transport, listed (never opened) for the end-user page's "Controller:" status.
  // nullptr: no status.
  HidTransport* transport = nullptr;
  // Whether the user may open an attached controller's node; nullptr: access(2) on /dev nodes.
  std::function<bool(const std::string& path)> mayOpen;
  bool trace = false;  // the protocol trace is on from the start
  // nullptr: the save dialog. Answers nullopt when cancelled.
  std::function<std::optional<std::string>()> pickSaveFile;
  // A question with two answers, the second the default; true for the first. nullptr: a
  // modal message box with those two buttons.
  std::function<bool(std::string_view text, std::string_view first, std::string_view second)> ask;
};

inline constexpr const char* kWindowCaption = "Zantor & Velmora Touch Utility";
inline constexpr const char* kCompanionMessage = "Terminate second display !";

// How often, at most, the end-user page looks for an attached controller.
inline constexpr int kPlugCheckIntervalMs = 1000;

class TForm1 final : public QMainWindow, public Form {
  Q_OBJECT

 public:
  // Builds the designed layout and runs FormCreate. No device is touched.
  explicit TForm1(FormEnvironment environment, QWidget* parent = nullptr);
  ~TForm1() override;

  // Form: controls by their designed names. An unknown name throws std::invalid_argument.
  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, std::string_view text) override;
  void SetColour(std::string_view control, Colour colour) override;
  bool Checked(std::string_view control) const override;
  void SetChecked(std::string_view control, bool checked) override;
  bool Enabled(std::string_view control) const override;
  void SetEnabled(std::string_view control, bool enabled) override;
  int Position(std::string_view control) const override;
  void SetPosition(std::string_view control, int position) override;
  std::string Cell(int column, int row) const override;
  void SetCell(int column, int row, std::string_view text) override;
  void AppendLine(std::string_view control, std::string_view line) override;
  void ShowMessage(std::string_view text) override;
  std::optional<std::string> PickFile(std::string_view filter) override;
  // A warning with two buttons, the second the default; true when the first was chosen.
  bool Ask(std::string_view text, std::string_view first, std::string_view second);
  void Wait(std::chrono::milliseconds duration, std::string_view what) override;

  // The control of that designed name (widgets and the two timers); nullptr when none.
  QObject* Control(std::string_view name) const;
  template <class T>
  T* Find(std::string_view name) const {
    return qobject_cast<T*>(Control(name));
  }

  Session& session() { return session_; }
  ParameterOperations& operations() { return operations_; }
  EndUserPage* endUserPage() { return endUser_.get(); }
  ChangeMarks& changeMarks() { return *marks_; }
  KeyHandler& keys() { return keys_; }
  const std::string& settingsPath() const { return settingsPath_; }

  // The protocol trace: every report on stderr and in the log pane ("Protocol trace").
  void SetTrace(bool on);
  bool traceOn() const { return traceOn_; }
  // "Save log...": the log pane's text to a file chosen in the save dialog.
  void SaveLog();

  // One look for an attached controller (TimerPlug's tick). Leaves the device alone while
  // the link is open or a control's handler runs.
  void CheckControllerAttached();
  bool busy() const { return busy_ > 0; }

  // Start-up steps (FormCreate runs them once; public so that tests can look at each).
  void BuildParameterButtons();
  void LoadSettings();
  void ClearParameters();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class WindowKeyEffects;

  void BuildDesignedLayout();
  void CreatePages();
  void ConnectEvents();
  void FormCreate();
  void ArrangeView(View view);
  void ArrangeEndUserView();
  void FormKeyUp(const QKeyEvent& event);
  void BuildTracePane();
  void TraceReport(ReportDirection direction, const uint8_t* data, size_t length);

  // Runs an event handler the way the framework's default handler would: an error that
  // escapes it is shown in a message box and the window carries on.
  void Run(const std::function<void()>& handler);
  void OnClick(std::string_view control, std::function<void()> handler);
  // A parameter row button's operation, watched by the change marks.
  void RunRowOperation(std::string_view button, OpResult (ParameterOperations::*operation)());

  QObject* Require(std::string_view name) const;
  QWidget* RequireWidget(std::string_view name) const;
  void SetVisible(std::string_view name, bool visible);
  void SetTabVisible(std::string_view tabSheet, bool visible);
  void MoveInto(std::string_view name, QWidget* parent, int left, int top);

  FormEnvironment env_;
  ControlRegistry controls_;
  QWidget* client_ = nullptr;
  QTabWidget* pageControl_ = nullptr;
  std::unique_ptr<Waiter> ownWaiter_;
  Waiter* waiter_ = nullptr;
  std::string settingsPath_;
  Session session_;
  ParameterOperations operations_;
  std::unique_ptr<WindowKeyEffects> keyEffects_;
  KeyHandler keys_;
  std::unique_ptr<BootDiskFinder> ownBootDisks_;
  std::unique_ptr<Clock> ownClock_;
  std::unique_ptr<EndUserPage> endUser_;
  std::unique_ptr<FirmwarePage> firmware_;
  ChangeMarks* marks_ = nullptr;  // a child object of the window
  // The parameter button column, top to bottom: Read, Set, Load, Save, Default, Erase, Burn.
  std::vector<QPushButton*> parameterButtons_;
  QString lastPickedFile_;
  QString lastSavedLog_;
  bool traceOn_ = false;
  int busy_ = 0;  // handlers running (nested ones count too)
};

}  // namespace touch

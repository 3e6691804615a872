// The main window Form1: the designed pages and controls, the start-up sequence and the
// three views. It holds no operation logic: it shows its controls to the operations
// through a WidgetForm and forwards its control events to them.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QRect>
#include <QStatusBar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backups_dialog.h"
#include "app/controller_status.h"
#include "app/designed_layout.h"
#include "app/pages/form.h"
#include "app/pages/operations.h"
#include "app/shell/key_handler.h"
#include "app/touch_test_window.h"
#include "app/widget_form.h"
#include "desktop/compositor_mapping.h"
#include "desktop/input_devices.h"
#include "desktop/panel_mapping.h"
#include "device/identity.h"
#include "device/link.h"
#include "ops/session.h"

class QAction;
class QDialog;
class QKeyEvent;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace touch {

class BootDiskFinder;
class ChangeMarks;
class Clock;
class HidTransport;
class PlugEvents;
class EndUserPage;
class FirmwarePage;
class TracePane;
class RecordingTransport;
class StationMachine;

// The desktop the panel is mapped onto and calibrated in; what is left empty is the user's
// session's own (its environment, config home, swaymsg and gsettings, pkexec for root).
struct DesktopHooks {
  std::optional<DesktopSession> session;
  std::optional<Compositor> compositor;
  std::optional<MappingPlaces> places;
  CommandRunner run;
  CommandRunner asRoot;
  std::function<Result<InputDevice>()> findPanel;  // nullptr: the panel beside the controllers
};

// What the window takes from the process; tests hand in their own.
struct FormEnvironment {
  DeviceLink* link = nullptr;  // required: lives as long as the process (exit closes the device)
  std::string startupDir;      // the directory of VELPara.ini
  Waiter* waiter = nullptr;    // nullptr: every pause in a progress dialog
  bool endCompanion = true;    // look for the companion program at start-up
  // nullptr: a modal message box with the icon of its kind.
  std::function<void(std::string_view text, QMessageBox::Icon icon)> showMessage;
  // nullptr: the open dialog. Answers nullopt when cancelled.
  std::function<std::optional<std::string>(std::string_view filter)> pickFile;
  BootDiskFinder* bootDisks = nullptr;  // nullptr: the machine's mounted volumes
  Clock* clock = nullptr;               // nullptr: the steady clock
  // The link's transport, listed (never opened) for the end-user page's "Controller:" status.
  // nullptr: no status.
  HidTransport* transport = nullptr;
  // The recorder over that transport, which the trace pane's "Record session..." starts and
  // stops; nullptr: no recording from the window.
  RecordingTransport* recorder = nullptr;
  // Word of devices coming and going, after which the status looks again; nullptr: the
  // status is looked up at start-up only.
  PlugEvents* plugEvents = nullptr;
  // Opens the plug events when plugEvents is nullptr, once the window is on the screen (udev's
  // monitor is no part of the first frame); nullptr: none.
  std::function<PlugEvents*()> openPlugEvents;
  // Whether the user may open an attached controller's node; nullptr: access(2) on /dev nodes.
  std::function<bool(const std::string& path)> mayOpen;
  bool trace = false;  // the protocol trace is on from the start
  // nullptr: the save dialog, offering suggested (empty: the last file chosen). Answers
  // nullopt when cancelled.
  std::function<std::optional<std::string>(std::string_view filter, const std::string& suggested)>
      pickSaveFile;
  // Where the automatic backups go; empty: the user's backup folder.
  std::filesystem::path backupFolder;
  // "Open folder" of the Backups dialog; nullptr: the desktop's file manager.
  std::function<void(const std::filesystem::path& folder)> openFolder;
  // The screen the window is sized for and must fit on; empty: the primary screen (its
  // geometry sizes the engineering view, its available area bounds every view).
  QRect screenArea;
  // Every question (Write anyway?, Update anyway): two answers, the second the default; true
  // for the first. nullptr: a warning box with those two buttons.
  std::function<bool(std::string_view text, std::string_view first, std::string_view second)> ask;
  // Which of several attached controllers with the window's ids to use: the index into units,
  // nullopt when the user chose none. nullptr: the chooser dialog.
  std::function<std::optional<size_t>(const std::vector<ControllerIdentity>& units)>
      chooseController;
  // What the station view runs on (the window's controllers, or its simulator); nullptr with
  // the sentence in *why when it cannot be made. nullptr: no "Station..." in the window.
  std::function<std::unique_ptr<StationMachine>(QString* why)> openStationMachine;
  std::string stationLog = "station.jsonl";  // the station view's log
  DesktopHooks desktop;
};

inline constexpr const char* kWindowCaption =
    QT_TRANSLATE_NOOP("Form1", "Zantor & Velmora Touch Utility");
inline constexpr const char* kCompanionMessage =
    QT_TRANSLATE_NOOP("Form1", "Terminate second display !");

class TForm1 final : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the designed layout and runs FormCreate. No device is touched.
  explicit TForm1(FormEnvironment environment, QWidget* parent = nullptr);
  ~TForm1() override;

  // The window's controls by their designed names, as the operations see them.
  WidgetForm& widgets() { return widgets_; }
  const WidgetForm& widgets() const { return widgets_; }
  // Every designed name the window has, in no particular order.
  std::vector<std::string> ControlNames() const { return widgets_.ControlNames(); }
  // The control of that designed name (widgets and the timers); nullptr when none.
  QObject* Control(std::string_view name) const { return widgets_.Control(name); }
  template <class T>
  T* Find(std::string_view name) const {
    return widgets_.Find<T>(name);
  }

  Session& session() { return session_; }
  ParameterOperations& operations() { return operations_; }
  EndUserPage* endUserPage() { return endUser_.get(); }
  ChangeMarks& changeMarks() { return *marks_; }
  KeyHandler& keys() { return keys_; }
  const std::string& settingsPath() const { return settingsPath_; }

  // The protocol trace: every report on stderr and in the log pane ("Protocol trace").
  void SetTrace(bool on);
  bool traceOn() const;
  // "Save log...": the log pane's text to a file chosen in the save dialog.
  void SaveLog();

  // "Help and About" (F1 and the window's context menu): opens it, or raises it when open.
  void ShowHelp();
  // "Touch Test" (the window's context menu): full screen on the screen the window is on.
  // As a calibration: calibration set, or it is turned into one when it is open already.
  void ShowTouchTest(std::optional<TouchCalibration> calibration = std::nullopt);
  // "Calibrate touch..." (the window's context menu): the Touch Test's targets as a
  // calibration of the panel, kept and put in force by the desktop's calibration job.
  void ShowTouchCalibration();
  // "Station" (the window's context menu): asks for the golden parameter file and, if wanted,
  // the golden firmware image, then opens the station view full screen.
  void ShowStation();
  // The Second Display page's own mapping control: maps the panel onto the screen named.
  void MapTouchTo(const QString& screenName);
  // Under Wayland: what will be written where, asked first; then the mapping, with its undo
  // offered; UnmapTouch is that undo (also in the control's menu).
  void MapTouchUnderWayland(const InputDevice& panel, const std::string& output);
  void UnmapTouch();
  // After a plug event: the mapping made on X11 is made again once the X server has added
  // the re-plugged panel (it comes with an identity matrix), tried for a few seconds.
  void ReapplyTouchMapping();
  // The hidraw nodes of the interfaces the transport lists, for finding the panel beside them.
  std::vector<std::string> HidrawNodes() const;

  // One look for an attached controller (at start-up and on plug events). Leaves the
  // device alone while the link is open or a control's handler runs; the look is then made
  // when the outermost handler returns.
  void CheckControllerAttached();
  bool busy() const { return busy_ > 0; }

  // What comes after the first frame, so that nothing but Qt stands before it: the companion
  // program's lookup, the plug monitor and the first look for a controller. The first show
  // runs it from the event loop; once only (tests of a window never shown call it).
  void StartAfterShown();

  // Start-up steps (FormCreate runs them once; public so that tests can look at each).
  void BuildParameterButtons();
  void LoadSettings();
  void ClearParameters();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class WindowKeyEffects;

  void BuildDesignedLayout();
  // The pages and their controls: all of them in the engineering view; in the others those
  // it shows, the rest waiting for BuildEngineeringGroups.
  void BuildControls();
  // The engineering groups and the register grid, where the view made them later.
  void BuildEngineeringGroups();
  // 'Bank 0' grid headings: column 0 of rows 0..16, row 0 of columns 1..16.
  void FillGridHeadings();
  void ConnectEvents();
  void FormCreate();
  void ArrangeView(View view);
  void ArrangeEndUserView();
  // The end-user views' 'User' group: the controls it takes from the pages, those made so far.
  void PlaceInUserGroup();
  // The screen's whole area and the part windows may use.
  QRect ScreenArea() const;
  QRect AvailableArea() const;
  // The page control at least as large as its designed size and every page's contents, so
  // that no page is cut off (the catalogue's X-location tables are wider than the design).
  void GrowPageControlToPages();
  // The client area as large as what it shows, so that a smaller window scrolls to all of it.
  void SizeClientArea();
  // An end-user view's fixed window: the page control and the status line, or as much of them
  // as the screen holds (the pages then scroll), placed inside the screen.
  void FitEndUserWindow();
  // Puts the window frame's top left corner (title bar included) at corner.
  void PlaceFrame(const QPoint& corner);
  // Tab moves through 'Performance Config' as it reads: top to bottom, left to right.
  void OrderEndUserTabs();
  void FormKeyUp(const QKeyEvent& event);
  void BuildTracePane();
  // F1 and the window's context menu (a right click where no control has its own menu).
  void BuildWindowActions();
  // The window's actions as a menu: a button in the status bar, Shift+F10 and the Menu key.
  void BuildWindowMenu(QAction* record);
  void BuildTouchMapping();
  // The 'Second Display' page's hint: nothing to map, or one screen only.
  void UpdateDisplayHint();
  // The desktop's session, compositor, places and runners, DesktopHooks' where given.
  [[nodiscard]] Result<InputDevice> PanelNow() const;
  [[nodiscard]] DesktopSession DesktopNow() const;
  [[nodiscard]] Compositor CompositorNow() const;
  [[nodiscard]] MappingPlaces PlacesNow() const;
  [[nodiscard]] CommandRunner SessionRunner() const;
  [[nodiscard]] CommandRunner RootRunner();
  std::optional<std::string> PickLogFile();
  std::optional<std::string> PickRecordFile();

  // After an operation that may have changed the bus: the line looks again once the handlers
  // returned, knowing what the operation did.
  void LookAgainAfter(BusStep step);

  // The display buttons mark the display the controller holds: mode is its byte 472 (mouse
  // mode in bit 0, the display code in the high nibble); nullopt while unknown (no mark).
  void MarkHeldDisplay(std::optional<uint8_t> mode);
  // Before Link: when nothing is listed at the typed ids but a known controller is listed with
  // other ids, asks once whether to use those, and links with them. False when Link should
  // go ahead as typed.
  bool OfferListedIds();
  // Before the link opens: the controller to use among those with the link's ids, the one
  // chosen before while it is attached, else asked for when there are several (and
  // remembered). False when the user chose none.
  bool ChooseController(DeviceLink& link);
  // "Choose another controller...": asks among those attached with the link's ids, whatever
  // was chosen before, and remembers the answer.
  void ChooseAnotherController();
  void RememberController(const ControllerIdentity& unit);
  // Byte 472 as the end-user page would write it now.
  uint8_t ModeOnThePage() const;

  // Runs an event handler the way the framework's default handler would: an error that
  // escapes it is shown in a message box and the window carries on.
  void Run(const std::function<void()>& handler);
  void OnClick(std::string_view control, std::function<void()> handler);
  // Run for a click: a write it began offers Undo of it, with the backup the write took.
  void RunClick(const std::function<void()>& handler);
  void BuildUndoButton(QStatusBar* bar);
  // The controller's line as the status bar's permanent widget, giving up half the bar while
  // a message shows.
  void PlaceControllerLine(QStatusBar* statusBar);
  // The status bar's Undo restores the backup at path; "" hides it.
  void OfferUndo(const std::string& path);
  void UndoLastWrite();
  // The Backups dialog, listing the backups of the controller at the current ids.
  void ShowBackups();
  std::filesystem::path BackupsFolder() const;
  void RestoreFromBackups(const std::string& path, const std::string& time);
  // A parameter row button's operation, watched by the change marks.
  void RunRowOperation(std::string_view button, Status (ParameterOperations::*operation)());

  void SetVisible(std::string_view name, bool visible);
  void SetTabVisible(std::string_view tabSheet, bool visible);
  void MoveInto(std::string_view name, QWidget* parent, int left, int top);

  FormEnvironment env_;
  ControlRegistry controls_;
  WidgetForm widgets_;
  bool panelFound_ = false;        // a touch panel input device at the last look at the bus
  QScrollArea* scroll_ = nullptr;  // the central widget; it holds client_
  QWidget* client_ = nullptr;
  QTabWidget* pageControl_ = nullptr;
  // Every page in its designed order, and the captions of those the view took out.
  std::vector<QWidget*> designedPages_;
  std::map<QWidget*, QString> removedTabs_;
  std::unique_ptr<Waiter> ownWaiter_;
  Waiter* waiter_ = nullptr;
  std::string settingsPath_;
  std::string chosenPort_;  // the port (or path) of the controller chosen among several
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
  QString lastSavedLog_;
  QString lastRecording_;
  std::unique_ptr<TracePane> trace_;
  QDialog* help_ = nullptr;
  TouchTestWindow* touchTest_ = nullptr;  // the open touch test, deleted when it closes
  QWidget* station_ = nullptr;            // the open station view, deleted when it closes
  QString mappedScreen_;                  // the screen the panel was mapped onto on X11, if any
  QTimer* remapTimer_ = nullptr;          // the tries after a plug event
  int remapTries_ = 0;
  BackupsDialog* backups_ = nullptr;
  QPushButton* undo_ = nullptr;  // in the status bar, shown while undoPath_ is not empty
  std::string undoPath_;
  std::optional<uint8_t> heldMode_;  // byte 472 as the controller holds it, when known  // a child
                                     // of the window, made when first asked for
  int busy_ = 0;                     // handlers running (nested ones count too)
  bool started_ = false;             // StartAfterShown has run
  bool plugCheckDue_ = false;        // a look for the controller waits for the handlers to return
  bool lookDue_ = false;             // an operation asked for a look when the handlers return
  BusStep busStep_ = BusStep::kNone;
  BootDiskFinder* bootDisks_ = nullptr;
};

}  // namespace touch

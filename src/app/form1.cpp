#include "app/form1.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include "app/accessible_names.h"
#include "app/change_marks.h"
#include "app/controller_chooser.h"
#include "app/controller_status.h"
#include "app/display_hints.h"
#include "app/help_dialog.h"
#include "app/key_translation.h"
#include "app/pages/end_user_page.h"
#include "app/pages/firmware_page.h"
#include "app/pages/messages.h"
#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "app/parameter_pages.h"
#include "app/plug_watcher.h"
#include "app/progress_waiter.h"
#include "app/shell/companion.h"
#include "app/slider_wheel.h"
#include "app/station_view.h"
#include "app/touch_test_window.h"
#include "app/trace_pane.h"
#include "desktop/panel_mapping.h"
#include "desktop/rule_install.h"
#include "desktop/touch_mapping.h"
#include "desktop/x11_mapping.h"
#include "desktop/x11_panel_mapping.h"
#include "device/plug_events.h"
#include "device/recording.h"
#include "device/result_codes.h"
#include "device/sysfs_hidraw.h"
#include "device/udev_rule.h"
#include "firmware/boot_disk.h"
#include "firmware/clock.h"
#include "model/image_layout.h"
#include "model/sliders.h"
#include "ops/backups.h"
#include "ops/station_machine.h"
#include "settings/settings_file.h"

namespace touch {

// The device half of the shortcuts; the settings half is the shell's.
class TForm1::WindowKeyEffects final : public SettingsKeyEffects {
 public:
  WindowKeyEffects(std::string settingsPath, Session& session)
      : SettingsKeyEffects(std::move(settingsPath)), session_(session) {}
  bool deviceOpen() override { return session_.link.deviceOpen(); }
  void writeRegister(uint8_t reg, uint8_t value) override {
    // The shortcut sends and forgets: nothing would tell the user about a failed write.
    (void)session_.link.bridge().WriteRegister(session_.controllerTarget, reg, value);
  }

 private:
  Session& session_;
};

namespace {

// The hidraw nodes ("hidraw3") of the listed interfaces that have one.
std::vector<std::string> HidrawNodesOf(const std::vector<HidInterfaceInfo>& listed) {
  std::vector<std::string> nodes;
  for (const HidInterfaceInfo& info : listed) {
    if (std::string node = HidrawNodeName(info.path); !node.empty()) nodes.push_back(node);
  }
  return nodes;
}

// The parameter button column below "Read", in column order, with the operation each runs.
struct CreatedRowButton {
  std::string_view name;
  std::string_view caption;
  Status (ParameterOperations::*operation)();
};
constexpr std::array kCreatedRowButtons = std::to_array<CreatedRowButton>({
    {"ButSet", QT_TRANSLATE_NOOP("Form1", "Set"), &ParameterOperations::SetParameter},
    {"ButLoad", QT_TRANSLATE_NOOP("Form1", "&Load"), &ParameterOperations::LoadParameter},
    {"ButSave", QT_TRANSLATE_NOOP("Form1", "Save"), &ParameterOperations::SaveParameter},
    {"ButDefault", QT_TRANSLATE_NOOP("Form1", "Default"), &ParameterOperations::DefaultParameter},
    {"ButErase", QT_TRANSLATE_NOOP("Form1", "Erase"), &ParameterOperations::EraseParameter},
    {"ButBurn", QT_TRANSLATE_NOOP("Form1", "Burn"), &ParameterOperations::BurnParameter},
});

constexpr int kColumnWidth = 110;  // the parameter button column
constexpr int kColumnGap = 5;
constexpr int kColumnFromBottom = 260;

// Button14's caption while the controller waits in its boot loader for the image.

constexpr std::array kStatusPanelWidths = {200, 200, 50};

// Headings of the 'Bank 0' grid: column 0 of rows 0..16, row 0 of columns 1..16.
constexpr std::array<std::string_view, 17> kGridRowHeadings = {
    "Bank 0", "0x00",  "0x10",  "0x20",  "0x30",  "0x40",  "0x50",  "0x60", "0x70",
    "0x100",  "0x110", "0x120", "0x130", "0x140", "0x150", "0x160", "0x170"};
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// A field that takes typing keeps its keys: they never become shortcuts.
bool TakesText(const QWidget* widget) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return !edit->isReadOnly();
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) return !rich->isReadOnly();
  return false;
}

}  // namespace

TForm1::TForm1(FormEnvironment environment, QWidget* parent)
    : QMainWindow(parent),
      env_(std::move(environment)),
      widgets_(*this, controls_,
               WidgetForm::Hooks{.showMessage = env_.showMessage,
                                 .pickFile = env_.pickFile,
                                 .pickSaveFile = env_.pickSaveFile,
                                 .ask = env_.ask}),
      settingsPath_(SettingsPath(env_.startupDir)),
      session_(*env_.link, GeneralSettings{}),
      operations_(session_, widgets_),
      keyEffects_(std::make_unique<WindowKeyEffects>(settingsPath_, session_)),
      keys_(*keyEffects_) {
  session_.backupFolder = env_.backupFolder;
  if (env_.waiter != nullptr) {
    waiter_ = env_.waiter;
  } else {
    ownWaiter_ = std::make_unique<ProgressWaiter>(this);
    waiter_ = ownWaiter_.get();
  }
  widgets_.SetWaiter(waiter_);
  // Another program's job on the controller is waited out in the progress dialog.
  session_.link.busyWaiter = waiter_;
  session_.link.chooseDevice = [this](DeviceLink& link) { return ChooseController(link); };
  BootDiskFinder* bootDisks = env_.bootDisks;
  if (bootDisks == nullptr) {
    ownBootDisks_ = std::make_unique<SystemBootDiskFinder>();
    bootDisks = ownBootDisks_.get();
  }
  bootDisks_ = bootDisks;
  Clock* clock = env_.clock;
  if (clock == nullptr) {
    ownClock_ = std::make_unique<SteadyClock>();
    clock = ownClock_.get();
  }
  endUser_ = std::make_unique<EndUserPage>(session_, widgets_, operations_);
  firmware_ = std::make_unique<FirmwarePage>(session_, widgets_, *bootDisks, *clock);

  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  BuildDesignedLayout();
  ConnectEvents();
  BuildTracePane();
  BuildWindowActions();
  BuildTouchMapping();
  SetTrace(env_.trace);
  qApp->installEventFilter(this);
  FormCreate();
  marks_ = new ChangeMarks(*this);
  marks_->Install();
  SizeClientArea();  // the marks may have added a button beside the column

  Find<QLabel>("LabelController")->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!started_) QTimer::singleShot(0, this, &TForm1::StartAfterShown);
}

void TForm1::StartAfterShown() {
  if (started_) return;
  started_ = true;
  // The icon's image plugins are loaded now, not before the first frame.
  setWindowIcon(QIcon(":/touch-utility.svg"));
  // The companion program must not drive the panel beside us.
  if (env_.endCompanion && EndCompanionProgram()) widgets_.ShowInformation(kCompanionMessage);
  if (env_.transport != nullptr) {
    if (env_.plugEvents == nullptr && env_.openPlugEvents) env_.plugEvents = env_.openPlugEvents();
    if (env_.plugEvents != nullptr) {
      new PlugWatcher(
          *env_.plugEvents,
          [this] {
            // The controller went or came while the window did nothing to it: what was read
            // of it is no longer what is attached. (A handler's own job that makes the
            // controller leave and come back shows what it reads back; its events are taken
            // when it returns, in Run.)
            if (!busy()) endUser_->ForgetController();
            CheckControllerAttached();
            ReapplyTouchMapping();
          },
          this);
    }
    CheckControllerAttached();
  }
  // The groups no view shows yet, once what is waiting (the first frame) was handled.
  QTimer::singleShot(0, this, [this] { widgets_.Complete(); });
}

TForm1::~TForm1() {
  // Key releases during teardown must not reach a half-destroyed window, nor reports its
  // trace pane (the link outlives the window).
  qApp->removeEventFilter(this);
  session_.link.chooseDevice = nullptr;
  session_.link.busyWaiter = nullptr;
}

void TForm1::BuildDesignedLayout() {
  // A fixed pixel size keeps the designed positions and the captions in proportion
  // whatever the desktop's font settings.
  QFont font = QApplication::font();
  font.setPixelSize(12);
  setFont(font);
  setObjectName("Form1");
  controls_.insert("Form1", this);

  // The client area scrolls when the window is smaller than what it shows (small screens,
  // large scale factors).
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("ScrollBox");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  client_ = new QWidget();
  client_->setObjectName(ToQString(kClientArea));
  controls_.insert(client_->objectName(), client_);
  scroll_->setWidget(client_);
  setCentralWidget(scroll_);

  pageControl_ = new QTabWidget(client_);
  pageControl_->setObjectName(ToQString(kPageControl));
  pageControl_->setGeometry(0, 0, 1137, 697);
  controls_.insert(pageControl_->objectName(), pageControl_);

  auto* statusBar = new QStatusBar(this);
  statusBar->setObjectName("StatusBar");
  statusBar->setSizeGripEnabled(false);
  // The designed panels: the first carries the window's message (the engineering view's count
  // of changed fields), as wide as its text and shown only while it has one; the other two
  // never hold anything, and would only squeeze the controller's line, so they stay hidden.
  for (size_t i = 0; i < kStatusPanelWidths.size(); ++i) {
    auto* panel = new QLabel(statusBar);
    panel->setObjectName(QString("StatusBarPanel%1").arg(i + 1));
    if (i > 0) panel->setFixedWidth(kStatusPanelWidths[i]);
    controls_.insert(panel->objectName(), panel);
    statusBar->addWidget(panel);
    panel->hide();
  }
  setStatusBar(statusBar);
  controls_.insert(statusBar->objectName(), statusBar);

  BuildControls();
  GrowPageControlToPages();
  OrderEndUserTabs();
  for (int i = 0; i < pageControl_->count(); ++i) designedPages_.push_back(pageControl_->widget(i));

  PlaceControllerLine(statusBar);
  BuildUndoButton(statusBar);

  // Two separate choices of touch or mouse mode, one per page; touch mode until a read.
  for (const auto& [first, second] :
       {std::pair{"RadioButton1", "RadioButton2"}, std::pair{"RadioButton3", "RadioButton4"}}) {
    auto* group = new QButtonGroup(this);
    group->addButton(Find<QRadioButton>(first));
    group->addButton(Find<QRadioButton>(second));
    Find<QRadioButton>(first)->setChecked(true);
  }

  for (const auto& [name, interval] : {std::pair{"TimerRR", 1000}, std::pair{"Timer1", 100}}) {
    auto* timer = new QTimer(this);
    timer->setObjectName(name);
    timer->setInterval(interval);
    controls_.insert(timer->objectName(), timer);
  }
}

void TForm1::FillGridHeadings() {
  for (int row = 0; row < 17; ++row)
    widgets_.SetCell(0, row, kGridRowHeadings[static_cast<size_t>(row)]);
  for (int column = 1; column < 17; ++column) {
    widgets_.SetCell(column, 0, kHexDigits.substr(static_cast<size_t>(column - 1), 1));
  }
}

void TForm1::BuildControls() {
  for (const DesignedControl& page : DesignedPages()) CreateControl(page, pageControl_, controls_);
  // The end-user views never show the engineering groups, the most of the window's controls:
  // they are made once the window is on the screen (or when first asked for).
  const bool engineering =
      ViewForUserType(touch::LoadSettings(settingsPath_).userType) == View::kEngineering;
  const GroupFilter userGroup = [](std::string_view group) { return !EngineeringOnlyGroup(group); };
  const GroupFilter now = engineering ? nullptr : userGroup;
  CreateParameterPages(controls_, now);
  for (const DesignedControl& design : DesignedControls()) {
    // The register grid is the engineering view's alone.
    if (design.kind == ControlKind::kGrid && !engineering) continue;
    CreateControl(design, widgets_.RequireWidget(design.parent), controls_);
  }
  if (engineering) FillGridHeadings();
  CreateSliderRows(widgets_.RequireWidget("GroupBox11"), controls_);
  ArrangeParameterGroups(controls_, now);
  NameControls(controls_);
  if (!engineering) widgets_.SetPending([this] { BuildEngineeringGroups(); });
}

void TForm1::BuildEngineeringGroups() {
  for (const DesignedControl& design : DesignedControls()) {
    if (design.kind == ControlKind::kGrid)
      CreateControl(design, widgets_.RequireWidget(design.parent), controls_);
  }
  FillGridHeadings();
  CreateParameterPages(controls_, &EngineeringOnlyGroup);
  ArrangeParameterGroups(controls_, &EngineeringOnlyGroup);
  NameControls(controls_);
  PlaceInUserGroup();
  SetVisible("GroupBox2", false);  // 'Engineer' on the compact view's page
}

void TForm1::PlaceControllerLine(QStatusBar* statusBar) {
  // The line that tells whether a controller is attached, in every view and on every page.
  auto* controllerLine = Find<QLabel>("LabelController");
  controllerLine->setMinimumHeight(2 * controllerLine->fontMetrics().lineSpacing() + 4);
  statusBar->addPermanentWidget(controllerLine, 1);
  // A message (what Apply, Set or Undo did) is drawn left of the permanent widgets: while one
  // shows, the controller's line gives up half the bar for it and wraps its words.
  controllerLine->setWordWrap(true);
  connect(statusBar, &QStatusBar::messageChanged, this,
          [statusBar, controllerLine](const QString& message) {
            controllerLine->setMaximumWidth(message.isEmpty() ? QWIDGETSIZE_MAX
                                                              : statusBar->width() / 2);
          });
}

void TForm1::OnClick(std::string_view control, std::function<void()> handler) {
  auto* button = qobject_cast<QAbstractButton*>(widgets_.RequireWidget(control));
  connect(button, &QAbstractButton::clicked, this,
          [this, handler = std::move(handler)] { RunClick(handler); });
}

void TForm1::RunClick(const std::function<void()>& handler) {
  const int writes = operations_.writeCount();
  Run(handler);
  // A write that began took its backup (or went without one): that backup is what Undo
  // writes back.
  if (operations_.writeCount() != writes) OfferUndo(operations_.lastBackup());
}

void TForm1::BuildUndoButton(QStatusBar* bar) {
  // Undo of the last write, beside the line while there is one to undo (the window's own
  // control, not one of the designed ones).
  undo_ = new QPushButton(tr("Undo"), bar);
  undo_->setObjectName("ButtonUndo");
  undo_->setAccessibleName(tr("Undo the last write"));
  bar->addPermanentWidget(undo_);
  undo_->hide();
  connect(undo_, &QPushButton::clicked, this, [this] { Run([this] { UndoLastWrite(); }); });
}

void TForm1::OfferUndo(const std::string& path) {
  undoPath_ = path;
  undo_->setToolTip(path.empty()
                        ? QString()
                        : tr("Restore the parameters the controller held before the last write "
                             "(backup %1)")
                              .arg(QString::fromStdString(path)));
  undo_->setVisible(!path.empty());
}

void TForm1::UndoLastWrite() {
  if (undoPath_.empty()) return;
  const Result<Restored> restored = operations_.RestoreBackup(undoPath_);
  if (!restored.ok()) {
    // Undo stays: the same backup can be tried again.
    widgets_.ShowMessage(WindowText(restored.error(), Remedy::kBackups, session_.view));
    return;
  }
  widgets_.ShowStatus(UndoneText());
  OfferUndo("");
  MarkHeldDisplay(session_.image[image::kModeByte]);
  if (backups_ != nullptr) backups_->List(session_.link.LinkVendorId, session_.link.LinkProductId);
}

std::filesystem::path TForm1::BackupsFolder() const {
  return session_.backupFolder.empty() ? BackupFolder() : session_.backupFolder;
}

void TForm1::ShowBackups() {
  if (backups_ == nullptr) {
    BackupsDialogActions actions;
    actions.restore = [this](const std::string& path, const std::string& time) {
      Run([this, path, time] { RestoreFromBackups(path, time); });
    };
    actions.openFolder = [this](const std::filesystem::path& folder) {
      if (env_.openFolder) {
        env_.openFolder(folder);
        return;
      }
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
      if (!QDesktopServices::openUrl(
              QUrl::fromLocalFile(QString::fromStdString(folder.string())))) {
        widgets_.ShowMessage("No file manager could open " + folder.string() + ".");
      }
    };
    backups_ = new BackupsDialog(BackupsFolder(), std::move(actions), this);
  }
  backups_->List(session_.link.LinkVendorId, session_.link.LinkProductId);
  backups_->show();
  backups_->raise();
  backups_->activateWindow();
}

void TForm1::RestoreFromBackups(const std::string& path, const std::string& time) {
  if (!widgets_.Ask("Restore the backup of " + time +
                        " onto the controller? What it holds now is backed up first.",
                    "Restore", "Cancel")) {
    return;
  }
  const int writes = operations_.writeCount();
  const Result<Restored> restored = operations_.RestoreBackup(path);
  if (restored.ok()) {
    MarkHeldDisplay(session_.image[image::kModeByte]);
    widgets_.ShowInformation("Restored the backup of " + time +
                             "; the controller holds it byte for byte.");
  } else {
    widgets_.ShowMessage(WindowText(restored.error(), Remedy::kBackups, session_.view));
  }
  // The restore is a write of its own: Undo brings back what the controller held before it.
  if (operations_.writeCount() != writes) OfferUndo(operations_.lastBackup());
  backups_->List(session_.link.LinkVendorId, session_.link.LinkProductId);
}

void TForm1::RunRowOperation(std::string_view button, Status (ParameterOperations::*operation)()) {
  const auto run = [this, operation] { return (operations_.*operation)(); };
  if (marks_ != nullptr) {
    (void)marks_->Track(button, run);
  } else {
    (void)run();
  }
}

void TForm1::ConnectEvents() {
  OnClick("ButRead", [this] { RunRowOperation("ButRead", &ParameterOperations::ButReadClick); });
  OnClick("Button1", [this] { (void)operations_.Button1Click(); });
  OnClick("Button3", [this] { (void)operations_.Button3Click(); });
  OnClick("Button4", [this] { (void)operations_.Button4Click(); });

  // Link and Auto Detect change the ids the line looks for; the display buttons probe again.
  OnClick("Button11", [this] {
    // Nothing with the typed ids is there but a controller with others: one question, to use
    // those, instead of a failed Link and then the question.
    if (!OfferListedIds()) (void)endUser_->Button11Click();
    LookAgainAfter(busStep_);
  });
  OnClick("Button12", [this] { (void)endUser_->Button12Click(); });
  OnClick("Button15", [this] {
    if (endUser_->Button15Click().ok()) MarkHeldDisplay(session_.image[image::kModeByte]);
    LookAgainAfter(busStep_);
  });
  OnClick("Button18", [this] {
    if (endUser_->Button18Click().ok()) MarkHeldDisplay(ModeOnThePage());
  });
  for (int index = 1; index <= 5; ++index) {
    OnClick("SpeedButton" + std::to_string(index), [this, index] {
      // A choice that did not reach the controller leaves the mark where it was.
      if (endUser_->SpeedButtonClick(index).ok()) heldMode_ = ModeOnThePage();
      MarkHeldDisplay(heldMode_);
      LookAgainAfter(busStep_);
    });
  }
  auto* wheel = new SliderWheel(this);
  for (size_t i = 0; i < kSliders.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const SliderControls& controls = kSliderControls[i];
    wheel->Watch(Find<QSlider>(controls.trackBar));
    connect(Find<QSlider>(controls.trackBar), &QSlider::valueChanged, this,
            [this, index] { Run([this, index] { endUser_->TrackBarChange(index); }); });
    for (const int number : {controls.downButton, controls.upButton}) {
      auto* step = Find<QAbstractButton>("Button" + std::to_string(number));
      connect(step, &QAbstractButton::pressed, this,
              [this, number] { Run([this, number] { endUser_->StepButtonMouseDown(number); }); });
      connect(step, &QAbstractButton::released, this,
              [this, number] { Run([this, number] { endUser_->StepButtonMouseUp(number); }); });
      connect(step, &QAbstractButton::clicked, this,
              [this, number] { Run([this, number] { endUser_->StepButtonClick(number); }); });
    }
  }
  connect(Find<QTimer>("TimerRR"), &QTimer::timeout, this,
          [this] { Run([this] { endUser_->TimerRRTimer(); }); });
  connect(Find<QTimer>("Timer1"), &QTimer::timeout, this,
          [this] { Run([this] { endUser_->Timer1Timer(); }); });

  OnClick("Button5", [this] { firmware_->Button5Click(); });
  OnClick("Button6", [this] { firmware_->Button6Click(); });
  OnClick("Button7", [this] { (void)firmware_->Button7Click(); });
  OnClick("Button8", [this] {
    LookAgainAfter(firmware_->Button8Click().ok() ? BusStep::kEnteringBootLoader : busStep_);
  });
  OnClick("Button9", [this] { firmware_->Button9Click(); });
  OnClick("Button10", [this] {
    // A new firmware brings parameters of its own: the backup before it is no undo.
    const bool copied = firmware_->Button10Click().ok();
    if (copied) OfferUndo("");
    LookAgainAfter(copied ? BusStep::kRestarting : busStep_);
  });
  OnClick("Button13", [this] { firmware_->Button13Click(); });
  OnClick("Button14", [this] {
    // "Connect" turns into "Update Firmware" when the controller went into its boot loader;
    // the update itself waits for the controller's return, so the line shows what came back.
    const UpdateState before = firmware_->state();
    (void)firmware_->Button14Click();
    if (before != UpdateState::kConnect) OfferUndo("");
    const bool entered =
        before == UpdateState::kConnect && firmware_->state() != UpdateState::kConnect;
    LookAgainAfter(entered ? BusStep::kEnteringBootLoader : BusStep::kNone);
  });
}

void TForm1::FormCreate() {
  // 1. The companion program is looked for once the window is on the screen
  // (StartAfterShown).

  // 2. Engineering tabs and controls are off until the view says otherwise.
  for (const char* sheet : {"TabSheet2", "TabSheet3", "TabSheet4"}) SetTabVisible(sheet, false);
  for (const char* name : {"GroupBox2", "Label10", "Label11", "Edit14", "Edit16", "Memo1"}) {
    // (A group made later is hidden when it is made.)
    if (controls_.contains(name)) SetVisible(name, false);
  }
  widgets_.SetEnabled("ButRead", false);

  // 3, 4.
  keys_.ClearPrefix();
  setWindowTitle(Translated(kWindowCaption));

  // 5. Nearly the whole screen, centred.
  const QRect area = ScreenArea();
  const int width = area.width() - 16;
  const int height = area.height() - 16;
  resize(width, height);
  move(area.left() + (width > area.width() ? 0 : (area.width() - width) / 2),
       area.top() + (height > area.height() ? 0 : (area.height() - height) / 2));
  setWindowState(Qt::WindowMaximized);

  // 6.
  BuildParameterButtons();
  LoadSettings();
  // Fields made later are made empty.
  if (!widgets_.pending()) ClearParameters();

  // 7. The 'Bank 0' grid's headings come with the grid (FillGridHeadings).

  // 8. The link is closed: it opens only inside an operation.

  // Shortcuts work at once: no text field holds the focus.
  pageControl_->setFocus(Qt::OtherFocusReason);
}

void TForm1::BuildParameterButtons() {
  // At the window's right edge, but never over the pages, whose fields it would hide on a
  // small screen: there it stands right of them and the client area scrolls to it.
  const int x = std::max(width() - kColumnWidth, pageControl_->geometry().right() + 1 + kColumnGap);
  int y = std::max(0, height() - kColumnFromBottom);
  auto* read = qobject_cast<QPushButton*>(widgets_.RequireWidget("ButRead"));
  read->setGeometry(x, y, kColumnWidth, kButtonHeight);
  parameterButtons_ = {read};
  y += read->height() + kColumnGap;
  for (const CreatedRowButton& row : kCreatedRowButtons) {
    auto* button = new QPushButton(Translated(row.caption), client_);
    button->setObjectName(ToQString(row.name));
    controls_.insert(button->objectName(), button);
    button->setGeometry(x, y, read->width(), kButtonHeight);
    button->setEnabled(false);
    const auto operation = row.operation;
    const std::string_view name = row.name;
    connect(button, &QPushButton::clicked, this, [this, name, operation] {
      RunClick([this, name, operation] { RunRowOperation(name, operation); });
    });
    parameterButtons_.push_back(button);
    y += button->height() + kColumnGap;
  }
}

// The fixed pages' fields, as the catalogue lists them (the end-user page keeps its values).
void TForm1::ClearParameters() { touch::ClearParameters(widgets_); }

void TForm1::Run(const std::function<void()>& handler) {
  // Busy through the handler's pauses and message boxes too: their event loops run timers.
  ++busy_;
  try {
    handler();
  } catch (const std::exception& error) {
    widgets_.ShowMessage(error.what());
  }
  --busy_;
  // The plug events the handler's job caused (an update's restart) are its own.
  if (busy_ == 0 && env_.plugEvents != nullptr && env_.plugEvents->Take() > 0) {
    plugCheckDue_ = true;
    ReapplyTouchMapping();
  }
  if (busy_ == 0 && (plugCheckDue_ || lookDue_)) CheckControllerAttached();
}

void TForm1::LookAgainAfter(BusStep step) {
  busStep_ = step;
  lookDue_ = true;
}

void TForm1::CheckControllerAttached() {
  if (env_.transport == nullptr) return;
  plugCheckDue_ = busy() || session_.link.deviceOpen();
  if (plugCheckDue_) return;
  ControllerLook look{.justActed = lookDue_, .view = session_.view};
  lookDue_ = false;
  // A boot-loader disk means an update waiting to be finished: Button14 offers to finish it.
  look.bootDisk = BootDiskPresent(*bootDisks_);
  if (look.bootDisk) (void)firmware_->ShowBootLoaderState("");
  std::string attached;
  if (!look.bootDisk) {
    std::vector<HidInterfaceInfo> present = env_.transport->Enumerate();
    // The controller chosen among several is the one the line tells of.
    std::stable_partition(present.begin(), present.end(), [this](const HidInterfaceInfo& info) {
      return info.path == session_.link.devicePath;
    });
    const uint32_t vendorId = session_.link.LinkVendorId;
    const uint32_t productId = session_.link.LinkProductId;
    look.listed = ListedController(present, vendorId, productId) != nullptr;
    // The same listing tells the 'Second Display' page whether there is a panel to map.
    panelFound_ = ChoosePanel(HidrawNodesOf(present), "").ok();
    UpdateDisplayHint();
    attached = ControllerStatusText(
        present, vendorId, productId, env_.mayOpen,
        [this](const HidInterfaceInfo& info) { return env_.transport->OutputPathOf(info); },
        std::nullopt,
        [this](const HidInterfaceInfo& info) {
          return env_.transport->Describe(info.path).usbPort;
        });
  }
  widgets_.SetText("LabelController", ControllerLine(look, &busStep_, attached));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != this) return false;
  // A key event travels from the focus widget up to the window; act on its first stop only.
  QWidget* focus = QApplication::focusWidget();
  if (widget != (focus != nullptr ? focus : this)) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat() || TakesText(widget)) return false;
  FormKeyUp(*key);
  return false;
}

void TForm1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The window hears of a new palette before its pages do, and the shades are taken against
  // what the pages paint: the refresh waits until the change reached every control.
  if (event->type() == QEvent::PaletteChange) {
    QMetaObject::invokeMethod(
        this, [this] { widgets_.RefreshColours(); }, Qt::QueuedConnection);
  }
}

void TForm1::FormKeyUp(const QKeyEvent& event) {
  Run([&] { keys_.HandleKey(TranslateKey(event)); });
}

void TForm1::SetTabVisible(std::string_view tabSheet, bool visible) {
  // A page the view leaves out is taken out of the page control, not only hidden: it has no
  // tab, so Ctrl+Tab, a click and an accessibility action on the tab bar reach only the pages
  // on show.
  QWidget* page = widgets_.RequireWidget(tabSheet);
  const int index = pageControl_->indexOf(page);
  if (!visible) {
    if (index >= 0) {
      removedTabs_[page] = pageControl_->tabText(index);
      pageControl_->removeTab(index);
    }
    page->hide();
    return;
  }
  if (index >= 0) return;
  // Back at its designed place among the pages on show.
  int at = 0;
  for (QWidget* designed : designedPages_) {
    if (designed == page) break;
    if (pageControl_->indexOf(designed) >= 0) ++at;
  }
  const auto removed = removedTabs_.find(page);
  pageControl_->insertTab(at, page, removed != removedTabs_.end() ? removed->second : QString());
  if (removed != removedTabs_.end()) removedTabs_.erase(removed);
}

void TForm1::SetVisible(std::string_view name, bool visible) {
  widgets_.RequireWidget(name)->setVisible(visible);
}

void TForm1::MoveInto(std::string_view name, QWidget* parent, int left, int top) {
  QWidget* widget = widgets_.RequireWidget(name);
  // A new parent hides a widget; only what was hidden on purpose stays hidden.
  const bool hidden = widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden();
  if (widget->parentWidget() != parent) widget->setParent(parent);
  widget->move(left, top);
  if (!hidden) widget->show();
}

void TForm1::BuildTracePane() {
  trace_ = std::make_unique<TracePane>(
      Find<QPlainTextEdit>("MemoTrace"), Find<QCheckBox>("CheckBoxTrace"), session_.link,
      TracePane::Hooks{.pickSaveFile = [this] { return PickLogFile(); },
                       .showMessage = [this](std::string_view text) { widgets_.ShowMessage(text); },
                       .pickRecordFile = [this] { return PickRecordFile(); }},
      env_.recorder);
  OnClick("ButSaveLog", [this] { SaveLog(); });
}

bool TForm1::OfferListedIds() {
  if (env_.transport == nullptr) return false;
  uint32_t vendorId = 0;
  uint32_t productId = 0;
  try {
    vendorId = static_cast<uint32_t>(std::stoul(widgets_.Text("Edit172")));
    productId = static_cast<uint32_t>(std::stoul(widgets_.Text("Edit173")));
  } catch (const std::exception&) {
    return false;  // Link says what is wrong with the typed ids
  }
  const std::vector<HidInterfaceInfo> present = env_.transport->Enumerate();
  const HidInterfaceInfo* found = ListedController(present, vendorId, productId);
  if (found == nullptr || (found->vendorId == vendorId && found->productId == productId)) {
    return false;
  }
  const std::string ids = std::to_string(found->vendorId) + ":" + std::to_string(found->productId);
  if (widgets_.Ask(OtherIdsQuestion(vendorId, productId, found->vendorId, found->productId),
                   "Use " + ids, "Cancel")) {
    widgets_.SetText("Edit172", std::to_string(found->vendorId));
    widgets_.SetText("Edit173", std::to_string(found->productId));
    (void)endUser_->Button11Click();
  }
  return true;
}

bool TForm1::ChooseController(DeviceLink& link) {
  if (env_.transport == nullptr) return true;
  const std::vector<ControllerIdentity> attached =
      FindControllers(*env_.transport, static_cast<uint16_t>(link.LinkVendorId & 0xFFFF),
                      static_cast<uint16_t>(link.LinkProductId & 0xFFFF));
  UnitChoice choice = ChooseUnit(attached, chosenPort_);
  // The one chosen before is gone (or never was): choose again among those attached.
  if (choice.outcome == UnitChoice::Outcome::kNameMatchesNone) choice = ChooseUnit(attached, "");
  switch (choice.outcome) {
    case UnitChoice::Outcome::kNamed:
      link.devicePath = choice.unit.path;
      return true;
    case UnitChoice::Outcome::kLinkDecides:
    case UnitChoice::Outcome::kNameMatchesNone:
      link.devicePath.clear();
      return true;
    case UnitChoice::Outcome::kNameMatchesSeveral:
    case UnitChoice::Outcome::kSeveral:
      break;
  }
  const std::optional<size_t> index = env_.chooseController
                                          ? env_.chooseController(choice.candidates)
                                          : AskWhichController(this, choice.candidates);
  if (!index || *index >= choice.candidates.size()) return false;
  RememberController(choice.candidates[*index]);
  return true;
}

void TForm1::RememberController(const ControllerIdentity& unit) {
  session_.link.devicePath = unit.path;
  chosenPort_ = unit.port.empty() ? unit.path : unit.port;
  (void)WriteControllerPort(settingsPath_, chosenPort_);
}

void TForm1::ChooseAnotherController() {
  if (env_.transport == nullptr || session_.link.deviceOpen()) return;
  const uint32_t vendorId = session_.link.LinkVendorId;
  const uint32_t productId = session_.link.LinkProductId;
  const std::vector<ControllerIdentity> attached =
      FindControllers(*env_.transport, static_cast<uint16_t>(vendorId & 0xFFFF),
                      static_cast<uint16_t>(productId & 0xFFFF));
  if (attached.empty()) {
    widgets_.ShowInformation(NoControllerToChooseText(vendorId, productId));
    return;
  }
  const std::optional<size_t> index =
      env_.chooseController ? env_.chooseController(attached) : AskWhichController(this, attached);
  if (!index || *index >= attached.size()) return;
  RememberController(attached[*index]);
  // What was read belongs to the controller before.
  endUser_->ForgetController();
  widgets_.ShowStatus(ChosenControllerText(chosenPort_));
  LookAgainAfter(BusStep::kNone);
}

uint8_t TForm1::ModeOnThePage() const {
  return ModeByte(widgets_.Checked("RadioButton4"), session_.displayAssignment);
}

void TForm1::MarkHeldDisplay(std::optional<uint8_t> mode) {
  heldMode_ = mode;
  const int held = mode ? HeldDisplayChoice(*mode) : 0;
  for (int index = 1; index <= 5; ++index) {
    auto* button = Find<QAbstractButton>("SpeedButton" + std::to_string(index));
    button->setCheckable(true);
    button->setChecked(index == held);
  }
}

void TForm1::BuildWindowActions() {
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* help = new QAction(tr("Help and About…"), this);
  help->setObjectName("ActionHelp");
  help->setShortcut(QKeySequence::HelpContents);
  help->setShortcutContext(Qt::WindowShortcut);
  connect(help, &QAction::triggered, this, [this] { ShowHelp(); });
  addAction(help);
  auto* touchTest = new QAction(tr("Touch Test…"), this);
  touchTest->setObjectName("ActionTouchTest");
  connect(touchTest, &QAction::triggered, this, [this] { ShowTouchTest(); });
  addAction(touchTest);
  auto* station = new QAction(tr("Station…"), this);
  station->setObjectName("ActionStation");
  station->setVisible(static_cast<bool>(env_.openStationMachine));
  connect(station, &QAction::triggered, this, [this] { ShowStation(); });
  addAction(station);
  auto* calibrate = new QAction(tr("Calibrate touch…"), this);
  calibrate->setObjectName("ActionTouchCalibration");
  connect(calibrate, &QAction::triggered, this, [this] { ShowTouchCalibration(); });
  addAction(calibrate);
  auto* backups = new QAction(tr("Backups…"), this);
  backups->setObjectName("ActionBackups");
  connect(backups, &QAction::triggered, this, [this] { ShowBackups(); });
  addAction(backups);
  auto* record = new QAction(tr("Record session…"), this);
  record->setObjectName("ActionRecordSession");
  record->setVisible(env_.recorder != nullptr);
  connect(record, &QAction::triggered, this, [this] { trace_->ToggleRecording(); });
  addAction(record);
  auto* choose = new QAction(tr("Choose another controller…"), this);
  choose->setObjectName("ActionChooseController");
  connect(choose, &QAction::triggered, this,
          [this] { Run([this] { ChooseAnotherController(); }); });
  addAction(choose);
  BuildWindowMenu(record);
}

void TForm1::BuildWindowMenu(QAction* record) {
  // The same actions from a button beside the controller's line, and from Shift+F10 and the
  // Menu key wherever the focus is: not only from a right click on an empty spot.
  auto* menu = new QMenu(this);
  menu->setObjectName("MenuWindow");
  menu->addActions(actions());
  connect(menu, &QMenu::aboutToShow, this, [this, record] {
    record->setText(trace_->recording() ? tr("Stop recording") : tr("Record session…"));
  });
  auto* button = new QToolButton(statusBar());
  button->setObjectName("ButtonWindowMenu");
  button->setText(tr("More"));
  button->setAccessibleName(tr("More functions"));
  button->setToolTip(
      tr("Help, Touch Test, Station, Backups, recording and the controller (Shift+F10)"));
  button->setPopupMode(QToolButton::InstantPopup);
  button->setMenu(menu);
  statusBar()->addPermanentWidget(button);
  auto* open = new QAction(this);
  open->setObjectName("ActionWindowMenu");
  open->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
  open->setShortcutContext(Qt::WindowShortcut);
  connect(open, &QAction::triggered, this,
          [menu, button] { menu->popup(button->mapToGlobal(QPoint(0, 0))); });
  // Not in the context menu itself: a widget action outside the actions the menus list.
  button->addAction(open);
}

void TForm1::BuildTouchMapping() {
  // Beside the five display buttons, above their cross: a control of its own, so the
  // buttons keep theirs.
  auto* page = widgets_.RequireWidget("TabSheet7");
  auto* button = new QPushButton(tr("Map touch to a screen…"), page);
  button->setObjectName("ButtonMapTouch");
  button->setGeometry(2, 8, 260, 30);
  auto* menu = new QMenu(button);
  menu->setObjectName("MenuMapTouch");
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    // The screen in the direction of the held display button is offered first, in bold.
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<OutputGeometry> places;
    size_t main = 0;
    for (QScreen* s : screens) {
      if (s == QGuiApplication::primaryScreen()) main = places.size();
      const QRect g = s->geometry();
      places.push_back({s->name().toStdString(), g.x(), g.y(), g.width(), g.height(), 0});
    }
    std::optional<size_t> held;
    for (int index = 1; index <= 5; ++index) {
      if (Find<QAbstractButton>("SpeedButton" + std::to_string(index))->isChecked()) {
        held = ScreenInDirection(places, main,
                                 kDisplayChoices[static_cast<size_t>(index - 1)].direction);
      }
    }
    for (size_t i = 0; i < places.size(); ++i) {
      const OutputGeometry& g = places[i];
      QAction* action = menu->addAction(QStringLiteral("%1 (%2x%3+%4+%5)")
                                            .arg(screens[static_cast<qsizetype>(i)]->name())
                                            .arg(g.width)
                                            .arg(g.height)
                                            .arg(g.x)
                                            .arg(g.y));
      if (held == i) menu->setDefaultAction(action);
      connect(action, &QAction::triggered, this,
              [this, name = screens[static_cast<qsizetype>(i)]->name()] { MapTouchTo(name); });
    }
    if (DesktopNow().wayland) {
      menu->addSeparator();
      QAction* undo = menu->addAction(tr("Take the mapping back"));
      undo->setObjectName("ActionUnmapTouch");
      connect(undo, &QAction::triggered, this, [this] { UnmapTouch(); });
    }
  });
  button->setMenu(menu);
  auto* hint = new QLabel(page);
  hint->setObjectName("LabelDisplayHint");
  hint->setGeometry(2, 42, 390, 66);
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  hint->hide();
  connect(qApp, &QGuiApplication::screenAdded, this, &TForm1::UpdateDisplayHint);
  connect(qApp, &QGuiApplication::screenRemoved, this, &TForm1::UpdateDisplayHint);

  remapTimer_ = new QTimer(this);
  remapTimer_->setInterval(500);
  connect(remapTimer_, &QTimer::timeout, this, [this] {
    const Result<InputDevice> panel = ChoosePanel(HidrawNodes(), "");
    const bool done =
        panel && MapPanel(*panel, mappedScreen_.toStdString(), CurrentSession(), MapOnX11).ok();
    if (done || --remapTries_ <= 0) remapTimer_->stop();
  });
}

void TForm1::UpdateDisplayHint() {
  const DisplayFacts facts{.panelFound = panelFound_,
                           .screens = static_cast<int>(QGuiApplication::screens().size())};
  auto* hint = findChild<QLabel*>("LabelDisplayHint");
  if (hint == nullptr) return;
  hint->setText(DisplayHintText(facts));
  hint->setVisible(!hint->text().isEmpty());
}

void TForm1::ReapplyTouchMapping() {
  if (mappedScreen_.isEmpty()) return;
  remapTries_ = 10;
  remapTimer_->start();
}

std::vector<std::string> TForm1::HidrawNodes() const {
  if (env_.transport == nullptr) return {};
  return HidrawNodesOf(env_.transport->Enumerate());
}

Result<InputDevice> TForm1::PanelNow() const {
  return env_.desktop.findPanel ? env_.desktop.findPanel() : ChoosePanel(HidrawNodes(), "");
}

DesktopSession TForm1::DesktopNow() const {
  return env_.desktop.session.value_or(CurrentSession());
}

Compositor TForm1::CompositorNow() const {
  return env_.desktop.compositor.value_or(DetectCompositor([](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  }));
}

MappingPlaces TForm1::PlacesNow() const {
  return env_.desktop.places.value_or(UserMappingPlaces());
}

CommandRunner TForm1::SessionRunner() const {
  return env_.desktop.run ? env_.desktop.run : SessionCommandRunner();
}

CommandRunner TForm1::RootRunner() {
  if (env_.desktop.asRoot) return env_.desktop.asRoot;
  // pkexec may ask for a password for as long as the user takes: the window keeps drawing
  // itself meanwhile.
  return [this](const std::vector<std::string>& argv) {
    Result<std::string> ran = Error{ErrorKind::kNotOpened, {}};
    WaitWhile(this, kWaitingForPermission, [&ran, &argv] { ran = RootCommandRunner()(argv); });
    return ran;
  };
}

void TForm1::MapTouchTo(const QString& screenName) {
  const Result<InputDevice> panel = PanelNow();
  if (!panel) {
    widgets_.ShowMessage(WindowText(panel.error()));
    return;
  }
  const DesktopSession session = DesktopNow();
  if (session.wayland) {
    MapTouchUnderWayland(*panel, screenName.toStdString());
    return;
  }
  const Result<PanelMapping> mapped = MapPanel(*panel, screenName.toStdString(), session, MapOnX11);
  if (!mapped) {
    widgets_.ShowMessage(WindowText(mapped.error()));
  } else {
    mappedScreen_ = screenName;
    widgets_.ShowInformation("The panel \"" + panel->name + "\" is mapped to " +
                             screenName.toStdString() + ".");
  }
}

void TForm1::MapTouchUnderWayland(const InputDevice& panel, const std::string& output) {
  const Compositor compositor = CompositorNow();
  const PanelName name{panel.vendorId, panel.productId, panel.name};
  const MappingPlaces places = PlacesNow();
  const Result<MappingPreview> preview = PreviewWaylandMapping(compositor, name, output, places);
  if (!preview) {
    widgets_.ShowMessage(MappingFailedText(preview.error(), output));
    return;
  }
  if (!widgets_.Ask(MappingQuestion(*preview, panel.name, output), "Tie it", "Cancel")) return;
  const Result<CompositorMapping> mapped =
      MapOnWayland(compositor, name, output, places, SessionRunner(), RootRunner());
  if (!mapped) {
    widgets_.ShowMessage(MappingFailedText(mapped.error(), output));
    return;
  }
  // The undo is offered at once, and stays in the control's menu.
  if (widgets_.Ask(MappedText(*mapped, panel.name), "Undo", "Keep")) UnmapTouch();
}

void TForm1::UnmapTouch() {
  const Result<InputDevice> panel = PanelNow();
  if (!panel) {
    widgets_.ShowMessage(WindowText(panel.error()));
    return;
  }
  const Result<WaylandUnmapping> undone =
      UnmapOnWayland(CompositorNow(), PanelName{panel->vendorId, panel->productId, panel->name},
                     PlacesNow(), SessionRunner(), RootRunner());
  if (!undone) {
    widgets_.ShowMessage(MappingFailedText(undone.error(), {}));
    return;
  }
  widgets_.ShowInformation(UnmappedText(*undone, panel->name));
}

void TForm1::ShowTouchTest(std::optional<TouchCalibration> calibration) {
  if (touchTest_ != nullptr) {
    if (calibration) touchTest_->CalibrateWith(std::move(*calibration));
    touchTest_->raise();
    touchTest_->activateWindow();
    return;
  }
  // A top-level window of its own (it must cover its screen), closed with the form.
  auto* test = new TouchTestWindow(TouchThresholds{}, screen()->name(), QString(), QSizeF(), this);
  test->setWindowFlag(Qt::Window);
  test->setAttribute(Qt::WA_DeleteOnClose);
  touchTest_ = test;
  connect(test, &QObject::destroyed, this, [this] { touchTest_ = nullptr; });
  test->ShowOn(screen());
  if (calibration) test->CalibrateWith(std::move(*calibration));
}

void TForm1::ShowTouchCalibration() {
  const Result<InputDevice> panel = PanelNow();
  if (!panel) {
    widgets_.ShowMessage(WindowText(panel.error()));
    return;
  }
  const DesktopSession session = DesktopNow();
  TouchCalibration calibration{
      .panel = PanelName{panel->vendorId, panel->productId, panel->name},
      .session = CalibrationSession{
          .desktop = session,
          .compositor = CompositorNow(),
          .systemRoot = PlacesNow().systemRoot,
          .asRoot = RootRunner(),
          .run = SessionRunner(),
          .onX11 = [](const std::string& device, const Matrix3& m, const std::string& display) {
            return SetX11Calibration(display, device, m);
          }}};
  // On X11 the mapping onto this screen turns the calibrated point with the output's picture.
  if (!session.wayland && mappedScreen_ == screen()->name()) {
    const Result<X11Layout> layout = ReadX11Layout(session.display);
    const Result<OutputGeometry> output =
        layout ? FindOutput(*layout, mappedScreen_.toStdString()) : layout.error();
    const Result<Matrix3> turn = output ? RotationMatrix(output->rotation) : output.error();
    if (turn) {
      calibration.orientation =
          Multiply(ReflectionMatrix(output->reflectX, output->reflectY), *turn);
    }
  }
  ShowTouchTest(std::move(calibration));
}

void TForm1::ShowStation() {
  if (station_ != nullptr) {
    station_->raise();
    station_->activateWindow();
    return;
  }
  const std::optional<std::string> golden = widgets_.PickFile("*.PAR|*.PAR|*.*|*.*");
  if (!golden) return;
  std::string firmware;
  if (widgets_.Ask(tr("Bring every unit to a golden firmware image too? A unit that runs "
                      "another version is updated before its parameters are written.")
                       .toStdString(),
                   tr("Choose an image…").toStdString(), tr("Parameters only").toStdString())) {
    const std::optional<std::string> image = widgets_.PickFile("*.BIN|*.BIN|*.*|*.*");
    if (!image) return;
    firmware = *image;
  }
  QString why;
  std::optional<StationRequest> request = StationRequestFor(*golden, firmware, &why);
  std::unique_ptr<StationMachine> machine;
  if (request) machine = env_.openStationMachine(&why);
  if (!request || !machine) {
    widgets_.ShowWarning(why.toStdString());
    return;
  }
  request->vendorId = static_cast<uint16_t>(env_.link->LinkVendorId & 0xFFFF);
  request->productId = static_cast<uint16_t>(env_.link->LinkProductId & 0xFFFF);
  request->target = session_.controllerTarget;
  // A top-level window of its own over the whole screen, closed with the form.
  auto* view = new StationView(std::move(*request), machine->Platform(), env_.stationLog, this);
  view->Keep(std::move(machine));
  view->setWindowFlag(Qt::Window);
  view->setAttribute(Qt::WA_DeleteOnClose);
  station_ = view;
  connect(view, &QObject::destroyed, this, [this] { station_ = nullptr; });
  connect(view, &StationView::finished, this, [this, view] {
    if (!view->startError().isEmpty()) widgets_.ShowWarning(view->startError().toStdString());
  });
  view->setScreen(screen());
  view->showFullScreen();
  view->Start();
}

void TForm1::ShowHelp() {
  if (help_ == nullptr) {
    const QString backups = QString::fromStdString(
        (session_.backupFolder.empty() ? BackupFolder() : session_.backupFolder).string());
    help_ = new HelpDialog(HelpFacts{.version = QStringLiteral(TOUCH_VERSION),
                                     .settingsPath = QString::fromStdString(settingsPath_),
                                     .backupFolder = backups},
                           this);
  }
  help_->show();
  help_->raise();
  help_->activateWindow();
}

void TForm1::SetTrace(bool on) { trace_->SetOn(on); }
bool TForm1::traceOn() const { return trace_->on(); }
void TForm1::SaveLog() { trace_->SaveLog(); }

std::optional<std::string> TForm1::PickRecordFile() {
  if (env_.pickSaveFile) return env_.pickSaveFile("", lastRecording_.toStdString());
  const QString chosen = QFileDialog::getSaveFileName(this, tr("Record session"), lastRecording_,
                                                      tr("Recordings (*.json);;All files (*)"));
  if (chosen.isEmpty()) return std::nullopt;
  lastRecording_ = chosen;
  return chosen.toStdString();
}

std::optional<std::string> TForm1::PickLogFile() {
  if (env_.pickSaveFile) return env_.pickSaveFile("", lastSavedLog_.toStdString());
  const QString chosen = QFileDialog::getSaveFileName(this, tr("Save log"), lastSavedLog_,
                                                      tr("Log files (*.log *.txt);;All files (*)"));
  if (chosen.isEmpty()) return std::nullopt;
  lastSavedLog_ = chosen;
  return chosen.toStdString();
}

}  // namespace touch

/*
 * Runs the station job on a worker thread and mirrors its progress as tiles in a full-screen
 * window. StationEvents receives the station's observer calls off the GUI thread and turns them
 * into queued signals. Their slots (OnBegan, OnStepped, OnEnded, OnAlreadyDone) create, update and
 * recycle tiles keyed by each unit's key. Start follows construction; when Run returns,
 * StationDone marks the view done, closes it and emits finished. Leaving goes through two stages,
 * Stop and then Abort, whether asked by Esc, the window's close or SIGINT/SIGTERM through
 * SignalStop; RunStationView builds the request and machine, runs the event loop and turns the
 * totals into an exit code.
 */
#include "app/station_view.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdio>

#include "app/pages/messages.h"
#include "device/hidapi_transport.h"
#include "device/link.h"
#include "firmware/image_check.h"
#include "model/parameter_source.h"
#include "ops/station_machine.h"
#include "words/error_words.h"
#include "words/update_words.h"

namespace touch {
namespace {

// The steps in the order a unit goes through them: a tile's progress is the step it is at.
constexpr std::array kRunOrder = {
    StationStep::kIdentify, StationStep::kBackUp, StationStep::kFirmware, StationStep::kErase,
    StationStep::kSet,      StationStep::kBurn,   StationStep::kReadBack, StationStep::kChecksum};

// The index of step in kRunOrder, used as the progress bar's value: kFirmware gives 2 of 8. A step
// not in kRunOrder gives kRunOrder.size(), a full bar.
int StepsBefore(StationStep step) {
  return static_cast<int>(std::ranges::find(kRunOrder, step) - kRunOrder.begin());
}

// Finished units' tiles give way to new units beyond this many.
constexpr size_t kMostTiles = 6;

// Pixel sizes that read from two metres on a desktop monitor.
constexpr int kVerdictPx = 110;
constexpr int kStepPx = 40;
constexpr int kNamePx = 30;
constexpr int kReasonPx = 30;
constexpr int kCountsPx = 48;

const QColor kWindow(0x12, 0x12, 0x12);
const QColor kText(Qt::white);

// A copy of base sized in pixels rather than points, so the text height is fixed in screen pixels.
QFont Sized(const QFont& base, int pixels, bool bold) {
  QFont font = base;
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QString Key(const ControllerIdentity& unit) { return QString::fromStdString(UnitKey(unit)); }
QString Name(const ControllerIdentity& unit) { return QString::fromStdString(UnitName(unit)); }

// Every styled widget gets the same white text; only the background varies.
QString Css(const QColor& background) {
  return QStringLiteral("background-color: %1; color: %2;").arg(background.name(), kText.name());
}

}  // namespace

// Called on the station's threads. The signals are connected queued in the constructor, so their
// slots run on the view's thread. Units become QString key and name here, so the signals carry
// only Qt types.
void StationEvents::Began(const ControllerIdentity& unit, bool resumed) {
  emit began(Key(unit), Name(unit), resumed);
}
void StationEvents::Stepped(const ControllerIdentity& unit, StationStep step) {
  emit stepped(Key(unit), static_cast<int>(step));
}
// Only whether the log line was written crosses over, as a bool.
void StationEvents::Ended(const UnitVerdict& verdict, const Status& logged) {
  emit ended(verdict, logged.ok());
}
void StationEvents::AlreadyDone(const ControllerIdentity& unit) {
  emit alreadyDone(Key(unit), Name(unit));
}

// kAlreadyDone shares PASS's green. kRunning leaves the switch and gets the dark slate, as would
// any value outside the enum.
QColor StationView::Background(TileState state) {
  switch (state) {
    case TileState::kPass:
    case TileState::kAlreadyDone:
      return {0x2E, 0x7D, 0x32};
    case TileState::kFail:
      return {0xC6, 0x28, 0x28};
    case TileState::kRunning:
      break;
  }
  return {0x26, 0x32, 0x38};
}

StationView::StationView(StationRequest request, StationPlatform platform, std::string logPath,
                         QWidget* parent)
    : QWidget(parent),
      request_(std::move(request)),
      platform_(std::move(platform)),
      log_(std::move(logPath)) {
  // UnitVerdict travels through a queued connection, which needs the type registered with Qt's
  // meta-type system before the first ended signal is delivered.
  qRegisterMetaType<touch::UnitVerdict>();
  setObjectName("StationView");
  setWindowTitle(tr("Station"));
  setAccessibleName(tr("Station"));
  // Strong focus lets keyPressEvent receive Esc.
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  // The selector names this object only, so the background does not cascade into the child
  // widgets, which get their own sheets.
  setStyleSheet(QStringLiteral("#StationView { background-color: %1; }").arg(kWindow.name()));
  auto* layout = new QVBoxLayout(this);
  counts_ = new QLabel(this);
  counts_->setObjectName("StationCounts");
  counts_->setFont(Sized(font(), kCountsPx, true));
  counts_->setStyleSheet(Css(kWindow));
  status_ = new QLabel(tr("Plug the units in. Esc leaves the station."), this);
  status_->setObjectName("StationStatus");
  status_->setFont(Sized(font(), kReasonPx, false));
  status_->setStyleSheet(Css(kWindow));
  status_->setWordWrap(true);
  layout->addWidget(counts_);
  layout->addWidget(status_);
  grid_ = new QGridLayout;
  grid_->setSpacing(16);
  // Stretch factor 1: the tile grid takes the height left after the counts and status lines.
  layout->addLayout(grid_, 1);
  ShowCounts();
  const auto queued = Qt::QueuedConnection;
  connect(&events_, &StationEvents::began, this, &StationView::OnBegan, queued);
  connect(&events_, &StationEvents::stepped, this, &StationView::OnStepped, queued);
  connect(&events_, &StationEvents::ended, this, &StationView::OnEnded, queued);
  connect(&events_, &StationEvents::alreadyDone, this, &StationView::OnAlreadyDone, queued);
}

// Stop comes first, because a join alone would wait for Run to end by itself. The thread's lambda
// uses this and station_, so it must finish before the members are destroyed.
StationView::~StationView() {
  if (station_) station_->Stop();
  if (thread_.joinable()) thread_.join();
}

void StationView::Keep(std::unique_ptr<StationMachine> machine) { machine_ = std::move(machine); }

// Called once. Assigning to thread_ while it is still joinable ends the program through
// std::terminate.
void StationView::Start() {
  station_ = std::make_unique<Station>(request_, platform_, log_, events_);
  thread_ = std::thread([this] {
    // Run blocks the worker thread until the station stops. Its result moves into the lambda, and
    // the queued invocation runs StationDone on the view's thread.
    Result<StationTotals> totals = station_->Run();
    QMetaObject::invokeMethod(
        this, [this, totals = std::move(totals)] { StationDone(totals); }, Qt::QueuedConnection);
  });
}

// done_ is set before close() so that closeEvent accepts instead of asking again. A failed Result
// carries the unwritable path; the sentence goes on screen and into startError(), which
// RunStationView prints.
void StationView::StationDone(const Result<StationTotals>& totals) {
  done_ = true;
  if (totals.ok()) {
    totals_ = *totals;
  } else {
    startError_ =
        tr("The log %1 cannot be written (%2): start the station with a log in a "
           "folder you may write; no unit was touched.")
            .arg(QString::fromStdString(log_.path()), QString::fromStdString(totals.error().path));
    status_->setText(startError_);
  }
  close();
  emit finished();
}

// The tiles in on-screen order, oldest first.
std::vector<QWidget*> StationView::Tiles() const {
  std::vector<QWidget*> tiles;
  for (const QString& key : order_) tiles.push_back(tiles_.at(key).frame);
  return tiles;
}

// Returns nullptr for a key with no tile, unlike StateOf, whose at() throws std::out_of_range.
QWidget* StationView::Tile(const QString& key) const {
  const auto found = tiles_.find(key);
  return found == tiles_.end() ? nullptr : found->second.frame;
}

TileState StationView::StateOf(const QString& key) const { return tiles_.at(key).state; }

// An existing tile is returned as it is, its name included.
StationView::TileWidgets& StationView::MakeTile(const QString& key, const QString& name) {
  if (const auto found = tiles_.find(key); found != tiles_.end()) return found->second;
  // Room for the new unit: the oldest finished tiles go.
  for (auto it = order_.begin(); order_.size() >= kMostTiles && it != order_.end();) {
    TileWidgets& old = tiles_.at(*it);
    if (old.state == TileState::kRunning) {
      ++it;
      continue;
    }
    // Deleting the frame also deletes its child labels and bar and removes it from the grid. The
    // map entry and the key go with it, and erase returns the next key so the loop carries on.
    delete old.frame;
    tiles_.erase(*it);
    it = order_.erase(it);
  }
  TileWidgets tile;
  tile.frame = new QWidget(this);
  tile.frame->setObjectName("StationTile");
  tile.frame->setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(tile.frame);
  // Each label is centred, word-wrapped and stacked in the tile in the order it is made: name,
  // verdict, step, then reason after the bar.
  const auto label = [&](const char* objectName, int pixels, bool bold) {
    auto* made = new QLabel(tile.frame);
    made->setObjectName(objectName);
    made->setFont(Sized(font(), pixels, bold));
    made->setAlignment(Qt::AlignCenter);
    made->setWordWrap(true);
    layout->addWidget(made);
    return made;
  };
  tile.name = label("StationTileName", kNamePx, false);
  tile.name->setText(name);
  tile.verdict = label("StationTileVerdict", kVerdictPx, true);
  tile.step = label("StationTileStep", kStepPx, false);
  tile.progress = new QProgressBar(tile.frame);
  tile.progress->setObjectName("StationTileProgress");
  // One point per step, so the range is 0 to 8.
  tile.progress->setRange(0, static_cast<int>(kRunOrder.size()));
  tile.progress->setTextVisible(false);
  tile.progress->setMinimumHeight(24);
  layout->addWidget(tile.progress);
  tile.reason = label("StationTileReason", kReasonPx, false);
  layout->addStretch(1);
  // The map holds the struct by value. The returned reference points into the map, and std::map
  // keeps it valid across later insertions.
  TileWidgets& made = tiles_[key] = tile;
  order_.push_back(key);
  Arrange();
  return made;
}

// Rebuilds the grid from order_ on every change. takeAt hands back layout items; deleting them
// leaves the widgets, which stay children of the view and are added again below.
void StationView::Arrange() {
  while (grid_->count() > 0) delete grid_->takeAt(0);
  // Up to four tiles use two columns; five or more use three. For example, the fifth tile, index
  // 4, lands at row 1, column 1.
  const int columns = order_.size() <= 4 ? 2 : 3;
  for (size_t i = 0; i < order_.size(); ++i) {
    grid_->addWidget(tiles_.at(order_[i]).frame, static_cast<int>(i) / columns,
                     static_cast<int>(i) % columns);
  }
}

// Stores state in the tile and applies its colours to the frame and to every label in it. It also
// sets the PASS or FAIL text and rebuilds the accessible name.
void StationView::Show(TileWidgets& tile, TileState state) {
  tile.state = state;
  tile.frame->setStyleSheet(QStringLiteral("#StationTile { %1 } QLabel { %2 }")
                                .arg(Css(Background(state)), Css(Background(state))));
  switch (state) {
    case TileState::kPass:
    case TileState::kAlreadyDone:
      tile.verdict->setText(QStringLiteral("PASS"));
      break;
    case TileState::kFail:
      tile.verdict->setText(QStringLiteral("FAIL"));
      break;
    case TileState::kRunning:
      tile.verdict->setText(QString());
      break;
  }
  // A finished tile shows its verdict in place of the progress bar.
  tile.verdict->setVisible(state != TileState::kRunning);
  tile.progress->setVisible(state == TileState::kRunning);
  // Screen readers get the tile as one sentence: the name, then each part that is not empty. For
  // example: "name: FAIL: reason".
  QString spoken = tile.name->text();
  for (const QLabel* part : {tile.verdict, tile.step, tile.reason}) {
    if (!part->text().isEmpty()) spoken += QStringLiteral(": ") + part->text();
  }
  tile.frame->setAccessibleName(spoken);
}

// A second Began for the same key (a unit plugged in again or resumed) reuses its tile and resets
// the step, reason and progress.
void StationView::OnBegan(const QString& key, const QString& name, bool resumed) {
  if (tiles_.contains(key)) {
    // A unit plugged in again: its tile moves to the end, with the newest.
    std::erase(order_, key);
    order_.push_back(key);
    Arrange();
  }
  TileWidgets& tile = MakeTile(key, name);
  tile.step->setText(resumed ? tr("Taken up again") : tr("Started"));
  tile.reason->clear();
  tile.progress->setValue(0);
  Show(tile, TileState::kRunning);
}

// Events for a key whose tile has gone are ignored. step arrives as an int because the signal
// carries StationStep that way.
void StationView::OnStepped(const QString& key, int step) {
  const auto found = tiles_.find(key);
  if (found == tiles_.end()) return;
  const auto at = static_cast<StationStep>(step);
  found->second.step->setText(QString::fromStdString(StationStepText(at)));
  found->second.progress->setValue(StepsBefore(at));
  Show(found->second, TileState::kRunning);
}

// The counts are kept here, not read from the totals, so they update as each unit ends. MakeTile
// makes a tile if the unit has none.
void StationView::OnEnded(const UnitVerdict& verdict, bool logged) {
  ++units_;
  ++(verdict.pass ? pass_ : fail_);
  ShowCounts();
  TileWidgets& tile = MakeTile(Key(verdict.before), Name(verdict.before));
  tile.step->clear();
  // A pass fills the bar. A fail leaves it at the step reached, showing where the unit stopped.
  tile.progress->setValue(verdict.pass ? static_cast<int>(kRunOrder.size())
                                       : tile.progress->value());
  QString reason = QString::fromStdString(StationReasonText(verdict));
  // The log failure is appended to any reason, with a separating space only when there is a
  // reason.
  if (!logged) {
    reason += (reason.isEmpty() ? QString() : QStringLiteral(" ")) +
              tr("Its line could not be added to the log: free the disk.");
  }
  tile.reason->setText(reason);
  Show(tile, verdict.pass ? TileState::kPass : TileState::kFail);
}

// Uses kAlreadyDone rather than kPass, so the unit is not counted in units_ or pass_.
void StationView::OnAlreadyDone(const QString& key, const QString& name) {
  TileWidgets& tile = MakeTile(key, name);
  tile.step->clear();
  tile.reason->setText(tr("Already logged PASS: plug it out and in again to do it again."));
  Show(tile, TileState::kAlreadyDone);
}

void StationView::ShowCounts() {
  counts_->setText(tr("Units: %1    PASS: %2    FAIL: %3").arg(units_).arg(pass_).arg(fail_));
}

// There are three cases. If the station is done or was never started, the view closes. The first
// confirmed request stops taking units. Once stopping, a further confirmed request aborts. When
// askLeave_ is set, it replaces both question boxes.
void StationView::AskToLeave() {
  if (done_ || !station_) {
    close();
    return;
  }
  if (stopping_) {
    // Asked again while the running units finish: as touchctl's second signal, they may stop
    // at their next step instead.
    const bool abort =
        askLeave_ ? askLeave_()
                  : QMessageBox::question(this, tr("Station"),
                                          tr("Stop the units being handled at their next step? "
                                             "Each is logged as FAIL.")) == QMessageBox::Yes;
    if (abort) {
      status_->setText(tr("Stopping: each unit stops at its next step."));
      station_->Abort();
    }
    return;
  }
  const bool leave =
      askLeave_
          ? askLeave_()
          : QMessageBox::question(this, tr("Station"),
                                  tr("Leave the station? The units being handled are "
                                     "finished first; no new unit is taken.")) == QMessageBox::Yes;
  if (!leave) return;
  stopping_ = true;
  status_->setText(tr("Stopping: the units being handled are finished first."));
  station_->Stop();
}

// Follows the same stages as AskToLeave without asking, so a second signal aborts.
void StationView::StopAsSignalled() {
  if (done_ || !station_) {
    close();
  } else if (!stopping_) {
    stopping_ = true;
    status_->setText(tr("Stopping: the units being handled are finished first."));
    station_->Stop();
  } else {
    status_->setText(tr("Stopping: each unit stops at its next step."));
    station_->Abort();
  }
}

// Esc goes through the same confirmation as closing the window.
void StationView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    AskToLeave();
    return;
  }
  QWidget::keyPressEvent(event);
}

// While the station runs, the close is refused. The view closes later from StationDone, once done_
// is set.
void StationView::closeEvent(QCloseEvent* event) {
  if (done_ || !station_) {
    event->accept();
    return;
  }
  // Closed from the window manager: the same question as Esc; it closes once the station has
  // finished the units it holds.
  event->ignore();
  AskToLeave();
}

// The checks run in order: the parameter file, then the firmware image only when a path was given.
// The first failure fills *why and returns nullopt.
std::optional<StationRequest> StationRequestFor(const std::string& golden,
                                                const std::string& firmware, QString* why) {
  StationRequest request;
  const Result<LoadedSet> read = LoadParameterSet(golden, request.golden);
  if (!read.ok()) {
    *why = QString::fromStdString(ErrorText(read.error())) +
           QObject::tr(
               " Give the station a parameter file (.par) or its text form; no unit "
               "was touched.");
    return std::nullopt;
  }
  if (!firmware.empty()) {
    const ImageCheckResult checked = CheckFirmwareImage(firmware);
    if (!checked.ok()) {
      *why = QObject::tr(
                 "The golden image %1 fails its checks (%2): give the station an image "
                 "that passes them; no unit was touched.")
                 .arg(QString::fromStdString(firmware),
                      QString::fromStdString(ImageCheckText(checked)));
      return std::nullopt;
    }
    request.firmwareImage = firmware;
    request.firmwareVersion = checked.version;
  }
  // An empty host name falls back to "station", so the request always names one.
  request.station = QSysInfo::machineHostName().toStdString();
  if (request.station.empty()) request.station = "station";
  request.vendorId = static_cast<uint16_t>(kDefaultVendorId);
  request.productId = static_cast<uint16_t>(kDefaultProductId);
  return request;
}

// Any transport other than HidapiTransport counts as simulated. On failure, Open reports a fault
// kind with a reason (and the script, for a scripted line), and these choose the sentence.
std::unique_ptr<StationMachine> OpenStationMachine(HidTransport& transport,
                                                   const std::string& simFolder, QString* why) {
  const bool simulated = dynamic_cast<HidapiTransport*>(&transport) == nullptr;
  StationMachineFault fault{};
  std::string reason;
  std::string script;
  std::unique_ptr<StationMachine> machine =
      StationMachine::Open(transport, simulated, simFolder, &fault, &reason, &script);
  if (machine) return machine;
  switch (fault) {
    case StationMachineFault::kLineScript:
      *why = QObject::tr("The simulated line %1 cannot be used (%2).")
                 .arg(QString::fromStdString(script), QString::fromStdString(reason));
      break;
    case StationMachineFault::kLine:
      *why = QString::fromStdString(reason);
      break;
    case StationMachineFault::kPlugEvents:
      *why = QObject::tr(
                 "udev's events cannot be watched (%1): run the station on a machine "
                 "with udev.")
                 .arg(QString::fromStdString(reason));
      break;
  }
  return nullptr;
}

namespace {

// SIGINT and SIGTERM (Ctrl+C in the terminal the station was started from, a service manager's
// stop) reach the view's thread through a pipe, instead of ending the program in the middle of
// a unit's write. The handlers are put back as they were afterwards.
class SignalStop {
 public:
  // If the pipe cannot be made, nothing is installed: notifier_ stays null and the destructor does
  // nothing.
  explicit SignalStop(std::function<void()> stop) {
    // O_NONBLOCK keeps the handler's write from blocking on a full pipe, and the drain loop from
    // blocking on an empty one.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    // The notifier fires on the GUI thread. The slot reads until the pipe is empty, calling stop
    // once for each read that returned bytes.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [stop = std::move(stop)] {
      char drained[16];
      while (::read(pipe_[0], drained, sizeof drained) > 0) stop();
    });
    struct sigaction action {};
    action.sa_handler = &Caught;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &beforeInt_);
    ::sigaction(SIGTERM, &action, &beforeTerm_);
  }
  // The old handlers are restored before the notifier and pipe are closed, so a late signal does
  // not write to a closed descriptor.
  ~SignalStop() {
    if (!notifier_) return;
    ::sigaction(SIGINT, &beforeInt_, nullptr);
    ::sigaction(SIGTERM, &beforeTerm_, nullptr);
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  SignalStop(const SignalStop&) = delete;
  SignalStop& operator=(const SignalStop&) = delete;

 private:
  // Runs in signal context, so it only calls write(2), which is async-signal-safe; the byte's
  // value is never read.
  static void Caught(int /*signal*/) {
    const char one = 1;
    if (::write(pipe_[1], &one, 1) < 0) return;  // a full pipe has the signal already
  }
  // Static because the handler is a plain function with no object to reach.
  static inline int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction beforeInt_ {};
  struct sigaction beforeTerm_ {};
};

}  // namespace

int RunStationView(const GuiOptions& options, HidTransport& transport) {
  QString why;
  const std::optional<StationRequest> request =
      StationRequestFor(*options.station, options.stationFirmware.value_or(""), &why);
  std::unique_ptr<StationMachine> machine;
  // The machine is opened only after the request is valid, so *why holds the first failure.
  if (request) machine = OpenStationMachine(transport, options.simFlash.value_or(""), &why);
  if (!request || !machine) {
    std::fprintf(stderr, "touch-utility: %s\n", qPrintable(why));
    return 2;
  }
  // machine is declared before view, so it is destroyed after the view and keeps what the platform
  // lives in for as long as the station runs.
  StationView view(*request, machine->Platform(), options.stationLog);
  // Declared after view, signalStop is destroyed first. It restores the old handlers before the
  // view's destructor stops and joins the station.
  const SignalStop signalStop([&view] { view.StopAsSignalled(); });
  view.showFullScreen();
  view.Start();
  // Returns once the view closes, which closeEvent allows only after StationDone has run.
  QApplication::exec();
  if (!view.startError().isEmpty()) {
    std::fprintf(stderr, "touch-utility: %s\n", qPrintable(view.startError()));
    return 2;
  }
  const StationTotals& totals = view.totals();
  std::printf("Station stopped: %zu %s, %zu PASS, %zu FAIL; log %s.\n", totals.units,
              totals.units == 1 ? "unit" : "units", totals.pass, totals.fail,
              options.stationLog.c_str());
  // 0 when there were no failures and no abort, otherwise 1. The code 2, for a station that could
  // not start, was returned above.
  return totals.fail == 0 && !totals.aborted ? 0 : 1;
}

}  // namespace touch

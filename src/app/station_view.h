// The station view: touchctl station's job in a full-screen window for the line. One tile per
// unit being handled shows its step and progress, then PASS in large letters on green or FAIL
// on red with the reason in one sentence, readable from two metres; the shift's counts sit
// above. The words PASS and FAIL are always written, never left to the colour alone. The
// station runs on a thread of its own and its events reach the view as queued signals. Esc
// asks before leaving; leaving stops the station once the running units are done.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "ops/station.h"

class QGridLayout;
class QProgressBar;

namespace touch {

class StationMachine;

// Carries the station's events from the units' threads to the view, as queued signals.
class StationEvents final : public QObject, public StationObserver {
  Q_OBJECT

 public:
  using QObject::QObject;
  void Began(const ControllerIdentity& unit, bool resumed) override;
  void Stepped(const ControllerIdentity& unit, StationStep step) override;
  void Ended(const UnitVerdict& verdict, const Status& logged) override;
  void AlreadyDone(const ControllerIdentity& unit) override;

 signals:
  void began(const QString& key, const QString& name, bool resumed);
  void stepped(const QString& key, int step);
  void ended(const touch::UnitVerdict& verdict, bool logged);
  void alreadyDone(const QString& key, const QString& name);
};

// What a tile shows.
enum class TileState { kRunning, kPass, kFail, kAlreadyDone };

class StationView final : public QWidget {
  Q_OBJECT

 public:
  // The station over platform, logging to logPath; it starts with Start.
  StationView(StationRequest request, StationPlatform platform, std::string logPath,
              QWidget* parent = nullptr);
  ~StationView() override;
  StationView(const StationView&) = delete;
  StationView& operator=(const StationView&) = delete;

  // Runs the station on a thread of its own.
  void Start();
  // Keeps what the platform lives in for as long as the station runs.
  void Keep(std::unique_ptr<StationMachine> machine);
  // Whether Esc may leave; nullptr: a question box.
  void SetAskLeave(std::function<bool()> ask) { askLeave_ = std::move(ask); }
  // What SIGINT or SIGTERM asks for, without a question (as touchctl station takes them): the
  // first time, no new unit and leave once the running units are done; again, the running
  // units stop at their next step.
  void StopAsSignalled();

  // What the view shows, for its tests and its pictures.
  [[nodiscard]] size_t units() const { return units_; }
  [[nodiscard]] size_t passed() const { return pass_; }
  [[nodiscard]] size_t failed() const { return fail_; }
  [[nodiscard]] bool running() const { return thread_.joinable() && !done_; }
  [[nodiscard]] std::vector<QWidget*> Tiles() const;
  [[nodiscard]] QWidget* Tile(const QString& key) const;
  [[nodiscard]] TileState StateOf(const QString& key) const;
  // The station could not start (its log cannot be written): why, else empty.
  [[nodiscard]] const QString& startError() const { return startError_; }
  [[nodiscard]] const StationTotals& totals() const { return totals_; }

  // The tile colours: a running unit's, PASS's and FAIL's background (white text on each).
  static QColor Background(TileState state);

 signals:
  // The station ended (it was stopped, or could not start) and the view closed.
  void finished();

 public slots:
  void OnBegan(const QString& key, const QString& name, bool resumed);
  void OnStepped(const QString& key, int step);
  void OnEnded(const touch::UnitVerdict& verdict, bool logged);
  void OnAlreadyDone(const QString& key, const QString& name);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct TileWidgets {
    QWidget* frame = nullptr;
    QLabel* name = nullptr;
    QLabel* verdict = nullptr;
    QLabel* step = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* reason = nullptr;
    TileState state = TileState::kRunning;
  };
  // The unit's tile, made (after the tiles there are) when it has none.
  TileWidgets& MakeTile(const QString& key, const QString& name);
  void Show(TileWidgets& tile, TileState state);
  void Arrange();
  void ShowCounts();
  void AskToLeave();
  void StationDone(const Result<StationTotals>& totals);

  std::unique_ptr<StationMachine> machine_;
  StationRequest request_;
  StationPlatform platform_;
  StationLog log_;
  StationEvents events_;
  std::unique_ptr<Station> station_;
  std::thread thread_;
  bool done_ = false;
  bool stopping_ = false;
  std::function<bool()> askLeave_;
  QLabel* counts_ = nullptr;
  QLabel* status_ = nullptr;
  QGridLayout* grid_ = nullptr;
  std::map<QString, TileWidgets> tiles_;
  std::vector<QString> order_;  // the tiles' keys, oldest first
  size_t units_ = 0;
  size_t pass_ = 0;
  size_t fail_ = 0;
  StationTotals totals_;
  QString startError_;
};

// touch-utility --station GOLDEN [--firmware IMAGE] [--log FILE]: the station view full screen
// over transport until it is left; prints the shift's counts. 0 when every unit passed, 1
// when one failed, 2 when the station cannot start.
[[nodiscard]] int RunStationView(const GuiOptions& options, HidTransport& transport);

// The station's request from a golden parameter file and an optional firmware image ("" for
// none), each checked before any unit is touched; nullopt with the sentence in *why.
[[nodiscard]] std::optional<StationRequest> StationRequestFor(const std::string& golden,
                                                              const std::string& firmware,
                                                              QString* why);

// What the station runs on for the window's transport (its simulator when it is one);
// nullptr with the sentence in *why.
[[nodiscard]] std::unique_ptr<StationMachine> OpenStationMachine(HidTransport& transport,
                                                                 const std::string& simFolder,
                                                                 QString* why);

}  // namespace touch

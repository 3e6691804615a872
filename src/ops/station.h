// A production station: units plugged in one after another (and several at once) are each
// brought to the golden state as a job of its own, under the controller's lock: identified,
// brought to the golden firmware when an image is given and it runs another, backed up,
// written with the golden parameters, burnt, read back and compared, its checksum verdict
// read; the verdict PASS or FAIL with the step and the reason goes to the log and the
// journal. Units attached when the station starts are taken first; a unit that a stopped
// station had taken up is done again, and logged once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.h"
#include "device/hid_transport.h"
#include "device/identity.h"
#include "device/plug_events.h"
#include "device/waiter.h"
#include "firmware/boot_disk.h"
#include "firmware/clock.h"
#include "ops/jobs.h"
#include "ops/station_log.h"

namespace touch {

struct StationRequest {
  ParameterImage golden{};      // its Set block is written
  std::string firmwareImage;    // "" for none: the firmware is left as it is
  std::string firmwareVersion;  // the image's version text (its checks passed)
  std::string station;          // the name in every log line (the host's)
  uint16_t vendorId = 0;        // the controllers the station takes
  uint16_t productId = 0;
  uint8_t target = 0;
  std::filesystem::path backupFolder;  // empty: BackupFolder()
};

// What the station needs of the machine, handed in so that tests run it on the simulator
// with a clock they move.
struct StationPlatform {
  // Shared by the units' jobs on their own threads: it must take transfers from several
  // threads (the simulated line does; wrap others in a SerializedTransport).
  HidTransport& transport;
  PlugEvents& events;  // a controller came or went
  Clock& clock;        // the firmware update's deadlines
  Waiter& waiter;      // every pause a job asks for (an instant one in tests)
  // The boot-loader disks a unit's update copies to.
  std::function<std::unique_ptr<BootDiskFinder>(const ControllerIdentity& unit)> finder;
  StationJournal* journal = nullptr;  // nullptr: no journal
};

// Told of each unit as it goes, from the units' threads one call at a time.
class StationObserver {
 public:
  virtual ~StationObserver() = default;
  virtual void Began(const ControllerIdentity& unit, bool resumed) {
    (void)unit;
    (void)resumed;
  }
  // The unit starts a step: each in the order they run, the write's Erase, Set, Burn and
  // read-back each on its own; a skipped firmware step is told too.
  virtual void Stepped(const ControllerIdentity& unit, StationStep step) {
    (void)unit;
    (void)step;
  }
  // A verdict, once it is in the log (logged false: the log could not be written, why says).
  virtual void Ended(const UnitVerdict& verdict, const Status& logged) {
    (void)verdict;
    (void)logged;
  }
  // A unit attached at start that the log shows done and that was not plugged out since.
  virtual void AlreadyDone(const ControllerIdentity& unit) { (void)unit; }
};

struct StationTotals {
  size_t units = 0;
  size_t pass = 0;
  size_t fail = 0;
  bool aborted = false;  // Abort ended units before their verdict
};

// Runs one unit from its identity to its verdict (not logged): the station's job, which the
// station runs on a thread of its own per unit. aborting: the station was made to abort; the
// unit ends at its next step. resumed: a stopped station had taken the unit up, so what it
// holds may be half written.
[[nodiscard]] UnitVerdict RunStationUnit(const ControllerIdentity& unit,
                                         const StationRequest& request, StationPlatform& platform,
                                         StationObserver& observer,
                                         const std::atomic<bool>& aborting);

class Station {
 public:
  Station(StationRequest request, StationPlatform platform, StationLog& log,
          StationObserver& observer);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Takes units until Stop, then waits for the running ones; answers what was done.
  // kFile when the log cannot be written at start (nothing was sent).
  [[nodiscard]] Result<StationTotals> Run();
  // From any thread (a signal handler's thread): take no new unit, finish the running ones.
  void Stop();
  // The running units end at their next step or pause, logged as FAIL aborted.
  void Abort();

 private:
  struct Running;
  // The attached controllers with the station's ids.
  std::vector<ControllerIdentity> Attached();
  void Take(const ControllerIdentity& unit, std::optional<std::string> resumedRun);
  void Look();
  void Reap(bool all);
  void Finish(Running& running, UnitVerdict verdict);
  void Wake();

  StationRequest request_;
  StationPlatform platform_;
  StationLog& log_;
  StationObserver& observer_;
  UniqueFd wake_;  // eventfd: Stop, Abort, a unit ended
  std::atomic<bool> stopping_{false};
  std::atomic<bool> aborting_{false};
  std::mutex mutex_;  // totals_, the observer, runs_
  StationTotals totals_;
  std::vector<std::unique_ptr<Running>> running_;
  std::set<std::string> present_;                 // keys on the line and handled (or running)
  std::map<std::string, std::string> resumable_;  // key -> run a stopped station left
  uint64_t sequence_ = 0;
  std::string started_;  // the station's start, in each run's name
};

}  // namespace touch

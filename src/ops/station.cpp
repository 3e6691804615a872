#include "ops/station.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "device/link.h"
#include "ops/backups.h"
#include "ops/provision.h"
#include "ops/update_job.h"

namespace touch {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Boot-loader disks do not say whose they are: one update at a time, whatever the units.
std::mutex& UpdateTurn() {
  static std::mutex turn;
  return turn;
}

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const auto seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char rest[16];
  std::snprintf(rest, sizeof rest, ".%03dZ", static_cast<int>((micros / 1000) % 1000));
  return std::string(text, n) + rest;
}

milliseconds Since(steady_clock::time_point begin) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - begin);
}

// The unit's side of its jobs: the pauses go to the platform's waiter, the write's steps are
// timed as they are reached and the next one told to the observer, and nobody is asked (a
// station has no one to ask).
class UnitSink final : public UpdateSink {
 public:
  UnitSink(Waiter& waiter, UnitVerdict& verdict, StationObserver& observer)
      : waiter_(waiter), verdict_(verdict), observer_(observer) {}
  void Wait(milliseconds duration, std::string_view what) override { waiter_.Wait(duration, what); }
  void Reached(WriteStep step) override {
    switch (step) {
      case WriteStep::kBackedUp:
        break;  // the station took its backup before
      case WriteStep::kErased:
        Done(StationStep::kErase);
        observer_.Stepped(verdict_.before, StationStep::kSet);
        break;
      case WriteStep::kSet:
        Done(StationStep::kSet);
        observer_.Stepped(verdict_.before, StationStep::kBurn);
        break;
      case WriteStep::kBurnt:
        Done(StationStep::kBurn);
        observer_.Stepped(verdict_.before, StationStep::kReadBack);
        break;
      case WriteStep::kReadBack:
        Done(StationStep::kReadBack);
        break;
    }
  }
  void Restart() { mark_ = steady_clock::now(); }
  // The write's step after the last one reached: the one that failed.
  StationStep Next() const {
    for (const StationStep step :
         {StationStep::kErase, StationStep::kSet, StationStep::kBurn, StationStep::kReadBack}) {
      const bool reached = std::ranges::any_of(
          verdict_.steps, [step](const StepRecord& record) { return record.step == step; });
      if (!reached) return step;
    }
    return StationStep::kReadBack;
  }
  milliseconds Elapsed() const { return Since(mark_); }

 private:
  void Done(StationStep step) {
    verdict_.steps.push_back(StepRecord{.step = step, .duration = Since(mark_)});
    mark_ = steady_clock::now();
  }
  Waiter& waiter_;
  UnitVerdict& verdict_;
  StationObserver& observer_;
  steady_clock::time_point mark_ = steady_clock::now();
};

// One unit's run, step by step; each step answers false when the unit failed there.
class UnitRun {
 public:
  UnitRun(const ControllerIdentity& unit, const StationRequest& request, StationPlatform& platform,
          StationObserver& observer, const std::atomic<bool>& aborting)
      : request_(request),
        platform_(platform),
        observer_(observer),
        aborting_(aborting),
        sink_(platform.waiter, verdict_, observer) {
    verdict_.before = unit;
    verdict_.after = unit;
    verdict_.station = request.station;
    verdict_.time = UtcNow();
  }

  UnitVerdict Run() {
    const auto begin = steady_clock::now();
    const bool pass = Step(StationStep::kIdentify, &UnitRun::Identify) &&
                      Step(StationStep::kBackUp, &UnitRun::BackUp) &&
                      Step(StationStep::kFirmware, &UnitRun::Firmware) && Write() &&
                      Step(StationStep::kChecksum, &UnitRun::Checksum);
    verdict_.pass = pass;
    verdict_.duration = Since(begin);
    return std::move(verdict_);
  }

 private:
  // Runs one step, timed; Abort ends the unit before it.
  bool Step(StationStep step, bool (UnitRun::*run)()) {
    if (aborting_) return Failed(step, std::nullopt, true);
    observer_.Stepped(verdict_.before, step);
    const auto begin = steady_clock::now();
    result_ = StepResult::kOk;
    if (!(this->*run)()) return false;
    verdict_.steps.push_back(StepRecord{.step = step, .duration = Since(begin), .result = result_});
    return true;
  }
  bool Failed(StationStep step, std::optional<Error> error, bool aborted = false,
              milliseconds duration = milliseconds(0)) {
    verdict_.failedStep = step;
    verdict_.aborted = aborted;
    StepRecord record{.step = step, .duration = duration, .result = StepResult::kFailed};
    if (error) record.kind = std::string(ErrorKindName(error->kind));
    if (aborted) record.kind = "aborted";
    verdict_.steps.push_back(std::move(record));
    verdict_.failure = std::move(error);
    return false;
  }

  DeviceLink& Link() {
    link_ = std::make_unique<DeviceLink>(platform_.transport);
    link_->LinkVendorId = verdict_.before.vendorId;
    link_->LinkProductId = verdict_.before.productId;
    link_->devicePath = verdict_.before.path;
    // The unit by its key each time the link opens: after a firmware update it comes back
    // under another node, and another unit of the same ids may sit where it was.
    link_->chooseDevice = [this](DeviceLink& link) {
      link.devicePath = Current().path;
      return true;
    };
    return *link_;
  }
  // The unit where it is listed now; as it was when it is not listed (it opens as a unit that
  // left).
  ControllerIdentity Current() {
    const std::string key = UnitKey(verdict_.before);
    for (const ControllerIdentity& unit : FindControllers(
             platform_.transport, verdict_.before.vendorId, verdict_.before.productId)) {
      if (UnitKey(unit) == key) return unit;
    }
    return verdict_.before;
  }

  bool Identify() {
    DeviceLink& link = Link();
    ControllerService service(link, request_.target);
    const LinkBracket bracket(link);
    if (!bracket.ok()) return Failed(StationStep::kIdentify, LinkError(link, bracket.result()));
    const DeviceOutcome<ParameterRead> read = service.ReadParameters();
    if (!read.ok()) {
      return Failed(StationStep::kIdentify, DeviceError(link, read, FailedStep::kRead));
    }
    area_ = read.value.image;
    UnitHolding(std::span(area_).first(kSetBlockBytes), verdict_.before.version,
                verdict_.before.fingerprint);
    verdict_.after.version = verdict_.before.version;
    verdict_.after.fingerprint = verdict_.before.fingerprint;
    return true;
  }

  bool BackUp() {
    const Result<std::string> saved =
        request_.backupFolder.empty() ? SaveBackup(area_, verdict_.before)
                                      : SaveBackup(area_, verdict_.before, request_.backupFolder);
    if (!saved) return Failed(StationStep::kBackUp, saved.error());
    verdict_.backupPath = *saved;
    return true;
  }

  bool Firmware() {
    if (request_.firmwareImage.empty() || verdict_.before.version == request_.firmwareVersion) {
      result_ = StepResult::kSkipped;
      return true;
    }
    const std::lock_guard turn(UpdateTurn());
    const std::unique_ptr<BootDiskFinder> finder = platform_.finder(verdict_.before);
    DeviceLink& link = Link();
    FirmwareUpdate update(link, *finder, platform_.clock, sink_, request_.target);
    update.Start();
    // The station's backup is taken: the update's own would be of the same area.
    UpdatePlan plan;
    plan.imagePath = request_.firmwareImage;
    plan.backup = false;
    const Result<UpdateDone> done = RunUpdateSteps(update, plan);
    if (!done) return Failed(StationStep::kFirmware, done.error());
    if (done->verified) verdict_.after.version = done->verified->version;
    return true;
  }

  bool Write() {
    if (aborting_) return Failed(sink_.Next(), std::nullopt, true);
    observer_.Stepped(verdict_.before, StationStep::kErase);
    const ProvisionRequest write{
        .image = request_.golden,
        .target = request_.target,
        .backup = {.take = false, .folder = request_.backupFolder, .area = nullptr},
        // Always written: a unit whose working copy reads as the golden set may still hold
        // an erased flash (a station stopped between Set and Burn).
        .mode = {},
        .observer = {}};
    sink_.Restart();
    const UnitRecord record = ProvisionUnit(platform_.transport, Current(), write, sink_);
    // Empty when the unit could not be read after the write (it left).
    verdict_.after.version = record.versionAfter;
    verdict_.after.fingerprint = record.fingerprintAfter;
    if (record.correct()) return true;
    Error failure = record.failure.value_or(Error{.kind = ErrorKind::kTransfer, .message = {}});
    if (failure.path.empty()) failure.path = verdict_.backupPath;
    return Failed(sink_.Next(), std::move(failure), false, sink_.Elapsed());
  }

  bool Checksum() {
    DeviceLink& link = Link();
    ControllerService service(link, request_.target);
    const LinkBracket bracket(link);
    if (!bracket.ok()) return Failed(StationStep::kChecksum, LinkError(link, bracket.result()));
    const DeviceOutcome<ChecksumResult> checksum = service.ReadChecksum();
    if (!checksum.ok()) {
      return Failed(StationStep::kChecksum, DeviceError(link, checksum, FailedStep::kReadChecksum));
    }
    if (!checksum.value.pass) {
      return Failed(StationStep::kChecksum, Error{.kind = ErrorKind::kMismatch, .message = {}});
    }
    return true;
  }

  const StationRequest& request_;
  StationPlatform& platform_;
  StationObserver& observer_;
  const std::atomic<bool>& aborting_;
  UnitVerdict verdict_;
  UnitSink sink_;
  std::unique_ptr<DeviceLink> link_;
  ParameterImage area_{};
  StepResult result_ = StepResult::kOk;
};

// The observer behind a lock: units end on threads of their own.
class OneAtATime final : public StationObserver {
 public:
  OneAtATime(StationObserver& inner, std::mutex& mutex) : inner_(inner), mutex_(mutex) {}
  void Began(const ControllerIdentity& unit, bool resumed) override {
    const std::lock_guard lock(mutex_);
    inner_.Began(unit, resumed);
  }
  void Stepped(const ControllerIdentity& unit, StationStep step) override {
    const std::lock_guard lock(mutex_);
    inner_.Stepped(unit, step);
  }

 private:
  StationObserver& inner_;
  std::mutex& mutex_;
};

}  // namespace

UnitVerdict RunStationUnit(const ControllerIdentity& unit, const StationRequest& request,
                           StationPlatform& platform, StationObserver& observer,
                           const std::atomic<bool>& aborting) {
  return UnitRun(unit, request, platform, observer, aborting).Run();
}

struct Station::Running {
  ControllerIdentity unit;
  std::string key;
  std::string run;
  bool resumed = false;
  std::atomic<bool> done{false};
  std::thread thread;
};

Station::Station(StationRequest request, StationPlatform platform, StationLog& log,
                 StationObserver& observer)
    : request_(std::move(request)),
      platform_(std::move(platform)),
      log_(log),
      observer_(observer),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Station::~Station() {
  for (const auto& running : running_) {
    if (running->thread.joinable()) running->thread.join();
  }
}

void Station::Wake() {
  const uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
}

void Station::Stop() {
  stopping_ = true;
  Wake();
}

void Station::Abort() {
  aborting_ = true;
  Stop();
}

std::vector<ControllerIdentity> Station::Attached() {
  return FindControllers(platform_.transport, request_.vendorId, request_.productId);
}

void Station::Take(const ControllerIdentity& unit, std::optional<std::string> resumedRun) {
  auto running = std::make_unique<Running>();
  running->unit = unit;
  running->key = UnitKey(unit);
  running->resumed = resumedRun.has_value();
  running->run = resumedRun ? *resumedRun
                            : request_.station + "-" + started_ + "-" + std::to_string(++sequence_);
  present_.insert(running->key);
  resumable_.erase(running->key);
  // Without its marker a unit is still done; only a restart would not know it.
  (void)log_.Mark(PendingUnit{.run = running->run, .key = running->key});
  {
    const std::lock_guard lock(mutex_);
    observer_.Began(unit, running->resumed);
  }
  Running& mine = *running;
  running->thread = std::thread([this, &mine] {
    OneAtATime observer(observer_, mutex_);
    UnitVerdict verdict = RunStationUnit(mine.unit, request_, platform_, observer, aborting_);
    Finish(mine, std::move(verdict));
  });
  running_.push_back(std::move(running));
}

void Station::Finish(Running& running, UnitVerdict verdict) {
  verdict.run = running.run;
  verdict.resumed = running.resumed;
  const Status logged = log_.Append(verdict);
  if (logged.ok()) log_.Unmark(running.run);
  if (platform_.journal != nullptr) platform_.journal->Send(JournalFields(verdict));
  {
    const std::lock_guard lock(mutex_);
    ++totals_.units;
    ++(verdict.pass ? totals_.pass : totals_.fail);
    totals_.aborted = totals_.aborted || verdict.aborted;
    observer_.Ended(verdict, logged);
  }
  running.done = true;
  Wake();
}

void Station::Reap(bool all) {
  for (auto it = running_.begin(); it != running_.end();) {
    if (!all && !(*it)->done) {
      ++it;
      continue;
    }
    (*it)->thread.join();
    it = running_.erase(it);
  }
}

void Station::Look() {
  const std::vector<ControllerIdentity> attached = Attached();
  const auto listed = [&attached](const std::string& key) {
    return std::ranges::any_of(attached,
                               [&key](const ControllerIdentity& u) { return UnitKey(u) == key; });
  };
  const auto running = [this](const std::string& key) {
    return std::ranges::any_of(running_, [&key](const auto& r) { return r->key == key; });
  };
  // A unit that left may come back as a new one; one whose job runs is still its job's.
  std::erase_if(present_, [&](const std::string& key) { return !listed(key) && !running(key); });
  for (const ControllerIdentity& unit : attached) {
    if (stopping_) break;
    const std::string key = UnitKey(unit);
    if (present_.contains(key)) continue;
    const auto resumable = resumable_.find(key);
    Take(unit, resumable != resumable_.end() ? std::optional(resumable->second) : std::nullopt);
  }
}

Result<StationTotals> Station::Run() {
  if (const Status prepared = log_.Prepare(); !prepared.ok()) return prepared.error();
  started_ = UtcNow();
  // What a stopped station left: a unit whose line is in the log is done; any other is taken
  // up again under its run, so that it is logged once.
  const std::vector<StationLog::Logged> logged = log_.Read();
  for (const PendingUnit& pending : log_.Pending()) {
    const bool inLog = std::ranges::any_of(
        logged, [&pending](const StationLog::Logged& line) { return line.run == pending.run; });
    if (inLog) {
      log_.Unmark(pending.run);
    } else {
      resumable_[pending.key] = pending.run;
    }
  }
  // Units attached now first: one the log shows passed, and that nobody took up since, was
  // never plugged out and is not counted again.
  (void)platform_.events.Take();
  for (const ControllerIdentity& unit : Attached()) {
    const std::string key = UnitKey(unit);
    if (present_.contains(key)) continue;
    const auto last =
        std::ranges::find_if(logged.rbegin(), logged.rend(),
                             [&key](const StationLog::Logged& line) { return line.key == key; });
    if (!resumable_.contains(key) && last != logged.rend() && last->pass) {
      present_.insert(key);
      const std::lock_guard lock(mutex_);
      observer_.AlreadyDone(unit);
      continue;
    }
    const auto resumable = resumable_.find(key);
    Take(unit, resumable != resumable_.end() ? std::optional(resumable->second) : std::nullopt);
  }
  while (!stopping_ || !running_.empty()) {
    pollfd fds[2] = {{.fd = wake_.get(), .events = POLLIN, .revents = 0},
                     {.fd = platform_.events.Descriptor(), .events = POLLIN, .revents = 0}};
    const nfds_t count = stopping_ || fds[1].fd < 0 ? 1 : 2;
    if (::poll(fds, count, -1) < 0 && errno != EINTR) break;
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t events = 0;
      (void)!::read(wake_.get(), &events, sizeof events);
      Reap(false);
    }
    if (count == 2 && (fds[1].revents & POLLIN) != 0) {
      (void)platform_.events.Take();
      Look();
    }
  }
  Reap(true);
  const std::lock_guard lock(mutex_);
  return totals_;
}

}  // namespace touch

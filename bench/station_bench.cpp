// A production station with N simulated units plugged in at once against one alone: the wall
// time per unit, and the station's own cost beside what the controller makes it wait. Each
// report costs a modelled 1 ms (a full-speed USB link); the controller's required waits (Set's
// 2 s settle, an update's restart) are counted, not slept, and shown beside it: on hardware
// they overlap across units as the reports do here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "device/sim/sim_line.h"
#include "firmware/sim_boot_disk.h"
#include "ops/station.h"

namespace {

using namespace std::chrono_literals;
using touch::sim::SimulatedLine;

// Counts the waits asked for, from every unit's thread; sleeps none of them.
class CountedWaits final : public touch::Clock, public touch::Waiter {
 public:
  std::chrono::steady_clock::time_point Now() override {
    const std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::now() + asked_;
  }
  void Wait(std::chrono::milliseconds duration, std::string_view) override {
    const std::lock_guard lock(mutex_);
    asked_ += duration;
  }
  std::chrono::milliseconds asked() {
    const std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::chrono::milliseconds asked_{0};
};

class Done final : public touch::StationObserver {
 public:
  void Ended(const touch::UnitVerdict& verdict, const touch::Status&) override {
    const std::lock_guard lock(mutex_);
    ++ended_;
    pass_ += verdict.pass ? 1 : 0;
    changed_.notify_all();
  }
  bool Await(size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 300s, [&] { return ended_ >= n; });
  }
  size_t pass() {
    const std::lock_guard lock(mutex_);
    return pass_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t ended_ = 0;
  size_t pass_ = 0;
};

void BM_StationUnitsAtOnce(benchmark::State& state) {
  const auto units = static_cast<size_t>(state.range(0));
  const std::chrono::microseconds latency(state.range(1));
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("touch-station-bench-" + std::to_string(::getpid()));
  double wall = 0;
  double modelled = 0;
  double waits = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    touch::sim::LineScript script;
    for (size_t i = 0; i < units; ++i) {
      script.units.push_back({.serial = "U" + std::to_string(i), .latency = latency});
    }
    SimulatedLine line(script);  // flashes in memory
    CountedWaits time;
    Done done;
    touch::StationLog log((folder / "bench.jsonl").string());
    touch::StationRequest request;
    request.golden = {};
    std::copy_n(line.unit("U0")->flash().begin() + 0x7000, request.golden.size(),
                request.golden.begin());
    request.golden[10] ^= 0x5A;
    request.station = "bench";
    request.vendorId = touch::DefaultController().vendorId;
    request.productId = touch::DefaultController().productId;
    request.backupFolder = folder / "backups";
    touch::Station station(
        request,
        touch::StationPlatform{.transport = line,
                               .events = line.events(),
                               .clock = time,
                               .waiter = time,
                               .finder = [&line](const touch::ControllerIdentity& unit)
                                   -> std::unique_ptr<touch::BootDiskFinder> {
                                 return std::make_unique<touch::SimBootDiskFinder>(
                                     *line.unit(unit.serial), "");
                               },
                               .journal = nullptr},
        log, done);
    const auto begin = std::chrono::steady_clock::now();
    std::thread running([&station] { (void)station.Run(); });
    const bool ended = done.Await(units);
    const auto end = std::chrono::steady_clock::now();
    station.Stop();
    running.join();
    if (!ended || done.pass() != units) {
      state.SkipWithError("not every unit passed");
      break;
    }
    wall += std::chrono::duration<double>(end - begin).count();
    std::chrono::nanoseconds longest{0};
    for (size_t i = 0; i < units; ++i) {
      longest = std::max(longest, line.unit("U" + std::to_string(i))->latencySpent);
    }
    modelled += std::chrono::duration<double>(longest).count();
    waits += std::chrono::duration<double>(time.asked()).count();
  }
  std::filesystem::remove_all(folder);
  const auto perRun = [&state](double seconds) {
    return benchmark::Counter(1000.0 * seconds / static_cast<double>(state.iterations()));
  };
  const double n = static_cast<double>(units);
  state.counters["wall_ms_per_unit"] = perRun(wall / n);
  // Beyond the longest unit's reports: the station's own cost (identifying, backups, the log
  // and its flush, threads), which the units share.
  state.counters["overhead_ms"] = perRun(wall - modelled);
  state.counters["required_waits_ms_per_unit"] = perRun(waits / n);
}
BENCHMARK(BM_StationUnitsAtOnce)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1000}})
    ->ArgNames({"units", "latency_us"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

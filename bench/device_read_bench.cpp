// What a full parameter read costs us on top of the wire: ReadParameterBlock followed by
// ChecksumCheck, against the simulated controller with no latency and with a 1 ms per-report
// model of a full-speed USB link.
#include <benchmark/benchmark.h>

#include <chrono>

#include "device/controller.h"
#include "device/link.h"
#include "device/sim/simulated_controller.h"

namespace {

using touch::ChecksumResult;
using touch::Controller;
using touch::DeviceLink;
using touch::ParameterImage;
using touch::sim::SimulatedController;

void BM_FullParameterRead(benchmark::State& state) {
  const std::chrono::microseconds latency(state.range(0));
  SimulatedController sim;
  DeviceLink link(sim);
  Controller controller(link.bridge());
  if (link.ConnectDevice() != touch::ConnectResult::kOpen) {
    state.SkipWithError("the simulated controller did not connect");
    return;
  }
  sim.faults.latency = latency;
  ParameterImage image{};

  const int transfersBefore = sim.transfers;
  const auto spentBefore = sim.latencySpent;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const uint8_t code = controller.ReadParameterBlock(image);
    const ChecksumResult checksum = controller.ChecksumCheck();
    if (code != touch::kOk || checksum.code != touch::kOk || !checksum.pass) {
      state.SkipWithError("the read failed");
      break;
    }
    benchmark::DoNotOptimize(image.data());
    sim.ClearTranscript();  // keep the transcript from growing across iterations
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;

  const int transfers = sim.transfers - transfersBefore;
  state.counters["reports_per_read"] =
      benchmark::Counter(static_cast<double>(transfers) / static_cast<double>(state.iterations()));
  if (latency.count() > 0) {
    // Our overhead is the wall time not spent inside the modelled transfers: building
    // reports, checks, copies (and the transcript clearing, which only makes it pessimistic).
    // The model's own slop (a sleep that wakes late on a busy machine) is shown apart, as
    // wall_vs_model_pct, so it cannot hide or inflate what the code costs.
    using Seconds = std::chrono::duration<double>;
    const double modelled = Seconds(latency).count() * transfers;
    const double measured = Seconds(elapsed).count();
    const double inModel = Seconds(sim.latencySpent - spentBefore).count();
    state.counters["overhead_pct"] = benchmark::Counter(100.0 * (measured - inModel) / modelled);
    state.counters["wall_vs_model_pct"] =
        benchmark::Counter(100.0 * (measured - modelled) / modelled);
  }
}

BENCHMARK(BM_FullParameterRead)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullParameterRead)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// Decoding and encoding the whole parameter pages: both run on the window's thread at every
// Read, Set and Save, so they must stay far below a frame (well under a millisecond).
#include <benchmark/benchmark.h>

#include <random>

#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "model/codec.h"
#include "support/map_form.h"

namespace touch {
namespace {

ParameterImage SampleImage() {
  std::mt19937 random(42);
  ParameterImage image{};
  for (uint8_t& b : image) b = static_cast<uint8_t>(random());
  return image;
}

void BM_DecodePages(benchmark::State& state) {
  const View view = static_cast<View>(state.range(0));
  const ParameterImage image = SampleImage();
  MapForm form;
  for (auto _ : state) {
    ParseCurrentParameters(form, image, view);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecodePages)
    ->Arg(static_cast<int>(View::kEngineering))
    ->Arg(static_cast<int>(View::kStandard))
    ->Unit(benchmark::kMicrosecond);

void BM_EncodePages(benchmark::State& state) {
  const View view = static_cast<View>(state.range(0));
  MapForm form;
  ParseCurrentParameters(form, SampleImage(), view);
  ParameterImage image{};
  for (auto _ : state) {
    GetCurrentParameters(form, image, view, 0);
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EncodePages)
    ->Arg(static_cast<int>(View::kEngineering))
    ->Arg(static_cast<int>(View::kStandard))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace touch

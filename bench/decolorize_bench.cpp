// Timings of the conversion steps and of whole runs on generated photo-like images.
//
//   build/bench/decolorize_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cmath>

#include <opencv2/core.hpp>

#include "app/decolorizer.h"
#include "color/lab8.h"
#include "color/vac_lightness.h"
#include "tests/test_images.h"

namespace {

using decolorize::PhotoLikeImage;

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->Args({640, 480})->Args({1600, 1200})->Unit(benchmark::kMillisecond);
}

void BM_ConvertToLab8(benchmark::State& state) {
  const cv::Mat source = PhotoLikeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  cv::Mat lab = source.clone();
  for (auto _ : state) decolorize::ConvertToLab8(source, lab);
}
BENCHMARK(BM_ConvertToLab8)->Apply(Sizes);

void BM_ComputeVacLightness(benchmark::State& state) {
  const cv::Mat source = PhotoLikeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  cv::Mat vac(source.size(), CV_8UC1);
  for (auto _ : state) decolorize::ComputeVacLightness(source, vac);
}
BENCHMARK(BM_ComputeVacLightness)->Apply(Sizes);

// A converter with every step before `stop` already done.
decolorize::Decolorizer PreparedConverter(const benchmark::State& state) {
  decolorize::Decolorizer converter;
  converter.SetSourceImage(PhotoLikeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  decolorize::ConvertToLab8(converter.sourceImage, converter.labImage);
  decolorize::ComputeVacLightness(converter.sourceImage, converter.vacImage);
  return converter;
}

void BM_BuildSpatialWeights(benchmark::State& state) {
  decolorize::Decolorizer converter = PreparedConverter(state);
  for (auto _ : state) converter.BuildSpatialWeights();
}
BENCHMARK(BM_BuildSpatialWeights)->Apply(Sizes);

void BM_BuildSuperpixels(benchmark::State& state) {
  decolorize::Decolorizer converter = PreparedConverter(state);
  for (auto _ : state) converter.BuildSuperpixels();
  state.counters["superpixels"] = converter.superpixelCount;
}
BENCHMARK(BM_BuildSuperpixels)->Apply(Sizes);

void BM_BuildChromaMaps(benchmark::State& state) {
  decolorize::Decolorizer converter = PreparedConverter(state);
  converter.BuildSpatialWeights();
  converter.BuildSuperpixels();
  converter.ComputeColorContrast();
  for (auto _ : state) converter.BuildChromaMaps();
}
BENCHMARK(BM_BuildChromaMaps)->Apply(Sizes);

void BM_SearchChromaWeights(benchmark::State& state) {
  decolorize::Decolorizer converter = PreparedConverter(state);
  converter.BuildSpatialWeights();
  converter.BuildSuperpixels();
  converter.ComputeColorContrast();
  converter.BuildChromaMaps();
  int32_t weightA = 0;
  int32_t weightB = 0;
  for (auto _ : state) converter.SearchChromaWeights(weightA, weightB);
  state.counters["weightA"] = weightA;
  state.counters["weightB"] = weightB;
}
BENCHMARK(BM_SearchChromaWeights)->Apply(Sizes);

void BM_Run(benchmark::State& state) {
  const cv::Mat source = PhotoLikeImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    decolorize::Decolorizer converter;
    converter.SetSourceImage(source);
    converter.Run();
    benchmark::DoNotOptimize(converter.resultImage.data);
  }
}
BENCHMARK(BM_Run)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();

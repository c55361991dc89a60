// The CPU cost per full-HD frame of the burn-in path, for renderers that
// cannot mix: blending a two-line subtitle into the decoded frame in each
// layout (the image as it stays over the frames of one entry, and its first
// frame, which converts it), and a frame while no subtitle is shown: the
// lookup of what is due and the blender's refusal, the frame untouched.
// Targets: under 2 ms for I420 with the subtitle, under 0.1 ms without.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_image.h"
#include "render/frame_blender.h"
#include "subtitle/subtitle_list.h"

namespace zorvi {
namespace {

struct CDecodedFrame {
  explicit CDecodedFrame(VideoFormat format)
      : layout{format, kFrameWidth, kFrameHeight, false}, bytes(FrameSize(layout), 90) {}
  BurnInFrame Frame() {
    return {bytes.data(), bytes.size(), layout, kFrameWidth, kFrameHeight, YuvRange::kLimited};
  }
  VideoFrameLayout layout;
  std::vector<std::uint8_t> bytes;
};

void BlendSubtitle(benchmark::State& state, VideoFormat format, bool freshImage) {
  const CBenchImage image(false);
  CDecodedFrame decoded(format);
  CFrameBlender blender;
  std::uint64_t generation = 1;
  blender.Blend(decoded.Frame(), image.View(generation), 255);
  for (auto _ : state) {
    if (freshImage) ++generation;
    benchmark::DoNotOptimize(blender.Blend(decoded.Frame(), image.View(generation), 255));
    benchmark::ClobberMemory();
  }
  state.counters["coverage"] = image.Coverage();
}

void BM_BurnInI420(benchmark::State& state) { BlendSubtitle(state, VideoFormat::kI420, false); }
void BM_BurnInI420NewImage(benchmark::State& state) {
  BlendSubtitle(state, VideoFormat::kI420, true);
}
void BM_BurnInNv12(benchmark::State& state) { BlendSubtitle(state, VideoFormat::kNv12, false); }
void BM_BurnInYuy2(benchmark::State& state) { BlendSubtitle(state, VideoFormat::kYuy2, false); }
void BM_BurnInRgb32(benchmark::State& state) { BlendSubtitle(state, VideoFormat::kBgrx32, false); }
void BM_BurnInRgb24(benchmark::State& state) { BlendSubtitle(state, VideoFormat::kBgr24, false); }

// A film's worth of entries, the frame's time between two of them: what a
// frame costs while nothing is shown.
void BM_BurnInNothingShown(benchmark::State& state) {
  SubtitleList list;
  SubtitleEntry entry;
  entry.text = ZT("subtitle line");
  for (std::uint32_t i = 0; i < 1500; ++i) {
    entry.start = i * 4000;
    entry.end = i * 4000 + 2500;
    list.InsertOrMerge(entry);
  }
  CDecodedFrame decoded(VideoFormat::kI420);
  CFrameBlender blender;
  const SubtitleImageView none;
  std::uint32_t time = 3000;
  for (auto _ : state) {
    const EntryMatch match = list.FindEntryAt(time, kFadeLengthMs);
    benchmark::DoNotOptimize(match);
    benchmark::DoNotOptimize(blender.Blend(decoded.Frame(), none, 255));
    time = time + 4000 < 6000000 ? time + 4000 : 3000;
  }
}

BENCHMARK(BM_BurnInI420)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BurnInI420NewImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BurnInNv12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BurnInYuy2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BurnInRgb32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BurnInRgb24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BurnInNothingShown)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorvi

BENCHMARK_MAIN();

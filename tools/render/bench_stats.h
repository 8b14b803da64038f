// tools/render/bench_stats.h - the figures of `--bench`.
//
// Owns: frame times per scene and for the whole run, their summaries (frames, median,
// 95th and 99th percentile, maximum, median frames per second), the loading time by
// group (fed by the loading's marks, timeline/load_timing.h), the floor frames, and the
// report as text and as JSON; the frame timeline (one record per frame) as CSV; the cost
// census (each scene's time split by frame part, timeline/frame_census.h) as text. Times are real wall-clock milliseconds: the show's own
// clock is virtual during a benchmark and says nothing about speed.
// Called by: tools/render/capture.cpp (frames), main.cpp (scenes, floor, report), tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "timeline/frame_census.h"

struct FrameSummary {
  long frames = 0;
  double medianMs = 0, p95Ms = 0, p99Ms = 0, maxMs = 0, medianFps = 0;
};

// Nearest-rank percentiles of the times (their order does not matter).
FrameSummary Summarise(std::vector<double> times);

// One counted frame: its output frame number, its second on the run's clock (the show's,
// or the scene's with --scene), the scene it belongs to (an index into the report's
// scenes; -1 before the first), its second since that scene began, its real time, and
// the processor time the whole process (the driver's threads too) spent on it, which
// other programs on the machine disturb far less than the real time.
struct FrameRecord {
  long frame = 0;
  double second = 0;
  int scene = -1;
  double sceneSecond = 0;
  double ms = 0;
  double cpuMs = 0;
};

// A scene's census: its counted frames, their summed real time, that time by part, and
// the fragments each part drew over those frames (passing the depth test; rasterised).
struct SceneCensus {
  long frames = 0;
  double frameMs = 0;
  double partMs[FramePartCount] = {};
  double passing[FramePartCount] = {};
  double rasterised[FramePartCount] = {};
};

struct BenchReport {
  std::vector<std::pair<std::string, std::vector<double>>> scenes;  // in play order
  std::vector<double> show;  // every frame of the run, loading screen included
  std::vector<std::pair<std::string, double>> loadingGroups;  // ms, in first-seen order
  double loadingTotalMs = 0;  // begin to end, without the loading screen's steps
  bool loadingSeen = false;
  double clearMs = 0, quadMs = 0;  // the floor: medians of the two floor frames
  std::vector<FrameRecord> frames;   // every counted frame, in order
  std::vector<SceneCensus> census;   // per entry of scenes, when the census ran
  // The census's fragment counts: whether each figure was measured (and why not), and the
  // pixels of a frame, which turn counts into full-screen layers.
  bool passingCounted = false, rasterisedCounted = false;
  std::string fragmentNote;
  double censusPixels = 0;

  void AddLoading(const std::string& group, double ms);
  std::string Text() const;
  std::string Json() const;
  // "frame,show_second,scene,scene_second,ms,cpu_ms", then a line per frame.
  std::string FramesCsv() const;
  // Per scene, the mean milliseconds a frame spends in each part, then the same in
  // full-screen layers: the ms as multiples of the floor's textured quad, and the fragments
  // drawn as multiples of the frame's pixels. Empty without a census.
  std::string CensusText() const;
};

// Measures the installed loading hook's marks (timeline/load_timing.h) into `report`.
void StartLoadingTimes(BenchReport* report);
void StopLoadingTimes();

// Now, in milliseconds of the real clock.
double WallMs();
// The processor time of the process so far (every thread), in milliseconds.
double CpuMs();

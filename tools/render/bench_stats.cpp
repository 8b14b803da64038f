// tools/render/bench_stats.cpp - summaries, loading groups and the report.
#include "tools/render/bench_stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "timeline/load_timing.h"

// Steady clock with an unspecified epoch: only differences between two calls mean anything.
double WallMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Processor time of the whole process, all threads summed, in milliseconds.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

// Taken by value so the sort leaves the caller's order alone. Empty input gives frames 0 with the
// other figures at their defaults.
FrameSummary Summarise(std::vector<double> times) {
  FrameSummary s;
  s.frames = (long)times.size();
  if (times.empty()) return s;
  std::sort(times.begin(), times.end());
  // Nearest-rank percentile: r = ceil(p/100·n), clamped to 1..n, picks times[r-1]. For 10 frames,
  // p 95 gives ceil(9.5) = 10, the slowest frame; p 50 gives 5, times[4].
  auto rank = [&](double p) {
    size_t n = times.size();
    size_t r = (size_t)std::ceil(p / 100.0 * (double)n);
    return times[std::clamp<size_t>(r, 1, n) - 1];
  };
  s.medianMs = rank(50);
  s.p95Ms = rank(95);
  s.p99Ms = rank(99);
  s.maxMs = times.back();
  // A median of 0 gives 0 fps rather than a division by zero.
  s.medianFps = s.medianMs > 0 ? 1000.0 / s.medianMs : 0;
  return s;
}

// A linear search keeps groups in the order first seen; time for a group already listed is added
// to it.
void BenchReport::AddLoading(const std::string& group, double ms) {
  for (auto& g : loadingGroups)
    if (g.first == group) {
      g.second += ms;
      return;
    }
  loadingGroups.push_back({group, ms});
}

namespace {
// The widths match the heading written by Text(); a name longer than 14 characters pushes the
// columns right.
std::string Line(const std::string& name, const FrameSummary& s) {
  char text[256];
  snprintf(text, sizeof text, "%-14s %7ld %9.2f %9.2f %9.2f %9.2f %9.1f\n", name.c_str(),
           s.frames, s.medianMs, s.p95Ms, s.p99Ms, s.maxMs, s.medianFps);
  return text;
}

// Quotes and backslashes are escaped; characters below 0x20 are dropped rather than escaped.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if ((unsigned char)c < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

// Non-finite values are written as 0, since JSON has no NaN or infinity.
std::string JsonNumber(double v) {
  char text[64];
  snprintf(text, sizeof text, "%.3f", std::isfinite(v) ? v : 0.0);
  return text;
}

std::string JsonSummary(const FrameSummary& s) {
  return "\"frames\": " + std::to_string(s.frames) + ", \"median_ms\": " + JsonNumber(s.medianMs) +
         ", \"p95_ms\": " + JsonNumber(s.p95Ms) + ", \"p99_ms\": " + JsonNumber(s.p99Ms) +
         ", \"max_ms\": " + JsonNumber(s.maxMs) + ", \"median_fps\": " + JsonNumber(s.medianFps);
}
}  // namespace

std::string BenchReport::Text() const {
  std::string out = "scene           frames  median_ms    p95_ms    p99_ms    max_ms  median_fps\n";
  for (const auto& scene : scenes) out += Line(scene.first, Summarise(scene.second));
  out += Line("show", Summarise(show));
  char text[256];
  if (loadingSeen) {
    snprintf(text, sizeof text, "loading        %9.1f ms without the loading screen's steps\n",
             loadingTotalMs);
    out += text;
    for (const auto& g : loadingGroups) {
      snprintf(text, sizeof text, "  %-22s %9.1f ms\n", g.first.c_str(), g.second);
      out += text;
    }
  } else {
    out += "loading        no loading marks seen\n";
  }
  snprintf(text, sizeof text, "floor          clear %.2f ms, full-screen textured quad %.2f ms\n",
           clearMs, quadMs);
  return out + text;
}

std::string BenchReport::Json() const {
  std::string out = "{\n  \"scenes\": [";
  for (size_t i = 0; i < scenes.size(); i++)
    out += std::string(i ? ",\n" : "\n") + "    {\"name\": " + JsonString(scenes[i].first) +
           ", " + JsonSummary(Summarise(scenes[i].second)) + "}";
  // The loading block is written even when no loading marks were seen, with whatever
  // loadingTotalMs holds.
  out += "\n  ],\n  \"show\": {" + JsonSummary(Summarise(show)) + "},\n";
  out += "  \"loading\": {\"total_ms\": " + JsonNumber(loadingTotalMs) + ", \"groups\": {";
  for (size_t i = 0; i < loadingGroups.size(); i++)
    out += std::string(i ? ", " : "") + JsonString(loadingGroups[i].first) + ": " +
           JsonNumber(loadingGroups[i].second);
  out += "}},\n  \"floor\": {\"clear_ms\": " + JsonNumber(clearMs) +
         ", \"quad_ms\": " + JsonNumber(quadMs) + "}\n}\n";
  return out;
}

std::string BenchReport::FramesCsv() const {
  std::string out = "frame,show_second,scene,scene_second,ms,cpu_ms\n";
  char line[160];
  for (const FrameRecord& f : frames) {
    // An index outside the scene list, e.g. -1, labels the frame as loading.
    const char* scene = f.scene >= 0 && (size_t)f.scene < scenes.size()
                            ? scenes[(size_t)f.scene].first.c_str()
                            : "loading";
    snprintf(line, sizeof line, "%ld,%.4f,%s,%.4f,%.3f,%.3f\n", f.frame, f.second, scene,
             f.sceneSecond, f.ms, f.cpuMs);
    out += line;
  }
  return out;
}

namespace {
// One census table: a heading line, then per scene its frames, the frame's figure and each
// part's, every figure a sum over the scene's frames divided by the frames and `unit`.
std::string CensusTable(const std::string& first, const std::vector<SceneCensus>& census,
                        const std::vector<std::pair<std::string, std::vector<double>>>& scenes,
                        double unit, int decimals,
                        const double* (*parts)(const SceneCensus&), bool frameIsSum) {
  char text[64];
  snprintf(text, sizeof text, "%-14s  frames     frame", first.c_str());
  std::string out = text;
  for (const char* name : FramePartNames) {
    snprintf(text, sizeof text, " %10s", name);
    out += text;
  }
  out += "\n";
  // census[i] pairs with scenes[i] by index; rows stop at the shorter list.
  for (size_t i = 0; i < census.size() && i < scenes.size(); i++) {
    const SceneCensus& c = census[i];
    // A scene with no frames divides by 1 rather than 0. The unit scales the result: 300 ms over
    // 100 frames is 3.00 with unit 1, or 2.00 with a 1.5 ms floor quad as unit.
    double n = (c.frames > 0 ? (double)c.frames : 1.0) * unit;
    const double* values = parts(c);
    double frame = 0;
    // For fragment counts the frame column is the sum of the parts; the ms tables show the frame's
    // own measured time, which the parts need not add up to.
    if (frameIsSum) {
      for (int p = 0; p < FramePartCount; p++) frame += values[p];
    } else {
      frame = c.frameMs;
    }
    snprintf(text, sizeof text, "%-14s %7ld %9.*f", scenes[i].first.c_str(), c.frames, decimals,
             frame / n);
    out += text;
    for (int p = 0; p < FramePartCount; p++) {
      snprintf(text, sizeof text, " %10.*f", decimals, values[p] / n);
      out += text;
    }
    out += "\n";
  }
  return out;
}

// Passed as selectors so one table routine prints each per-part array, FramePartCount values each.
const double* PartMs(const SceneCensus& c) { return c.partMs; }
const double* Passing(const SceneCensus& c) { return c.passing; }
const double* Rasterised(const SceneCensus& c) { return c.rasterised; }
}  // namespace

std::string BenchReport::CensusText() const {
  // No census recorded gives no text at all, not even headings.
  if (census.empty()) return "";
  std::string out =
      "census: mean ms per frame by part; the GL work is finished after every part, which "
      "adds its own cost, and so do the queries counting fragments\n";
  out += CensusTable("scene", census, scenes, 1.0, 2, PartMs, false);
  char text[256];
  // The layer table needs a measured floor quad to divide by; without one only the note is
  // written.
  if (quadMs > 0) {
    snprintf(text, sizeof text,
             "census in full-screen layers: the same ms as multiples of the floor's "
             "full-screen textured quad (%.2f ms)\n",
             quadMs);
    out += text;
    out += CensusTable("ms_layers", census, scenes, quadMs, 2, PartMs, false);
  } else {
    out += "census in full-screen layers: no floor quad measured, so no ms layers\n";
  }
  // Without fragment counts the report ends after the ms tables, with the note explaining why.
  if (!passingCounted) {
    out += "census: fragments not counted: " + fragmentNote + "\n";
    return out;
  }
  snprintf(text, sizeof text,
           "census: fragments per frame as multiples of the frame's %.0f pixels; passing: "
           "fragments that pass the depth and alpha tests, blended ones included (a clear "
           "draws none)\n",
           censusPixels);
  out += text;
  // A frame size that is not positive divides by 1 instead.
  double pixels = censusPixels > 0 ? censusPixels : 1.0;
  out += CensusTable("passing", census, scenes, pixels, 3, Passing, true);
  if (rasterisedCounted) {
    out += "rasterised: fragment-shader invocations, those the depth or alpha test then drops "
           "included; a driver that shades in blocks counts whole ones (llvmpipe: 4x4), so "
           "thin and small shapes count above their pixels\n";
    out += CensusTable("rasterised", census, scenes, pixels, 3, Rasterised, true);
  } else {
    out += "rasterised: not measured (this GL has no pipeline statistics)\n";
  }
  return out;
}

namespace {
// One global clock per process; report must be set by StartLoadingTimes before any mark arrives,
// since marks and the end write through it.
struct LoadingClock {
  BenchReport* report = nullptr;
  double begin = 0, last = 0, screenMs = 0;
} loadingClock;

// Each mark charges the time since the previous mark to its group; time under the loading screen
// group is also kept apart and left out of the total. E.g. began at 0, marks at 100 (textures) and
// 150 (loading screen), ended at 400: textures 100, loading screen 50, other 250, total 350.
void OnLoadingMark(LoadTimingEvent event, const char* group, void*) {
  LoadingClock& c = loadingClock;
  double now = WallMs();
  switch (event) {
    case LoadTimingBegan:
      c.begin = c.last = now;
      c.screenMs = 0;
      break;
    case LoadTimingMarked: {
      std::string name = group;
      c.report->AddLoading(name, now - c.last);
      if (name == "loading screen") c.screenMs += now - c.last;
      c.last = now;
      break;
    }
    case LoadTimingEnded:
      // A tail of 0.5 ms or less after the last mark is not listed as other, though it still
      // counts in the total.
      if (now - c.last > 0.5) c.report->AddLoading("other", now - c.last);
      c.report->loadingTotalMs = now - c.begin - c.screenMs;
      c.report->loadingSeen = true;
      break;
  }
}
}  // namespace

// The hook gets no user data; the report reaches it through loadingClock.
void StartLoadingTimes(BenchReport* report) {
  loadingClock.report = report;
  SetLoadTimingHook(OnLoadingMark, nullptr);
}
// Only the hook is removed; the report pointer is left in place.
void StopLoadingTimes() { SetLoadTimingHook(nullptr, nullptr); }

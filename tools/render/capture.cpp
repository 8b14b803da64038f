// tools/render/capture.cpp - the present hook: frame clock, outputs, progress.
#include "tools/render/capture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "app/gl.h"
#include "app/window.h"
#include "platform/platform.h"
#include "timeline/frame_census.h"
#include "timeline/frame_services.h"
#include "tools/render/fragment_count.h"
#include "tools/render/frame_writer.h"

namespace {
Capture* run = nullptr;
// The outputs are written on a thread of their own, from a few frame buffers: the picture
// last presented (shown until the next present) is held in one of them until the frames
// it stands for are known, while the writer has the others.
FrameWriter writer;
const int WriterBuffers = 3;
std::vector<uint8_t>* held = nullptr;
int heldWidth = 0, heldHeight = 0;
bool haveHeld = false;
long nextFrame = 0;         // the next output frame to fill
long firstFrame = 0, endFrame = LONG_MAX;
double periodMs = 1000.0 / 60;
std::vector<long> atFrames;  // --at, as output frames
size_t nextTile = 0;         // the contact sheet's next tile, as the main thread plans it
size_t sheetTile = 0;        // the same, as the writer thread fills it
double lastPresentWall = 0, lastPresentCpu = 0;
size_t benchScene = SIZE_MAX;
double benchSceneStartMs = 0;  // show clock where the benchmark's current scene began
// The census: real time charged to each frame part since the last present, and the
// start of the part under way; and the fragments each part drew, where they are counted.
double partMs[FramePartCount] = {};
FragmentCounts partFragments[FramePartCount] = {};
double partStartWall = 0;
bool progressShown = false;
double progressStartWall = 0, progressLastWall = 0;

bool Wanted(long frame) { return frame >= firstFrame && frame < endFrame; }

// Tile `tile` shows the output frame nearest to from + tile * every seconds.
bool TakesTile(long frame, size_t tile) {
  const RenderOptions& o = run->options;
  return frame >= lround((o.fromSeconds + tile * o.everySeconds) * o.fps);
}

bool ChosenForPng(long frame) {
  if (atFrames.empty()) return true;
  return std::find(atFrames.begin(), atFrames.end(), frame) != atFrames.end();
}

void Progress(bool last) {
  if (run->options.quiet || !isatty(STDERR_FILENO)) return;
  double now = WallMs();
  if (!last && now - progressLastWall < 250) return;
  progressLastWall = now;
  long done = std::max(0L, nextFrame - firstFrame);
  long total = run->expectedFrames;
  double rate = done / std::max(1e-3, (now - progressStartWall) / 1000.0);
  char left[32] = "?";
  if (total > done && rate > 0) {
    long s = lround((total - done) / rate);
    snprintf(left, sizeof left, "%ld:%02ld", s / 60, s % 60);
  } else if (total > 0) {
    snprintf(left, sizeof left, "0:00");
  }
  if (total > 0)
    fprintf(stderr, "\r  %ld / %ld frames  %.1f frames/s  %s left   ", done, total, rate, left);
  else
    fprintf(stderr, "\r  %ld frames  %.1f frames/s   ", done, rate);
  if (last) fputc('\n', stderr);
  fflush(stderr);
  progressShown = true;
}

// One output frame, on the writer thread: it alone touches the outputs and the counts of
// what was written until the writer has finished.
void Emit(long frame, const uint8_t* rgba, int width, int height, void*) {
  const RenderOptions& o = run->options;
  double seconds = frame * periodMs / 1000.0;
  if (!o.outDir.empty() && ChosenForPng(frame)) {
    char name[64];
    snprintf(name, sizeof name, "/frame-%06ld.png", frame);
    if (WritePng(o.outDir + name, width, height, rgba)) {
      run->pngs++;
    } else {
      fprintf(stderr, "vellumar2-render: cannot write %s%s\n", o.outDir.c_str(), name);
      run->failed = true;
    }
  }
  if (run->video && !run->video->Write(rgba)) run->failed = true;
  if (run->sheet && TakesTile(frame, sheetTile)) {
    run->sheet->Add(rgba, width, height, seconds);
    sheetTile++;
  }
  run->written++;
}

// Output frames whose time has passed get the held picture, which then goes to the writer.
void FillUntil(double clockMs) {
  // Without a held picture the frames passing now are ones no output wanted (see
  // PictureWanted): they are only counted.
  long first = 0, end = 0;  // the wanted frames are one run: those in [--from, --to)
  // Half a period of slack: frames and presents sit on the same grid of periods, up to
  // the rounding of a sum of periods.
  while (nextFrame < endFrame && run->originMs + nextFrame * periodMs < clockMs - periodMs / 2) {
    if (haveHeld && Wanted(nextFrame)) {
      if (end == 0) first = nextFrame;
      end = nextFrame + 1;
      if (run->sheet && TakesTile(nextFrame, nextTile)) nextTile++;
    }
    nextFrame++;
  }
  if (haveHeld) {
    // The screen shows no alpha; the multiplied overlays carry the cleared alpha through,
    // which a picture viewer would show as transparency. Only the PNGs keep alpha: the
    // video and the contact sheet read colour alone.
    writer.Queue(held, heldWidth, heldHeight, !run->options.outDir.empty(), first, end);
    held = nullptr;
    haveHeld = false;
  }
}

// The first output frame from `nextFrame` on that any output will take; LONG_MAX: none.
long NextWantedFrame() {
  const RenderOptions& o = run->options;
  long from = std::max(nextFrame, firstFrame), next = LONG_MAX;
  if (run->video || (!o.outDir.empty() && atFrames.empty())) next = from;
  for (long f : atFrames)
    if (f >= from) next = std::min(next, f);
  if (run->sheet)
    next = std::min(next, std::max(from, lround((o.fromSeconds + nextTile * o.everySeconds) * o.fps)));
  return next < endFrame ? next : LONG_MAX;
}

// Reading the frame back is most of a capture's cost; a picture that no output can take
// is not read. The longest the show holds a picture without presenting is the wait after
// loading (four seconds), so a picture is read once a wanted frame is that near.
bool PictureWanted(double clockMs) {
  long next = NextWantedFrame();
  if (next == LONG_MAX) return false;
  const double longestHoldMs = 5000;
  return run->originMs + next * periodMs <= clockMs + longestHoldMs;
}

// The fragments counted since the last reading go to `part`. Reading waits for nothing
// more: the finish before it covered the queries.
void ChargeFragments(FramePart part) {
  FragmentCounts counts = ReadAndRestartFragmentCount();
  partFragments[part].passing += counts.passing;
  partFragments[part].rasterised += counts.rasterised;
}

// A part of the frame ends: its GL work is finished and its time charged to it.
void OnFramePart(FramePart ended, void*) {
  EndFragmentCount();
  glFinish();
  double wall = WallMs();
  partMs[ended] += wall - partStartWall;
  partStartWall = wall;
  ChargeFragments(ended);
}

void ClearParts(double wall) {
  for (double& ms : partMs) ms = 0;
  for (FragmentCounts& f : partFragments) f = FragmentCounts();
  partStartWall = wall;
}

// Whether the frame drawn at `clockMs` (the next one) is wanted, is the last before one
// that is, or neither: drawn, replayed with every call made, or replayed leaving drawing out.
void ChooseReplay(double clockMs) {
  long upcoming = lround((clockMs - run->originMs) / periodMs);
  long wanted = NextWantedFrame();
  SetReplayMode(wanted > upcoming + 1 ? ReplaySkip : wanted > upcoming ? ReplayDiscard : ReplayOff);
}

// The show holds a picture without presenting (the wait after loading) while the clock
// moves on: the next frame may be one an output takes.
void OnClockStep(void*) {
  if (run->armed && !run->bench) ChooseReplay(PlatformVirtualTime());
}

void OnPresent(void*) {
  double now = PlatformVirtualTime();
  if (run->bench) {
    // The driver may still be drawing the frame on its own threads: it counts once done.
    EndFragmentCount();
    glFinish();
    double wall = WallMs();
    double ms = wall - lastPresentWall, cpu = CpuMs();
    double cpuMs = cpu - lastPresentCpu;
    lastPresentWall = wall;
    lastPresentCpu = cpu;
    // What is under way at the present (normally nothing but the present) ends here.
    partMs[CurrentFramePart()] += wall - partStartWall;
    ChargeFragments(CurrentFramePart());
    if (run->armed) {
      double seconds = (now - run->originMs) / 1000.0;
      // Compared in frames, as the outputs take them: the clock is a sum of periods,
      // which can fall a hair short of a whole second.
      long frame = lround(seconds * run->options.fps);
      bool inside = frame >= firstFrame && frame < endFrame;
      if (inside) {
        BenchReport* report = run->bench;
        report->show.push_back(ms);
        bool inScene = benchScene < report->scenes.size();
        if (inScene) report->scenes[benchScene].second.push_back(ms);
        FrameRecord record;
        record.frame = frame;
        record.second = seconds;
        record.scene = inScene ? (int)benchScene : -1;
        record.sceneSecond = inScene ? (now - benchSceneStartMs) / 1000.0 : seconds;
        record.ms = ms;
        record.cpuMs = cpuMs;
        report->frames.push_back(record);
        if (run->options.census && inScene && benchScene < report->census.size()) {
          SceneCensus& c = report->census[benchScene];
          c.frames++;
          c.frameMs += ms;
          for (int p = 0; p < FramePartCount; p++) {
            c.partMs[p] += partMs[p];
            c.passing[p] += partFragments[p].passing;
            c.rasterised[p] += partFragments[p].rasterised;
          }
        }
        nextFrame = frame + 1;
      } else if (frame >= endFrame) {
        EscapeRequested = true;
      }
      // Frames before --from are only computed to reach it, not drawn.
      SetFramesReplaying(frame + 1 < firstFrame);
      Progress(false);
    }
    ClearParts(wall);
  } else if (run->armed) {
    FillUntil(now);
    if (!PresentingReplayedFrame() && PictureWanted(now)) {
      // Waits while the writer has every buffer: a slow output holds the drawing back.
      held = writer.Take();
      haveHeld = PlatformReadFrameRows(held, &heldWidth, &heldHeight);
      if (!haveHeld) {
        writer.Queue(held, 0, 0, false, 0, 0);
        held = nullptr;
      }
    }
    if (nextFrame >= endFrame) EscapeRequested = true;
    // A scene's frame that no output takes is computed without being drawn.
    ChooseReplay(now + periodMs);
    Progress(false);
  }
  PlatformAdvanceVirtualTime(periodMs);
}
}  // namespace

void StartCapture(Capture* capture) {
  run = capture;
  const RenderOptions& o = capture->options;
  periodMs = 1000.0 / o.fps;
  firstFrame = lround(o.fromSeconds * o.fps);
  endFrame = o.toSeconds >= 0 ? lround(o.toSeconds * o.fps) : LONG_MAX;
  atFrames.clear();
  for (double t : o.at) atFrames.push_back(lround(t * o.fps));
  if (ChosenFramesEnd(o) >= 0) endFrame = std::min(endFrame, ChosenFramesEnd(o));
  nextFrame = 0;
  nextTile = sheetTile = 0;
  haveHeld = false;
  // The benchmark writes nothing; the others write on the writer thread, or where none can
  // be started, at each present as before.
  if (!o.bench) writer.Start(WriterBuffers, Emit, nullptr);
  lastPresentWall = WallMs();
  lastPresentCpu = CpuMs();
  ClearParts(lastPresentWall);
  if (o.bench && o.census) {
    SetFramePartHook(OnFramePart, nullptr);
    // The queries run from here on, through the loading too: a driver may prepare its
    // drawing anew while a query counts (llvmpipe compiles other fragment code), and the
    // loading's warm-up should prepare what the counted frames use.
    BenchReport* report = capture->bench;
    report->censusPixels = (double)o.width * o.height;
    report->passingCounted =
        StartFragmentCount(&report->rasterisedCounted, &report->fragmentNote);
  }
  PlatformSetPresentHook(OnPresent, nullptr);
  PlatformSetClockStepHook(OnClockStep, nullptr);
}

void ArmCapture() {
  run->armed = true;
  run->originMs = PlatformVirtualTime();
  if (haveHeld) writer.Queue(held, 0, 0, false, 0, 0);
  held = nullptr;
  haveHeld = false;
  nextFrame = 0;
  progressStartWall = progressLastWall = WallMs();
  if (run->bench) SetFramesReplaying(firstFrame > 0);
}

void BenchScene(const std::string& name) {
  if (!run || !run->bench) return;
  run->bench->scenes.push_back({name, {}});
  if (run->options.census) run->bench->census.resize(run->bench->scenes.size());
  benchScene = run->bench->scenes.size() - 1;
  benchSceneStartMs = PlatformVirtualTime();
  // The scene's set-up counts in its first frame; the gap since the last scene's last
  // frame (its clean-up) counts nowhere.
  lastPresentWall = WallMs();
  lastPresentCpu = CpuMs();
  ClearParts(lastPresentWall);
}

void FinishCapture() {
  if (run && run->armed && !run->bench) {
    // The last picture stays on screen for one period after its present.
    FillUntil(PlatformVirtualTime());
  }
  // Every frame is written, and the counts of what was written are final, once it ends.
  writer.Finish();
  if (run && progressShown) Progress(true);
  SetFramePartHook(nullptr, nullptr);
  StopFragmentCount();
  PlatformSetPresentHook(nullptr, nullptr);
  PlatformSetClockStepHook(nullptr, nullptr);
  SetFramesReplaying(false);
  run->lastFrame = nextFrame;
}

long CapturedFrames() { return nextFrame; }

// tools/render/player.cpp - the window player: real-time pacing, keys, pause, seeks.
#include "tools/render/player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/gl.h"
#include "app/settings.h"
#include "app/window.h"
#include "assets/manifest.h"
#include "effects/font.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "scenes/scenes.h"
#include "timeline/demo_sequence.h"
#include "timeline/frame_services.h"
#include "timeline/music.h"
#include "timeline/music_log.h"
#include "timeline/scene_loop.h"
#include "timeline/show_state.h"
#include "tools/render/audio_mix.h"
#include "tools/render/bench_stats.h"
#include "tools/render/option_parse.h"

const char* const PlayerTitle =
    "Vellumar 2 - Space pause, . step, Left/Right 5 s (Shift 1 s), PgUp/PgDn scene, "
    "Home start, F full screen, Tab frame times, Esc quit";

namespace {
// Where each scene (or a later stage of it) started on the show's clock, and the state the
// show had then.
struct Mark {
  bool known = false;
  double ms = 0;
  ShowState state;
};

// When real time has left the show this far behind, it stops trying to catch up: the
// show's clock is moved on to now and the music placed again.
const double GiveUpMs = 500;
// Frames in a row left unshown to catch up with real time before one is shown anyway.
const int MostUnshown = 8;
// While seeking quietly, keys are looked at every so many frames.
const int QuietPumpFrames = 8;
const size_t FrameTimeCount = 240;  // the overlay's graph: four seconds at 60 fps

RenderOptions opts;
double periodMs = 1000.0 / 60;
double originMs = 0;      // the show's clock at frame 0 (as --out numbers frames)
double wallOriginMs = 0;  // real time at which the clock would have shown originMs
int firstScene = 0, lastScene = SceneCount - 1;
bool originKnown = true;

bool quit = false;
bool paused = false;
bool stepOne = false;
bool exposed = false;
bool fullscreen = false;
bool overlay = false;

// A seek in progress: to a frame, or to the start of a scene not reached yet. Frames up
// to it are computed quietly.
bool seeking = false;
long seekFrame = -1;
int seekScene = -1;
double seekStartWall = 0, seekStartCpu = 0;
int restartScene = -1;  // the driver starts this scene again from its mark
int restartStage = 0;   // or from the mark of this stage of it
int quietCount = 0;
int catchUp = 0;         // frames left unshown in a row to catch up with real time
bool musicStale = false;  // frames were stepped while paused: place the music on resume

Mark marks[SceneCount];
// The stages after the first of scenes that run several (see BeginStage), saved the first
// time they begin with the scene's frame copies made.
const int MostStages = 4;
Mark stageMarks[SceneCount][MostStages];
int currentScene = -1;
long nextFrame = 0;  // the frame the show draws next
int currentStage = 0;
// The scene playing has left out frame copies: its later frames are not as they were, so
// a target in it is reached from its start.
bool copiesLeftOut = false;

// The music as the show played it on this clock: events from the log, cut back to a
// scene's start when that scene plays again.
std::vector<MusicEvent> musicEvents;
size_t musicSeen = 0;
std::string streamFile;  // what MusicStream holds

std::vector<ScriptEntry> script;
size_t scriptAt = 0;
long tick = 0;

std::vector<float> frameTimes;
double lastShownWall = 0;

long FrameAt(double ms) { return lround((ms - originMs) / periodMs); }

void Sleep(double ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::microseconds((long)(ms * 1000)));
}

// ---------------------------------------------------------------------------------------
// Music

void TakeMusicEvents() {
  const std::vector<MusicEvent>& log = MusicLogEvents();
  for (; musicSeen < log.size(); musicSeen++) {
    musicEvents.push_back(log[musicSeen]);
    if (log[musicSeen].type == MusicEventPlay) streamFile = log[musicSeen].file;
  }
}

// The music of a scene played again is played again from that scene's start.
void CutMusicAt(double ms) {
  TakeMusicEvents();
  uint32_t ticks = (uint32_t)std::floor(ms);
  while (!musicEvents.empty() && musicEvents.back().ticks >= ticks) musicEvents.pop_back();
}

// Puts the music where the show's clock is: the track that plays there, from the right
// sample, at its volume there; silence where none plays.
void FollowMusic(double ms) {
  if (!SoundEnabled) return;
  TakeMusicEvents();
  std::vector<MusicSegment> plan = PlanMusic(musicEvents);
  const MusicSegment* playing = nullptr;
  for (const MusicSegment& s : plan)
    if (s.startMs <= ms && (s.endMs < 0 || ms < s.endMs)) playing = &s;
  if (!playing) {
    StopMusic();
  } else {
    if (!MusicStream || streamFile != playing->file) {
      PlayMusic(playing->file.c_str());
      streamFile = playing->file;
    }
    int volume = 255;
    for (const VolumeChange& v : playing->volumes)
      if (v.ms <= ms) volume = v.volume;
    SoundPlayFrom(0, MusicStream, (size_t)llround((ms - playing->startMs) * (double)SoundMixRate / 1000.0));
    SetVolume(0, volume);
    // The output stays held until the decoder has the new place ready (a few ms).
    SoundPause(true);
    double start = WallMs();
    while (!SoundReady() && WallMs() - start < 200) Sleep(1);
  }
  // The calls above are the player's, not the show's.
  musicSeen = MusicLogEvents().size();
  SoundPause(paused);
}

void PrintMusic() {
  TakeMusicEvents();
  double ms = PlatformVirtualTime();
  std::vector<MusicSegment> plan = PlanMusic(musicEvents);
  for (const MusicSegment& s : plan)
    if (s.startMs <= ms && (s.endMs < 0 || ms < s.endMs)) {
      // Real time may have left the picture behind: the music keeps to real time.
      double late = WallMs() - (wallOriginMs + (ms - originMs));
      printf("music: %s at %.3f s, clock wants %.3f s, picture %.0f ms late, volume %d\n",
             streamFile.c_str(), SoundPosition() / (double)SoundMixRate,
             (ms - s.startMs) / 1000.0, late, SoundVolume(0));
      return;
    }
  printf("music: none\n");
}

// ---------------------------------------------------------------------------------------
// Seeks

// The frame copies a scene makes are read by that scene's own frames alone (the first
// reads what the scene's saved state holds): when the target lies past the scene playing,
// none of its copies reaches a frame that will be shown. A scene not reached yet is taken
// to start no sooner than a second after the nominal end of the one playing.
bool TargetPastScene() {
  if (currentScene < 0 || !marks[currentScene].known) return false;
  if (seekScene >= 0) return seekScene > currentScene;
  if (seekFrame < 0) return false;
  int next = currentScene + 1;
  if (next <= lastScene && marks[next].known) return seekFrame >= FrameAt(marks[next].ms);
  double endMs = marks[currentScene].ms + (Scenes[currentScene].seconds + 1.0) * 1000.0;
  return seekFrame > FrameAt(endMs);
}

// A later stage of the scene playing has no saved state yet: the copies that lead there
// are made on the way past it, so that a seek back into it starts there.
bool LaterStageUnsaved() {
  int stages = std::min(Scenes[currentScene].stages, MostStages);
  for (int k = currentStage + 1; k < stages; k++)
    if (!stageMarks[currentScene][k].known) return true;
  return false;
}

// The frame just before the target is computed with every call made (see ReplayMode).
void SetQuietMode() {
  SetReplayMode(seekFrame >= 0 && nextFrame + 1 >= seekFrame ? ReplayDiscard : ReplaySkip);
  bool unread = TargetPastScene() && (copiesLeftOut || !LaterStageUnsaved());
  copiesLeftOut |= unread;
  SetCopiesUnread(unread);
}

void BeginQuiet() {
  if (!seeking) {
    seekStartWall = WallMs();
    seekStartCpu = CpuMs();
  }
  seeking = true;
  quietCount = 0;
  catchUp = 0;
  PlatformSetPresentQuiet(true);
  SetQuietMode();
  SoundPause(true);
}

void FinishSeek() {
  seeking = false;
  seekFrame = -1;
  seekScene = -1;
  PlatformSetPresentQuiet(false);
  SetFramesReplaying(false);
  double now = PlatformVirtualTime();
  FollowMusic(now);
  wallOriginMs = WallMs() - (now - originMs);
  if (!script.empty())
    printf("seek: frame %ld (%.3f s) in %.0f ms, %.0f ms of processor time\n", nextFrame,
           (now - originMs) / 1000.0, WallMs() - seekStartWall, CpuMs() - seekStartCpu);
  fflush(stdout);
}

void Quit() {
  quit = true;
  EscapeRequested = true;
  if (seeking) {
    seeking = false;
    PlatformSetPresentQuiet(false);
    SetFramesReplaying(false);
  }
}

// The scene a frame belongs to, as far as scene starts are known.
int SceneOf(long frame) {
  int found = firstScene;
  for (int k = firstScene; k <= lastScene; k++)
    if (marks[k].known && FrameAt(marks[k].ms) <= frame) found = k;
  return found;
}

// After the last scene's nominal end (with a few frames for the cards' overshoot).
bool PastEnd(long frame) {
  int latest = SceneOf(frame);
  if (!marks[latest].known) return false;
  double endMs = marks[latest].ms;
  for (int k = latest; k <= lastScene; k++) endMs += Scenes[k].seconds * 1000.0;
  return frame > FrameAt(endMs) + 3;
}

void SeekToScene(int k);

void SeekToFrame(long target) {
  if (!marks[firstScene].known) {
    // Still loading: only forwards, by playing on.
    if (target <= nextFrame) return;
    seekFrame = target;
    seekScene = -1;
    BeginQuiet();
    return;
  }
  target = std::max(target, FrameAt(marks[firstScene].ms));
  if (PastEnd(target)) {
    if (opts.loop)
      SeekToScene(firstScene);
    else
      Quit();
    return;
  }
  int from = SceneOf(target);
  int stage = 0;
  for (int k = 1; k < MostStages; k++)
    if (stageMarks[from][k].known && FrameAt(stageMarks[from][k].ms) <= target) stage = k;
  long place = FrameAt(stage ? stageMarks[from][stage].ms : marks[from].ms);
  seekFrame = target;
  seekScene = -1;
  BeginQuiet();
  // Ahead in the scene playing (or one not reached yet): play on, unless a saved stage
  // lies between. Otherwise the nearest scene or stage start before the target is put back.
  bool ahead = target >= nextFrame && restartScene < 0 &&
               (from <= currentScene || FrameAt(marks[from].ms) <= nextFrame) &&
               (!copiesLeftOut || TargetPastScene()) && !(from == currentScene && place > nextFrame);
  if (ahead) return;
  restartScene = from;
  restartStage = stage;
  EscapeRequested = true;
}

void SeekToScene(int k) {
  if (k < firstScene) k = firstScene;
  if (k > lastScene) {
    if (opts.loop)
      k = firstScene;
    else {
      Quit();
      return;
    }
  }
  if (marks[k].known) {
    SeekToFrame(FrameAt(marks[k].ms));
    return;
  }
  // Not reached yet: play on until it starts.
  seekFrame = -1;
  seekScene = k;
  BeginQuiet();
}

// Where a relative seek counts from: the target of the seek under way, or the frame on show.
long SeekBase() {
  if (seeking && seekFrame >= 0) return seekFrame;
  if (seeking && seekScene >= 0 && marks[seekScene].known) return FrameAt(marks[seekScene].ms);
  return nextFrame - 1;
}

void WriteShot() {
  long frame = FrameAt(PlatformVirtualTime());
  if (opts.shots.empty()) {
    printf("shot: frame %ld (no --shots directory)\n", frame);
    return;
  }
  int width = 0, height = 0;
  std::vector<uint8_t> rgba = PlatformReadFrame(&width, &height);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  char name[64];
  snprintf(name, sizeof name, "/frame-%06ld.png", frame);
  if (rgba.empty() || !WritePng(opts.shots + name, width, height, rgba.data()))
    fprintf(stderr, "vellumar2-render: cannot write %s%s\n", opts.shots.c_str(), name);
  else
    printf("shot: frame %ld\n", frame);
}

void TogglePause() {
  paused = !paused;
  if (paused) {
    SoundPause(true);
  } else if (!seeking) {
    if (musicStale) FollowMusic(PlatformVirtualTime());
    musicStale = false;
    SoundPause(false);
  }
}

void HandleKey(int key, int mods) {
  long second = lround(1000.0 / periodMs);
  switch (key) {
    case KeySpace: TogglePause(); break;
    case KeyPeriod:
      if (paused) stepOne = true;
      break;
    case KeyLeft:
    case KeyRight: {
      long step = (mods & ModShift ? 1 : 5) * second;
      SeekToFrame(SeekBase() + (key == KeyLeft ? -step : step));
      break;
    }
    case KeyPageUp:
    case KeyPageDown: {
      int scene = seeking && seekScene >= 0 ? seekScene : SceneOf(SeekBase());
      SeekToScene(scene + (key == KeyPageUp ? -1 : 1));
      break;
    }
    case KeyHome: SeekToScene(firstScene); break;
    case KeyF:
      fullscreen = !fullscreen;
      PlatformSetWindowFullscreen(fullscreen);
      exposed = true;
      break;
    case KeyTab:
      overlay = !overlay;
      exposed = true;
      break;
    case KeyEscape: Quit(); break;
    default: break;
  }
}

void Pump() {
  PlatformMessage m;
  while (PlatformPeekMessage(&m)) {
    if (m.type == MsgKeyDown) {
      HandleKey(m.key, m.mods);
      continue;
    }
    if (m.type == MsgKeyUp) continue;
    if (m.type == MsgPaint || m.type == MsgSize) exposed = true;
    if (m.type == MsgSize && !script.empty()) {
      printf("window: %dx%d%s\n", m.x, m.y, seeking ? " while seeking" : "");
      fflush(stdout);
    }
    if (m.type == MsgClose) Quit();
    PlatformDispatchMessage(m);
  }
}

const char* const KeyNames[] = {"", "escape", "return", "space", "f4", "left", "right",
                                "pgup", "pgdn", "home", ".", "f", "tab", "other"};

void RunScript() {
  for (; scriptAt < script.size() && script[scriptAt].tick <= tick; scriptAt++) {
    const ScriptEntry& e = script[scriptAt];
    if (e.action == "shot") {
      WriteShot();
    } else if (e.action == "music") {
      PrintMusic();
    } else if (e.action == "size") {
      printf("tick %ld: size %dx%d at frame %ld\n", tick, e.width, e.height,
             FrameAt(PlatformVirtualTime()));
      PlatformSetWindowSize(e.width, e.height);
    } else {
      printf("tick %ld: %s%s at frame %ld\n", tick, e.mods & ModShift ? "shift+" : "",
             KeyNames[e.key], FrameAt(PlatformVirtualTime()));
      HandleKey(e.key, e.mods);
    }
    fflush(stdout);
  }
}

// One tick of the player: the script, the keys, and while paused, the held picture.
void Tick() {
  tick++;
  RunScript();
  Pump();
  while (paused && !stepOne && !quit && !seeking) {
    if (exposed) PlatformShowAgain();
    exposed = false;
    Sleep(periodMs);
    tick++;
    RunScript();
    Pump();
  }
  if (stepOne) {
    stepOne = false;
    musicStale = true;
  }
}

// Waits until real time reaches the show's clock at `ms`; when it is far past it, gives
// up on catching up. Returns how late the show is.
double Pace(double ms) {
  double due = wallOriginMs + (ms - originMs);
  double now = WallMs();
  if (now < due) {
    Sleep(due - now);
    return 0;
  }
  if (now - due > GiveUpMs) {
    wallOriginMs += now - due;
    FollowMusic(ms);
    return 0;
  }
  return now - due;
}

void OnPresent(void*) {
  if (restartScene >= 0) return;  // the scene is ending to be played again
  double ms = PlatformVirtualTime();
  nextFrame = FrameAt(ms) + 1;
  if (seeking) {
    if (++quietCount % QuietPumpFrames == 0) Pump();
  } else if (!PlatformPresentQuiet()) {
    double wall = WallMs();
    if (lastShownWall > 0) {
      frameTimes.push_back((float)(wall - lastShownWall));
      if (frameTimes.size() > FrameTimeCount) frameTimes.erase(frameTimes.begin());
    }
    lastShownWall = wall;
    bool wasPaused = paused;
    Tick();
    if (wasPaused && !paused && !seeking) wallOriginMs = WallMs() - (ms - originMs);
  }
  if (opts.toSeconds >= 0 && FrameAt(ms) + 1 >= lround(opts.toSeconds * 1000.0 / periodMs))
    Quit();
  if (restartScene >= 0) return;
  PlatformAdvanceVirtualTime(periodMs);
  if (seeking) {
    if (seekFrame >= 0 && nextFrame >= seekFrame)
      FinishSeek();
    else
      SetQuietMode();
    return;
  }
  // Catching up: frames real time has passed are computed without being shown.
  double late = Pace(ms);
  bool behind = late > periodMs && catchUp < MostUnshown && !paused;
  catchUp = behind ? catchUp + 1 : 0;
  PlatformSetPresentQuiet(behind);
  // Which of these frames is the last before one shown is not known: every call is made.
  SetReplayMode(behind ? ReplayDiscard : ReplayOff);
}

// The show holds a picture without presenting (the wait after loading): the clock moved
// one frame.
void OnClockStep(void*) {
  double ms = PlatformVirtualTime();
  nextFrame = FrameAt(ms);
  if (seeking) {
    if (++quietCount % QuietPumpFrames == 0) Pump();
    if (seekFrame >= 0 && nextFrame >= seekFrame)
      FinishSeek();
    else if (seeking)
      SetQuietMode();
    return;
  }
  bool wasPaused = paused;
  Tick();
  if (wasPaused && !paused && !seeking) wallOriginMs = WallMs() - (ms - originMs);
  if (!seeking) Pace(ms);
}

// ---------------------------------------------------------------------------------------
// The overlay: drawn on the window over the frame, never into it.

void OverlayText(float x, float y, float size, const char* text) {
  if (!FontListBase) return;
  glPushMatrix();
  glTranslatef(x, y, 0);
  glScalef(size, size, 1);
  glListBase(FontListBase);
  glCallLists((GLsizei)strlen(text), GL_UNSIGNED_BYTE, text);
  glPopMatrix();
}

void DrawOverlay(int width, int height, void*) {
  if (!overlay || width <= 0 || height <= 0) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // A panel of FrameTimeCount pixels by 100 in the lower left: 50 ms at the top.
  const float x0 = 10, y0 = 10, w = (float)FrameTimeCount, h = 100, textH = 16;
  glColor4f(0, 0, 0, 0.6f);
  glRectf(x0 - 4, y0 - 4, x0 + w + 4, y0 + h + 3 * textH + 8);
  glColor4f(1, 0.3f, 0.3f, 1);
  float line = y0 + h * 16.7f / 50;
  glBegin(GL_LINES);
  glVertex2f(x0, line);
  glVertex2f(x0 + w, line);
  glEnd();
  glColor4f(0.4f, 1, 0.4f, 1);
  glBegin(GL_LINE_STRIP);
  for (size_t i = 0; i < frameTimes.size(); i++)
    glVertex2f(x0 + (float)i, y0 + h * std::min(frameTimes[i], 50.0f) / 50);
  glEnd();
  double ms = PlatformVirtualTime();
  int scene = currentScene >= 0 ? currentScene : -1;
  char text[160];
  glColor4f(1, 1, 1, 1);
  snprintf(text, sizeof text, "%s", scene >= 0 ? SceneNames[scene] : "loading");
  OverlayText(x0, y0 + h + 2 * textH, textH, text);
  double sceneSeconds = scene >= 0 && marks[scene].known ? (ms - marks[scene].ms) / 1000 : 0;
  snprintf(text, sizeof text, "show %.2f s  scene %.2f s%s", (ms - originMs) / 1000,
           sceneSeconds, paused ? "  paused" : "");
  OverlayText(x0, y0 + h + textH, textH, text);
  snprintf(text, sizeof text, "frame times, 16.7 ms line");
  OverlayText(x0, y0 + h + 2, textH * 0.75f, text);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

// ---------------------------------------------------------------------------------------
// The running order, as the show has it, with scenes played again on a seek.

// A stage of the scene playing begins: its state is saved the first time, unless frame
// copies were left out on the way there.
void OnStage(int stage) {
  if (currentScene < 0 || restartScene >= 0 || quit) return;
  currentStage = stage;
  if (seeking) SetQuietMode();
  if (stage <= 0 || stage >= MostStages || copiesLeftOut) return;
  Mark& m = stageMarks[currentScene][stage];
  if (m.known) return;
  m.known = true;
  m.ms = PlatformVirtualTime();
  SaveShowState(&m.state);
}

void StartScene(int s, int stage) {
  currentScene = s;
  currentStage = stage;
  copiesLeftOut = false;
  nextFrame = FrameAt(PlatformVirtualTime());
  if (seeking && seekScene == s) {
    seekScene = -1;
    seekFrame = nextFrame;
  }
  if (seeking && seekFrame >= 0 && nextFrame >= seekFrame)
    FinishSeek();
  else if (seeking)
    SetQuietMode();
}

void PlayShow() {
  LoadAssets();
  int s = firstScene;
  while (!quit && s <= lastScene) {
    int stage = 0;
    if (restartScene >= 0) {
      s = restartScene;
      stage = restartStage;
      restartScene = -1;
      restartStage = 0;
      const Mark& m = stage ? stageMarks[s][stage] : marks[s];
      PlatformSetVirtualTime(m.ms);
      RestoreShowState(m.state);
      CutMusicAt(m.ms);
      EscapeRequested = false;
    } else if (!marks[s].known) {
      marks[s].known = true;
      marks[s].ms = PlatformVirtualTime();
      SaveShowState(&marks[s].state);
      if (!originKnown) {
        // One scene alone: its first frame is frame 0, and --from counts from there.
        originKnown = true;
        originMs = marks[s].ms;
        wallOriginMs = WallMs();
        if (opts.fromSeconds > 0) {
          seekScene = -1;
          seekFrame = lround(opts.fromSeconds * 1000.0 / periodMs);
          BeginQuiet();
        }
      }
    }
    if (s == SecondTrackScene && stage == 0) {
      StopMusic();
      PlayMusic("vellumar2.mp3");
      SetVolume(0, 140);
    }
    StartScene(s, stage);
    ResumeAtStage(stage ? stage : -1);
    Scenes[s].run();
    ResumeAtStage(-1);
    if (restartScene >= 0) continue;
    if (quit) break;
    if (s == lastScene) {
      if (!opts.loop) break;
      SeekToScene(firstScene);
      continue;
    }
    s++;
  }
  ReleaseAssets();
}
}  // namespace

int RunWindow(const RenderOptions& o) {
  opts = o;
  periodMs = 1000.0 / o.fps;
  ParseKeyScript(o.keys, &script);
  if (!o.shots.empty() && !MakeOutputDirectory(o.shots)) return 1;
  int only = o.scene.empty() ? -1 : SceneIndex(o.scene.c_str());
  if (only >= 0) {
    firstScene = lastScene = only;
    originKnown = false;
  }
  PlatformSelectBackend(BackendWindowed);
  PlatformSetShowWindowed(true, o.width, o.height);
  SetDefaultSettings();
  ScreenWidth = o.width;
  ScreenHeight = o.height;
  PlatformWindow window = CreateDemoWindow(PlayerTitle, o.width, o.height);
  if (!window || InitGL(window) == InitGLFailed) {
    fprintf(stderr, "vellumar2-render: no window with a GL context (is there a display?)\n");
    ShutdownGL();
    return 1;
  }
  PlatformShowCursor(true);  // an ordinary window keeps the pointer
  // The show's clock is the virtual one, moved a frame at a time and paced to real time.
  PlatformUseVirtualClock(true);
  PlatformSetVirtualIdleStep(periodMs, 64);
  MusicLogEnable(true);
  StartSound();
  PlatformSetPresentHook(OnPresent, nullptr);
  PlatformSetClockStepHook(OnClockStep, nullptr);
  PlatformSetOverlayHook(DrawOverlay, nullptr);
  SetStageHook(OnStage);
  wallOriginMs = WallMs();
  // --from: quietly up to there (with one scene, the loading too: its frames count from
  // the scene's start, which is not known before).
  if (o.fromSeconds > 0) {
    seekFrame = only < 0 ? lround(o.fromSeconds * 1000.0 / periodMs) : -1;
    seekScene = only < 0 ? -1 : only;
    BeginQuiet();
  }
  PlayShow();
  PlatformSetPresentHook(nullptr, nullptr);
  PlatformSetClockStepHook(nullptr, nullptr);
  PlatformSetOverlayHook(nullptr, nullptr);
  SetStageHook(nullptr);
  PlatformSetPresentQuiet(false);
  ShutdownAll();
  return 0;
}

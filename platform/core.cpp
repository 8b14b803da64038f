// platform/core.cpp - the clock, logging and message boxes.
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/internal.h"

// ---------------------------------------------------------------------------------------
// Clock

namespace {
const auto programStart = std::chrono::steady_clock::now();
bool virtualClock = false;
double virtualMs = 0;
double idleStepMs = 0;
int idleReadLimit = 0;
int idleReads = 0;
ClockStepHook stepHook = nullptr;
void* stepUser = nullptr;
}  // namespace

// With the virtual clock on and an idle step set, every idleReadLimit-th read advances virtual
// time by idleStepMs and then calls the step hook; with a step of 16 and a limit of 3, the third
// read returns 16 ms more than the first two.
uint32_t PlatformTicks() {
  if (virtualClock) {
    if (idleStepMs > 0 && ++idleReads >= idleReadLimit) {
      idleReads = 0;
      virtualMs += idleStepMs;
      if (stepHook) stepHook(stepUser);
    }
    // Wraps like a 32-bit millisecond counter.
    return (uint32_t)(uint64_t)std::floor(virtualMs);
  }
  auto now = std::chrono::steady_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - programStart).count();
  // The millisecond count is truncated to 32 bits, so real ticks wrap after about 49.7 days.
  return (uint32_t)(uint64_t)ms;
}

// Switching either way restarts virtual time at zero, but the idle step and the hook stay as they
// were.
void PlatformUseVirtualClock(bool enabled) {
  virtualClock = enabled;
  virtualMs = 0;
  idleReads = 0;
}
bool PlatformVirtualClockActive() { return virtualClock; }
void PlatformSetVirtualTime(double milliseconds) { virtualMs = milliseconds < 0 ? 0 : milliseconds; }
// Time through this call never moves backwards: zero and negative amounts are ignored.
void PlatformAdvanceVirtualTime(double milliseconds) {
  if (milliseconds > 0) virtualMs += milliseconds;
}
double PlatformVirtualTime() { return virtualMs; }
// A step of zero or less turns idle stepping off, and a read limit below 1 counts as 1.
void PlatformSetVirtualIdleStep(double stepMs, int reads) {
  idleStepMs = stepMs > 0 ? stepMs : 0;
  idleReadLimit = reads < 1 ? 1 : reads;
  idleReads = 0;
}
void PlatformSetClockStepHook(ClockStepHook hook, void* user) {
  stepHook = hook;
  stepUser = user;
}
// Presenting a frame restarts the idle count, so idle stepping advances time only after the read
// limit is reached with no present between the reads.
void ClockNotePresent() { idleReads = 0; }

// ---------------------------------------------------------------------------------------
// Logging

namespace {
LogSink logSink = nullptr;
void* logUser = nullptr;
LogLevel logThreshold = LogLevelWarn;
const char* const levelNames[] = {"debug", "info", "warning", "error"};
}  // namespace

void LogMessage(LogLevel level, const char* tag, const char* format, ...) {
  // A sink receives every level whatever the threshold; without one, messages below the threshold
  // are dropped before any formatting.
  if (!logSink && level < logThreshold) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (logSink) {
    logSink(level, tag ? tag : "", text, logUser);
    return;
  }
  // Levels outside the range clamp to the first or last name.
  int index = level < LogLevelDebug ? 0 : level > LogLevelError ? 3 : (int)level;
  fprintf(stderr, "vellumar2: %s: %s: %s\n", levelNames[index], tag ? tag : "", text);
}

void SetLogSink(LogSink sink, void* user) {
  logSink = sink;
  logUser = user;
}
void SetLogThreshold(LogLevel level) { logThreshold = level; }

// ---------------------------------------------------------------------------------------
// Message boxes

namespace {
MessageBoxHook boxHook = nullptr;
void* boxUser = nullptr;
bool boxesHeadless = false;

bool DisplayAvailable() {
  const char* x = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}
}  // namespace

void PlatformMessageBox(const char* caption, const char* text) {
  if (!caption) caption = "";
  if (!text) text = "";
  // The hook is called in addition to the box, not instead of it.
  if (boxHook) boxHook(caption, text, boxUser);
  // Setting VELLUMAR_HEADLESS_MESSAGES to any value, even an empty one, forces text output.
  bool headless = boxesHeadless || PlatformCurrentBackend() == BackendHeadless ||
                  !DisplayAvailable() || getenv("VELLUMAR_HEADLESS_MESSAGES");
  if (!headless) {
    // No owner window: the box stands on its own, modal to the thread.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) == 0) return;
  }
  // This is reached when headless or when SDL fails to show the box.
  fprintf(stderr, "%s: %s\n", caption, text);
  fflush(stderr);
}

void PlatformSetMessageBoxHook(MessageBoxHook hook, void* user) {
  boxHook = hook;
  boxUser = user;
}
void PlatformSetMessageBoxesHeadless(bool headless) { boxesHeadless = headless; }

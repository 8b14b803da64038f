// timeline/scene_loop.h - the loop that every timed scene runs.
//
// Each pass: the timer is tested first (so no frame is drawn with elapsed past the
// duration), then EscapeRequested; then either one pending window message is dispatched
// (and nothing is drawn in that pass) or one frame is drawn between ClearFrame and
// EndFrame. The loop never sleeps and never limits the frame rate.
#pragma once

#include "timeline/demo_timer.h"

// Takes one pending message off the queue and dispatches it. False when none waited.
bool DispatchPendingMessage();

// A scene that runs stages one after another marks where each begins with BeginStage
// (0 for the first). A stage begins from nothing but the show's state (what
// timeline/show_state.h saves) and the clock, so a player that saved the state there can
// start the scene again at that stage: after ResumeAtStage(k), the scene's next run leaves
// out the stages before k (BeginStage returns false for them). Otherwise BeginStage calls
// the stage hook, where a player may save the state, and returns true.
using StageHook = void (*)(int stage);
void SetStageHook(StageHook hook);  // null: none
void ResumeAtStage(int stage);      // -1: from the first
bool BeginStage(int stage);

// Runs a stage of `duration` seconds. `draw(timer)` draws one frame with timer.elapsed as
// the time; ClearFrame and EndFrame surround it. Returns when the timer has run out or
// EscapeRequested is set. The scene's own set-up happens before the call.
template <typename DrawFrame>
void RunSceneLoop(float duration, DrawFrame&& draw);

// ---------------------------------------------------------------------------------------
#include "app/window.h"
#include "timeline/frame_services.h"

template <typename DrawFrame>
void RunSceneLoop(float duration, DrawFrame&& draw) {
  DemoTimer* timer = new DemoTimer(duration);
  for (;;) {
    if (!timer->Update() || EscapeRequested) break;
    if (DispatchPendingMessage()) continue;
    BeginSceneFrame();
    ClearFrame();
    draw(*timer);
    EndFrame();
  }
  delete timer;
}

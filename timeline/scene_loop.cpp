/*
 * Dispatches at most one pending platform message per call, and gates stages: while a resume stage
 * is set, earlier stages are refused and no stage hook is called, not even for the resumed stage.
 */
#include "timeline/scene_loop.h"

bool DispatchPendingMessage() {
  PlatformMessage message;
  if (!PlatformPeekMessage(&message)) return false;
  PlatformDispatchMessage(message);
  return true;
}

namespace {
StageHook stageHook = nullptr;
int resumeStage = -1;
}  // namespace

void SetStageHook(StageHook hook) { stageHook = hook; }
void ResumeAtStage(int stage) { resumeStage = stage; }

bool BeginStage(int stage) {
  if (resumeStage >= 0) {
    if (stage < resumeStage) return false;
    resumeStage = -1;  // the state there has just been put back
    return true;
  }
  if (stageHook) stageHook(stage);
  return true;
}

// timeline/frame_census.cpp - the current frame part and its hook.
#include "timeline/frame_census.h"

const char* const FramePartNames[FramePartCount] = {
    "other", "clear", "sky", "meshes", "models", "particles", "lines", "sprites", "fades", "copy"};

namespace {
FramePart current = PartOther;
FramePartHook hook = nullptr;
void* hookUser = nullptr;
}  // namespace

void SetFramePartHook(FramePartHook h, void* user) {
  hook = h;
  hookUser = user;
}

FramePart CurrentFramePart() { return current; }

FramePart EnterFramePart(FramePart part) {
  FramePart previous = current;
  // Entering the part already current returns at once without calling the hook, so a nested scope
  // of the same part adds no extra boundary.
  if (part == previous) return previous;
  current = part;
  // The hook runs after `current` changes, so within it CurrentFramePart already reports the new
  // part, while `previous` names the one ending.
  if (hook) hook(previous, hookUser);
  return previous;
}

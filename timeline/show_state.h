// timeline/show_state.h - everything the show changes while it plays, saved and put back.
//
// Owns: ShowState, a copy of the state that the scenes carry from one frame to the next
// and from one scene to the next: the C library's random numbers, the animation of every
// loaded scene (cursors, cameras, poses), every particle system, the point sets, the
// water, the bath's blobs, the render settings, the GL state the scenes leave to one
// another (clear colour, fog, projection, viewport and the usual switches), and the
// textures that frame copies wrote. Saved when a scene starts, put back to play that scene
// again from its start exactly as it played the first time.
// Reads and writes: the loaded globals (assets/manifest.h) and the scenes' own globals.
// Called by: the window player of the offline renderer. Main thread, with the GL context.
#pragma once

#include <cstdint>
#include <vector>

struct ShowState {
  std::vector<uint8_t> bytes;  // every saved value, in the order they are taken
};

void SaveShowState(ShowState* state);
// False when the loaded globals no longer match what was saved (a pool of another size):
// the values before the mismatch are back, the rest as they were.
bool RestoreShowState(const ShowState& state);

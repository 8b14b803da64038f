// tools/render/player.h - --window: the show in a window at real time, with a player's keys.
//
// Owns: the window mode of vellumar2-render. The show plays on the virtual clock at the
// show's frame rate, paced to real time, so every frame is exactly the frame --out
// writes for its time. Frames that real time has left behind are computed without being
// shown. Pause holds the clock, the picture and the music; a seek puts back the state
// saved when the target's scene started (timeline/show_state.h) and plays quietly from
// there up to the target, or plays on quietly when the target lies ahead; then the music
// is placed where the show's clock is.
// Keys and a test script (--keys) are taken at frame boundaries: in the present hook, and
// in the clock's idle step while the show holds a picture without presenting.
// Called by: tools/render/main.cpp.
#pragma once

#include "tools/render/options.h"

int RunWindow(const RenderOptions& options);

// The title of the player's window: the show's name and the keys, on one line.
extern const char* const PlayerTitle;

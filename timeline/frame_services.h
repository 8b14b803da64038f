// timeline/frame_services.h - clearing and presenting frames, and the screen overlays.
//
// Free functions used by every scene around and on top of its 3D drawing. They draw in
// eye space with the show's fixed projection (45 degrees vertical, 4:3, near 0.5, far
// 2000), so their quads are placed by fixed coordinates: a quad at eye depth -3.6 covers
// the screen. Textures are named by TextureTable slot. Texture coordinate t = 0 is the
// top edge of a picture. Each overlay leaves the GL state its comment names, which
// callers that chain these calls rely on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "timeline/demo_timer.h"

void ClearFrame();  // colour and depth buffers
void EndFrame();    // present the frame

// Frames computed only to reach a later one (a seek, the frames before --from). While
// replaying, what a scene loop's frame draws is discarded before it reaches a pixel (the
// frame is left as it was, not even cleared), except the drawing a frame copy reads:
// BeginCopiedDrawing up to CopyFrameToTexture. Every computation of the frame still runs
// (timers, animation, particles, the random numbers it draws), so the frames after are
// exactly as if every frame had been drawn. ReplaySkip goes further: drawing whose cost
// is on the CPU is left out by its owner while FramesReplaying(), with the same random
// numbers drawn; the GL state such drawing would have left behind (the current colour,
// bindings) may then differ, so the frame before one that is shown is replayed with
// ReplayDiscard, every call made.
enum ReplayMode { ReplayOff, ReplayDiscard, ReplaySkip };
void SetReplayMode(ReplayMode mode);
void SetFramesReplaying(bool replaying);  // ReplaySkip or ReplayOff
bool FramesReplaying();                   // true in ReplaySkip
// Draws `count` numbers from the C library's rand and drops them, as drawing that is left
// out while replaying would have drawn them: the numbers after are the same.
void SkipRandom(long count);
// True while the frame being presented (in the present hook) was a replayed scene frame,
// whose picture is nothing.
bool PresentingReplayedFrame();
// Called by the scene loop before each frame's ClearFrame; EndFrame ends what it begins.
void BeginSceneFrame();
// What follows, up to the next CopyFrameToTexture (of the lower-left width by height),
// is drawn even while replaying; in a replayed frame that part is cleared there first
// (the frame's own clear was discarded), so this comes before anything else the frame
// draws. False when the copy is not wanted (SetCopiesUnread while FramesReplaying()): the
// caller leaves out that part and its copy.
bool BeginCopiedDrawing(int width, int height);
// Replaying towards a frame that no frame copy made from here on reaches (the copies are
// read only by frames before it): the copies are left out. CopyFrameToTexture then copies
// nothing, the slot keeping what it had, and the part it copies stays discarded with the
// rest of the frame. Ends with replaying.
void SetCopiesUnread(bool unread);
void AdditiveBlend();  // blend ONE, ONE, blending on
void BlendOff();
// A backdrop drawn after what stands in front of it: between these calls everything lands
// at the far plane, depth-tested (LEQUAL) without depth writes, so it fills just the
// pixels nothing has been drawn on, the picture it gives drawn first without a depth
// test, and its texels hidden behind are never fetched. After: depth test on with the
// depth function found, depth range 0..1, depth writes on.
void BeginBackdrop();
void EndBackdrop();

// Frame times (1 - amount). After: depth test and texturing on, blending off (DST_COLOR, ZERO).
void FadeToBlack(float amount);
// Adds grey (intensity). After: depth test and texturing on, blending off (ONE, ONE).
void AddFlash(float intensity);
// The slot's picture over the whole screen, tinted by brightness. After: depth test on;
// texturing and blending as the caller had them.
void DrawPicture(int slot, float brightness);
// For a quad lying flat to the screen, 2 halfWidth by 2 halfHeight units at eye depth
// `depth`, textured once across by the bound texture: when every pixel would sample only
// its largest level, sets the texture's filter to plain linear (the same texels, fewer
// sums per pixel) and returns true; the caller puts GL_LINEAR_MIPMAP_NEAREST back after
// drawing. False, and nothing changed, for any other texture, filter or projection.
bool PlainFilterForPicture(float halfWidth, float halfHeight, float depth);
// The slot's picture in n by n tiles that fly into place as phase goes 0 to 1.
// After: depth test on, blending off, the last tile's matrix.
void TileScatter(int slot, float angle, int n, float phase);
void TileScatterSwapped(int slot, float angle, int n, float phase);
// Copies the frame's lower-left width by height pixels into the slot's texture (left bound).
// The first copy into a slot keeps the picture the texture had before (CopiedSlots).
void CopyFrameToTexture(int slot, int width, int height);
// The slots frame copies have written, each with its texture's level 0 from before the
// first copy, so that a player can put the show back as it was.
struct CopiedSlot {
  int slot = 0;
  int width = 0, height = 0, format = 0;  // format: the level's internal format
  std::vector<uint8_t> original;           // RGBA rows
};
const std::vector<CopiedSlot>& CopiedSlots();
// Level 0 of a slot's texture as RGBA rows, with its size and internal format; and back.
std::vector<uint8_t> ReadSlotTexture(int slot, int* width, int* height, int* format);
void WriteSlotTexture(int slot, int width, int height, int format, const uint8_t* rgba,
                      size_t size);
// A square sprite at (x, y, z) stepping through `count` frames from slot `first` and
// fading out between t0 and t1 of the timer. Outside [t0, t1] it draws nothing and
// changes no state. After drawing: depth test on, blending off (ONE, ONE).
void FlipbookSprite(int first, int count, const DemoTimer& timer, float t0, float t1, float size,
                    float x, float y, float z);

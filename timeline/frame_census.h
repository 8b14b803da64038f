// timeline/frame_census.h - names the part of the frame being drawn, for the cost census.
//
// Owns: the current frame part and one hook. Drawing code that makes up one kind of work
// (the clear, the sky, the scene's meshes, ...) holds a FramePartScope for its length;
// scopes nest, and the inner part wins while it lasts. Each change of part calls the
// hook with the part whose work just ended, so a tool can finish the GL work there and
// charge the time to it. Work outside every scope is PartOther (the scenes' own
// computation, the present). Without a hook (the show itself) a change only stores the
// part.
// Called by: the frame services, the renderer, the particle systems, the models and the
// scenes' own drawing. Read by: the offline renderer's census (tools/render).
#pragma once

enum FramePart {
  PartOther,
  PartClear,      // colour and depth cleared
  PartSky,        // sky box, cloud tube, backdrops
  PartMeshes,     // the scene's static meshes (grid or whole scene), water, the plane
  PartModels,     // animated models and the scenes' own solid shapes
  PartParticles,  // particle sprites
  PartLines,      // rain, lightning, arcs, trails, streamers
  PartSprites,    // full-screen pictures, tiles, flipbooks, cards, text
  PartFades,      // fades to black and flashes
  PartCopy,       // the frame copied into a texture
  FramePartCount
};

// Short lower-case names, one word each ("clear", "sky", ...), in enum order.
extern const char* const FramePartNames[FramePartCount];

typedef void (*FramePartHook)(FramePart ended, void* user);
void SetFramePartHook(FramePartHook hook, void* user);  // null removes it

FramePart CurrentFramePart();
// Makes `part` current and returns the part it replaces.
FramePart EnterFramePart(FramePart part);

struct FramePartScope {
  explicit FramePartScope(FramePart part) : previous(EnterFramePart(part)) {}
  ~FramePartScope() { EnterFramePart(previous); }
  FramePartScope(const FramePartScope&) = delete;
  FramePartScope& operator=(const FramePartScope&) = delete;
  FramePart previous;
};

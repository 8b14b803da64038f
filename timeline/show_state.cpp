// timeline/show_state.cpp - saving and restoring what the show changes while it plays.
//
// One walk over the state serves both ways: each value is appended to the bytes when
// saving and read back from them when restoring, so the two can never disagree on order.
#include "timeline/show_state.h"

#include <cstdlib>
#include <cstring>

#include "app/gl.h"
#include "app/settings.h"
#include "assets/manifest.h"
#include "effects/particles.h"
#include "scenes/bath.h"
#include "scenes/water_credits.h"
#include "timeline/frame_services.h"

namespace {
// Exactly one of out and in is set. Saving appends every value whatever ok says; restoring reads
// from at and, once ok is false, stops copying, so the values after a mismatch keep what they had.
struct Walk {
  std::vector<uint8_t>* out = nullptr;  // saving
  const std::vector<uint8_t>* in = nullptr;  // restoring
  size_t at = 0;
  bool ok = true;

  // Zero sizes and null data are skipped on both walks alike, so saving and restoring still agree
  // on the offset. A read past the end copies nothing and clears ok.
  void Raw(void* data, size_t size) {
    if (size == 0 || !data) return;
    if (out) {
      const uint8_t* p = static_cast<const uint8_t*>(data);
      out->insert(out->end(), p, p + size);
    } else if (ok && at + size <= in->size()) {
      memcpy(data, in->data() + at, size);
      at += size;
    } else {
      ok = false;
    }
  }
  template <typename T>
  void Value(T& value) {
    Raw(&value, sizeof value);
  }
  // A count that must be the same both ways (a pool's capacity, a list's length).
  bool Same(int64_t count) {
    int64_t saved = count;
    Value(saved);
    if (saved != count) ok = false;
    return ok;
  }
};

// The random number state lives inside the C library: setstate hands out the array in
// use (after writing the position into it), which is copied out or over.
void RandomState(Walk& w) {
  // The scratch array is set up once by initstate and the previous state made active again at
  // once, so it serves only as a target to switch to, never as the generator in use.
  static char scratch[128];
  static bool scratchReady = false;
  if (!scratchReady) {
    char* previous = initstate(1, scratch, sizeof scratch);
    setstate(previous);
    scratchReady = true;
  }
  // Switching to scratch makes the library write the current position into the active array and
  // return that array, so the 128 bytes copied hold the position as well.
  char* current = setstate(scratch);
  char copy[128];
  memcpy(copy, current, sizeof copy);
  w.Raw(copy, sizeof copy);
  // On restore the saved bytes overwrite the active array; setstate then makes it current again,
  // reading the position back out of it.
  if (w.in && w.ok) memcpy(current, copy, sizeof copy);
  setstate(current);
}

// A missing system is written as -1, so one that appeared or vanished since the save fails the
// walk. The count is checked after reading, and only the live particles are copied.
void Particles(Walk& w, ParticleSystem* system) {
  if (!w.Same(system ? system->capacity : -1) || !system) return;
  w.Value(system->count);
  // A count outside 0..capacity would copy past the pool; it is zeroed and the walk fails.
  if (system->count < 0 || system->count > system->capacity) {
    system->count = 0;
    w.ok = false;
    return;
  }
  w.Raw(system->particles, sizeof(Particle) * (size_t)system->count);
  w.Value(system->lastEmission);
  w.Value(system->cameraPosition);
  w.Value(system->cameraAngles);
  w.Value(system->emitterPosition);
}

void Scene(Walk& w, Scene3ds* scene) {
  if (!w.Same(scene ? scene->objectCount : -1) || !scene) return;
  w.Value(scene->currentCamera);
  w.Value(scene->currentFrame);
  // The walk starts at the scene itself and follows next, so the scene's own node is saved along
  // with its objects.
  for (SceneObject* node = scene; node; node = node->next) {
    w.Value(node->rotation);
    w.Value(node->position);
    w.Value(node->posCursor);
    w.Value(node->rotCursor);
    w.Value(node->camera);
    w.Value(node->light);
  }
  // Rewind runs on both walks, after the node values have been written or read.
  scene->Rewind();
  if (!w.Same(scene->emitterCount)) return;
  // Emitters past SceneMaxEmitters are not walked, even when emitterCount is larger.
  for (int i = 0; i < scene->emitterCount && i < SceneMaxEmitters; i++)
    Particles(w, scene->emitters[i]);
}

void Points(Walk& w, Vec3* points, int64_t count) {
  // A null array is recorded as count -1, so presence and length must both match before the points
  // are copied.
  if (w.Same(points ? count : -1) && points) w.Raw(points, sizeof(Vec3) * (size_t)count);
}

void Switch(Walk& w, GLenum cap) {
  // The current setting is read first; saving stores it, and restoring overwrites on with the
  // saved one and applies it only while the walk is ok.
  GLboolean on = glIsEnabled(cap);
  w.Value(on);
  if (w.in && w.ok) on ? glEnable(cap) : glDisable(cap);
}

// Every value is read from GL even when restoring, so a failed walk leaves the locals holding the
// current state, and nothing below the switches is applied.
void GlState(Walk& w) {
  GLfloat clear[4], fogColour[4], colour[4], projection[16], fogDensity = 0;
  GLint viewport[4], fogMode = 0, fogHint = 0, depthFunc = 0, blendSrc = 0, blendDst = 0;
  GLboolean depthMask = GL_TRUE;
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glGetFloatv(GL_FOG_COLOR, fogColour);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_FOG_DENSITY, &fogDensity);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_FOG_MODE, &fogMode);
  glGetIntegerv(GL_FOG_HINT, &fogHint);
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  glGetIntegerv(GL_BLEND_SRC, &blendSrc);
  glGetIntegerv(GL_BLEND_DST, &blendDst);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  w.Value(clear);
  w.Value(fogColour);
  w.Value(colour);
  w.Value(projection);
  w.Value(fogDensity);
  w.Value(viewport);
  w.Value(fogMode);
  w.Value(fogHint);
  w.Value(depthFunc);
  w.Value(blendSrc);
  w.Value(blendDst);
  w.Value(depthMask);
  for (GLenum cap : {GL_FOG, GL_DEPTH_TEST, GL_TEXTURE_2D, GL_BLEND, GL_CULL_FACE})
    Switch(w, cap);
  if (!w.in || !w.ok) return;
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glFogfv(GL_FOG_COLOR, fogColour);
  glColor4fv(colour);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  // The projection is loaded through the projection matrix mode; the mode is then set to modelview
  // whatever it was before.
  glMatrixMode(GL_MODELVIEW);
  glFogf(GL_FOG_DENSITY, fogDensity);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glFogi(GL_FOG_MODE, fogMode);
  glHint(GL_FOG_HINT, (GLenum)fogHint);
  glDepthFunc((GLenum)depthFunc);
  glBlendFunc((GLenum)blendSrc, (GLenum)blendDst);
  glDepthMask(depthMask);
}

// The order here is the byte layout: a value added, removed or moved changes where everything
// after it lies, so bytes saved with another order will be misread or fail a Same check.
void WalkAll(Walk& w) {
  RandomState(w);
  for (Scene3ds* scene : {PlaneScene, BallScene, Ball2Scene, JungleScene, TunnelScene,
                          PalaceScene, BathScene, ComputerScene})
    Scene(w, scene);
  for (ParticleSystem* system : {SmokeParticles, FireParticles, SparkParticles})
    Particles(w, system);
  Points(w, BallPoints, BallPointCount);
  Points(w, Ball2Points, Ball2PointCount);
  // Ball2Values has one float per Ball2 point, so its length is checked against Ball2PointCount.
  if (w.Same(Ball2Values ? Ball2PointCount : -1) && Ball2Values)
    w.Raw(Ball2Values, sizeof(float) * (size_t)Ball2PointCount);
  // These two sets are walked with the fixed counts 200 and 40000.
  Points(w, SmallPointSet, 200);
  Points(w, LargePointSet, 40000);
  w.Raw(WaterVelocity, sizeof WaterVelocity);
  w.Raw(WaterHeight, sizeof WaterHeight);
  w.Raw(WaterVertices, sizeof WaterVertices);
  w.Value(WaterLastDrop);
  w.Value(BlobCount);
  w.Raw(BlobCentres, sizeof BlobCentres);
  w.Value(SkyboxEnabled);
  w.Value(ViewRangeCells);
  w.Value(ParticleDepthMask);
  w.Value(SkyboxSideSlot);
  w.Value(SkyboxTopSlot);
  w.Value(ModelScaleEnabled);
  GlState(w);
}

// The textures frame copies wrote, as they are now: count, then slot, size and pixels.
void SaveCopies(std::vector<uint8_t>* out) {
  // A second Walk appends to the same vector after WalkAll's bytes. Pixels are read from the
  // textures as they are now, not the originals kept in CopiedSlots.
  struct Walk w;
  w.out = out;
  int32_t count = (int32_t)CopiedSlots().size();
  w.Value(count);
  for (const CopiedSlot& c : CopiedSlots()) {
    int32_t slot = c.slot, width = 0, height = 0, format = 0;
    std::vector<uint8_t> pixels = ReadSlotTexture(slot, &width, &height, &format);
    w.Value(slot);
    w.Value(width);
    w.Value(height);
    w.Value(format);
    int32_t size = (int32_t)pixels.size();
    w.Value(size);
    w.Raw(pixels.data(), pixels.size());
  }
}

// Each copied slot gets its saved pixels back, or those it had before its first copy
// when it was first copied after the save.
bool RestoreCopies(const std::vector<uint8_t>& in, size_t at) {
  // Reading starts at at, where WalkAll stopped; restored marks which known copied slots the saved
  // bytes covered.
  struct Walk w;
  w.in = &in;
  w.at = at;
  int32_t count = 0;
  w.Value(count);
  std::vector<bool> restored(CopiedSlots().size(), false);
  for (int32_t i = 0; i < count && w.ok; i++) {
    int32_t slot = 0, width = 0, height = 0, format = 0, size = 0;
    w.Value(slot);
    w.Value(width);
    w.Value(height);
    w.Value(format);
    w.Value(size);
    // The size is checked against what is left of the bytes before the pixels are handed to
    // WriteSlotTexture; on failure it returns before the pass that writes the originals.
    if (!w.ok || size < 0 || w.at + (size_t)size > in.size()) return false;
    WriteSlotTexture(slot, width, height, format, in.data() + w.at, (size_t)size);
    w.at += (size_t)size;
    for (size_t k = 0; k < CopiedSlots().size(); k++)
      if (CopiedSlots()[k].slot == slot) restored[k] = true;
  }
  // A slot that was first copied after the save has no saved pixels, so it gets back the picture
  // it had before any copy.
  for (size_t k = 0; k < CopiedSlots().size(); k++) {
    const CopiedSlot& c = CopiedSlots()[k];
    if (!restored[k])
      WriteSlotTexture(c.slot, c.width, c.height, c.format, c.original.data(), c.original.size());
  }
  return w.ok;
}
}  // namespace

void SaveShowState(ShowState* state) {
  // Cleared first so the bytes hold this save alone.
  state->bytes.clear();
  struct Walk w;
  w.out = &state->bytes;
  WalkAll(w);
  SaveCopies(&state->bytes);
}

bool RestoreShowState(const ShowState& state) {
  struct Walk w;
  w.in = &state.bytes;
  WalkAll(w);
  // The textures are put back only when the whole walk matched.
  return w.ok && RestoreCopies(state.bytes, w.at);
}

// effects/particles.cpp - emission, expiry and the two sprite styles of particle systems.
#include "effects/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/gl.h"
#include "app/settings.h"
#include "assets/jpeg_texture.h"
#include "platform/platform.h"
#include "timeline/frame_census.h"
#include "timeline/frame_services.h"

// The bounds of the texels that are not pure white, over the two largest mip levels
// (those a near, large sprite samples, where the fill is), widened by one texel of each
// level so that bilinear filtering at the cut still reads only white. Far sprites sample
// smaller levels whose blur reaches a little further out; what they lose there is a faint
// fringe a pixel or two wide. A texture that cannot be read keeps the whole quad.
static void FindCoreOfBoundTexture(float core[4]) {
  float s0 = 1, t0 = 1, s1 = 0, t1 = 0;
  for (int level = 0; level < 2; level++) {
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    // A texture without mipmaps has only its first level.
    if (level > 0 && (w == 0 || h == 0)) break;
    if (w < 4 || h < 4 || w > 4096 || h > 4096) return;
    std::vector<uint8_t> texels((size_t)w * (size_t)h * 4);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        const uint8_t* t = &texels[((size_t)y * (size_t)w + (size_t)x) * 4];
        if (t[0] == 255 && t[1] == 255 && t[2] == 255) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    // All white: nothing to multiply, but keep the whole quad rather than draw nothing.
    if (x1 < 0) return;
    s0 = std::min(s0, (float)std::max(x0 - 1, 0) / (float)w);
    t0 = std::min(t0, (float)std::max(y0 - 1, 0) / (float)h);
    s1 = std::max(s1, (float)std::min(x1 + 2, (int)w) / (float)w);
    t1 = std::max(t1, (float)std::min(y1 + 2, (int)h) / (float)h);
  }
  core[0] = s0, core[1] = t0, core[2] = s1, core[3] = t1;
}

void FindTextureCore(uint32_t texture, float core[4]) {
  glBindTexture(GL_TEXTURE_2D, texture);
  // The levels are read tightly packed; the caller's pack state is put back, as later
  // frame reads rely on it.
  GLint pack = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  FindCoreOfBoundTexture(core);
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
}

// A level that cannot be read ends the copies.
void CopyTextureLevels(uint32_t texture, uint32_t levels[], int count) {
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint wrapS = GL_REPEAT, wrapT = GL_REPEAT, format = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  for (int level = 0; level < count; level++) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) break;
    std::vector<uint8_t> texels((size_t)w * (size_t)h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    GLuint copy = 0;
    glGenTextures(1, &copy);
    glBindTexture(GL_TEXTURE_2D, copy);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    levels[level] = copy;
  }
}

float ParticleTime() { return (float)PlatformTicks() * 0.001f; }

float LifeFraction(const Particle& particle, float now) {
  float span = particle.birth - particle.death;
  if (span == 0.0f) return 0.0f;
  return (now - particle.death) / span;
}

ParticleSystem::ParticleSystem(int32_t capacity, const char* textureFile, float lifetime,
                               int32_t rate, float size, float speed)
    : lifetime(lifetime), rate(rate), size(size), speed(speed) {
  this->capacity = capacity > 0 ? capacity : 0;
  if (this->capacity > 0) particles = new Particle[this->capacity];
  if (textureFile) LoadTexture(&texture, textureFile, 0);
  if (texture) FindTextureCore(texture, core);
  if (texture) CopyTextureLevels(texture, levels, MaxLevels);
}

ParticleSystem::~ParticleSystem() { Release(); }

void ParticleSystem::Release() {
  delete[] particles;
  particles = nullptr;
  count = 0;
  capacity = 0;
}

void ParticleSystem::Update(bool emit) {
  float now = ParticleTime();
  // No burst on the first call: it only starts the emission clock.
  if (lastEmission == 0.0f) lastEmission = now;
  // "At least one whole particle due" is the integer part of the due count reaching 1,
  // compared as a float so that a long pause cannot overflow a conversion.
  if (emit && (now - lastEmission) * (float)rate >= 1.0f && count + 1 < capacity) {
    Particle& p = particles[count];
    p.position = emitterPosition;
    p.birth = now;
    p.death = now + lifetime;
    count++;
    lastEmission = now;
  }
  // The oldest die first, so removals shift only a short tail in practice.
  for (int32_t i = 0; i < count;) {
    if (particles[i].death <= now) {
      RemoveParticle(i);
    } else {
      i++;
    }
  }
}

void ParticleSystem::RemoveParticle(int32_t index) {
  if (index < 0 || index >= count) return;
  memmove(&particles[index], &particles[index + 1],
          sizeof(Particle) * (size_t)(count - index - 1));
  count--;
}

namespace {

// Particles either keep the depth test and stop writing depth, or ignore depth entirely.
void BeginParticleDepth() {
  if (ParticleDepthMask) {
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
}

void EndParticleDepth() {
  if (ParticleDepthMask) {
    glDepthMask(GL_TRUE);
  } else {
    glEnable(GL_DEPTH_TEST);
  }
}

void CameraView(const Vec3& angles, const Vec3& eye) {
  glLoadIdentity();
  glRotatef(angles.x, 1, 0, 0);
  glRotatef(angles.y, 0, 1, 0);
  glRotatef(angles.z, 0, 0, 1);
  glTranslatef(-eye.x, -eye.y, -eye.z);
}

}  // namespace

// A sprite facing the camera lies parallel to the screen, so its texture has one scale
// over the whole sprite, set by its eye depth alone: the texels a pixel spans are
// `perDepth` x depth. With the bound texture's filter (linear within the nearest mipmap
// level, linear magnification) every pixel of the sprite samples one level linearly:
// level 0 up to 1.41 texels a pixel (2^0.5), level k from 2^(k - 0.5) to 2^(k + 0.5).
// 0 (no level is known) for a texture with another filter or a projection that is not
// a plain perspective; `view` is the modelview in force.
float SpriteTexelsPerPixelPerDepth(float halfEdge, const float view[16]) {
  GLint minFilter = 0, magFilter = 0, width = 0, height = 0, port[4] = {};
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glGetIntegerv(GL_VIEWPORT, port);
  if (minFilter != GL_LINEAR_MIPMAP_NEAREST || magFilter != GL_LINEAR || width <= 0 ||
      height <= 0 || halfEdge <= 0 || port[2] <= 0 || port[3] <= 0)
    return 0;
  float projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  if (projection[4] != 0 || projection[1] != 0 || projection[11] != -1 ||
      projection[15] != 0 || projection[0] <= 0 || projection[5] <= 0)
    return 0;
  // A view that scales would change the sprite's size on screen.
  float scale = std::sqrt(view[0] * view[0] + view[4] * view[4] + view[8] * view[8]);
  if (std::fabs(scale - 1.0f) > 1e-4f) return 0;
  // At eye depth e the sprite's 2 halfEdge units cover projection[0] x halfEdge x port
  // width / e pixels across, for `width` texels; likewise down.
  float across = (float)width / (projection[0] * halfEdge * (float)port[2]);
  float down = (float)height / (projection[5] * halfEdge * (float)port[3]);
  return std::max(across, down);
}

// The level a sprite at `texelsPerPixel` samples, or -1 where it lies too near the
// change from one level to the next to be sure of the level the rasteriser picks.
int SpriteLevel(float texelsPerPixel, int levels) {
  if (!(texelsPerPixel > 0)) return -1;
  float lod = std::log2(texelsPerPixel);
  if (lod < 0.45f) return 0;
  float whole = std::floor(lod + 0.5f);
  if (std::fabs(lod + 0.5f - whole) < 0.05f) return -1;
  return whole < (float)levels ? (int)whole : -1;
}

int LevelCount(const uint32_t levels[], int count) {
  int n = 0;
  while (n < count && levels[n]) n++;
  return n;
}

void ParticleSystem::DrawDirected(float dx, float dy, float dz) {
  FramePartScope part(PartParticles);
  float now = ParticleTime();
  // A replayed frame sends no sprites (the clock is still read, as drawing reads it).
  if (FramesReplaying()) return;
  glBlendFunc(GL_DST_COLOR, GL_ZERO);
  glEnable(GL_BLEND);
  BeginParticleDepth();
  // Every sprite faces the camera the same way: the camera's right and up axes in world
  // space are the rotation rows of the view, the same for all of them. So the view is set
  // once and the sprites go in one batch, each corner placed at its particle here (one
  // draw for thousands of sprites, not one each).
  CameraView(cameraAngles, cameraPosition);
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  float rx = m[0] * size, ry = m[4] * size, rz = m[8] * size;
  float ux = m[1] * size, uy = m[5] * size, uz = m[9] * size;
  // Texture s runs from the camera's left (-right) to its right, t from up to down: the
  // corners of the core sit at these fractions of the half edges.
  const float s0 = core[0], t0 = core[1], s1 = core[2], t1 = core[3];
  const float a0 = 2 * s0 - 1, a1 = 2 * s1 - 1, b0 = 1 - 2 * t0, b1 = 1 - 2 * t1;
  const float c[4][3] = {{a0 * rx + b1 * ux, a0 * ry + b1 * uy, a0 * rz + b1 * uz},
                         {a0 * rx + b0 * ux, a0 * ry + b0 * uy, a0 * rz + b0 * uz},
                         {a1 * rx + b0 * ux, a1 * ry + b0 * uy, a1 * rz + b0 * uz},
                         {a1 * rx + b1 * ux, a1 * ry + b1 * uy, a1 * rz + b1 * uz}};
  const float uv[4][2] = {{s0, t1}, {s0, t0}, {s1, t0}, {s1, t1}};
  glBindTexture(GL_TEXTURE_2D, texture);
  glColor3f(1, 1, 1);
  // Where the level of a sprite is known, it is drawn from that level's own texture:
  // the same samples, without the per-pixel choice of level, a good part of the cost of
  // the many large sprites. The sprites keep their order (the multiply rounds at every
  // layer); the texture changes where a run of one level ends.
  const int levelCount = LevelCount(levels, MaxLevels);
  const float perDepth = levelCount ? SpriteTexelsPerPixelPerDepth(size, m) : 0.0f;
  uint32_t bound = texture;
  glBegin(GL_QUADS);
  for (int32_t i = 0; i < count; i++) {
    const Particle& p = particles[i];
    float d = speed - speed * LifeFraction(p, now);
    float x = p.position.x + d * dx, y = p.position.y + d * dy, z = p.position.z + d * dz;
    float depth = -(m[2] * x + m[6] * y + m[10] * z + m[14]);
    // A sprite behind the eye is not drawn at all; any texture does.
    int level = perDepth > 0 ? SpriteLevel(perDepth * std::max(depth, 1e-3f), levelCount) : -1;
    uint32_t want = level >= 0 ? levels[level] : texture;
    if (want != bound) {
      glEnd();
      glBindTexture(GL_TEXTURE_2D, want);
      bound = want;
      glBegin(GL_QUADS);
    }
    for (int k = 0; k < 4; k++) {
      glTexCoord2f(uv[k][0], uv[k][1]);
      glVertex3f(x + c[k][0], y + c[k][1], z + c[k][2]);
    }
  }
  glEnd();
  EndParticleDepth();
  BlendOff();
  glColor3d(1, 1, 1);
}

void ParticleSystem::DrawRising() {
  FramePartScope part(PartParticles);
  float now = ParticleTime();
  // A replayed frame sends no sprites (the clock is still read, as drawing reads it).
  if (FramesReplaying()) return;
  AdditiveBlend();
  BeginParticleDepth();
  // With the camera's angles all zero the turns below cancel exactly, so every sprite
  // lies flat to the screen and its size and depth fix the mipmap level it samples: a
  // sprite whose level is sure is drawn from that level's own texture.
  const bool flat = cameraAngles.x == 0 && cameraAngles.y == 0 && cameraAngles.z == 0;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glBindTexture(GL_TEXTURE_2D, texture);
  const int levelCount = flat ? LevelCount(levels, MaxLevels) : 0;
  const float perUnit = levelCount ? SpriteTexelsPerPixelPerDepth(1.0f, identity) : 0.0f;
  for (int32_t i = 0; i < count; i++) {
    const Particle& p = particles[i];
    float f = LifeFraction(p, now);
    float depth = cameraPosition.z - p.position.z;
    float s = f * size;
    int level = -1;
    if (perUnit > 0 && s > 0) level = SpriteLevel(perUnit / s * std::max(depth, 1e-3f), levelCount);
    CameraView(cameraAngles, cameraPosition);
    glTranslatef(p.position.x, p.position.y + speed - speed * f, p.position.z);
    // Turns the sprite towards the camera; in this order it is only an approximate
    // inverse of the view rotation, which is how the sprites have always looked.
    glRotatef(-cameraAngles.x, 1, 0, 0);
    glRotatef(-cameraAngles.y, 0, 1, 0);
    glRotatef(-cameraAngles.z, 0, 0, 1);
    glBindTexture(GL_TEXTURE_2D, level >= 0 ? levels[level] : texture);
    glColor3f(f, f, f);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(-s, -s, 0);
    glTexCoord2f(0, 0);
    glVertex3f(-s, s, 0);
    glTexCoord2f(1, 0);
    glVertex3f(s, s, 0);
    glTexCoord2f(1, 1);
    glVertex3f(s, -s, 0);
    glEnd();
  }
  EndParticleDepth();
  BlendOff();
  glColor3d(1, 1, 1);
}

#include "timeline/frame_services.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/gl.h"
#include "assets/texture_table.h"
#include "platform/platform.h"
#include "timeline/frame_census.h"

namespace {
bool replaying = false;
bool skipping = false;
bool discarding = false;  // this frame's drawing is being discarded
bool copiesUnread = false;

void Discard(bool on) {
  if (on == discarding) return;
  discarding = on;
  if (on)
    glEnable(GL_RASTERIZER_DISCARD);
  else
    glDisable(GL_RASTERIZER_DISCARD);
}
}  // namespace

void ClearFrame() {
  FramePartScope part(PartClear);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

namespace {
bool lastReplayed = false;
}

void EndFrame() {
  lastReplayed = discarding;
  Discard(false);
  PlatformPresent();
  lastReplayed = false;
}

bool PresentingReplayedFrame() { return lastReplayed; }

void SetReplayMode(ReplayMode mode) {
  replaying = mode != ReplayOff;
  skipping = mode == ReplaySkip;
  if (!replaying) {
    Discard(false);
    copiesUnread = false;
  }
}
void SetCopiesUnread(bool unread) { copiesUnread = unread && replaying; }
void SetFramesReplaying(bool on) { SetReplayMode(on ? ReplaySkip : ReplayOff); }
bool FramesReplaying() { return skipping; }
void BeginSceneFrame() { Discard(replaying); }

namespace {
// The C library keeps rand's state in an array that setstate hands out, its first word
// the generator's type plus five times the place of its rear pointer; with the type of
// the default state (an additive generator over 31 words, the front pointer 3 ahead),
// the state can be moved on here without a call per number. Checked once against rand.
const int RandomWords = 31, RandomSeparation = 3, RandomTypes = 5, AdditiveType = 3;

// Hands out the array in use, its first word written; rand draws from a scratch array
// until PutRandomState gives the array back (which reads its first word afresh).
char* TakeRandomState() {
  static char scratch[128];
  static bool ready = false;
  if (!ready) {
    setstate(initstate(1, scratch, sizeof scratch));
    ready = true;
  }
  return setstate(scratch);
}
void PutRandomState(char* state) { setstate(state); }

// Each step writes y[k] = y[k - 31] + y[k - 3] (modulo 2^32) over the last 31 words: a
// linear map, so many steps are one matrix, its power, applied at once. The replayed
// frames skip the same few long runs (the rain's) thousands of times: their matrices are
// kept.
const long LongSkip = 512;
struct RandomJump {
  long count = 0;
  uint32_t m[RandomWords][RandomWords];
};

void Multiply(const uint32_t (&a)[RandomWords][RandomWords],
              const uint32_t (&b)[RandomWords][RandomWords], uint32_t (&out)[RandomWords][RandomWords]) {
  for (int i = 0; i < RandomWords; i++)
    for (int j = 0; j < RandomWords; j++) {
      uint32_t sum = 0;
      for (int k = 0; k < RandomWords; k++) sum += a[i][k] * b[k][j];
      out[i][j] = sum;
    }
}

const RandomJump* JumpOf(long count) {
  static std::vector<RandomJump> jumps;
  for (const RandomJump& j : jumps)
    if (j.count == count) return &j;
  if (jumps.size() >= 8) return nullptr;  // a run of new lengths is stepped through
  // One step: y[k - 30 .. k] from y[k - 31 .. k - 1].
  uint32_t step[RandomWords][RandomWords] = {}, power[RandomWords][RandomWords] = {},
           scratch[RandomWords][RandomWords];
  for (int i = 0; i + 1 < RandomWords; i++) step[i][i + 1] = 1;
  step[RandomWords - 1][0] = 1;
  step[RandomWords - 1][RandomWords - RandomSeparation] = 1;
  for (int i = 0; i < RandomWords; i++) power[i][i] = 1;
  for (long n = count; n > 0; n >>= 1) {
    if (n & 1) {
      Multiply(power, step, scratch);
      memcpy(power, scratch, sizeof power);
    }
    Multiply(step, step, scratch);
    memcpy(step, scratch, sizeof step);
  }
  RandomJump j;
  j.count = count;
  memcpy(j.m, power, sizeof power);
  jumps.push_back(j);
  return &jumps.back();
}

bool AdvanceRandom(long count) {
  char* state = TakeRandomState();
  int32_t words[RandomWords + 1];
  memcpy(words, state, sizeof words);
  int rear = words[0] / RandomTypes;
  if (words[0] % RandomTypes != AdditiveType || rear < 0 || rear >= RandomWords) {
    PutRandomState(state);
    return false;
  }
  int front = (rear + RandomSeparation) % RandomWords;
  int32_t* r = words + 1;
  const RandomJump* jump = count >= LongSkip ? JumpOf(count) : nullptr;
  if (jump) {
    // The word at front + i is y[i - 31]; after the jump, y[count - 31 + i] is at
    // front + count + i.
    uint32_t before[RandomWords];
    for (int i = 0; i < RandomWords; i++) before[i] = (uint32_t)r[(front + i) % RandomWords];
    for (int i = 0; i < RandomWords; i++) {
      uint32_t sum = 0;
      for (int j = 0; j < RandomWords; j++) sum += jump->m[i][j] * before[j];
      r[(front + count + i) % RandomWords] = (int32_t)sum;
    }
    rear = (int)((rear + count) % RandomWords);
  } else {
    for (long i = 0; i < count; i++) {
      r[front] = (int32_t)((uint32_t)r[front] + (uint32_t)r[rear]);
      if (++front == RandomWords) front = 0;
      if (++rear == RandomWords) rear = 0;
    }
  }
  words[0] = AdditiveType + RandomTypes * rear;
  memcpy(state, words, sizeof words);
  PutRandomState(state);
  return true;
}

void SetRandomState(const char* saved) {
  char* state = TakeRandomState();
  memcpy(state, saved, 128);
  PutRandomState(state);
}

// Moving on here and calling rand give the same next numbers (the state is put back).
bool AdvanceMatchesRand() {
  char saved[128];
  char* state = TakeRandomState();
  memcpy(saved, state, sizeof saved);
  PutRandomState(state);
  bool ok = true;
  for (long count : {LongSkip - 1, LongSkip + 1000}) {
    int fast[3] = {0, 0, 0}, slow[3] = {0, 0, 0};
    ok = ok && AdvanceRandom(count);
    for (int& v : fast) v = rand();
    SetRandomState(saved);
    for (long i = 0; i < count; i++) rand();
    for (int& v : slow) v = rand();
    SetRandomState(saved);
    ok = ok && memcmp(fast, slow, sizeof fast) == 0;
  }
  return ok;
}
}  // namespace

void SkipRandom(long count) {
  static int fast = -1;
  if (fast < 0) fast = AdvanceMatchesRand() ? 1 : 0;
  if (count <= 0 || (fast && AdvanceRandom(count))) return;
  for (long i = 0; i < count; i++) rand();
}
bool BeginCopiedDrawing(int width, int height) {
  if (copiesUnread) return !skipping;
  if (!discarding) return true;
  // The frame's clear was discarded with the rest; only the part copied needs it.
  Discard(false);
  GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, width, height);
  ClearFrame();
  glScissor(box[0], box[1], box[2], box[3]);
  if (!scissor) glDisable(GL_SCISSOR_TEST);
  return true;
}

void AdditiveBlend() {
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_BLEND);
}

void BlendOff() { glDisable(GL_BLEND); }

namespace {
GLint backdropDepthFunc = GL_LESS;
}

void BeginBackdrop() {
  glGetIntegerv(GL_DEPTH_FUNC, &backdropDepthFunc);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthRange(1, 1);
  glDepthMask(GL_FALSE);
}

void EndBackdrop() {
  glDepthRange(0, 1);
  glDepthFunc(static_cast<GLenum>(backdropDepthFunc));
  glDepthMask(GL_TRUE);
}

// The full-screen overlays draw one quad at eye depth -3.6: identity, a translation of
// -1.6, the quad at z = -2. Vertex order: lower-left, upper-left, upper-right, lower-right.
static void BeginOverlay() {
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -1.6f);
}

static void ScreenQuad(float c) {
  glBegin(GL_QUADS);
  glColor3f(c, c, c);
  glVertex3f(-3.0f, -1.5f, -2.0f);
  glColor3f(c, c, c);
  glVertex3f(-3.0f, 1.5f, -2.0f);
  glColor3f(c, c, c);
  glVertex3f(3.0f, 1.5f, -2.0f);
  glColor3f(c, c, c);
  glVertex3f(3.0f, -1.5f, -2.0f);
  glEnd();
}

void FadeToBlack(float amount) {
  FramePartScope part(PartFades);
  float c = 1.0f - amount;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glBlendFunc(GL_DST_COLOR, GL_ZERO);
  glEnable(GL_BLEND);
  BeginOverlay();
  ScreenQuad(c);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
}

void AddFlash(float intensity) {
  FramePartScope part(PartFades);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  AdditiveBlend();
  glEnable(GL_BLEND);
  BeginOverlay();
  ScreenQuad(intensity);
  BlendOff();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
}

// The picture's quad lies flat to the screen, so its texture has one scale over the whole
// screen: with the mipmapped filter (linear within the nearest level, linear when
// magnified) every pixel samples the largest level linearly while a pixel spans less
// than 2^0.45 texels (a margin keeps clear of the change of level at 2^0.5). Such a
// picture is drawn with the plain linear filter, which samples the same texels without
// choosing a level at every pixel.
bool PlainFilterForPicture(float halfWidth, float halfHeight, float depth) {
  GLint minFilter = 0, magFilter = 0, base = 0, width = 0, height = 0, port[4] = {};
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &base);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glGetIntegerv(GL_VIEWPORT, port);
  if (minFilter != GL_LINEAR_MIPMAP_NEAREST || magFilter != GL_LINEAR || base != 0 ||
      width <= 0 || height <= 0 || port[2] <= 0 || port[3] <= 0)
    return false;
  float projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  if (projection[4] != 0 || projection[1] != 0 || projection[11] != -1 ||
      projection[15] != 0 || projection[0] <= 0 || projection[5] <= 0)
    return false;
  // 2 halfWidth units at eye depth `depth` cover projection[0] x halfWidth / depth x the
  // viewport's width in pixels, for `width` texels; likewise down.
  float across = (float)width * depth / (projection[0] * halfWidth * (float)port[2]);
  float down = (float)height * depth / (projection[5] * halfHeight * (float)port[3]);
  if (!(std::fmax(across, down) < 1.37f)) return false;  // 2^0.45
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  return true;
}

void DrawPicture(int slot, float brightness) {
  FramePartScope part(PartSprites);
  float b = brightness;
  glDisable(GL_DEPTH_TEST);
  BeginOverlay();
  glBindTexture(GL_TEXTURE_2D, TextureSlot(slot));
  // The quad below: 2 by 1.5 half edges at eye depth 3.6.
  bool plain = PlainFilterForPicture(2.0f, 1.5f, 3.6f);
  glBegin(GL_QUADS);
  glColor3f(b, b, b);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-2.0f, -1.5f, -2.0f);
  glColor3f(b, b, b);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-2.0f, 1.5f, -2.0f);
  glColor3f(b, b, b);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(2.0f, 1.5f, -2.0f);
  glColor3f(b, b, b);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(2.0f, -1.5f, -2.0f);
  glEnd();
  if (plain) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glEnable(GL_DEPTH_TEST);
}

// Shared by both tile scatters; `swapped` exchanges sine and cosine in the tile paths.
static void ScatterTiles(int slot, float angle, int n, float phase, bool swapped) {
  FramePartScope part(PartSprites);
  float p = phase;
  if (p >= 0.5f) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_SRC_ALPHA);
    glColor4f(p, p, p, 1.0f - (p - 0.5f) * 2.0f);
  } else {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor3f(p, p, p);
  }
  glDisable(GL_DEPTH_TEST);
  if (n > 0) {
    float w = 4.0f / static_cast<float>(n);
    float h = 3.0f / static_cast<float>(n);
    float d = 6.0f * (1.0f - p);
    float fn = static_cast<float>(n);
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        float s = static_cast<float>(r + c);
        float dx = swapped ? d * std::sin(s) : d * std::cos(s);
        float dy = swapped ? d * std::cos(s) : d * std::sin(s);
        glLoadIdentity();
        glTranslatef(static_cast<float>(c) * w - 2.0f + w / 2.0f + dx,
                     static_cast<float>(r) * h - 1.5f + h / 2.0f + dy, -3.6f);
        glRotatef(angle, 1.0f, 0.0f, 0.0f);
        glRotatef(angle, 0.0f, 1.0f, 0.0f);
        glRotatef(angle, 0.0f, 0.0f, 1.0f);
        glBindTexture(GL_TEXTURE_2D, TextureSlot(slot));
        float s0 = static_cast<float>(c) / fn, s1 = static_cast<float>(c + 1) / fn;
        float t0 = 1.0f - static_cast<float>(r) / fn, t1 = 1.0f - static_cast<float>(r + 1) / fn;
        glBegin(GL_QUADS);
        glTexCoord2f(s0, t0);
        glVertex3f(-w / 2.0f, -h / 2.0f, 0.0f);
        glTexCoord2f(s0, t1);
        glVertex3f(-w / 2.0f, h / 2.0f, 0.0f);
        glTexCoord2f(s1, t1);
        glVertex3f(w / 2.0f, h / 2.0f, 0.0f);
        glTexCoord2f(s1, t0);
        glVertex3f(w / 2.0f, -h / 2.0f, 0.0f);
        glEnd();
      }
    }
  }
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
}

void TileScatter(int slot, float angle, int n, float phase) {
  ScatterTiles(slot, angle, n, phase, false);
}

void TileScatterSwapped(int slot, float angle, int n, float phase) {
  ScatterTiles(slot, angle, n, phase, true);
}

namespace {
std::vector<CopiedSlot> copiedSlots;
}

const std::vector<CopiedSlot>& CopiedSlots() { return copiedSlots; }

std::vector<uint8_t> ReadSlotTexture(int slot, int* width, int* height, int* format) {
  GLint bound = 0, w = 0, h = 0, f = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, TextureSlot(slot));
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &f);
  std::vector<uint8_t> rgba(w > 0 && h > 0 ? (size_t)w * (size_t)h * 4 : 0);
  if (!rgba.empty()) {
    GLint pack = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
  }
  glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
  *width = w;
  *height = h;
  *format = f;
  return rgba;
}

void WriteSlotTexture(int slot, int width, int height, int format, const uint8_t* rgba,
                      size_t size) {
  if (width <= 0 || height <= 0 || size != (size_t)width * (size_t)height * 4) return;
  GLint bound = 0, unpack = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, TextureSlot(slot));
  glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
}

void CopyFrameToTexture(int slot, int width, int height) {
  FramePartScope part(PartCopy);
  bool known = false;
  for (const CopiedSlot& c : copiedSlots) known |= c.slot == slot;
  if (!known) {
    CopiedSlot c;
    c.slot = slot;
    c.original = ReadSlotTexture(slot, &c.width, &c.height, &c.format);
    copiedSlots.push_back(c);
  }
  glBindTexture(GL_TEXTURE_2D, TextureSlot(slot));
  if (!copiesUnread) glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, width, height, 0);
  // The rest of a replayed frame is discarded again.
  if (replaying) Discard(true);
}

void FlipbookSprite(int first, int count, const DemoTimer& timer, float t0, float t1, float size,
                    float x, float y, float z) {
  float t = timer.elapsed;
  if (t < t0 || t > t1) return;
  // A span of zero length shows the first frame for its one instant instead of dividing
  // by zero.
  float span = t1 - t0;
  float f = span > 0.0f ? (t - t0) / span : 0.0f;
  FramePartScope part(PartSprites);
  int frame = first + static_cast<int>(static_cast<float>(count) * f);
  float b = 1.0f - f;
  glDisable(GL_DEPTH_TEST);
  glColor3f(b, b, b);
  AdditiveBlend();
  glLoadIdentity();
  glTranslatef(x, y, z);
  glBindTexture(GL_TEXTURE_2D, TextureSlot(frame));
  float half = size / 2.0f;
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-half, -half, 0.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-half, half, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(half, half, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(half, -half, 0.0f);
  glEnd();
  BlendOff();
  glEnable(GL_DEPTH_TEST);
}

// Frame services, checked by what they leave in the frame and in the GL state.
#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/texture_table.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"
#include "timeline/frame_services.h"

namespace {
class FrameServices : public HeadlessGL {
 protected:
  // Fills the frame with one colour through the same path the scenes use.
  void FillFrame(int r, int g, int b) {
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
  }
  void ExpectNear(Rgb got, Rgb want, int tolerance, const char* what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
  }
  void ExpectEverywhere(Rgb want, int tolerance, const char* what) {
    for (int y : {0, height / 3, height / 2, height - 1})
      for (int x : {0, width / 4, width / 2, width - 1}) ExpectNear(Pixel(x, y), want, tolerance, what);
  }
  // The state an overlay leaves: depth test, texturing, blending and the blend function.
  void ExpectState(bool depth, bool texture, bool blend, GLenum src, GLenum dst) {
    EXPECT_EQ((bool)glIsEnabled(GL_DEPTH_TEST), depth);
    EXPECT_EQ((bool)glIsEnabled(GL_TEXTURE_2D), texture);
    EXPECT_EQ((bool)glIsEnabled(GL_BLEND), blend);
    GLint s = 0, d = 0;
    glGetIntegerv(GL_BLEND_SRC, &s);
    glGetIntegerv(GL_BLEND_DST, &d);
    EXPECT_EQ((GLenum)s, src);
    EXPECT_EQ((GLenum)d, dst);
  }
  void TearDown() override {
    for (uint32_t& name : TextureTable) {
      if (name) glDeleteTextures(1, &name);
      name = 0;
    }
  }
};

Rgb Gradient(int x, int y) { return Rgb{x * 4, y * 4, 128}; }
Rgb Flat(int, int) { return Rgb{200, 100, 50}; }

double MeanAbsoluteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  // Colour only: the overlays write different alpha values.
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    if (i % 4 != 3) sum += std::abs(a[i] - b[i]);
  return sum / (double)(a.size() / 4 * 3);
}
}  // namespace

TEST_F(FrameServices, FadeToBlackScalesTheFrame) {
  struct Case {
    float amount;
    Rgb want;
  } cases[] = {{0.0f, {200, 100, 50}}, {0.5f, {100, 50, 25}}, {1.0f, {0, 0, 0}}, {1.5f, {0, 0, 0}}};
  for (const Case& c : cases) {
    FillFrame(200, 100, 50);
    FadeToBlack(c.amount);
    ExpectEverywhere(c.want, 2, "fade");
    ExpectState(true, true, false, GL_DST_COLOR, GL_ZERO);
  }
}

TEST_F(FrameServices, AddFlashAddsGrey) {
  FillFrame(100, 60, 20);
  AddFlash(0.0f);
  ExpectEverywhere({100, 60, 20}, 1, "flash 0");
  AddFlash(0.25f);
  ExpectEverywhere({164, 124, 84}, 2, "flash 0.25");
  ExpectState(true, true, false, GL_ONE, GL_ONE);
}

TEST_F(FrameServices, DrawPictureCoversTheScreenTinted) {
  TextureTable[3] = MakeTexture(64, 64, Gradient);
  FillFrame(0, 0, 0);
  DrawPicture(3, 1.0f);
  std::vector<Rgb> full;
  const int xs[] = {40, width / 2, width - 40}, ys[] = {40, height / 2, height - 40};
  for (int y : ys)
    for (int x : xs) full.push_back(Pixel(x, y));
  FillFrame(255, 0, 255);
  DrawPicture(3, 0.5f);
  // The picture's top row is the screen's top: t = 0 is the top of the picture.
  EXPECT_LT(full[1].g, 30);
  EXPECT_GT(full[7].g, 200);
  EXPECT_LT(full[3].r, 30);
  EXPECT_GT(full[5].r, 200);
  // Brightness 0.5 halves every channel of the picture, and the magenta is replaced.
  int i = 0;
  for (int y : ys)
    for (int x : xs) {
      Rgb want = {full[i].r / 2, full[i].g / 2, full[i].b / 2};
      ExpectNear(Pixel(x, y), want, 2, "half-bright picture");
      i++;
    }
  // No trace of the magenta frame: the quad reaches past every edge.
  for (int x : {0, width - 1})
    for (int y : {0, height - 1}) EXPECT_LT(Pixel(x, y).b, 70) << x << "," << y;
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));  // unchanged
  EXPECT_FALSE(glIsEnabled(GL_BLEND));      // unchanged
}

TEST_F(FrameServices, DrawPictureLeavesTexturingAndBlendingAsTheCallerHadThem) {
  TextureTable[3] = MakeTexture(8, 8, Flat);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  FillFrame(10, 10, 10);
  DrawPicture(3, 0.2f);
  // Untextured, added: 10 + 0.2 * 255.
  ExpectEverywhere({61, 61, 61}, 2, "untextured additive picture");
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(FrameServices, TileScatterAtPhaseOneIsThePicture) {
  TextureTable[4] = MakeTexture(64, 64, Gradient);
  FillFrame(0, 0, 0);
  glDisable(GL_BLEND);
  DrawPicture(4, 1.0f);
  std::vector<uint8_t> picture = Frame();
  FillFrame(90, 0, 0);  // must be replaced everywhere, not added to
  TileScatter(4, 0.0f, 20, 1.0f);
  std::vector<uint8_t> tiles = Frame();
  EXPECT_LT(MeanAbsoluteDifference(picture, tiles), 2.0);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint src;
  glGetIntegerv(GL_BLEND_SRC, &src);
  EXPECT_EQ(src, GL_ONE);
  // The swapped paths meet in the same place at phase 1.
  FillFrame(90, 0, 0);
  TileScatterSwapped(4, 0.0f, 10, 1.0f);
  EXPECT_LT(MeanAbsoluteDifference(picture, Frame()), 2.0);
}

TEST_F(FrameServices, TileScatterAtHalfPhaseAddsHalfBrightTilesAwayFromTheirPlaces) {
  TextureTable[4] = MakeTexture(8, 8, Flat);
  FillFrame(40, 40, 40);
  TileScatter(4, 0.0f, 4, 0.5f);
  std::vector<uint8_t> frame = Frame();
  int background = 0, single = 0, other = 0;
  for (size_t i = 0; i < frame.size(); i += 4) {
    int r = frame[i], g = frame[i + 1], b = frame[i + 2];
    if (std::abs(r - 40) <= 2 && std::abs(g - 40) <= 2 && std::abs(b - 40) <= 2) background++;
    else if (std::abs(r - 140) <= 3 && std::abs(g - 90) <= 3 && std::abs(b - 65) <= 3) single++;
    else other++;  // overlapping tiles add up, and edges are blended
  }
  size_t pixels = frame.size() / 4;
  EXPECT_GT(background, (int)(pixels / 10));  // tiles 3 units off leave gaps
  EXPECT_GT(single, (int)(pixels / 10));
  GLint src, dst;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_SRC_ALPHA);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // Below half phase the tiles are added at brightness p.
  FillFrame(40, 40, 40);
  TileScatter(4, 0.0f, 1, 0.25f);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(dst, GL_ONE);
  (void)other;
}

TEST_F(FrameServices, FlipbookSpriteOutsideItsSpanDrawsNothingAndChangesNothing) {
  TextureTable[5] = MakeTexture(8, 8, Flat);
  DemoTimer timer(10.0f);
  for (float t : {0.5f, 3.01f}) {
    for (bool depth : {true, false}) {
      FillFrame(30, 30, 30);
      timer.elapsed = t;
      if (depth) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
      if (depth) glDisable(GL_BLEND); else glEnable(GL_BLEND);
      glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
      FlipbookSprite(5, 1, timer, 1.0f, 3.0f, 2.0f, 0.0f, 0.0f, -3.6f);
      EXPECT_EQ((bool)glIsEnabled(GL_DEPTH_TEST), depth);
      EXPECT_EQ((bool)glIsEnabled(GL_BLEND), !depth);
      GLfloat colour[4];
      glGetFloatv(GL_CURRENT_COLOR, colour);
      EXPECT_FLOAT_EQ(colour[0], 0.25f);
      EXPECT_FLOAT_EQ(colour[1], 0.5f);
      EXPECT_FLOAT_EQ(colour[2], 0.75f);
      ExpectNear(Pixel(width / 2, height / 2), {30, 30, 30}, 1, "no sprite");
    }
  }
}

TEST_F(FrameServices, FlipbookSpriteInsideItsSpanAddsAFadingFrame) {
  TextureTable[5] = MakeTexture(8, 8, Flat);
  DemoTimer timer(10.0f);
  glEnable(GL_BLEND);
  FillFrame(0, 0, 0);
  timer.elapsed = 2.0f;  // halfway: brightness 0.5
  FlipbookSprite(5, 1, timer, 1.0f, 3.0f, 1.0f, 0.0f, 0.0f, -3.6f);
  ExpectNear(Pixel(width / 2, height / 2), {100, 50, 25}, 3, "sprite centre");
  ExpectNear(Pixel(10, 10), {0, 0, 0}, 1, "outside the sprite");
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // A span of zero length never divides by zero.
  timer.elapsed = 4.0f;
  FlipbookSprite(5, 6, timer, 4.0f, 4.0f, 1.0f, 0.0f, 0.0f, -3.6f);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

namespace {
// Six frames of a flip-book, each its own mix of full channels.
const Rgb FlipColours[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
int flipFrame = 0;
Rgb FlipFrame(int, int) { return FlipColours[flipFrame]; }

// Where an eye-space point at depth 3.6 lands on the screen, in pixels from the top left
// (the fixed 45-degree, 4:3 projection).
void ScreenAt(float x, float y, int width, int height, int* px, int* py) {
  const float halfH = 3.6f * 0.41421356f, halfW = halfH * 4.0f / 3.0f;
  *px = (int)((x / halfW + 1) / 2 * (float)width);
  *py = (int)((1 - y / halfH) / 2 * (float)height);
}

// A picture of four quarters, for the tiles of a 2 by 2 scatter: top left red, top right
// green, bottom left blue, bottom right white.
Rgb Quarters(int x, int y) {
  if (y < 8) return x < 8 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
  return x < 8 ? Rgb{0, 0, 255} : Rgb{255, 255, 255};
}
}  // namespace

TEST_F(FrameServices, FlipbookSpriteStepsThroughItsFramesAsItFades) {
  for (flipFrame = 0; flipFrame < 6; flipFrame++) TextureTable[5 + flipFrame] = MakeTexture(4, 4, FlipFrame);
  TextureTable[11] = MakeTexture(4, 4, Flat);
  DemoTimer timer(10.0f);
  // Six frames over 2 s: frame k from 1 + k / 3 s, at brightness 1 - (t - 1) / 2.
  struct Case {
    float t;
    int frame;
  } cases[] = {{1.0f, 0}, {1.3f, 0}, {1.35f, 1}, {1.7f, 2}, {2.0f, 3}, {2.4f, 4}, {2.6f, 4},
               {2.7f, 5}, {2.95f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t = " << c.t);
    FillFrame(0, 0, 0);
    timer.elapsed = c.t;
    FlipbookSprite(5, 6, timer, 1.0f, 3.0f, 1.0f, 0.0f, 0.0f, -3.6f);
    float b = 1 - (c.t - 1) / 2;
    Rgb want = FlipColours[c.frame];
    ExpectNear(Pixel(width / 2, height / 2), {(int)(want.r * b), (int)(want.g * b), (int)(want.b * b)}, 3,
               "sprite centre");
  }
  // At its end the sprite has faded out entirely.
  FillFrame(0, 0, 0);
  timer.elapsed = 3.0f;
  FlipbookSprite(5, 6, timer, 1.0f, 3.0f, 1.0f, 0.0f, 0.0f, -3.6f);
  ExpectNear(Pixel(width / 2, height / 2), {0, 0, 0}, 1, "sprite at its end");
}

TEST_F(FrameServices, SwappedTileScatterBringsEachTileInAlongItsOwnPath) {
  // Two by two tiles: tile (row r, column c) starts d = 6 (1 - p) away from its place
  // along (sin s, cos s) with s = r + c (the plain scatter uses (cos s, sin s)), and shows
  // its quarter of the picture at brightness p on black.
  TextureTable[4] = MakeTexture(16, 16, Quarters);
  const Rgb quarter[2][2] = {{{0, 0, 255}, {255, 255, 255}}, {{255, 0, 0}, {0, 255, 0}}};  // [row][column], row 0 at the bottom
  for (float p : {0.75f, 0.9f}) {
    for (bool swapped : {true, false}) {
      SCOPED_TRACE(testing::Message() << "phase " << p << (swapped ? ", swapped" : ", plain"));
      FillFrame(0, 0, 0);
      if (swapped)
        TileScatterSwapped(4, 0.0f, 2, p);
      else
        TileScatter(4, 0.0f, 2, p);
      const float d = 6 * (1 - p);
      // Tile centres, then a point of each that no other tile covers and the screen shows.
      float cx[2][2], cy[2][2];
      for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++) {
          float s = (float)(r + c);
          float along = swapped ? std::sin(s) : std::cos(s), up = swapped ? std::cos(s) : std::sin(s);
          cx[r][c] = (float)c * 2 - 1 + d * along;
          cy[r][c] = (float)r * 1.5f - 0.75f + d * up;
        }
      int checked = 0;
      for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++) {
          bool found = false;
          for (float fy = -0.3f; fy <= 0.31f && !found; fy += 0.15f)
            for (float fx = -0.3f; fx <= 0.31f && !found; fx += 0.15f) {
              float x = cx[r][c] + fx * 2, y = cy[r][c] + fy * 1.5f;
              if (std::fabs(x) > 1.85f || std::fabs(y) > 1.35f) continue;
              bool covered = false;
              for (int r2 = 0; r2 < 2; r2++)
                for (int c2 = 0; c2 < 2; c2++)
                  if ((r2 != r || c2 != c) && std::fabs(x - cx[r2][c2]) < 1.1f && std::fabs(y - cy[r2][c2]) < 0.85f)
                    covered = true;
              if (covered) continue;
              found = true;
              int px, py;
              ScreenAt(x, y, width, height, &px, &py);
              Rgb want = quarter[r][c];
              ExpectNear(Pixel(px, py), {(int)(want.r * p), (int)(want.g * p), (int)(want.b * p)}, 4,
                         "tile's own quarter");
            }
          checked += found;
        }
      EXPECT_GE(checked, p > 0.8f ? 4 : 2);
    }
  }
}

TEST_F(FrameServices, CopyFrameToTextureGivesTheTextureTheCopiedSize) {
  GLuint name;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 512, 512, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  TextureTable[19] = name;
  FillFrame(0, 200, 0);
  CopyFrameToTexture(19, 256, 128);
  GLint w = 0, h = 0, bound = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 128);
  EXPECT_EQ((GLuint)bound, name);
  // What was copied is the frame: draw it back and find the green.
  FillFrame(0, 0, 0);
  glDisable(GL_BLEND);
  DrawPicture(19, 1.0f);
  ExpectNear(Pixel(width / 2, height / 2), {0, 200, 0}, 2, "copied frame");
  GLint minFilter = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR);
}

TEST_F(FrameServices, OverlaysLeaveTheModelViewTranslated) {
  float m[16];
  for (auto overlay : {+[] { FadeToBlack(0.1f); }, +[] { AddFlash(0.1f); },
                       +[] { DrawPicture(0, 1.0f); }}) {
    glLoadIdentity();
    glRotatef(30, 0, 1, 0);
    overlay();
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    EXPECT_FLOAT_EQ(m[14], -1.6f);
  }
  // TileScatter leaves the last tile's transform: row n-1, column n-1.
  TileScatter(0, 0.0f, 2, 1.0f);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_NEAR(m[12], 1.0f, 1e-5);
  EXPECT_NEAR(m[13], 0.75f, 1e-5);
  EXPECT_NEAR(m[14], -3.6f, 1e-5);
}

TEST_F(FrameServices, SkipRandomLeavesRandWhereAsManyCallsWould) {
  for (long n : {0L, 1L, 3L, 30L, 31L, 32L, 511L, 512L, 1000L, 80000L, 80000L, 123457L}) {
    srand((unsigned)(7 + n));
    for (long i = 0; i < n; i++) rand();
    int called[3] = {rand(), rand(), rand()};
    srand((unsigned)(7 + n));
    SkipRandom(n);
    int skipped[3] = {rand(), rand(), rand()};
    for (int k = 0; k < 3; k++) EXPECT_EQ(skipped[k], called[k]) << "after " << n;
  }
}

// A replayed frame leaves the frame alone but for the part a copy reads, which it clears
// and draws; the copy gets what a drawn frame would have given it.
TEST_F(FrameServices, ReplayedFramesDrawOnlyWhatACopyReads) {
  const int slot = 19, size = 16;
  glGenTextures(1, &TextureTable[slot]);
  FillFrame(40, 40, 40);
  static bool sawReplayed = false;
  PlatformSetPresentHook([](void*) { sawReplayed = PresentingReplayedFrame(); }, nullptr);
  SetFramesReplaying(true);
  BeginSceneFrame();
  ClearFrame();
  AddFlash(0.25f);
  BeginCopiedDrawing(size, size);
  AddFlash(0.5f);
  CopyFrameToTexture(slot, size, size);
  AddFlash(0.25f);
  EndFrame();
  SetFramesReplaying(false);
  PlatformSetPresentHook(nullptr, nullptr);
  EXPECT_TRUE(sawReplayed);
  EXPECT_FALSE(PresentingReplayedFrame());
  EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
  // Outside the copied corner only what came between the two marks was drawn.
  ExpectNear(Pixel(width / 2, height / 2), Rgb{168, 168, 168}, 2, "middle");
  int w = 0, h = 0, format = 0;
  std::vector<uint8_t> copy = ReadSlotTexture(slot, &w, &h, &format);
  ASSERT_EQ(w, size);
  ASSERT_EQ(h, size);
  EXPECT_NEAR(copy[0], 128, 2);
  EXPECT_NEAR(copy[(size * size - 1) * 4], 128, 2);
  ASSERT_EQ(CopiedSlots().size(), 1u);
  EXPECT_EQ(CopiedSlots()[0].slot, slot);
}

TEST_F(FrameServices, DrawPictureSamplesTheSameLevelsAsTheMipmappedFilter) {
  // Each level of the picture's texture carries its own tint, so a pixel sampled from
  // another level than the mipmapped filter picks shows. The picture's width on screen
  // in pixels, from the overlay's quad (4 units wide at eye depth 3.6).
  float projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  const float across = projection[0] * 2.0f / 3.6f * (float)width;
  const float downward = projection[5] * 1.5f / 3.6f * (float)height;
  auto makeTexture = [](int w, int h) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int level = 0;; level++) {
      int lw = std::max(1, w >> level), lh = std::max(1, h >> level);
      std::vector<uint8_t> texels((size_t)lw * (size_t)lh * 3);
      for (int y = 0; y < lh; y++)
        for (int x = 0; x < lw; x++) {
          uint8_t* t = &texels[((size_t)y * (size_t)lw + (size_t)x) * 3];
          t[0] = (uint8_t)(40 * level + (x * 5) % 50);
          t[1] = (uint8_t)(250 - 30 * level - (y * 3) % 40);
          t[2] = (uint8_t)((x * 7 + y * 11) % 200);
        }
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, lw, lh, 0, GL_RGB, GL_UNSIGNED_BYTE,
                   texels.data());
      if (lw == 1 && lh == 1) break;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return (uint32_t)name;
  };
  // The same quad as the picture's, drawn here with whatever filter the texture has.
  auto drawQuad = [&](float b) {
    glDisable(GL_DEPTH_TEST);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.6f);
    glColor3f(b, b, b);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-2.0f, -1.5f, -2.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-2.0f, 1.5f, -2.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(2.0f, 1.5f, -2.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(2.0f, -1.5f, -2.0f);
    glEnd();
    glEnable(GL_DEPTH_TEST);
  };
  // Texels per pixel: magnified, just minified (still the largest level), then where
  // the filter takes the second and the third level.
  for (float scale : {0.45f, 1.2f, 1.6f, 3.1f}) {
    SCOPED_TRACE(scale);
    int w = (int)(scale * across), h = (int)(scale * downward);
    TextureTable[5] = makeTexture(w, h);
    FillFrame(0, 0, 0);
    DrawPicture(5, 0.9f);
    std::vector<uint8_t> picture = Frame();
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, TextureTable[5]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_NEAREST);
    FillFrame(0, 0, 0);
    drawQuad(0.9f);
    std::vector<uint8_t> mipmapped = Frame();
    EXPECT_TRUE(picture == mipmapped);
    if (scale > 1.5f) {
      // The case tells the levels apart: the largest level alone looks different.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      FillFrame(0, 0, 0);
      drawQuad(0.9f);
      EXPECT_FALSE(Frame() == mipmapped);
    }
    glDeleteTextures(1, &TextureTable[5]);
    TextureTable[5] = 0;
  }
}

// Copies no shown frame reads are left out while replaying: the frame and the slot stay as
// they were, the frame before a shown one still makes its calls, and the next replay
// copies again.
TEST_F(FrameServices, CopiesLeftUnreadAreNeitherDrawnNorMade) {
  const int slot = 19, size = 16;
  glGenTextures(1, &TextureTable[slot]);
  FillFrame(40, 40, 40);
  CopyFrameToTexture(slot, size, size);
  int w = 0, h = 0, format = 0;
  for (ReplayMode mode : {ReplaySkip, ReplayDiscard}) {
    SetReplayMode(mode);
    SetCopiesUnread(true);
    BeginSceneFrame();
    ClearFrame();
    EXPECT_EQ(BeginCopiedDrawing(size, size), mode == ReplayDiscard);
    AddFlash(0.5f);
    CopyFrameToTexture(slot, size, size);
    EndFrame();
    SetReplayMode(ReplayOff);
    ExpectNear(Pixel(0, height - 1), Rgb{40, 40, 40}, 2, "copied corner");
    std::vector<uint8_t> copy = ReadSlotTexture(slot, &w, &h, &format);
    ASSERT_EQ(copy.size(), (size_t)size * size * 4);
    EXPECT_NEAR(copy[0], 40, 2) << "mode " << mode;
  }
  SetFramesReplaying(true);
  BeginSceneFrame();
  ClearFrame();
  EXPECT_TRUE(BeginCopiedDrawing(size, size));
  AddFlash(0.5f);
  CopyFrameToTexture(slot, size, size);
  EndFrame();
  SetFramesReplaying(false);
  std::vector<uint8_t> copy = ReadSlotTexture(slot, &w, &h, &format);
  ASSERT_EQ(copy.size(), (size_t)size * size * 4);
  EXPECT_NEAR(copy[0], 128, 2);
}

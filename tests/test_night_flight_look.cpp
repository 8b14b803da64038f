// The night flight and its cards by what they show at chosen moments: the logo each
// camera's card shows, the frame copy's trail fading frame by frame and carried from one
// card into the next, the title card's flashes and its zoom, and the flight's weather
// (rain, forked bolts, arcs, the six fires, the cloud tube), each there with its camera and
// from its second on, and not before. Pictures are flat test colours, so each effect is
// found by the pixels it changes; a frame is drawn twice from the same random seed where
// only the moment differs, so whatever differs is the effect that began between them.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/settings.h"
#include "app/window.h"
#include "assets/manifest.h"
#include "assets/texture_table.h"
#include "effects/particles.h"
#include "platform/platform.h"
#include "scenes/night_flight.h"
#include "scenes/scenes.h"
#include "tests/support/show_support.h"
#include "timeline/demo_timer.h"
#include "timeline/frame_services.h"

namespace {

Rgb flat;
Rgb Flat(int, int) { return flat; }
uint32_t FlatTexture(Rgb colour) {
  flat = colour;
  return MakeTexture(8, 8, Flat);
}
const Rgb White{255, 255, 255}, Black{0, 0, 0};

// The fire's sprite: white with a small black disc in the middle (a multiplied sprite
// changes the frame only where it is not white).
Rgb Dot(int x, int y) {
  float dx = (float)x - 15.5f, dy = (float)y - 15.5f;
  return dx * dx + dy * dy < 9.0f ? Black : White;
}
// The title: white with a black square of a sixteenth of its width in the middle.
Rgb SquareInTheMiddle(int x, int y) { return x >= 30 && x < 34 && y >= 30 && y < 34 ? Black : White; }

const Vec3 CardEye{90.0f, 7.0f, 55.0f};  // where every card frame looks from
bool IsCardFrame() {
  SceneObject* camera = PlaneCamera();
  return camera && camera->camera.eye.x == CardEye.x && camera->camera.eye.y == CardEye.y &&
         camera->camera.eye.z == CardEye.z;
}

// Where an eye-space point lands on the screen, in pixels from the top left, through the
// show's 45-degree, 4:3 projection.
void Project(Vec3 p, int width, int height, int* px, int* py) {
  const float tanHalf = 0.41421356f;
  float depth = -p.z;
  *px = (int)std::lround((p.x / depth / (tanHalf * 4.0f / 3.0f) + 1) / 2 * (float)width);
  *py = (int)std::lround((1 - p.y / depth / tanHalf) / 2 * (float)height);
}

int Luma(const uint8_t* p) { return (p[0] + p[1] + p[2]) / 3; }

class NightFlightLook : public HeadlessGL {
 protected:
  // A smaller frame than the other programs' keeps the cards' full-screen layers cheap;
  // it is still tall enough for their 256 by 256 frame copy.
  static void SetUpTestSuite() {
    if (!PlatformHasContext()) {
      PlatformSetMessageBoxesHeadless(true);
      ASSERT_TRUE(PlatformOpenHeadless(512, 384)) << "no headless EGL context";
      LoadExtensions();
    }
    ScreenWidth = 512;  // the cards set the whole frame's viewport from these
    ScreenHeight = 384;
  }
  void SetUp() override {
    HeadlessGL::SetUp();
    FillTextureTable();
    MakeEmptyShowGlobals();
    ParticleDepthMask = true;  // as the flight sets it
    // White clouds and screen: the flight's backdrop is plain white, so whatever darkens
    // or lights a pixel is an effect.
    SetSlot(1, FlatTexture(White));
    SetSlot(4, FlatTexture(White));
    for (int slot = 5; slot <= 11; slot++) SetSlot(slot, FlatTexture(Black));
    // The smoke and the fire stay out of the pictures unless a test brings them in.
    delete SmokeParticles;
    SmokeParticles = nullptr;
    delete FireParticles;
    FireParticles = nullptr;
  }
  void TearDown() override { ReleaseShowGlobals(); }

  void SetSlot(int slot, uint32_t texture) {
    if (TextureTable[slot]) glDeleteTextures(1, (const GLuint*)&TextureTable[slot]);
    TextureTable[slot] = texture;
  }
  // Slot 19, the cards' frame copy, filled with one grey level.
  void SeedFeedback(int level) {
    glClearColor((float)level / 255, (float)level / 255, (float)level / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    CopyFrameToTexture(19, 256, 256);
  }
  // The grey level in the middle of slot 19.
  int FeedbackMiddle() {
    glBindTexture(GL_TEXTURE_2D, TextureTable[19]);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> pixels((size_t)w * h * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return Luma(&pixels[((size_t)(h / 2) * w + w / 2) * 4]);
  }

  // A plane scene whose three cameras all look from `eye` at `target` and never hand
  // over before 30 s; the test picks the camera index itself. With `hull`, a black square
  // of 20 by 20 stands at the origin facing +Z.
  void UsePlane(Vec3 eye, Vec3 target, bool hull) {
    SceneBuilder b;
    if (hull) {
      int32_t black = b.AddTexture("maps/hull.jpg", FlatTexture(Black));
      b.AddMesh("hull", {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}},
                {{0, 1, 2, 0, 0}, {0, 2, 3, 0, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, black);
    }
    for (const char* name : {"cam0", "cam1", "cam2"}) b.AddCamera(name, {{30, eye}}, {{30, target}});
    b.SetFrames(0, 30);
    delete PlaneScene;
    PlaneScene = b.Take();
  }

  // One flight frame with camera index c at flight second t, the random numbers started
  // from `seed`.
  std::vector<uint8_t> Flight(int c, float t, unsigned seed = 7) {
    PlaneScene->currentCamera = c;
    PlatformSetVirtualTime(0);
    DemoTimer timer(30.0f);
    PlatformSetVirtualTime(t * 1000.0);
    timer.Update();
    srand(seed);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawNightFlightFrame(timer);
    EXPECT_EQ(PlaneScene->currentCamera, c) << "no card may run here";
    return Frame();
  }

  // Pixels of `after` darker (or, with `lighter`, brighter) than in `before` by more
  // than `by` in any channel.
  long Changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int by,
               bool lighter = false) {
    long n = 0;
    for (size_t i = 0; i + 3 < before.size() && i + 3 < after.size(); i += 4)
      for (int c = 0; c < 3; c++) {
        int d = lighter ? after[i + c] - before[i + c] : before[i + c] - after[i + c];
        if (d > by) {
          n++;
          break;
        }
      }
    return n;
  }
  const uint8_t* At(const std::vector<uint8_t>& frame, int x, int y) {
    return &frame[((size_t)y * width + x) * 4];
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The cards.

TEST_F(NightFlightLook, EachCameraCardShowsItsOwnLogoAndTheTitleCardNone) {
  // Cameras change at 9 and 19 s of flight: three logo cards, then the title card.
  SceneBuilder b;
  for (uint16_t frame : {9, 19, 30}) b.AddCamera("cam", {{frame, {0, 0, 10}}}, {{frame, {0, 0, 0}}});
  b.SetFrames(0, 30);
  delete PlaneScene;
  PlaneScene = b.Take();
  SetSlot(16, FlatTexture({220, 40, 40}));
  SetSlot(17, FlatTexture({40, 220, 40}));
  SetSlot(18, FlatTexture({40, 40, 220}));
  SetSlot(20, FlatTexture(White));  // the by-line's trail lets the logo through
  SetSlot(21, FlatTexture(White));
  ShowClock clock(5.0);
  std::vector<Rgb> shown;  // the middle of the screen 2.2 s into each card
  int cardFrame = -1;
  clock.onFrame = [&](uint64_t) {
    cardFrame = IsCardFrame() ? cardFrame + 1 : -1;
    if (cardFrame != 11) return;
    long sum[3] = {0, 0, 0};
    for (int y = height / 2 - 30; y < height / 2 + 30; y += 3)
      for (int x = width / 2 - 30; x < width / 2 + 30; x += 3) {
        Rgb p = Pixel(x, y);
        sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
      }
    shown.push_back(Rgb{(int)(sum[0] / 400), (int)(sum[1] / 400), (int)(sum[2] / 400)});
  };
  RunNightFlight();
  ASSERT_EQ(shown.size(), 4u);
  for (int card = 0; card < 3; card++) {
    SCOPED_TRACE(card);
    const int channel[3] = {shown[card].r, shown[card].g, shown[card].b};
    EXPECT_GT(channel[card], 120);
    for (int other = 0; other < 3; other++)
      if (other != card) {
        EXPECT_LT(channel[other] * 3, channel[card]);
      }
  }
  // The title card multiplies no logo in: its middle is as grey as its trail.
  EXPECT_NEAR(shown[3].r, shown[3].g, 8);
  EXPECT_NEAR(shown[3].g, shown[3].b, 8);
  EXPECT_GT(shown[3].g, 120);
}

TEST_F(NightFlightLook, CardCloudsShowTheLevelTheMipmappedFilterPicksAndKeepItsFilter) {
  // Clouds whose levels are flat red, green, blue, ...: 64 texels across 512 pixels are
  // magnified (red); 1024 by 1024 over 512 by 384 pixels are minified to level 1 (green),
  // which the clouds must show, not the largest level the plain filter would sample.
  auto levelsTexture = [](int side) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    for (int level = 0; side >> level >= 1; level++) {
      int s = side >> level;
      std::vector<uint8_t> texels((size_t)s * (size_t)s * 3);
      for (size_t i = 0; i < texels.size(); i++) texels[i] = colours[level % 4][i % 3];
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, s, s, 0, GL_RGB, GL_UNSIGNED_BYTE,
                   texels.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return (uint32_t)name;
  };
  SetSlot(16, FlatTexture(White));
  SetSlot(20, FlatTexture(White));  // the by-line keeps the trail white
  for (int side : {64, 1024}) {
    SCOPED_TRACE(side);
    SetSlot(1, levelsTexture(side));
    SeedFeedback(255);
    ShowClock clock(9.7);
    int frame = 0;
    Rgb middle{};
    clock.onFrame = [&](uint64_t) {
      if (++frame == 20) {  // past the fade in
        middle = Pixel(width / 2, height / 2);
        PressEscapeOnShowWindow();
      }
    };
    RunLogoCard();
    if (side == 64) {
      EXPECT_GT(middle.r, 200);
      EXPECT_LT(middle.g + middle.b, 10);
    } else {
      EXPECT_GT(middle.g, 200);
      EXPECT_LT(middle.r + middle.b, 10);
    }
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, TextureTable[1]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_NEAREST) << "the flight's cloud tube needs its mipmaps";
  }
}

TEST_F(NightFlightLook, TrailFadesByATenthEachLogoFrameAndCarriesIntoTheTitleCard) {
  // A logo card over a white frame copy, with a black by-line that adds nothing and a
  // white logo: the middle of the screen is the copy, 0.9 of the frame before each time.
  SetSlot(16, FlatTexture(White));
  SetSlot(20, FlatTexture(Black));
  SetSlot(21, FlatTexture(White));
  SeedFeedback(255);
  {
    ShowClock clock(10.0);
    std::vector<int> middle;
    clock.onFrame = [&](uint64_t) { middle.push_back(Pixel(width / 2, height / 2).g); };
    RunLogoCard();
    ASSERT_GE(middle.size(), 40u);
    // Clear of the fades (t <= 0.5, t >= 3.5): frame n shows 255 x 0.9^(n + 1).
    for (size_t n = 6; n <= 34; n++) {
      double want = 255.0 * std::pow(0.9, (double)n + 1);
      EXPECT_NEAR(middle[n], want, 2 + want * 0.04) << "frame " << n;
    }
  }

  // A white by-line leaves its trail in the copy at the card's end; the title card starts
  // from that copy (its own by-line black now) and keeps 0.98 of it a frame.
  SetSlot(20, FlatTexture(White));
  SeedFeedback(0);
  {
    ShowClock clock(10.0);
    RunLogoCard();
  }
  const int left = FeedbackMiddle();
  ASSERT_GT(left, 60);
  SetSlot(20, FlatTexture(Black));
  {
    ShowClock clock(10.0);
    std::vector<int> middle;
    clock.onFrame = [&](uint64_t frame) {
      // The middle, clear of rain: the brightest of a small patch.
      int best = 0;
      for (int dy = -3; dy <= 3; dy++)
        for (int dx = -3; dx <= 3; dx++) best = std::max(best, Pixel(width / 2 + dx, height / 2 + dy).g);
      middle.push_back(best);
      if (frame == 60) PressEscapeOnShowWindow();
    };
    RunTitleCard();
    ASSERT_GE(middle.size(), 60u);
    // Before the first flash (0.5 < t < 1) and after the last (5.5 < t < 6).
    for (size_t n : {6u, 7u, 8u, 9u, 56u, 58u, 60u}) {
      double want = left * std::pow(0.98, (double)n + 1);
      EXPECT_NEAR(middle[n], want, 3 + want * 0.04) << "frame " << n;
    }
  }
}

TEST_F(NightFlightLook, TitleFlashesBurstOnTheirScheduleAndFadeOverTheirSpans) {
  // A black backdrop (an empty frame copy and a black by-line), a white title, and every
  // flash frame a flat grey of 50: the point (0.5, -0.45) that every flash covers shows
  // the first group's flashes, multiplied by the title drawn in the last one's colour,
  // plus the second group's.
  struct Flash {
    float start, end;
  };
  const Flash first[8] = {{1.0f, 2.0f}, {1.5f, 2.5f}, {2.0f, 3.0f}, {2.5f, 3.5f},
                          {3.0f, 4.0f}, {3.5f, 4.5f}, {4.0f, 5.0f}, {4.5f, 5.5f}};
  const Flash second[8] = {{1.2f, 1.6f}, {1.7f, 2.1f}, {2.2f, 2.6f}, {2.7f, 3.1f},
                           {3.2f, 3.6f}, {3.7f, 4.1f}, {4.2f, 4.6f}, {4.7f, 5.1f}};
  for (int slot = 5; slot <= 11; slot++) SetSlot(slot, FlatTexture({50, 50, 50}));
  SetSlot(20, FlatTexture(Black));
  SetSlot(21, FlatTexture(White));
  SeedFeedback(0);
  int px, py;
  Project({0.5f, -0.45f, -3.6f}, width, height, &px, &py);

  auto expected = [&](float t, bool* nearEdge) {
    double sum1 = 0, sum2 = 0, last = 1;
    *nearEdge = false;
    for (const Flash& f : first) {
      if (std::fabs(t - f.start) < 0.003f || std::fabs(t - f.end) < 0.003f) *nearEdge = true;
      if (t < f.start || t > f.end) continue;
      last = 1 - (t - f.start) / (f.end - f.start);
      sum1 += last;
    }
    for (const Flash& f : second) {
      if (std::fabs(t - f.start) < 0.003f || std::fabs(t - f.end) < 0.003f) *nearEdge = true;
      if (t >= f.start && t <= f.end) sum2 += 1 - (t - f.start) / (f.end - f.start);
    }
    // From 5 s on the title is drawn at full brightness, whatever the flashes' colour.
    if (t > 5.0f) last = 1;
    return std::min(255.0, 50 * sum1 * last + 50 * sum2);
  };

  // 9.7 frames a second, so that frames fall between the schedule's tenths.
  ShowClock clock(9.7);
  double startedAt = -1;
  int checked = 0, lit = 0;
  clock.onFrame = [&](uint64_t) {
    if (startedAt < 0) startedAt = clock.Seconds();
    float t = (float)(TickSeconds() - startedAt);
    if (t <= 0.55f || t >= 9.9f) return;  // the card's own fades
    bool nearEdge;
    double want = expected(t, &nearEdge);
    if (nearEdge) return;
    Rgb p = Pixel(px, py);
    EXPECT_NEAR(p.g, want, 4) << "t = " << t;
    checked++;
    lit += want > 10;
  };
  RunTitleCard();
  EXPECT_GT(checked, 80);
  EXPECT_GT(lit, 30);
}

TEST_F(NightFlightLook, TitleZoomsFromSixTimesTheScreenToTheScreenOverFiveSeconds) {
  // A white trail behind a title whose middle is a black square of a sixteenth of its
  // width: drawn over the screen (4 units wide at depth 3.6) scaled by 6 - t, the square
  // is a sixteenth of the screen's width times 6 - t, and a sixteenth from 5 s on.
  SetSlot(20, FlatTexture(White));
  SetSlot(21, MakeTexture(64, 64, SquareInTheMiddle));
  SeedFeedback(255);
  ShowClock clock(9.7);
  double startedAt = -1;
  struct Seen {
    float t;
    int width;
  };
  std::vector<Seen> seen;
  clock.onFrame = [&](uint64_t) {
    if (startedAt < 0) startedAt = clock.Seconds();
    float t = (float)(TickSeconds() - startedAt);
    if (t > 6.6f) PressEscapeOnShowWindow();
    if (t <= 0.55f) return;
    // The last flash drawn before the title sets its colour: frames where that one is
    // nearly spent show the title too dim to measure.
    std::vector<uint8_t> row((size_t)width * 4);
    glReadPixels(0, height / 2, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    int brightest = 0;
    for (int x = 0; x < width; x++) brightest = std::max(brightest, (int)row[(size_t)x * 4 + 1]);
    if (brightest < 120) return;
    int x0 = width / 2, x1 = width / 2;
    while (x0 > 0 && row[(size_t)(x0 - 1) * 4 + 1] * 2 < brightest) x0--;
    while (x1 < width - 1 && row[(size_t)(x1 + 1) * 4 + 1] * 2 < brightest) x1++;
    seen.push_back({t, x1 - x0 + 1});
  };
  RunTitleCard();
  ASSERT_GT(seen.size(), 20u);
  int zoomed = 0, still = 0;
  for (const Seen& s : seen) {
    float scale = s.t <= 5.0f ? 6.0f - s.t : 1.0f;
    const float sixteenth = (float)width / 16;
    EXPECT_NEAR(s.width, sixteenth * scale, 3 + 0.04f * sixteenth * scale) << "t = " << s.t;
    zoomed += s.t < 4.0f;
    still += s.t > 5.1f;
  }
  EXPECT_GT(zoomed, 10);
  EXPECT_GT(still, 3);
}

// ---------------------------------------------------------------------------------------
// The flight's weather.

TEST_F(NightFlightLook, RainStreaksDarkenTheSecondAndThirdShotsOnly) {
  ShowClock clock(5.0);  // the virtual clock the frames are drawn on
  UsePlane({0, 0, 30}, {0, 0, 0}, false);
  // Clear of the fades: shot 1 at 5 s, shot 2 at 12 s, shot 3 at 22 s. The first shot is
  // the white tube, with the dark far opening in the middle (1/12 of a unit at depth 1).
  std::vector<uint8_t> first = Flight(0, 5.0f);
  const int opening = (int)(height / 2 * (1.0f / 12) / 0.41421356f) + 6;
  long dark = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if (std::abs(x - width / 2) > opening || std::abs(y - height / 2) > opening) dark += Luma(At(first, x, y)) < 253;
  EXPECT_EQ(dark, 0);
  const long pixels = (long)width * height;
  EXPECT_GT(Changed(first, Flight(1, 12.0f), 20), pixels / 50);
  EXPECT_GT(Changed(first, Flight(2, 22.0f), 20), pixels / 50);
}

TEST_F(NightFlightLook, ForkedBoltsStrikeInTheSecondShotFromFifteenSeconds) {
  ShowClock clock(5.0);  // the virtual clock the frames are drawn on
  // Far back and level with the middle of the bolts' fall from height 50.
  UsePlane({0, 20, 120}, {0, 20, 0}, false);
  std::vector<uint8_t> before = Flight(1, 14.9f);
  EXPECT_EQ(Changed(Flight(1, 14.8f), before, 2), 0);  // nothing else moves with the clock
  EXPECT_GT(Changed(before, Flight(1, 15.0f), 40), 150);
  EXPECT_GT(Changed(before, Flight(1, 17.9f), 40), 150);
  // The third shot has none: the same rain as the second shot's before 15 s, and no more.
  EXPECT_EQ(Changed(before, Flight(2, 20.1f), 2), 0);
  EXPECT_EQ(Changed(before, Flight(2, 25.0f), 2), 0);
}

TEST_F(NightFlightLook, ArcsCrawlOverThePlaneInTheThirdShotFromTwentyAndAHalfSeconds) {
  ShowClock clock(5.0);  // the virtual clock the frames are drawn on
  UsePlane({0, 0, 30}, {0, 0, 0}, true);
  // The black hull fills the middle of the screen; arcs add orange light on it.
  auto orangeOnHull = [&](const std::vector<uint8_t>& frame) {
    int x0, y0, x1, y1;
    Project({-9, 9, -30}, width, height, &x0, &y0);
    Project({9, -9, -30}, width, height, &x1, &y1);
    long n = 0;
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) {
        const uint8_t* p = At(frame, x, y);
        n += p[0] > 4 && p[0] > p[2];
      }
    return n;
  };
  EXPECT_EQ(orangeOnHull(Flight(2, 20.45f)), 0);
  EXPECT_GT(orangeOnHull(Flight(2, 20.5f)), 20);
  EXPECT_GT(orangeOnHull(Flight(2, 28.0f)), 20);
  // The second shot, as late as it is not yet black, has none.
  EXPECT_EQ(orangeOnHull(Flight(1, 17.9f)), 0);
}

TEST_F(NightFlightLook, FireBurnsAtSixPlacesInTheThirdShotOnly) {
  ShowClock clock(5.0);  // the virtual clock the frames are drawn on
  // Looking along -Z at the fire's height from in front of the wing.
  const Vec3 eye{0, -7, 25};
  UsePlane(eye, {0, -7, 0}, false);
  FireParticles = new ParticleSystem(2000, nullptr, 5.0f, 200, 5.0f, -150.0f);
  FireParticles->texture = MakeTexture(32, 32, Dot);
  // The first frame with the fire starts its clock; the next one bears a flame at the
  // emitter, not yet moved.
  Flight(2, 20.1f);
  std::vector<uint8_t> fire = Flight(2, 20.2f);
  ASSERT_EQ(FireParticles->count, 1);
  std::vector<uint8_t> none = Flight(1, 14.9f);  // same rain, no fire
  // One flame at (12, -7, -18), seen from six camera places: at the six points below.
  const Vec3 places[6] = {{12, -7, -18}, {-12, -7, -18}, {-26, -7, -25},
                          {26, -7, -25}, {20, -7, -19},  {-20, -7, -19}};
  std::vector<int> xs;
  for (const Vec3& p : places) {
    int x, y;
    Project({p.x - eye.x, p.y - eye.y, p.z - eye.z}, width, height, &x, &y);
    SCOPED_TRACE(testing::Message() << "flame at x = " << p.x);
    EXPECT_GT(Luma(At(none, x, y)) - Luma(At(fire, x, y)), 120);
    xs.push_back(x);
  }
  // Six separate flames: between neighbours the picture is as it was.
  std::sort(xs.begin(), xs.end());
  int y = 0, x = 0;
  Project({0, 0, -45}, width, height, &x, &y);
  for (size_t i = 0; i + 1 < xs.size(); i++) {
    int mid = (xs[i] + xs[i + 1]) / 2;
    EXPECT_LT(std::abs(Luma(At(none, mid, y)) - Luma(At(fire, mid, y))), 10) << "between " << i;
  }
  // The second shot draws no fire.
  EXPECT_EQ(FireParticles->count, 1);
  EXPECT_EQ(Changed(none, Flight(1, 12.0f), 2), 0);
}

namespace {
// Clouds that vary across their width, so that their streaming shows.
Rgb Bands(int x, int) { return Rgb{60 + x * 3, 60 + x * 3, 60 + x * 3}; }
}  // namespace

TEST_F(NightFlightLook, CloudTubeSurroundsTheEyeAndStreamsPast) {
  ShowClock clock(5.0);  // the virtual clock the frames are drawn on
  SetSlot(1, MakeTexture(64, 8, Bands));
  UsePlane({0, 0, 30}, {0, 0, 0}, false);
  std::vector<uint8_t> at21 = Flight(2, 21.0f);
  // Clouds on every side of the screen.
  for (int qy : {1, 3})
    for (int qx : {1, 3}) {
      const uint8_t* p = At(at21, qx * width / 4, qy * height / 4);
      EXPECT_GT(Luma(p), 20) << qx << ", " << qy;
    }
  // The two layers stream at 1/6 and 1/2 of the picture a second: after 6 s both have
  // moved on by whole pictures, in between they have not.
  EXPECT_LT(Changed(at21, Flight(2, 27.0f), 3) + Changed(at21, Flight(2, 27.0f), 3, true), 200);
  EXPECT_GT(Changed(at21, Flight(2, 21.5f), 6) + Changed(at21, Flight(2, 21.5f), 6, true), width * height / 8);
  EXPECT_GT(Changed(at21, Flight(2, 24.0f), 6) + Changed(at21, Flight(2, 24.0f), 6, true), width * height / 8);
  // The tube turns with the eye but does not move with it.
  UsePlane({40, -10, 30}, {40, -10, 0}, false);
  EXPECT_LT(Changed(at21, Flight(2, 21.0f), 3) + Changed(at21, Flight(2, 21.0f), 3, true), 200);
}

// The show's running order, recognised by its pictures: the whole show is played from the
// baked data set, and a moment of each scene is compared with the same moment of that
// scene played on its own. Two scenes swapped, one skipped or one played twice put another
// scene's picture where the running order wants this one's.
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/settings.h"
#include "app/window.h"
#include "assets/archive.h"
#include "assets/manifest.h"
#include "effects/font.h"
#include "scenes/scenes.h"
#include "tests/support/show_support.h"
#include "timeline/demo_sequence.h"

namespace fs = std::filesystem;

namespace {

// The running order, each scene with how long its clock runs and a moment in its middle
// where its picture is its own.
struct Step {
  const char* name;
  void (*run)();
  double seconds;  // the night flight: 4 + 30 + 4 per change of camera + 12
  double look;     // seconds into the scene
};
const Step Order[] = {
    {"night flight", RunNightFlight, 54.0, 10.0}, {"jungle", RunJungleFlight, 52.0, 20.0},
    {"balls", RunSwellingBalls, 6.0, 3.0},        {"tunnel", RunTunnel, 12.0, 6.0},
    {"streamers", RunStreamers, 12.0, 6.0},       {"palace", RunPalace, 51.5, 20.0},
    {"bath", RunBathScene, 24.0, 8.0},            {"computer room", RunComputerRoom, 22.0, 10.0},
    {"scroll", RunScrollingPage, 35.0, 15.0},     {"credits", RunWaterCredits, 15.0, 6.0},
};
const int Steps = (int)(sizeof Order / sizeof Order[0]);
const double Fps = 2.0;

// A 16 by 12 picture of block means.
using Thumb = std::array<float, 16 * 12 * 3>;
Thumb Thumbnail(const std::vector<uint8_t>& rgba, int w, int h) {
  Thumb t{};
  std::array<int, 16 * 12> count{};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int cell = (y * 12 / h) * 16 + x * 16 / w;
      for (int c = 0; c < 3; c++) t[(size_t)cell * 3 + c] += rgba[((size_t)y * w + x) * 4 + c];
      count[(size_t)cell]++;
    }
  for (size_t i = 0; i < t.size(); i++) t[i] /= (float)std::max(1, count[i / 3]);
  return t;
}
float Distance(const Thumb& a, const Thumb& b) {
  float d = 0;
  for (size_t i = 0; i < a.size(); i++) d += std::fabs(a[i] - b[i]);
  return d / (float)a.size();
}

class ShowOrder : public ShowDirectoryTest {
 protected:
  // A small frame keeps the whole show cheap; tall enough for the cards' frame copy.
  static void SetUpTestSuite() {
    if (!PlatformHasContext()) {
      PlatformSetMessageBoxesHeadless(true);
      ASSERT_TRUE(PlatformOpenHeadless(400, 300)) << "no headless EGL context";
      LoadExtensions();
    }
    ScreenWidth = 400;
    ScreenHeight = 300;
  }
  void SetUp() override {
    HeadlessGL::SetUp();
    std::string archive = std::string(VELLUMAR_SHOW_DIR) + "/datas.vlo";
    if (!fs::exists(archive)) GTEST_SKIP() << "the show's data set is not baked";
    EnterShowDirectory("show_order");
    fs::copy_file(archive, "datas.vlo");
  }
};

}  // namespace

TEST_F(ShowOrder, EveryScenePlaysInItsPlaceInTheRunningOrder) {
  // Each scene on its own, after loading, in the running order (so each finds what the
  // scenes before it left), up to its moment.
  std::vector<Thumb> alone;
  {
    ShowClock loading(Fps);
    LoadAssets();
  }
  for (const Step& step : Order) {
    ShowClock clock(Fps);
    const uint64_t wanted = (uint64_t)std::lround(step.look * Fps);
    clock.onFrame = [&](uint64_t frame) {
      if (frame != wanted) return;
      alone.push_back(Thumbnail(Frame(), width, height));
      PressEscapeOnShowWindow();
    };
    step.run();
  }
  ASSERT_EQ(alone.size(), (size_t)Steps);
  ReleaseAssets();
  DeleteFont();

  // The whole show: the frames around each scene's moment, counted from the first frame
  // after the silent wait that ends loading.
  std::vector<std::vector<Thumb>> around(Steps);
  {
    ShowClock clock(Fps);
    double last = -1, start = -1;
    clock.onFrame = [&](uint64_t) {
      double now = clock.Seconds();
      if (start < 0 && last >= 0 && now - last > 3.0) start = now;
      last = now;
      if (start < 0) return;
      double at = start;
      for (int i = 0; i < Steps; i++) {
        // Each scene may end up to a frame after its clock runs out: the later scenes
        // may come a frame later for every scene before them.
        double late = now - (at + Order[i].look);
        if (late >= -1.0 && late <= 1.0 + i / Fps) {
          around[i].push_back(Thumbnail(Frame(), width, height));
        }
        at += Order[i].seconds;
      }
    };
    RunDemo();
  }

  for (int i = 0; i < Steps; i++) {
    SCOPED_TRACE(Order[i].name);
    ASSERT_FALSE(around[i].empty()) << "the show ended early";
    // The frame nearest to this scene's own picture...
    float best = 1e9f;
    const Thumb* seen = nullptr;
    for (const Thumb& t : around[i]) {
      float d = Distance(t, alone[i]);
      if (d < best) best = d, seen = &t;
    }
    EXPECT_LT(best, 12.0f);
    // ...is nearer to it than to any other scene's.
    float other = 1e9f;
    int nearest = 0;
    for (int j = 0; j < Steps; j++)
      if (j != i && Distance(*seen, alone[j]) < other) other = Distance(*seen, alone[j]), nearest = j;
    EXPECT_LT(best * 2, other) << "nearer to " << Order[nearest].name;
  }
}

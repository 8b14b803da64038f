// tests/support/test_support.cpp - the headless GL fixture and small helpers.
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "app/window.h"
#include "platform/platform.h"

// Opens the context only when none exists yet, so every suite of the test program reuses the first
// one. Message boxes are made headless before opening so that a failure report cannot block on a
// window. Extensions are loaded only after the context exists.
void HeadlessGL::SetUpTestSuite() {
  if (!PlatformHasContext()) {
    PlatformSetMessageBoxesHeadless(true);
    ASSERT_TRUE(PlatformOpenHeadless(1024, 768)) << "no headless EGL context";
    LoadExtensions();
  }
}

// The assertion ends the test at once if the suite setup could not open a context. The frame size
// comes from the platform, so width, height and the projection match the frame that Pixel and
// Frame read.
void HeadlessGL::SetUp() {
  ASSERT_TRUE(PlatformHasContext());
  PlatformFrameSize(&width, &height);
  // The show's initial state, as InitGL leaves it.
  while (glGetError() != GL_NO_ERROR) {
  }
  // The loop above drains error flags left by an earlier test, so a test that checks glGetError
  // sees only its own errors. The calls below then undo any blending, fog, lighting, culling,
  // masks, colour or binding that test changed.
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBlendFunc(GL_ONE, GL_ZERO);
  SetProjection(width, height);
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_TEXTURE_2D);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  // Clearing last gives every test a black frame with depth 1 everywhere, from the clear values
  // set just above.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The size outputs are discarded because width and height already hold the frame size from SetUp.
std::vector<uint8_t> HeadlessGL::Frame() {
  int w, h;
  return PlatformReadFrame(&w, &h);
}

// GL reads rows from the bottom, so a row counted from the top becomes height - 1 - y; with height
// 768, y = 0 reads GL row 767. Pack alignment 1 is set for the single-pixel read and then
// restored. The buffer starts at zero and alpha is dropped.
Rgb HeadlessGL::Pixel(int x, int y) {
  uint8_t p[4] = {0, 0, 0, 0};
  GLint pack;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  return Rgb{p[0], p[1], p[2]};
}

// Rows are packed tightly, with the callback's row 0 uploaded first. Unpack alignment 1 is needed
// because a row of w * 3 bytes is a multiple of 4 only when w is. Channel values are narrowed to
// uint8_t, so anything outside 0 to 255 wraps modulo 256.
uint32_t MakeTexture(int w, int h, Rgb (*colour)(int x, int y)) {
  std::vector<uint8_t> pixels((size_t)w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Rgb c = colour(x, y);
      uint8_t* p = &pixels[((size_t)y * w + x) * 3];
      p[0] = (uint8_t)c.r;
      p[1] = (uint8_t)c.g;
      p[2] = (uint8_t)c.b;
    }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

// The error_code overloads keep a failed removal or creation from throwing, and the path is
// returned either way. Two callers that pass the same name wipe each other's directory.
std::string FreshDirectory(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(TEST_SUPPORT_BINARY_DIR) / "scratch" / name;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  return dir.string();
}

namespace {
// Only one CapturedMessages receives messages at a time. The most recently constructed one takes
// this pointer, and destroying any of them clears it.
CapturedMessages* capture = nullptr;
void CaptureBox(const char* caption, const char* text, void*) {
  if (capture) capture->boxes.push_back(std::string(caption) + ": " + text);
}
void CaptureLog(LogLevel, const char* tag, const char* text, void*) {
  if (capture) capture->logs.push_back(std::string(tag) + ": " + text);
}
}  // namespace

CapturedMessages::CapturedMessages() {
  capture = this;
  PlatformSetMessageBoxesHeadless(true);
  PlatformSetMessageBoxHook(CaptureBox, nullptr);
  SetLogSink(CaptureLog, nullptr);
}

CapturedMessages::~CapturedMessages() {
  capture = nullptr;
  PlatformSetMessageBoxHook(nullptr, nullptr);
  SetLogSink(nullptr, nullptr);
}

// Seven levels are built, with sides 64, 32, 16, 8, 4, 2 and 1. The chain runs down to 1 by 1 so
// the texture is complete for the mipmapped minifying filter. Red rises by 10 and green falls by 9
// per level; at level 6, texel (0, 0) is 60, 16, 20. The texture is left bound.
uint32_t MakeTintedLevelsTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int level = 0, side = 64; side >= 1; level++, side /= 2) {
    std::vector<uint8_t> texels((size_t)side * (size_t)side * 3);
    for (int i = 0; i < side * side; i++) {
      int x = i % side, y = i / side;
      texels[(size_t)i * 3] = (uint8_t)(10 * level + (x * 7 + y * 3) % 60);
      texels[(size_t)i * 3 + 1] = (uint8_t)(70 - 9 * level + (x * y) % 30);
      texels[(size_t)i * 3 + 2] = (uint8_t)(20 + 2 * ((x ^ y) % 40));
    }
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 texels.data());
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return texture;
}

// The levels are restored before the frames are compared. A size mismatch yields 256, which is
// above any real channel difference of at most 255.
int LargestDifferenceFromMipmapped(uint32_t* levels, int count,
                                   const std::function<std::vector<uint8_t>()>& draw,
                                   std::vector<uint8_t>* mipmapped) {
  std::vector<uint8_t> byLevel = draw();
  std::vector<uint32_t> saved(levels, levels + count);
  std::fill(levels, levels + count, 0u);
  std::vector<uint8_t> plain = draw();
  std::copy(saved.begin(), saved.end(), levels);
  int largest = byLevel.size() == plain.size() ? 0 : 256;
  for (size_t i = 0; i < byLevel.size() && i < plain.size(); i++)
    largest = std::max(largest, std::abs((int)byLevel[i] - (int)plain[i]));
  if (mipmapped) *mipmapped = std::move(plain);
  return largest;
}

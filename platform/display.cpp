// platform/display.cpp - the show window, its GL context and the off-screen frame.
//
// The show draws into a frame of its own size (1024 by 768): a framebuffer object with a
// colour and a depth renderbuffer, bound for all of the show's drawing, so that frame
// copies and screenshots read exactly that frame. Presenting blits it, scaled with its
// aspect kept, onto the desktop-sized window and swaps. The desktop's mode is never
// changed. The headless backend makes the same frame in an EGL context on Mesa's
// surfaceless platform; there presenting hands the frame to a hook instead.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "platform/internal.h"

namespace {
// The backend chosen by PlatformSelectBackend. It decides where GL names are looked up, whether
// SDL is touched and whether presenting puts anything on a window.
PlatformBackend backend = BackendWindowed;
// The headless frame size asked for. A value of 0 makes PlatformDesktopMode and
// PlatformCreateContext fall back to 1024 by 768.
int headlessWidth = 0, headlessHeight = 0;
// Set once SDL's video subsystem has started, and cleared by PlatformShutdownWindows after it
// quits the subsystem, so a later PlatformEnsureVideo starts it again.
bool videoStarted = false;

// The frame and the functions that reach it (GL 3.0 names first, then the EXT ones).
struct FrameFunctions {
  // LoadFrameFunctions fills these from the current backend's loader. CreateFrame goes on only if
  // every one but blitFramebuffer was found.
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
} fb;

// The GL names of the off-screen frame and its two renderbuffers. 0 means none exists, which
// DestroyFrame and PlatformDestroyContext test before deleting.
GLuint frameBuffer = 0, colourBuffer = 0, depthBuffer = 0;
// Set before any context exists, by the show window or the headless open. CreateFrame, the blit,
// the read-back and PlatformClientSize all read it.
int frameWidth = 0, frameHeight = 0;
// True only once both the context and a complete frame exist. A second PlatformCreateContext then
// returns ContextReady at once.
bool haveContext = false;
// Counts every PlatformPresent, whether it is quiet or shown or neither.
uint64_t presents = 0;
PresentHook presentHook = nullptr;
void* presentUser = nullptr;

// Windowed backend.
PlatformWindow showWindow = PlatformNoWindow;
// PlatformSetShowWindowed sets these; they are read only when the next show window is made.
bool showWindowed = false;  // an ordinary window instead of full screen (tools)
int windowedWidth = 0, windowedHeight = 0;
SDL_GLContext sdlContext = nullptr;

// Headless backend.
EGLDisplay eglDisplay = EGL_NO_DISPLAY;
EGLContext eglContext = EGL_NO_CONTEXT;

// Entry points come from EGL on the headless backend and from SDL otherwise, so the lookup follows
// whichever backend made the context.
void* Lookup(const char* name) {
  if (backend == BackendHeadless) return (void*)eglGetProcAddress(name);
  return SDL_GL_GetProcAddress(name);
}

// Tries the core name first and the EXT name only when the loader returns null. The slot ends null
// only if neither is found; for example, a null glGenFramebuffers falls through to
// glGenFramebuffersEXT.
template <typename T>
bool Load(T* slot, const char* core, const char* ext) {
  *slot = (T)Lookup(core);
  if (!*slot) *slot = (T)Lookup(ext);
  return *slot != nullptr;
}

// Every Load runs even after one fails, because &= always evaluates its right side. ok ends false
// if any of the nine required functions is missing.
bool LoadFrameFunctions() {
  bool ok = true;
  ok &= Load(&fb.genFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT");
  ok &= Load(&fb.deleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT");
  ok &= Load(&fb.bindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT");
  ok &= Load(&fb.framebufferRenderbuffer, "glFramebufferRenderbuffer",
             "glFramebufferRenderbufferEXT");
  ok &= Load(&fb.checkFramebufferStatus, "glCheckFramebufferStatus",
             "glCheckFramebufferStatusEXT");
  ok &= Load(&fb.genRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT");
  ok &= Load(&fb.deleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
  ok &= Load(&fb.bindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT");
  ok &= Load(&fb.renderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
  // The blit is needed only to present onto a window.
  Load(&fb.blitFramebuffer, "glBlitFramebuffer", "glBlitFramebufferEXT");
  // A missing blit does not fail the frame. ShowFrame then clears the window black without copying
  // the frame onto it.
  return ok;
}

// The frame is left bound to GL_FRAMEBUFFER, so all later drawing goes into it. If it is
// incomplete, its objects stay for PlatformCreateContext to delete through PlatformDestroyContext.
bool CreateFrame(int width, int height, const PixelFormatRequest& format) {
  if (!LoadFrameFunctions()) {
    LogError("platform", "the driver has no framebuffer objects");
    return false;
  }
  fb.genFramebuffers(1, &frameBuffer);
  fb.bindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
  fb.genRenderbuffers(1, &colourBuffer);
  fb.bindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
  fb.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  fb.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
  fb.genRenderbuffers(1, &depthBuffer);
  fb.bindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  // When any stencil bits are asked for, one packed depth-stencil renderbuffer serves both
  // attachments; otherwise the buffer is depth only. For example, PlatformOpenHeadless asks for
  // 32/24/0 and so gets GL_DEPTH_COMPONENT24.
  bool stencil = format.stencilBits > 0;
  // At least the depth asked for; 24 bits is what every driver offers.
  fb.renderbufferStorage(GL_RENDERBUFFER, stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24,
                         width, height);
  fb.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  // The same depthBuffer name is attached a second time, as stencil, because the packed format
  // holds both.
  if (stencil)
    fb.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  GLenum status = fb.checkFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    LogError("platform", "the off-screen frame is incomplete (0x%x)", status);
    return false;
  }
  // The size is recorded only once the frame is complete.
  frameWidth = width;
  frameHeight = height;
  // The frame starts at its own size, cleared to transparent black with its depth cleared, so a
  // read-back before the first draw gives all-zero pixels.
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return true;
}

// Unbinds the frame before deleting it. The names are reset to 0, so a second call returns at
// once.
void DestroyFrame() {
  if (!frameBuffer) return;
  fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
  fb.deleteFramebuffers(1, &frameBuffer);
  fb.deleteRenderbuffers(1, &colourBuffer);
  fb.deleteRenderbuffers(1, &depthBuffer);
  frameBuffer = colourBuffer = depthBuffer = 0;
}

bool CreateHeadlessContext() {
  auto getPlatformDisplay =
      (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  // Without the EXT entry point, no surfaceless display is asked for and the check below fails.
  if (getPlatformDisplay)
    eglDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (eglDisplay == EGL_NO_DISPLAY) {
    LogError("platform", "no surfaceless EGL display (Mesa's EGL is needed)");
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(eglDisplay, &major, &minor)) {
    LogError("platform", "eglInitialize failed (0x%x)", eglGetError());
    // Reset so that DestroyHeadlessContext, which returns early on EGL_NO_DISPLAY, never
    // terminates a display that failed to initialize.
    eglDisplay = EGL_NO_DISPLAY;
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    LogError("platform", "EGL has no desktop OpenGL");
    return false;
  }
  // No config and no surface: the show draws only into its framebuffer object.
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  // The compatibility profile is asked for because the show's own drawing uses OpenGL 1.1 calls.
  eglContext = eglCreateContext(eglDisplay, (EGLConfig)0, EGL_NO_CONTEXT, attributes);
  if (eglContext == EGL_NO_CONTEXT) {
    LogError("platform", "eglCreateContext failed (0x%x)", eglGetError());
    return false;
  }
  // The context must be current before CreateFrame can look up and call GL functions. On failure
  // the context is destroyed here, and the display is left for DestroyHeadlessContext.
  if (!eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext)) {
    LogError("platform", "eglMakeCurrent failed (0x%x)", eglGetError());
    eglDestroyContext(eglDisplay, eglContext);
    eglContext = EGL_NO_CONTEXT;
    return false;
  }
  return true;
}

void DestroyHeadlessContext() {
  if (eglDisplay == EGL_NO_DISPLAY) return;
  // The context is released from the thread before it is destroyed, and the display is terminated
  // last.
  eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (eglContext != EGL_NO_CONTEXT) eglDestroyContext(eglDisplay, eglContext);
  eglContext = EGL_NO_CONTEXT;
  eglTerminate(eglDisplay);
  eglDisplay = EGL_NO_DISPLAY;
}

// The largest rectangle of the frame's aspect that fits the window, centred.
void FitRect(int winW, int winH, int* x, int* y, int* w, int* h) {
  // Compares the aspects by cross-multiplying in long, with no rounding. For a 1024x768 frame in a
  // 1920x1080 window, 1474560 > 1105920, so h=1080, w=1440, x=240, y=0. In a 1280x1024 window the
  // else branch gives w=1280, h=960, y=32.
  if ((long)winW * frameHeight > (long)winH * frameWidth) {
    *h = winH;
    *w = (int)((long)winH * frameWidth / frameHeight);
  } else {
    *w = winW;
    *h = (int)((long)winW * frameHeight / frameWidth);
  }
  *x = (winW - *w) / 2;
  *y = (winH - *h) / 2;
}
}  // namespace

// Starts SDL video once; later calls return true without touching SDL. Turning off
// minimize-on-focus-loss keeps the full-screen show visible when another window takes focus.
bool PlatformEnsureVideo() {
  if (videoStarted) return true;
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // SDL drops a click that arrives within a few milliseconds of the window taking focus; a
  // dialog's button must answer the click that activates its window.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // videoStarted stays false on failure, so the next call tries again.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    LogError("platform", "no video: %s", SDL_GetError());
    return false;
  }
  videoStarted = true;
  return true;
}
bool PlatformVideoStarted() { return videoStarted; }

// Only records the choice. It takes effect at the next window or context creation, and the size is
// read only by the headless paths.
void PlatformSelectBackend(PlatformBackend chosen, int width, int height) {
  backend = chosen;
  headlessWidth = width;
  headlessHeight = height;
}
PlatformBackend PlatformCurrentBackend() { return backend; }

// Headless answers without SDL. Windowed reads display 0's desktop mode, starting video first if
// needed.
bool PlatformDesktopMode(int* width, int* height) {
  if (backend == BackendHeadless) {
    *width = headlessWidth > 0 ? headlessWidth : 1024;
    *height = headlessHeight > 0 ? headlessHeight : 768;
    return true;
  }
  if (!PlatformEnsureVideo()) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
    LogWarn("platform", "desktop mode unreadable: %s", SDL_GetError());
    return false;
  }
  *width = mode.w;
  *height = mode.h;
  return true;
}

// Headless succeeds without a window system; windowed needs video and at least one display.
bool PlatformPrepareFullscreen() {
  if (backend == BackendHeadless) return true;
  if (!PlatformEnsureVideo()) return false;
  return SDL_GetNumVideoDisplays() > 0;
}

// Records the frame size on both backends. Headless registers a virtual entry with no SDL window,
// and PlatformCreateContext must follow with the returned window.
PlatformWindow PlatformCreateShowWindow(const char* title, int width, int height,
                                        const PixelFormatRequest& format, const uint8_t* icon,
                                        size_t iconSize) {
  // A zero or negative size makes no window and leaves the frame size as it was.
  if (width <= 0 || height <= 0) return PlatformNoWindow;
  frameWidth = width;
  frameHeight = height;
  if (backend == BackendHeadless) {
    showWindow = RegisterWindow(WindowKindVirtual, nullptr);
    return showWindow;
  }
  if (!PlatformEnsureVideo()) return PlatformNoWindow;
  // The window's own buffers only receive the scaled frame; the depth buffer the show
  // asks for belongs to the off-screen frame.
  int channel = format.colorBits >= 24 ? 8 : 5;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doubleBuffer ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  // The window covers the whole desktop from the start, so that it does so even where no
  // window manager acts on the full-screen request.
  SDL_Rect bounds = {0, 0, width, height};
  SDL_GetDisplayBounds(0, &bounds);
  SDL_Window* sdl = nullptr;
  // The size comes from PlatformSetShowWindowed, or from the frame where that size is 0 or less.
  if (showWindowed) {
    sdl = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                           windowedWidth > 0 ? windowedWidth : width,
                           windowedHeight > 0 ? windowedHeight : height,
                           SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  } else {
    sdl = SDL_CreateWindow(
        title, bounds.x, bounds.y, bounds.w, bounds.h,
        SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
  }
  if (!sdl) {
    LogError("platform", "no full-screen window: %s", SDL_GetError());
    return PlatformNoWindow;
  }
  // An icon that does not decode leaves the window's default icon. The decoded surface is freed
  // right after SDL_SetWindowIcon.
  if (SDL_Surface* s = DecodeIcon(icon, iconSize)) {
    SDL_SetWindowIcon(sdl, s);
    SDL_FreeSurface(s);
  }
  showWindow = RegisterWindow(WindowKindShow, sdl);
  // If the registry has no free entry, the SDL window is destroyed rather than kept without a
  // handle.
  if (!showWindow) SDL_DestroyWindow(sdl);
  return showWindow;
}

void PlatformSetShowWindowed(bool windowed, int width, int height) {
  showWindowed = windowed;
  windowedWidth = width;
  windowedHeight = height;
}

// Does nothing for a virtual window or an unknown handle.
void PlatformFocusWindow(PlatformWindow window) {
  WindowRecord* w = FindWindow(window);
  if (w && w->sdl) {
    SDL_RaiseWindow(w->sdl);
    SDL_SetWindowInputFocus(w->sdl);
  }
}

// The window argument is not used: every window reports the frame's size, so show code draws at
// the frame's size rather than the desktop-sized window's.
void PlatformClientSize(PlatformWindow, int* width, int* height) {
  *width = frameWidth;
  *height = frameHeight;
}

// Does nothing until video has started, so headless runs never reach SDL.
void PlatformShowCursor(bool shown) {
  if (videoStarted) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

// Headless fills in a size when none is set and makes the EGL context; windowed needs the window's
// SDL handle. Either way the frame is then built in the current context.
ContextStatus PlatformCreateContext(PlatformWindow window, const PixelFormatRequest& format) {
  if (haveContext) return ContextReady;
  if (backend == BackendHeadless) {
    if (frameWidth <= 0 || frameHeight <= 0) {
      frameWidth = headlessWidth > 0 ? headlessWidth : 1024;
      frameHeight = headlessHeight > 0 ? headlessHeight : 768;
    }
    if (!CreateHeadlessContext()) return ContextNoFormat;
  } else {
    WindowRecord* w = FindWindow(window);
    if (!w || !w->sdl) return ContextNoFormat;
    sdlContext = SDL_GL_CreateContext(w->sdl);
    if (!sdlContext) {
      LogError("platform", "no GL context: %s", SDL_GetError());
      return ContextNoFormat;
    }
    if (SDL_GL_MakeCurrent(w->sdl, sdlContext) != 0) {
      LogError("platform", "cannot make the context current: %s", SDL_GetError());
      SDL_GL_DeleteContext(sdlContext);
      sdlContext = nullptr;
      return ContextCannotSet;
    }
  }
  // Runs only after the context is current, because the frame's lookups and GL calls need one. If
  // it fails, everything made so far is torn down.
  if (!CreateFrame(frameWidth, frameHeight, format)) {
    PlatformDestroyContext();
    return ContextCannotSet;
  }
  haveContext = true;
  return ContextReady;
}

// Works after a partial creation: it deletes only what exists, and haveContext ends false either
// way. The frame is deleted while its context is still current.
void PlatformDestroyContext() {
  if (frameBuffer) DestroyFrame();
  if (backend == BackendHeadless) {
    DestroyHeadlessContext();
  } else if (sdlContext) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(sdlContext);
    sdlContext = nullptr;
  }
  haveContext = false;
}

bool PlatformHasContext() { return haveContext; }

// Returns null before a context exists or for a null name. Otherwise it does the same backend
// lookup as the frame functions.
void* PlatformGetProcAddress(const char* name) {
  if (!haveContext || !name) return nullptr;
  return Lookup(name);
}

namespace {
// Set by tools through PlatformSetPresentQuiet and read only by PlatformPresent.
bool presentQuiet = false;
OverlayHook overlayHook = nullptr;
void* overlayUser = nullptr;

// Scales the frame onto the show window and swaps. False where there is no window to
// show it on (headless).
bool ShowFrame() {
  WindowRecord* w = FindWindow(showWindow);
  // Returns false on the headless backend, before a context exists, or without an SDL window.
  // PlatformPresent then flushes instead.
  if (!haveContext || backend == BackendHeadless || !w || !w->sdl) return false;
  int winW = 0, winH = 0;
  // The drawable size is in pixels, which can differ from the window's size; the fit is computed
  // in those pixels.
  SDL_GL_GetDrawableSize(w->sdl, &winW, &winH);
  int x, y, rw, rh;
  FitRect(winW, winH, &x, &y, &rw, &rh);
  // The blit and the clear of the window obey the scissor test and the colour mask; the
  // show's own settings of both come back afterwards.
  GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Reads from the frame and draws to the window's default framebuffer, so the clear below touches
  // only the window.
  fb.bindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer);
  fb.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glClearColor(0, 0, 0, 1);
  // Clearing the whole window to opaque black makes the bars. The blit then fills the fitted
  // rectangle, scaled with linear filtering.
  glClear(GL_COLOR_BUFFER_BIT);
  if (fb.blitFramebuffer)
    fb.blitFramebuffer(0, 0, frameWidth, frameHeight, x, y, x + rw, y + rh, GL_COLOR_BUFFER_BIT,
                       GL_LINEAR);
  // The hook runs with the default framebuffer bound for reading and drawing, after the blit and
  // before the swap.
  if (overlayHook) {
    fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
    overlayHook(winW, winH, overlayUser);
  }
  SDL_GL_SwapWindow(w->sdl);
  // Rebinding the frame makes the show's next drawing go into it again. The saved clear colour,
  // mask and scissor then come back.
  fb.bindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  return true;
}
}  // namespace

// The count and the clock note come first, so they happen even when the present is quiet. The
// present hook comes last and runs on every backend.
void PlatformPresent() {
  presents++;
  ClockNotePresent();
  // The flush happens only when ShowFrame returned false and a context exists. A quiet present
  // neither shows nor flushes.
  if (!presentQuiet && !ShowFrame() && haveContext) glFlush();
  if (presentHook) presentHook(presentUser);
}

void PlatformSetPresentQuiet(bool quiet) { presentQuiet = quiet; }
bool PlatformPresentQuiet() { return presentQuiet; }
// Shows the frame as last drawn, without counting it or calling the present hook.
void PlatformShowAgain() { ShowFrame(); }
void PlatformSetOverlayHook(OverlayHook hook, void* user) {
  overlayHook = hook;
  overlayUser = user;
}

void PlatformSetWindowTitle(const char* title) {
  WindowRecord* w = FindWindow(showWindow);
  if (w && w->sdl && title) SDL_SetWindowTitle(w->sdl, title);
}

void PlatformSetWindowFullscreen(bool fullscreen) {
  WindowRecord* w = FindWindow(showWindow);
  // A failure is only logged as a warning; nothing is returned to the caller.
  if (w && w->sdl && SDL_SetWindowFullscreen(w->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    LogWarn("platform", "full screen %s: %s", fullscreen ? "on" : "off", SDL_GetError());
}

void PlatformSetWindowSize(int width, int height) {
  WindowRecord* w = FindWindow(showWindow);
  // Non-positive sizes are ignored.
  if (w && w->sdl && width > 0 && height > 0) SDL_SetWindowSize(w->sdl, width, height);
}

uint64_t PlatformPresentCount() { return presents; }

void PlatformSetPresentHook(PresentHook hook, void* user) {
  presentHook = hook;
  presentUser = user;
}

void PlatformFrameSize(int* width, int* height) {
  *width = frameWidth;
  *height = frameHeight;
}

// Reads the frame itself, so letterbox bars and overlay drawing never appear in it. A 1024x768
// frame fills 3145728 bytes.
bool PlatformReadFrameRows(std::vector<uint8_t>* rows, int* width, int* height) {
  *width = *height = 0;
  if (!haveContext) return false;
  int w = frameWidth, h = frameHeight;
  rows->resize((size_t)w * 4 * h);
  GLint pack = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  // Alignment 1 makes each row exactly width*4 bytes with no padding. The caller's alignment is
  // restored right after the read.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Only the read binding changes; the draw binding stays on the frame.
  fb.bindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows->data());
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  *width = w;
  *height = h;
  return true;
}

std::vector<uint8_t> PlatformReadFrame(int* width, int* height) {
  // Frames read often are read into rows kept between calls, and the picture is built
  // row by row without first being cleared.
  static std::vector<uint8_t> rows;
  if (!PlatformReadFrameRows(&rows, width, height)) return {};
  // For a height of 768, the first row copied is y=767, bytes 767*rowBytes up to 768*rowBytes.
  size_t rowBytes = (size_t)*width * 4;
  // GL's rows run from the bottom; pictures run from the top.
  std::vector<uint8_t> frame;
  frame.reserve(rows.size());
  for (int y = *height - 1; y >= 0; y--)
    frame.insert(frame.end(), rows.begin() + (ptrdiff_t)(rowBytes * y),
                 rows.begin() + (ptrdiff_t)(rowBytes * (y + 1)));
  return frame;
}

// The context and frame go before the window they were made for, and the window before the video
// subsystem. The cursor is shown again before SDL video quits.
void PlatformShutdownWindows() {
  if (haveContext) PlatformDestroyContext();
  if (WindowRecord* w = FindWindow(showWindow)) {
    if (w->sdl) SDL_DestroyWindow(w->sdl);
    ReleaseWindow(showWindow);
  }
  showWindow = PlatformNoWindow;
  if (videoStarted) {
    SDL_ShowCursor(SDL_ENABLE);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted = false;
  }
}

// Requests 32 colour bits, 24 depth bits, no stencil and double buffering. An open context of the
// same size is kept; one of another size is closed and reopened.
bool PlatformOpenHeadless(int width, int height) {
  PlatformSelectBackend(BackendHeadless, width, height);
  const PixelFormatRequest format = {32, 24, 0, true};
  if (haveContext) {
    if (frameWidth == width && frameHeight == height) return true;
    PlatformCloseHeadless();
    PlatformSelectBackend(BackendHeadless, width, height);
  }
  // Keeps a window already registered, or else registers a virtual one.
  if (!showWindow) showWindow = RegisterWindow(WindowKindVirtual, nullptr);
  frameWidth = width;
  frameHeight = height;
  // Only ContextReady counts as success.
  return PlatformCreateContext(showWindow, format) == ContextReady;
}

// Releases the context first, then the virtual window. The backend stays headless.
void PlatformCloseHeadless() {
  if (haveContext) PlatformDestroyContext();
  if (showWindow) ReleaseWindow(showWindow);
  showWindow = PlatformNoWindow;
}

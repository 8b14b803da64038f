// tools/render/options.cpp - parsing and checking the renderer's command line.
#include "tools/render/options.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "scenes/scenes.h"
#include "tools/render/option_parse.h"

// Turns the renderer's command line into a RenderOptions, then checks that the options go
// together. ParseRenderOptions walks argv once: bare switches set flags, and each valued option
// takes the next argument and checks its range on the spot. Check then runs over the finished
// options, so the order of the flags on the command line does not matter for the rules between
// them. Every fault goes through Bad, which writes the message with the help hint and returns
// false; the `ok = test || Bad(...)` pattern reports a fault only when the test fails and leaves
// ok false.
const char* const RenderUsage =
    "usage: vellumar2-render [options]\n"
    "       vellumar2-render --preview FILE.3ds [preview options]   (--preview --help)\n"
    "\n"
    "Plays the show headless on a virtual clock (every frame lands on time) from the\n"
    "show's directory and captures it. Output (at least one, except with --window):\n"
    "  --out DIR            every frame as DIR/frame-000123.png (created if missing)\n"
    "  --at T[,T...]        with --out: only the frames at these times (seconds, counted\n"
    "                       as --from counts them, from --from up to --to); the run\n"
    "                       ends after the last of them\n"
    "  --video FILE.mp4     H.264 video with the show's music (needs the ffmpeg command)\n"
    "  --contact-sheet FILE.png  one labelled thumbnail every --every seconds\n"
    "  --every N            seconds between thumbnails (default 5)\n"
    "  --bench              render as fast as possible, write nothing, print frame times\n"
    "                       per scene and for the show, and the loading time by group\n"
    "  --json FILE          with --bench: the same figures as JSON\n"
    "  --frames FILE.csv    with --bench: a line per frame (frame, show second, scene,\n"
    "                       scene second, ms, processor ms of all threads)\n"
    "  --census             with --bench: finish the GL work after each part of the\n"
    "                       frame (clear, sky, meshes, models, particles, lines, sprites,\n"
    "                       fades, frame copy) and print each scene's ms per part, then\n"
    "                       in full-screen layers: ms over the floor's textured quad,\n"
    "                       and fragments drawn (occlusion queries) over the pixels\n"
    "  --window             watch the show at real time with its music in a resizable\n"
    "                       window (the picture letterboxed). Keys: Space pause/resume,\n"
    "                       . one frame on (paused), Left/Right 5 s back/on (with Shift\n"
    "                       1 s), Page Up/Down start of the previous/next scene, Home\n"
    "                       start of the first scene, F full screen, Tab frame times,\n"
    "                       Escape or closing ends it\n"
    "  --loop               with --window: start again from the first scene at the end\n"
    "  --keys SCRIPT        with --window, for tests: key presses at player ticks (a tick\n"
    "                       is a frame shown or, paused, a frame's time), like\n"
    "                       60:space,120:space,130:shift+right; keys: space . left right\n"
    "                       shift+left shift+right pgup pgdn home f tab escape; actions:\n"
    "                       shot (the frame on show to --shots DIR/frame-000123.png,\n"
    "                       numbered as --out numbers it), music (print the music's place),\n"
    "                       size=WxH (the window's size)\n"
    "  --shots DIR          where the script's shots go (created if missing)\n"
    "What and how:\n"
    "  --fps N              frames per second of show time, 1 to 240 (default 60)\n"
    "  --size WxH           frame size, 4:3, from 320x240 to 7680x5760 (default 1024x768);\n"
    "                       a video's sides are even: a width that is a multiple of 8,\n"
    "                       or --pad\n"
    "  --pad WxH            with --video: centre the picture on black in a WxH video\n"
    "                       (both even)\n"
    "  --scene NAME         load, then play only this scene; NAME is one of\n"
    "                       night-flight jungle balls tunnel streamers palace bath\n"
    "                       computer scroll credits\n"
    "  --from S, --to S     seconds of the show (or of the scene): frames before S are\n"
    "                       played but not written (the window opens at S; with --bench\n"
    "                       they are computed, not drawn); the run ends after --to\n"
    "  --quiet              no progress line (it is shown only on a terminal anyway)\n"
    "  --help               this text\n"
    "Times: second 0 of the show is its first loading frame. The loading screen takes\n"
    "about 4 s (its 15 steps each end on a frame: a little longer at a low --fps), then\n"
    "the first track starts while the last loading frame stays up for 4 s, then the\n"
    "first scene begins (near 7.9 s at 60 fps). With --scene, second 0 is the scene's\n"
    "first frame (after the loading and the wait). The \"music:\" lines printed after a\n"
    "run give the tracks heard in the same seconds.\n"
    "Exit status: 0 done, 1 a file or the GL context failed, 2 bad options.\n";

// Same order as the Scenes table: SceneIndex returns a position in this array, and main uses it
// directly as an index into Scenes.
const char* const SceneNames[SceneCount] = {"night-flight", "jungle", "balls",  "tunnel",
                                            "streamers",    "palace", "bath",   "computer",
                                            "scroll",       "credits"};

int SceneIndex(const char* name) {
  for (int i = 0; i < SceneCount; i++)
    if (strcmp(SceneNames[i], name) == 0) return i;
  // Falls back to the table's own scene names; the pointer difference from the start of Scenes
  // gives the same index as the loop above would.
  const SceneEntry* entry = FindSceneEntry(name);
  return entry ? (int)(entry - Scenes) : -1;
}

namespace {
const char* const HelpHint = "(vellumar2-render --help lists the options)\n";

// The format attribute lets the compiler check each call's arguments against its printf-style
// format string.
bool Bad(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Bad(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OptionFaultList(HelpHint, format, args);
  va_end(args);
  return false;
}

// Splits "0.5,2,10" at commas and appends each time to `out`, so a repeated --at adds to the
// earlier list. Any item that ParseNumber rejects, or that is negative, fails the whole list, and
// the values before it stay appended; the caller then stops with ParseBad anyway.
bool TimeList(const char* text, std::vector<double>* out) {
  std::string list = text;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    // With no comma left, npos as the length takes the rest of the string; otherwise the length
    // runs up to the comma.
    std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
    double t = 0;
    if (!ParseNumber(item.c_str(), &t) || t < 0) return false;
    out->push_back(t);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool Check(RenderOptions* o, bool everyGiven) {
  // True when some option writes a file, which is what --bench and --window may not be combined
  // with.
  bool capture = !o->outDir.empty() || !o->video.empty() || !o->contactSheet.empty();
  if (!capture && !o->bench && !o->window)
    return Bad("nothing to do: give --out, --video, --contact-sheet, --bench or --window");
  if (o->window && (capture || o->bench))
    return Bad("--window plays at real time: it does not go with --out, --video, "
               "--contact-sheet or --bench");
  if (!o->window && (o->loop || !o->keys.empty() || !o->shots.empty()))
    return Bad("--loop, --keys and --shots go with --window");
  if (o->bench && capture)
    return Bad("--bench writes no frames: it does not go with --out, --video or "
               "--contact-sheet");
  if (!o->json.empty() && !o->bench) return Bad("--json goes with --bench");
  if (!o->framesCsv.empty() && !o->bench) return Bad("--frames goes with --bench");
  if (o->census && !o->bench) return Bad("--census goes with --bench");
  if (!o->at.empty() && o->outDir.empty()) return Bad("--at goes with --out");
  if (everyGiven && o->contactSheet.empty()) return Bad("--every goes with --contact-sheet");
  if (o->padWidth && o->video.empty()) return Bad("--pad goes with --video");
  // A nonzero padWidth always comes with a nonzero padHeight, because --pad only parses when both
  // sides are above 0.
  if (o->padWidth && (o->padWidth < o->width || o->padHeight < o->height))
    return Bad("--pad %dx%d is smaller than the frame (%dx%d)", o->padWidth, o->padHeight,
               o->width, o->height);
  // H.264 stores colour at half the resolution in both directions: the video's sides
  // must be even. A 4:3 width that is not a multiple of 8 gives an odd height.
  if (!o->video.empty() && !o->padWidth && o->height % 2)
    return Bad("--video needs an even height: %dx%d has an odd one (take a width that is a "
               "multiple of 8, like 1024x768, or --pad onto an even size)",
               o->width, o->height);
  // A negative toSeconds is the default and means no end, so it is exempt from this test.
  if (o->toSeconds >= 0 && o->toSeconds <= o->fromSeconds)
    return Bad("--to (%g) must come after --from (%g)", o->toSeconds, o->fromSeconds);
  // A time outside the written frames would silently give no picture. Compared as the
  // capture compares them: in frames.
  for (double t : o->at) {
    // Rounded to frames as the capture rounds them. Example at 60 fps with --from 1: from is frame
    // 60; --at 0.99 gives lround(59.4) = 59 and is rejected, while --at 0.995 gives lround(59.7) =
    // 60 and is kept, although it is earlier in seconds.
    long frame = lround(t * o->fps);
    if (frame < lround(o->fromSeconds * o->fps))
      return Bad("--at %g comes before --from (%g): no frame there is written", t, o->fromSeconds);
    if (o->toSeconds >= 0 && frame >= lround(o->toSeconds * o->fps))
      return Bad("--at %g is not before --to (%g): no frame there is written", t, o->toSeconds);
  }
  // The scene name is stored without a check while parsing; it is checked only here, after every
  // option has been read.
  if (!o->scene.empty() && SceneIndex(o->scene.c_str()) < 0)
    return Bad("no scene called \"%s\"; the scenes are night-flight jungle balls tunnel "
               "streamers palace bath computer scroll credits",
               o->scene.c_str());
  return true;
}
}  // namespace

// --help prints the usage and returns at once, but only if it is reached first: an unknown or bad
// option earlier in argv has already returned ParseBad.
ParseResult ParseRenderOptions(int argc, char** argv, RenderOptions* o) {
  bool everyGiven = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      fputs(RenderUsage, stdout);
      return ParseHelp;
    }
    if (arg == "--bench") {
      o->bench = true;
      continue;
    }
    if (arg == "--census") {
      o->census = true;
      continue;
    }
    if (arg == "--window") {
      o->window = true;
      continue;
    }
    if (arg == "--quiet") {
      o->quiet = true;
      continue;
    }
    if (arg == "--loop") {
      o->loop = true;
      continue;
    }
    // Options that take a value; any argument that is neither a switch above nor one of these is
    // refused.
    static const char* const valued[] = {"--out", "--video", "--contact-sheet", "--json",
                                         "--frames", "--scene", "--fps", "--size", "--pad",
                                         "--from", "--to", "--every", "--at", "--keys",
                                         "--shots"};
    bool known = false;
    for (const char* name : valued) known |= arg == name;
    if (!known) {
      Bad("unknown option %s", arg.c_str());
      return ParseBad;
    }
    // OptionValue is passed the index by pointer and consumes the value, so the loop's next pass
    // starts at the argument after it.
    const char* value = OptionValue(argc, argv, &i, HelpHint);
    if (!value) return ParseBad;
    double number = 0;
    bool ok = true;
    if (arg == "--out") {
      o->outDir = value;
      // `*value` is false for an empty argument, so `--out ""` is refused rather than stored as no
      // directory.
      ok = *value || Bad("--out needs a directory");
    } else if (arg == "--video") {
      o->video = value;
      ok = *value || Bad("--video needs a file name");
    } else if (arg == "--contact-sheet") {
      o->contactSheet = value;
      ok = *value || Bad("--contact-sheet needs a file name");
    } else if (arg == "--json") {
      o->json = value;
      ok = *value || Bad("--json needs a file name");
    } else if (arg == "--frames") {
      o->framesCsv = value;
      ok = *value || Bad("--frames needs a file name");
    } else if (arg == "--scene") {
      o->scene = value;
    } else if (arg == "--fps") {
      // The floor test refuses fractions: 29.97 fails, while 30 gives fps 30. The field is
      // assigned even when ok is false, but ParseBad is then returned before it is used.
      ok = (ParseNumber(value, &number) && number >= 1 && number <= 240 && number == floor(number)) ||
           Bad("--fps wants a whole number from 1 to 240, not \"%s\"", value);
      o->fps = (int)number;
    } else if (arg == "--size") {
      int w = 0, h = 0;
      // The exact product test holds only for 4:3: 1024 x 3 = 3072 = 768 x 4. The long casts keep
      // the products from overflowing int. With width limited to 320..7680, height is bound to
      // 240..5760.
      ok = (ParseSize(value, &w, &h) && w >= 320 && w <= 7680 && (long)w * 3 == (long)h * 4) ||
           Bad("--size wants a 4:3 size WxH from 320x240 to 7680x5760 (like 1024x768), "
               "not \"%s\"",
               value);
      o->width = w;
      o->height = h;
    } else if (arg == "--pad") {
      int w = 0, h = 0;
      // Unlike --size, --pad needs no aspect ratio, only even sides of at most 8192.
      ok = (ParseSize(value, &w, &h) && w > 0 && h > 0 && w <= 8192 && h <= 8192 && w % 2 == 0 &&
            h % 2 == 0) ||
           Bad("--pad wants an even size WxH up to 8192x8192 (like 1920x1080), not \"%s\"",
               value);
      o->padWidth = w;
      o->padHeight = h;
    } else if (arg == "--from" || arg == "--to") {
      // The upper limit of a day keeps later products with fps well inside long range; the same
      // test serves --from and --to.
      ok = (ParseNumber(value, &number) && number >= 0 && number < 86400) ||
           Bad("%s wants seconds from 0 (like 12.5), not \"%s\"", arg.c_str(), value);
      (arg == "--from" ? o->fromSeconds : o->toSeconds) = number;
    } else if (arg == "--every") {
      ok = (ParseNumber(value, &number) && number > 0 && number < 86400) ||
           Bad("--every wants seconds above 0, not \"%s\"", value);
      o->everySeconds = number;
      // everySeconds defaults to 5, so this flag is the only way Check can tell that --every was
      // actually given.
      everyGiven = true;
    } else if (arg == "--keys") {
      // The parsed script is only used to validate the text here and is then dropped; the raw text
      // is what gets stored in keys.
      std::vector<ScriptEntry> script;
      o->keys = value;
      ok = ParseKeyScript(value, &script) ||
           Bad("--keys wants TICK:KEY entries with rising ticks, like 60:space,120:right; "
               "not \"%s\"",
               value);
    } else if (arg == "--shots") {
      o->shots = value;
      ok = *value || Bad("--shots needs a directory");
    } else if (arg == "--at") {
      ok = TimeList(value, &o->at) || Bad("--at wants times in seconds, like 0.5,2,10");
    }
    if (!ok) return ParseBad;
  }
  return Check(o, everyGiven) ? ParseRun : ParseBad;
}

// Each name maps to a key and its modifiers; "." and "period" both give KeyPeriod, and the shift
// entries add ModShift to the arrow keys.
bool ParseKeyScript(const std::string& text, std::vector<ScriptEntry>* script) {
  static const struct {
    const char* name;
    int key, mods;
  } keys[] = {{"space", KeySpace, 0},      {".", KeyPeriod, 0},
              {"period", KeyPeriod, 0},    {"left", KeyLeft, 0},
              {"right", KeyRight, 0},      {"shift+left", KeyLeft, ModShift},
              {"shift+right", KeyRight, ModShift}, {"pgup", KeyPageUp, 0},
              {"pgdn", KeyPageDown, 0},    {"home", KeyHome, 0},
              {"f", KeyF, 0},              {"tab", KeyTab, 0},
              {"escape", KeyEscape, 0}};
  // Cleared first, so the result holds only the entries of this text.
  script->clear();
  size_t start = 0;
  long last = -1;
  // Testing `start <= size` rather than `<` turns a trailing comma, or an empty text, into an
  // empty item, which then fails the colon test.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    double tick = 0;
    // A tick must be a whole number from 0 to 1e9 and not below the previous one:
    // "60:space,60:tab" passes because equal ticks are allowed, while "120:f,60:tab" fails.
    if (!ParseNumber(item.substr(0, colon).c_str(), &tick) || tick < 0 || tick != floor(tick) ||
        tick > 1e9 || (long)tick < last)
      return false;
    ScriptEntry entry;
    entry.tick = last = (long)tick;
    std::string name = item.substr(colon + 1);
    // Actions leave key at 0, which ScriptEntry documents as the sign of an action.
    if (name == "shot" || name == "music") {
      entry.action = name;
    } else if (name.compare(0, 5, "size=") == 0) {
      // The width and height after "size=" must each lie between 16 and 16384.
      if (!ParseSize(name.c_str() + 5, &entry.width, &entry.height) || entry.width < 16 ||
          entry.height < 16 || entry.width > 16384 || entry.height > 16384)
        return false;
      entry.action = "size";
    } else {
      // No matching name leaves key at 0, and the test below refuses it as an unknown key.
      for (const auto& k : keys)
        if (name == k.name) {
          entry.key = k.key;
          entry.mods = k.mods;
        }
      if (!entry.key) return false;
    }
    script->push_back(entry);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !script->empty();
}

long ChosenFramesEnd(const RenderOptions& o) {
  // A video or a contact sheet needs every frame, so --at can end the run early only when --out is
  // the sole output.
  if (o.at.empty() || !o.video.empty() || !o.contactSheet.empty()) return -1;
  // The frame just past the latest --at time: --at 0.5,2 at 60 fps gives lround(120) + 1 = 121,
  // and main divides this by fps to cut the expected length.
  return lround(*std::max_element(o.at.begin(), o.at.end()) * o.fps) + 1;
}

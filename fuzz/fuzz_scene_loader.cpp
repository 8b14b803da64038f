// fuzz/fuzz_scene_loader.cpp - libFuzzer target: the 3DS loader on arbitrary bytes, and
// everything the show does next with what it loaded: the emitters, the grid, one frame of
// animation and the visible cells, so that loaded values (counts, frames, coordinates)
// are exercised and not only read.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "app/settings.h"
#include "engine/animation.h"
#include "engine/scene.h"
#include "engine/scene_grid.h"
#include "engine/scene_loader.h"
#include "fuzz/fuzz_quiet.h"
#include "timeline/demo_timer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuiet(false);
  Scene3ds* scene = new Scene3ds();
  if (LoadSceneFromMemory(scene, data, size)) {
    AttachEmitters(scene, 50, 1.0f, 1, 1.0f, 1.0f);
    // Cells of about a sixteenth of the scene's extent: a few hundred cells whatever the
    // coordinates. At the show's fixed cell size one vertex far away gives the grid its
    // largest allowed size (a million cells, tens of megabytes), which is the grid's own
    // bound and tested with the grid; here it would cost a second per input.
    float lo = 0, hi = 0;
    for (SceneObject* node = scene; node; node = node->next)
      for (uint32_t v = 0; node->vertices && v < node->vertexCount; v++)
        for (float c : {node->vertices[v].x, node->vertices[v].z})
          if (std::isfinite(c)) lo = std::min(lo, c), hi = std::max(hi, c);
    double extent = (double)hi - lo + 2;
    GridCellSize = (float)std::min(std::max(extent / 16, 1.0), 3e38);
    SceneGrid* grid = new SceneGrid(scene);
    if (scene->cameraCount > 0) {
      DemoTimer timer(10.0f);
      // The middle of the scene and past its end, where the frame is held.
      for (float at : {5.0f, 12.0f}) {
        timer.elapsed = at;
        AnimateScene(scene, timer);
        grid->UpdateVisibleCells();
      }
    }
    delete grid;
  }
  ReleaseScene(scene);
  return 0;
}

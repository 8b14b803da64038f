// tools/render/fragment_count.h - the fragments each part of the frame draws, for the census.
//
// Owns: one occlusion query (GL_SAMPLES_PASSED: fragments that pass the depth test, blended
// ones too) and, where the driver has pipeline statistics, one query of fragment-shader
// invocations (what was rasterised, before the depth test could hide it), both kept
// running across the whole census: each change of frame part ends them, reads them and
// begins them again. Only the census (tools/render/capture.cpp) uses them, so the show's
// own drawing never runs under a query.
// Reads: the context's version, extensions and entry points (platform's proc address).
#pragma once

#include <string>

struct FragmentCounts {
  double passing = 0;     // fragments that passed the depth test
  double rasterised = 0;  // fragment-shader invocations; 0 where not measured
};

// Looks the queries up in the current context and begins counting. False, with a note in
// `why`, where the context has no occlusion queries; `rasterised` tells whether the
// second figure is measured too.
bool StartFragmentCount(bool* rasterised, std::string* why);
// Ends the queries under way. Call it before finishing the GL work, so that the finish
// covers them.
void EndFragmentCount();
// Reads what the ended queries counted (it waits for them) and begins them again.
FragmentCounts ReadAndRestartFragmentCount();
// Ends and forgets the queries (also where they were never started).
void StopFragmentCount();

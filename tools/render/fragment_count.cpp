// tools/render/fragment_count.cpp - the census's occlusion and shader-invocation queries.
#include "tools/render/fragment_count.h"

#include <cstdio>

#include "app/gl.h"
#include "platform/platform.h"

namespace {
PFNGLGENQUERIESPROC genQueries = nullptr;
PFNGLDELETEQUERIESPROC deleteQueries = nullptr;
PFNGLBEGINQUERYPROC beginQuery = nullptr;
PFNGLENDQUERYPROC endQuery = nullptr;
PFNGLGETQUERYIVPROC getQuery = nullptr;
PFNGLGETQUERYOBJECTUIVPROC getQueryObject = nullptr;
GLuint queries[2] = {};  // samples passed, fragment-shader invocations
bool counting = false, running = false, withInvocations = false;

// GL 1.5 made the queries core under the plain names; before it they come with the
// extension and its ARB names (same values, same behaviour).
bool LoadEntryPoints(bool core) {
  const char* suffix = core ? "" : "ARB";
  auto load = [&](const char* name) {
    char full[64];
    snprintf(full, sizeof full, "%s%s", name, suffix);
    return PlatformGetProcAddress(full);
  };
  genQueries = (PFNGLGENQUERIESPROC)load("glGenQueries");
  deleteQueries = (PFNGLDELETEQUERIESPROC)load("glDeleteQueries");
  beginQuery = (PFNGLBEGINQUERYPROC)load("glBeginQuery");
  endQuery = (PFNGLENDQUERYPROC)load("glEndQuery");
  getQuery = (PFNGLGETQUERYIVPROC)load("glGetQueryiv");
  getQueryObject = (PFNGLGETQUERYOBJECTUIVPROC)load("glGetQueryObjectuiv");
  return genQueries && deleteQueries && beginQuery && endQuery && getQuery && getQueryObject;
}

// Whole names only: the show's own extension check (app/window.h) lets a longer name such
// as GL_ARB_occlusion_query2 stand for this one.
bool Named(const std::string& extensions, const std::string& name) {
  size_t at = 0;
  while ((at = extensions.find(name, at)) != std::string::npos) {
    size_t end = at + name.size();
    if ((at == 0 || extensions[at - 1] == ' ') &&
        (end == extensions.size() || extensions[end] == ' '))
      return true;
    at = end;
  }
  return false;
}

// Bounded: a lost context may report an error on every call.
void ClearErrors() {
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; i++) {
  }
}

void Begin() {
  beginQuery(GL_SAMPLES_PASSED, queries[0]);
  if (withInvocations) beginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, queries[1]);
  running = true;
}
}  // namespace

bool StartFragmentCount(bool* rasterised, std::string* why) {
  *rasterised = false;
  StopFragmentCount();
  const char* version = (const char*)glGetString(GL_VERSION);
  const char* list = (const char*)glGetString(GL_EXTENSIONS);
  std::string extensions = list ? list : "";
  int major = 0, minor = 0;
  bool core = version && sscanf(version, "%d.%d", &major, &minor) == 2 &&
              (major > 1 || (major == 1 && minor >= 5));
  if (!core && !Named(extensions, "GL_ARB_occlusion_query")) {
    *why = "this GL has no occlusion queries (GL " + std::string(version ? version : "?") + ")";
    return false;
  }
  if (!LoadEntryPoints(core)) {
    *why = "this GL names occlusion queries but hands out no entry points for them";
    return false;
  }
  // A counter of no bits means the driver accepts the query but counts nothing.
  GLint bits = 0;
  getQuery(GL_SAMPLES_PASSED, GL_QUERY_COUNTER_BITS, &bits);
  if (bits <= 0) {
    *why = "this GL's occlusion queries have a counter of no bits";
    return false;
  }
  withInvocations = Named(extensions, "GL_ARB_pipeline_statistics_query");
  genQueries(2, queries);
  ClearErrors();
  counting = true;
  Begin();
  // A driver may name the statistics yet refuse the query: count without it then.
  if (withInvocations && glGetError() != GL_NO_ERROR) {
    endQuery(GL_SAMPLES_PASSED);
    withInvocations = false;
    ClearErrors();
    Begin();
  }
  *rasterised = withInvocations;
  return true;
}

void EndFragmentCount() {
  if (!running) return;
  endQuery(GL_SAMPLES_PASSED);
  if (withInvocations) endQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
  running = false;
}

FragmentCounts ReadAndRestartFragmentCount() {
  FragmentCounts counts;
  if (!counting) return counts;
  EndFragmentCount();
  GLuint value = 0;
  getQueryObject(queries[0], GL_QUERY_RESULT, &value);
  counts.passing = value;
  if (withInvocations) {
    value = 0;
    getQueryObject(queries[1], GL_QUERY_RESULT, &value);
    counts.rasterised = value;
  }
  Begin();
  return counts;
}

void StopFragmentCount() {
  if (!counting) return;
  EndFragmentCount();
  deleteQueries(2, queries);
  counting = false;
  withInvocations = false;
}

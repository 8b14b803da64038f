// fuzz/fuzz_archive.cpp - libFuzzer target: the extraction driver on arbitrary archives.
//
// The bytes become "datas.vlo" in a sandbox directory "work" inside a private temporary
// directory (and are read from memory); every entry is extracted as UnpackArchive would (without its exit when the
// archive cannot be opened), then the working directories are cleaned up. The target
// aborts when anything appears beside "work", which would be a write outside the current
// directory. Report lines go to /dev/null; the overwrite question meets end of input.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/archive.h"

static std::string sandbox, home;

static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

// In process, depth first: a shell per input would cost more than the input itself.
static void Wipe(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS) != 0) abort();
}

// The archive is read from memory: minizip seeks before every header it reads, and
// through a FILE that is a system call or two each time, several times the cost of the
// rest of the input. What it reads is the same bytes as the file beside the entries.
struct MemoryArchive {
  const uint8_t* data;
  size_t size;
  size_t at;
};

static voidpf MemoryOpen(voidpf opaque, const char*, int) {
  static_cast<MemoryArchive*>(opaque)->at = 0;
  return opaque;
}
static uLong MemoryRead(voidpf, voidpf stream, void* buffer, uLong size) {
  MemoryArchive* m = static_cast<MemoryArchive*>(stream);
  size_t n = m->at < m->size ? std::min<size_t>(size, m->size - m->at) : 0;
  if (n) memcpy(buffer, m->data + m->at, n);
  m->at += n;
  return (uLong)n;
}
static uLong MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }
static long MemoryTell(voidpf, voidpf stream) { return (long)static_cast<MemoryArchive*>(stream)->at; }
static long MemorySeek(voidpf, voidpf stream, uLong offset, int origin) {
  MemoryArchive* m = static_cast<MemoryArchive*>(stream);
  uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0
                  : origin == ZLIB_FILEFUNC_SEEK_CUR ? m->at
                                                     : m->size;
  uint64_t to = base + offset;
  if (to > m->size) return -1;
  m->at = (size_t)to;
  return 0;
}
static int MemoryClose(voidpf, voidpf) { return 0; }
static int MemoryError(voidpf, voidpf) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (sandbox.empty()) {
    // Memory-backed when the system has it: every input writes and removes files.
    struct stat shm;
    char name[64];
    snprintf(name, sizeof name, "%s/vellumar-fuzz-archive-XXXXXX",
             stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp");
    if (!mkdtemp(name)) abort();
    sandbox = name;
    atexit([] { Wipe(sandbox); });
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) abort();
    home = cwd;  // libFuzzer names its corpus files relative to it
  }
  std::string work = sandbox + "/work";
  Wipe(work);
  if (mkdir(work.c_str(), 0777) != 0 || chdir(work.c_str()) != 0) abort();
  FILE* archive = fopen("datas.vlo", "wb");
  if (!archive) abort();
  fwrite(data, 1, size, archive);
  fclose(archive);

  static FILE* out = fopen("/dev/null", "w");
  static FILE* in = fopen("/dev/null", "r");
  SetArchiveStreams(out, in);
  MemoryArchive memory{data, size, 0};
  zlib_filefunc_def io = {MemoryOpen,  MemoryRead, MemoryWrite, MemoryTell,
                          MemorySeek,  MemoryClose, MemoryError, &memory};
  unzFile zip = unzOpen2("datas.vlo", &io);
  unz_global_info global;
  if (zip && unzGetGlobalInfo(zip, &global) == UNZ_OK) {
    int overwriteAll = 0;
    for (uLong i = 0; i < global.number_entry; i++) {
      if (ExtractEntry(zip, &overwriteAll) != UNZ_OK) break;
      if (i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK) break;
    }
  }
  if (zip) unzClose(zip);
  RemoveWorkDirectories();

  if (chdir(sandbox.c_str()) != 0) abort();
  DIR* dir = opendir(".");
  for (dirent* entry; (entry = readdir(dir));)
    if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..") && strcmp(entry->d_name, "work"))
      abort();
  closedir(dir);
  if (chdir(home.c_str()) != 0) abort();
  return 0;
}

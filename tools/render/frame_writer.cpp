// tools/render/frame_writer.cpp - the writer thread and its bounded set of buffers.
#include "tools/render/frame_writer.h"

#include <cstring>

// Start calls Finish first, so a running thread is joined before its buffers are replaced; a count
// below 1 still gives one buffer. It returns whether the thread started; if not, Queue writes each
// job on the caller's thread.
bool FrameWriter::Start(int count, FrameSink frameSink, void* sinkUser) {
  Finish();
  sink = frameSink;
  user = sinkUser;
  buffers.assign(count < 1 ? 1 : count, {});
  free.clear();
  for (std::vector<uint8_t>& b : buffers) free.push_back(&b);
  jobs.clear();
  stopping = false;
  running = pthread_create(&worker, nullptr, Run, this) == 0;
  return running;
}

// Blocks until Write or Queue puts a buffer back, so with every buffer queued the caller waits for
// the writer.
std::vector<uint8_t>* FrameWriter::Take() {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [this] { return !free.empty(); });
  std::vector<uint8_t>* buffer = free.back();
  free.pop_back();
  return buffer;
}

void FrameWriter::Queue(std::vector<uint8_t>* buffer, int width, int height, bool opaque,
                        long first, long end) {
  Job job = {buffer, width, height, opaque, first, end};
  // A job needs a non-empty frame range and a buffer of at least width * height * 4 bytes;
  // otherwise the buffer only returns to the free list, which is how a width of 0 hands one back
  // unused.
  bool wanted = end > first && width > 0 && height > 0 &&
                buffer->size() >= (size_t)width * height * 4;
  if (wanted && !running) {
    Write(job);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (wanted)
    jobs.push_back(job);
  else
    free.push_back(buffer);
  changed.notify_all();
}

void FrameWriter::Finish() {
  if (!running) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    changed.notify_all();
  }
  pthread_join(worker, nullptr);
  running = false;
}

void FrameWriter::Write(const Job& job) {
  size_t rowBytes = (size_t)job.width * 4;
  picture.resize(rowBytes * job.height);
  const uint8_t* rows = job.buffer->data();
  // Rows are flipped: picture row y is buffer row height - 1 - y.
  for (int y = 0; y < job.height; y++)
    memcpy(&picture[rowBytes * y], rows + rowBytes * (job.height - 1 - y), rowBytes);
  if (job.opaque)
    for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
  // The rows are copied: the buffer can take the next frame while this one is written.
  {
    std::lock_guard<std::mutex> lock(mutex);
    free.push_back(job.buffer);
    changed.notify_all();
  }
  // Every frame in [first, end) gets the same copied picture, so a held picture repeated over
  // several frames is flipped once.
  for (long frame = job.first; frame < job.end; frame++)
    sink(frame, picture.data(), job.width, job.height, user);
}

void* FrameWriter::Run(void* self) {
  FrameWriter* w = (FrameWriter*)self;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(w->mutex);
      w->changed.wait(lock, [w] { return w->stopping || !w->jobs.empty(); });
      // Stopping still writes what was queued before it.
      if (w->jobs.empty()) return nullptr;
      job = w->jobs.front();
      w->jobs.pop_front();
    }
    w->Write(job);
  }
}

// tools/render/frame_writer.h - a capture's outputs on a thread of their own.
//
// Owns: a fixed number of frame buffers and the thread that hands them to the outputs.
// The main thread reads a frame back into a free buffer and queues it with the output
// frames it stands for; the writer thread turns GL's rows (from the bottom) into a picture
// from the top and calls the sink once per output frame, in the order the frames were
// queued. So turning the rows over, converting, PNG encoding and the pipe to the encoder
// run while the next frames are drawn. While every buffer is queued, Take waits for one:
// a slow output holds the drawing back instead of frames piling up in memory.
// Called by: tools/render/capture.cpp (the main thread calls every function here; only the
// sink runs on the writer thread).
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// One output frame: RGBA rows from the top. Runs on the writer thread.
typedef void (*FrameSink)(long frame, const uint8_t* rgba, int width, int height, void* user);

class FrameWriter {
 public:
  // Starts the thread with `buffers` frame buffers (at least one). Where no thread can be
  // started, each queued picture is written at once on the caller's thread (false).
  bool Start(int buffers, FrameSink sink, void* user);
  // A free buffer to read a frame into; waits while every buffer is queued.
  std::vector<uint8_t>* Take();
  // Queues the picture in `buffer` (rows from the bottom, width by height) for the output
  // frames first .. end - 1. With `opaque`, its alpha is set to 255 first. A buffer that
  // no frame takes (end <= first) is only given back.
  void Queue(std::vector<uint8_t>* buffer, int width, int height, bool opaque, long first,
             long end);
  // Waits until every queued frame has reached the sink, then ends the thread.
  void Finish();
  ~FrameWriter() { Finish(); }

 private:
  struct Job {
    std::vector<uint8_t>* buffer;
    int width, height;
    bool opaque;
    long first, end;
  };
  static void* Run(void* self);
  void Write(const Job& job);

  FrameSink sink = nullptr;
  void* user = nullptr;
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<std::vector<uint8_t>*> free;
  std::deque<Job> jobs;  // oldest first
  bool stopping = false;
  std::mutex mutex;            // guards free, jobs and stopping
  std::condition_variable changed;
  pthread_t worker;
  bool running = false;          // worker started and not yet joined
  std::vector<uint8_t> picture;  // the writing thread's rows from the top
};

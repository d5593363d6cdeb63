// The clip recorder: the frame loop copies a canvas into one of a few fixed
// slots and goes on; a thread of its own encodes the slots in order. A frame's
// delay is only known when the next frame (or the end) arrives, so the encoder
// holds each slot until then. Memory is the slots and the encoder's buffers,
// all allocated when the clip starts, none per frame.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "capture/capture.h"

namespace {

enum clip_state { IDLE, RUNNING, STOPPING, FINISHED };

std::mutex g_lock;
std::condition_variable g_wake;   // the encoder: a frame arrived, or the stop
std::condition_variable g_freed;  // the frame loop: a slot was freed
std::thread g_worker;
clip_state g_state = IDLE;

omx_gif g_gif;
uint32_t* g_slot[OMX_CLIP_SLOTS];
int64_t g_time[OMX_CLIP_SLOTS];
int g_pixels = 0;           // pixels in one slot
int64_t g_added = 0;        // frames handed over
int64_t g_freed_count = 0;  // frames encoded, their slots free again
int64_t g_end = 0;
bool g_ok = false;
omx_why g_why;  // the encoder's, read only once it has finished

void free_slots() {
    for (auto& s : g_slot) {
        std::free(s);
        s = nullptr;
    }
}

void encode() {
    std::unique_lock<std::mutex> lock(g_lock);
    for (;;) {
        // Frame k is written once frame k+1 or the end is known.
        g_wake.wait(lock, [] { return g_added > g_freed_count + 1 || g_state == STOPPING; });
        const int64_t k = g_freed_count;
        if (k >= g_added) break;  // stopping, nothing left
        const int64_t next = k + 1 < g_added ? g_time[(k + 1) % OMX_CLIP_SLOTS] : g_end;
        const int64_t delay = next - g_time[k % OMX_CLIP_SLOTS];
        const uint32_t* pixels = g_slot[k % OMX_CLIP_SLOTS];
        lock.unlock();
        // After a failure the slots are still drained, so the frame loop never waits for ever.
        if (g_ok) g_ok = omx_gif_frame(&g_gif, pixels, static_cast<int>(delay));
        lock.lock();
        ++g_freed_count;
        g_freed.notify_one();
    }
    lock.unlock();
    if (!omx_gif_close(&g_gif, &g_why)) g_ok = false;
    lock.lock();
    g_state = FINISHED;
}

}  // namespace

bool omx_clip_start(const char* path, int w, int h, int scale, omx_why* why) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_state != IDLE) {
        if (why) std::snprintf(why->text, sizeof why->text, "another clip is being written");
        return false;
    }
    g_why.text[0] = '\0';
    g_pixels = w * h;
    bool ok = w > 0 && h > 0;
    for (auto& s : g_slot) {
        s = ok ? static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * g_pixels)) : nullptr;
        ok = ok && s;
    }
    if (!ok) {
        if (why) std::snprintf(why->text, sizeof why->text, "no memory for the clip");
        free_slots();
        return false;
    }
    if (!omx_gif_open(&g_gif, path, w, h, scale, why)) {
        free_slots();
        return false;
    }
    g_added = g_freed_count = g_end = 0;
    g_ok = true;
    g_state = RUNNING;
    g_worker = std::thread(encode);
    return true;
}

bool omx_clip_add(const uint32_t* pixels, int64_t centis, bool wait) {
    std::unique_lock<std::mutex> lock(g_lock);
    if (g_state != RUNNING) return false;
    if (g_added > 0 && centis <= g_time[(g_added - 1) % OMX_CLIP_SLOTS]) return false;
    if (wait)
        g_freed.wait(lock, [] { return g_added - g_freed_count < OMX_CLIP_SLOTS; });
    else if (g_added - g_freed_count >= OMX_CLIP_SLOTS)
        return false;
    // The slot is the frame loop's until g_added counts it: the encoder never
    // reads past g_added, and never frees a slot it has not finished with.
    const int slot = static_cast<int>(g_added % OMX_CLIP_SLOTS);
    lock.unlock();
    std::memcpy(g_slot[slot], pixels, sizeof(uint32_t) * g_pixels);
    lock.lock();
    g_time[slot] = centis;
    ++g_added;
    g_wake.notify_one();
    return true;
}

int omx_clip_frames() {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int>(g_added);
}

void omx_clip_stop(int64_t end) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_state != RUNNING) return;
    // The last frame shows for at least a hundredth.
    const int64_t last = g_added > 0 ? g_time[(g_added - 1) % OMX_CLIP_SLOTS] : 0;
    g_end = end > last ? end : last + 1;
    g_state = STOPPING;
    g_wake.notify_one();
}

int omx_clip_done() {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_state != FINISHED) return 0;
    }
    if (g_worker.joinable()) g_worker.join();
    free_slots();
    std::lock_guard<std::mutex> guard(g_lock);
    g_state = IDLE;
    return g_ok ? 1 : -1;
}

bool omx_clip_finish(int64_t end) {
    omx_clip_stop(end);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_state == IDLE) return false;
    }
    if (g_worker.joinable()) g_worker.join();
    return omx_clip_done() > 0;
}

void omx_clip_why(omx_why* why) {
    std::lock_guard<std::mutex> guard(g_lock);
    std::snprintf(why->text, sizeof why->text, "%s", g_why.text);
}

// Interleaved float frames between one writing and one reading thread, without a lock: the
// sound system's side and a stream's own thread meet only here, so neither ever waits for
// the other.
#pragma once

#include "platform/devices/SoundStream.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::devices {

class FrameRing {
public:
    // At least `frames` frames of `channels` samples; allocates here and never again.
    FrameRing(std::size_t frames, int channels) : channels_(static_cast<std::size_t>(std::max(channels, 1))) {
        std::size_t n = 1;
        while (n < frames) n <<= 1;
        data_.assign(n * channels_, 0.0f);
        mask_ = n - 1;
    }

    std::size_t Capacity() const { return mask_ + 1; }
    // The reader's side: frames ready to be read.
    std::size_t Ready() const {
        return static_cast<std::size_t>(head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed));
    }
    // The writer's side: frames that fit.
    std::size_t Space() const {
        return Capacity() -
               static_cast<std::size_t>(head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire));
    }

    // Writes `frames` (at most Space()); `in` null: silence.
    void Write(const float* in, std::size_t frames) {
        const std::uint64_t h = head_.load(std::memory_order_relaxed);
        Each(h, frames, [&](float* ring, std::size_t at, std::size_t n) {
            if (in) std::memcpy(ring, in + at * channels_, n * channels_ * sizeof(float));
            else std::fill_n(ring, n * channels_, 0.0f);
        });
        head_.store(h + frames, std::memory_order_release);
    }

    // Reads up to `frames`; how many it read.
    std::size_t Read(float* out, std::size_t frames) {
        frames = std::min(frames, Ready());
        const std::uint64_t t = tail_.load(std::memory_order_relaxed);
        Each(t, frames, [&](float* ring, std::size_t at, std::size_t n) {
            std::memcpy(out + at * channels_, ring, n * channels_ * sizeof(float));
        });
        tail_.store(t + frames, std::memory_order_release);
        return frames;
    }

private:
    // The one or two runs of the ring that `frames` from `from` cover.
    template <typename F>
    void Each(std::uint64_t from, std::size_t frames, F f) {
        const std::size_t first = static_cast<std::size_t>(from) & mask_;
        const std::size_t part = std::min(frames, Capacity() - first);
        if (part > 0) f(data_.data() + first * channels_, 0, part);
        if (frames > part) f(data_.data(), part, frames - part);
    }

    std::size_t channels_;
    std::vector<float> data_;
    std::size_t mask_ = 0;
    std::atomic<std::uint64_t> head_{0}, tail_{0};
};

// A stream's own thread, the only one that runs the caller's fill or take: playback keeps the
// ring `target` frames full, a recording empties it, `chunk` frames at a time. A fill that
// stalls holds this thread and this stream only.
class StreamWorker {
public:
    // `filled`: after frames went into the ring, on the worker (a playback's device side is
    // told so); it must not wait.
    StreamWorker(const StreamRequest& request, FrameRing& ring, int channels, std::size_t chunk, std::size_t target,
                 std::function<void()> filled = {})
        : request_(request), ring_(ring), chunk_(chunk), target_(std::min(target, ring.Capacity())),
          filled_(std::move(filled)), buffer_(chunk * static_cast<std::size_t>(std::max(channels, 1))) {}
    ~StreamWorker() { Stop(); }
    StreamWorker(const StreamWorker&) = delete;
    StreamWorker& operator=(const StreamWorker&) = delete;

    bool Start(std::string& why) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error& e) {
            why = e.what();
            return false;
        }
        return true;
    }
    // The device side took frames from the ring or put some in.
    void Wake() {
        wake_.fetch_add(1, std::memory_order_release);
        wake_.notify_one();
    }
    // Waits for a fill or take in progress, and nothing else. A recording's frames still in
    // the ring are taken first.
    void Stop() {
        stop_.store(true, std::memory_order_release);
        Wake();
        if (thread_.joinable()) thread_.join();
    }
    // Frames the fill made, or the take was given.
    std::int64_t Moved() const { return moved_.load(std::memory_order_relaxed); }

private:
    void Run() {
        const bool playback = request_.direction == Direction::Output;
        for (;;) {
            const std::uint32_t seen = wake_.load(std::memory_order_acquire);
            const bool stopping = stop_.load(std::memory_order_acquire);
            if (playback) {
                if (stopping) return;
                if (ring_.Ready() < target_) {
                    // Up to the target before the device side is told, so the first audio
                    // reaches it in one piece.
                    while (ring_.Ready() < target_ && !stop_.load(std::memory_order_relaxed)) Fill();
                    if (filled_) filled_();
                    continue;
                }
            } else {
                const std::size_t n = ring_.Read(buffer_.data(), chunk_);
                if (n > 0) {
                    request_.take(buffer_.data(), static_cast<std::int64_t>(n));
                    moved_.fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
                    continue;
                }
                if (stopping) return;
            }
            wake_.wait(seen, std::memory_order_acquire);
        }
    }

    void Fill() {
        const std::size_t n = std::min(chunk_, ring_.Space());
        request_.fill(buffer_.data(), static_cast<std::int64_t>(n));
        ring_.Write(buffer_.data(), n);
        moved_.fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
    }

    const StreamRequest& request_;
    FrameRing& ring_;
    std::size_t chunk_, target_;
    std::function<void()> filled_;
    std::vector<float> buffer_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint32_t> wake_{0};
    std::atomic<std::int64_t> moved_{0};
};

} // namespace platform::devices

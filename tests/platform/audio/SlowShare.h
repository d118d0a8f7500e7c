// Audio on a network share, as a player meets it: samples kept in memory whose every read, on
// every thread, takes the share's time. Reads go over the one link one after another; each
// costs a fixed wait (a stalled share: seconds) and the time its frames take at `speed` times
// the rate the audio plays at (0: no limit).
#pragma once

#include "platform/audio/Block.h"
#include "platform/audio/Track.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace soundtest {

class SlowShare {
public:
    SlowShare(std::chrono::milliseconds perRead, double speed, int rate) : perRead_(perRead), speed_(speed), rate_(rate) {}
    void Read(std::int64_t frames) const {
        std::lock_guard lock(link_);
        auto wait = std::chrono::duration<double>(perRead_);
        if (speed_ > 0) wait += std::chrono::duration<double>(static_cast<double>(frames) / (speed_ * rate_));
        std::this_thread::sleep_for(wait);
    }

private:
    mutable std::mutex link_;
    std::chrono::milliseconds perRead_;
    double speed_;
    int rate_;
};

class SlowStorage final : public platform::audio::Storage {
public:
    SlowStorage(platform::audio::ChannelData data, std::shared_ptr<const SlowShare> share)
        : data_(std::move(data)), share_(std::move(share)) {}
    int Channels() const override { return static_cast<int>(data_.size()); }
    std::int64_t Frames() const override { return static_cast<std::int64_t>(data_[0].size()); }
    void Load(platform::audio::ChannelData& out) const override {
        share_->Read(Frames());
        out = data_;
    }
    void LoadRange(std::int64_t first, std::int64_t count, platform::audio::ChannelData& out,
                   std::int64_t at) const override {
        share_->Read(count);
        for (std::size_t c = 0; c < data_.size(); ++c)
            std::copy_n(data_[c].begin() + first, count, out[c].begin() + at);
    }

private:
    platform::audio::ChannelData data_;
    std::shared_ptr<const SlowShare> share_;
};

// Tracks of `planes` on the share, in blocks of `blockFrames` whose channels are read together,
// as a file's are.
inline std::vector<platform::audio::TrackPtr> SlowTracks(const std::vector<std::vector<float>>& planes,
                                                         const std::shared_ptr<const SlowShare>& share,
                                                         std::int64_t blockFrames) {
    using namespace platform::audio;
    std::vector<std::vector<BlockPtr>> blocks(planes.size());
    const auto frames = static_cast<std::int64_t>(planes[0].size());
    for (std::int64_t at = 0; at < frames; at += blockFrames) {
        const std::int64_t n = std::min(blockFrames, frames - at);
        ChannelData part;
        for (const auto& plane : planes) part.emplace_back(plane.begin() + at, plane.begin() + at + n);
        auto storage = std::make_shared<SlowStorage>(part, share);
        for (std::size_t c = 0; c < planes.size(); ++c)
            blocks[c].push_back(
                std::make_shared<Block>(storage, static_cast<int>(c), Summaries::Compute(part[c].data(), n)));
    }
    std::vector<TrackPtr> tracks;
    for (const auto& b : blocks) tracks.push_back(Track::FromBlocks(b));
    return tracks;
}

} // namespace soundtest

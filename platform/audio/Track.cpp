/*
 * Reads, summarises and edits one channel held as a list of pieces, each mapping a run of the
 * track onto a block's samples with gain, bias and direction. A Track keeps its pieces with their
 * start positions in `starts_`, so `Find` binary-searches the piece under a position, and `Read`,
 * `StatsOf`, `Prefetch` and `Lost` walk on from there. Edits never change a track: `Slice`,
 * `Replace`, `Scaled` and `Reversed` build a new one through `AppendRange`, which cuts pieces with
 * `Sub`, and `Append`, the only writer of `starts_`, `pieces_` and `length_`, which keeps the
 * three in step and merges neighbours.
 */
#include "platform/audio/Track.h"

#include <algorithm>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace platform::audio {

// In a reversed piece, piece sample j is block sample offset + length - 1 - j, so a sub-run is
// counted from the block end. Example: offset 100, length 50, from 10, count 5 gives block samples
// [135, 140).
Piece Piece::Sub(std::int64_t from, std::int64_t count) const {
    Piece p = *this;
    p.length = count;
    p.offset = reversed ? offset + (length - from - count) : offset + from;
    return p;
}

void Piece::Read(std::int64_t from, std::int64_t count, float* out, const ChannelData* loaded) const {
    // A null block is silence at the level of `bias`, whatever the gain.
    if (!block) {
        std::fill(out, out + count, bias);
        return;
    }
    // The block's samples [lo, lo + count) are the ones read.
    const std::int64_t lo = reversed ? offset + length - from - count : offset + from;
    std::shared_ptr<const ChannelData> data;
    // Only without `loaded` is the block's data fetched; the local shared_ptr keeps it alive
    // through the copy.
    if (!loaded) {
        data = block->Data();
        loaded = data.get();
    }
    Copy(block->Samples(*loaded) + lo, count, out);
}

void Piece::Copy(const float* src, std::int64_t count, float* out) const {
    if (!reversed) {
        const float* s = src;
        if (gain == 1.0f && bias == 0.0f)
            std::copy(s, s + count, out);
        else
            for (std::int64_t i = 0; i < count; ++i) out[i] = s[i] * gain + bias;
    } else {
        // `s` points at the last source sample, so out[i] = s[-i].
        const float* s = src + count - 1;
        std::int64_t i = 0;
#if defined(__SSE__)
        // Four at a time: load the four before, turn them round.
        const __m128 g = _mm_set1_ps(gain), b = _mm_set1_ps(bias);
        for (; i + 4 <= count; i += 4) {
            // i = 0 loads s[-3..0]; the shuffle turns them to s[0], s[-1], s[-2], s[-3] for
            // out[0..3].
            __m128 v = _mm_loadu_ps(s - i - 3);
            v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
            _mm_storeu_ps(out + i, _mm_add_ps(_mm_mul_ps(v, g), b));
        }
#endif
        // Takes the count % 4 left over, or every sample when SSE is absent.
        for (; i < count; ++i) out[i] = s[-i] * gain + bias;
    }
}

Stats Piece::StatsOf(std::int64_t from, std::int64_t count) const {
    Stats s;
    if (count <= 0) return s;
    if (!block) {
        s.min = s.max = bias;
        s.sum = static_cast<double>(bias) * static_cast<double>(count);
        s.sumSq = static_cast<double>(bias) * bias * static_cast<double>(count);
        s.count = count;
        return s;
    }
    // Direction does not change the stats, so only the block range from `Sub` matters.
    Piece sub = Sub(from, count);
    Stats raw = block->StatsOf(sub.offset, count);
    const double g = gain, b = bias;
    double lo = raw.min * g + b, hi = raw.max * g + b;
    // A negative gain swaps which raw extreme becomes the minimum.
    s.min = std::min(lo, hi);
    s.max = std::max(lo, hi);
    s.sum = raw.sum * g + b * static_cast<double>(count);
    // Expands the sum of (g·x + b)² over the count samples.
    s.sumSq = g * g * raw.sumSq + 2 * g * b * raw.sum + b * b * static_cast<double>(count);
    s.count = count;
    return s;
}

Track::Track(std::vector<Piece> pieces) {
    for (auto& p : pieces) Append(p);
}

TrackPtr Track::Empty() {
    // Every caller shares this single empty track.
    static TrackPtr empty = std::make_shared<Track>();
    return empty;
}

TrackPtr Track::Silence(std::int64_t length) {
    auto t = std::make_shared<Track>();
    Piece p;
    p.length = length;
    t->Append(p);
    return t;
}

TrackPtr Track::FromBlocks(const std::vector<BlockPtr>& blocks) {
    auto t = std::make_shared<Track>();
    for (auto& b : blocks) {
        Piece p;
        p.block = b;
        p.length = b->Frames();
        t->Append(p);
    }
    return t;
}

// Empty pieces are dropped, so no start in `starts_` repeats.
void Track::Append(const Piece& p) {
    if (p.length <= 0) return;
    if (!pieces_.empty()) {
        Piece& last = pieces_.back();
        // Neighbouring silences merge, so repeated edits do not fragment them.
        if (!last.block && !p.block && last.bias == p.bias) {
            last.length += p.length;
            length_ += p.length;
            return;
        }
        // Forward runs of the same block with equal gain and bias merge when the second begins
        // where the first ends; this undoes splits made by `AppendRange`. Reversed pieces never
        // merge.
        if (last.block && last.block == p.block && !last.reversed && !p.reversed &&
            last.gain == p.gain && last.bias == p.bias && last.offset + last.length == p.offset) {
            last.length += p.length;
            length_ += p.length;
            return;
        }
    }
    starts_.push_back(length_);
    pieces_.push_back(p);
    length_ += p.length;
}

// The last piece starting at or before pos; callers keep pos at or above 0 and inside a non-empty
// track.
std::size_t Track::Find(std::int64_t pos) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
    return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

void Track::Read(std::int64_t from, std::int64_t count, float* out) const {
    if (count <= 0) return;
    // Example: from -3, count 10 gives 3 zeros, then track samples 0 to 6.
    if (from < 0) {
        std::int64_t pad = std::min(count, -from);
        std::fill(out, out + pad, 0.0f);
        out += pad;
        count -= pad;
        from = 0;
    }
    if (from >= length_ || pieces_.empty()) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    std::size_t i = Find(from);
    while (count > 0 && i < pieces_.size()) {
        std::int64_t within = from - starts_[i];
        std::int64_t take = std::min(count, pieces_[i].length - within);
        pieces_[i].Read(within, take, out);
        out += take;
        from += take;
        count -= take;
        ++i;
    }
    // Past the end reads as 0, not as a silent piece's bias.
    if (count > 0) std::fill(out, out + count, 0.0f);
}

Stats Track::StatsOf(std::int64_t from, std::int64_t count) const {
    Stats s;
    // The range is clipped to [0, length); an empty result leaves `s` at its defaults.
    from = std::max<std::int64_t>(from, 0);
    std::int64_t to = std::min(length_, from + count);
    if (to <= from) return s;
    std::size_t i = Find(from);
    while (from < to && i < pieces_.size()) {
        std::int64_t within = from - starts_[i];
        std::int64_t take = std::min(to - from, pieces_[i].length - within);
        s.Add(pieces_[i].StatsOf(within, take));
        from += take;
        ++i;
    }
    return s;
}

void Track::Prefetch(std::int64_t from, std::int64_t count) const {
    from = std::max<std::int64_t>(from, 0);
    std::int64_t to = std::min(length_, from + count);
    if (to <= from) return;
    for (std::size_t i = Find(from); i < pieces_.size() && starts_[i] < to; ++i)
        if (pieces_[i].block) pieces_[i].block->Data();
}

bool Track::Lost(std::int64_t from, std::int64_t count) const {
    from = std::max<std::int64_t>(from, 0);
    const std::int64_t to = std::min(length_, from + count);
    // An empty range starts `i` at the end, so `Find` is never called on it.
    for (std::size_t i = to > from ? Find(from) : pieces_.size(); i < pieces_.size() && starts_[i] < to; ++i) {
        const std::int64_t a = std::max(from, starts_[i]), b = std::min(to, starts_[i] + pieces_[i].length);
        // Only the block samples under [a, b) are checked.
        const Piece p = pieces_[i].Sub(a - starts_[i], b - a);
        if (p.block && p.block->Lost(p.offset, p.length)) return true;
    }
    return false;
}

void Track::AppendRange(const Track& t, std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, t.length_);
    if (to <= from) return;
    std::size_t i = t.Find(from);
    while (from < to && i < t.pieces_.size()) {
        std::int64_t within = from - t.starts_[i];
        std::int64_t take = std::min(to - from, t.pieces_[i].length - within);
        Append(t.pieces_[i].Sub(within, take));
        from += take;
        ++i;
    }
}

TrackPtr Track::Slice(std::int64_t from, std::int64_t to) const {
    auto t = std::make_shared<Track>();
    t->AppendRange(*this, from, to);
    return t;
}

TrackPtr Track::Replace(std::int64_t from, std::int64_t to, const Track& insert) const {
    auto t = std::make_shared<Track>();
    // Before `from`, all of insert, then from `to` on; pieces at both seams may merge again in
    // `Append`.
    t->AppendRange(*this, 0, from);
    t->AppendRange(insert, 0, insert.length_);
    t->AppendRange(*this, to, length_);
    return t;
}

TrackPtr Track::Scaled(std::int64_t from, std::int64_t to, float gain, float bias) const {
    auto mid = Slice(from, to);
    std::vector<Piece> pieces = mid->pieces_;
    for (auto& p : pieces) {
        p.gain *= gain;
        // Composes with the piece's own mapping: (x·g0 + b0)·gain + bias has gain g0·gain and bias
        // b0·gain + bias. Example: g0 2, b0 1, gain 0.5, bias 3 gives gain 1, bias 3.5.
        p.bias = p.bias * gain + bias;
    }
    return Replace(from, to, Track(std::move(pieces)));
}

TrackPtr Track::Reversed(std::int64_t from, std::int64_t to) const {
    auto mid = Slice(from, to);
    // Reversing the range reverses the order of the pieces and flips each one; the constructor
    // re-appends them, so adjacent silences merge.
    std::vector<Piece> pieces(mid->pieces_.rbegin(), mid->pieces_.rend());
    for (auto& p : pieces) p.reversed = !p.reversed;
    return Replace(from, to, Track(std::move(pieces)));
}

} // namespace platform::audio

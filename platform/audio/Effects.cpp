// The processing object: effects on the selection (the whole document when nothing is
// selected) of the selected channels. Level changes are kept as a gain on the pieces, so
// they cost no sample copies; effects that change samples one by one write new blocks for
// their range only.
#include "platform/audio/EditorImpl.h"
#include "platform/audio/Stretch.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

using Impl = AudioEditor::Impl;

// The range [a, b) an effect works on and the indices of the selected channels, in the order
// SelectedChannels gives them; vectors indexed by position in chans, such as PeakOf's dc, follow
// that order.
struct Prepared {
    std::int64_t a = 0, b = 0;
    std::vector<int> chans;
};

Prepared Prepare(Impl& d) {
    // The editability check comes first, so a document that cannot be edited raises before Target
    // or SelectedChannels is read and before the caller opens its BusyScope.
    d.RequireEditable();
    Prepared p;
    std::tie(p.a, p.b) = d.Target();
    p.chans = d.SelectedChannels();
    return p;
}

// Ends an effect that kept the length: the selection stays.
void CommitSameLength(Impl& d, DocState next) {
    // No splices: every position keeps its place on the timeline, so the selection, its shown
    // state and the play position pass to Commit unchanged.
    d.Commit(std::move(next), {}, d.selStart, d.selEnd, d.selShown, d.position);
}

// Largest distance of any selected channel's minimum or maximum over [a, b) from that channel's
// dc[i]. Channels whose range holds no samples are skipped, and 0 comes back when none hold any.
// Example: min -0.4, max 0.6, dc 0.1 gives 0.5.
double PeakOf(Impl& d, const Prepared& p, const std::vector<double>& dc) {
    double peak = 0;
    for (std::size_t i = 0; i < p.chans.size(); ++i) {
        Stats s = d.Cur().tracks[static_cast<std::size_t>(p.chans[i])]->StatsOf(p.a, p.b - p.a);
        if (s.count == 0) continue;
        peak = std::max({peak, std::abs(s.min - dc[i]), std::abs(s.max - dc[i])});
    }
    return peak;
}

// Runs SoundTouch over [a, b) of every channel into exactly `outLength` frames, in as many
// passes as the ratio needs (each after the first on what the one before wrote); returns the
// new audio per channel.
std::vector<TrackPtr> Stretch(Impl& d, std::int64_t a, std::int64_t b, double tempo, double rateFactor, int quality,
                              std::int64_t outLength) {
    const int ch = d.channels;
    StretchSettings whole;
    whole.rate = d.rate;
    whole.channels = ch;
    whole.tempo = tempo;
    whole.rateFactor = rateFactor;
    whole.quality = quality;
    const std::vector<StretchSettings> steps = StretchSteps(whole);
    // Each pass's length; progress is shared out by the audio each pass reads.
    std::vector<std::int64_t> lengths;
    double work = 0, done = 0;
    // An inner pass's length is its input divided by its tempo times rate factor, rounded and at
    // least 1; the last pass is forced to outLength. Example: 1000 frames through factors 2 and
    // 1.5 give lengths 500 then outLength, and work 1500.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::int64_t in = i == 0 ? b - a : lengths.back();
        work += static_cast<double>(in);
        const double factor = steps[i].tempo * steps[i].rateFactor;
        lengths.push_back(i + 1 == steps.size()
                              ? outLength
                              : std::max<std::int64_t>(1, std::llround(static_cast<double>(in) / factor)));
    }
    // A copy of the current track pointers, swapped for each pass's output, so the read callback
    // sees one consistent set while the stretch's threads run.
    std::vector<TrackPtr> tracks = d.Cur().tracks; // read by the stretch's threads
    // following counts the document's frames after b and is handed to StretchFrames for the first
    // pass only.
    std::int64_t from = a, frames = b - a, following = d.Len() - b;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::vector<BlockWriter> writers;
        for (int c = 0; c < ch; ++c) writers.emplace_back(d.Work());
        std::vector<float> plane;
        StretchFrames(
            steps[i], frames, lengths[i],
            [&tracks, from, ch](std::int64_t at, std::int64_t k, float* inter) {
                std::vector<float> pl(static_cast<std::size_t>(k));
                for (int c = 0; c < ch; ++c) {
                    tracks[static_cast<std::size_t>(c)]->Read(from + at, k, pl.data());
                    for (std::int64_t j = 0; j < k; ++j) inter[j * ch + c] = pl[static_cast<std::size_t>(j)];
                }
            },
            [&](const float* inter, std::int64_t k) {
                plane.resize(static_cast<std::size_t>(k));
                for (int c = 0; c < ch; ++c) {
                    for (std::int64_t j = 0; j < k; ++j) plane[static_cast<std::size_t>(j)] = inter[j * ch + c];
                    writers[static_cast<std::size_t>(c)].Write(plane.data(), k);
                }
            },
            [&](int pct) { d.EmitProgress(static_cast<int>((done + static_cast<double>(frames) * pct / 100) * 100 / work)); },
            0, 0, following);
        done += static_cast<double>(frames);
        std::vector<TrackPtr> out;
        for (auto& w : writers) out.push_back(Track::FromBlocks(w.Finish()));
        tracks = std::move(out);
        // The new tracks hold only this pass's output, so the next pass reads them from 0 for
        // lengths[i] frames.
        from = 0;
        frames = lengths[i];
        following = 0; // a later pass has only its own audio, mirrored at its end
    }
    return tracks;
}

// Swaps [a, b) of every channel for the matching replacement track, so replacement needs one track
// per channel, and commits one splice for it. With a selection the new audio is selected; without
// one the cursor sits at a. Example: a 100, b 300, 400 new frames give splice {100, 200, 400} and
// selection 100..500.
void LengthChange(Impl& d, const Prepared& p, const std::vector<TrackPtr>& replacement) {
    DocState next = d.Cur();
    const std::int64_t n = replacement.empty() ? 0 : replacement[0]->Length();
    for (int c = 0; c < d.channels; ++c) {
        auto& t = next.tracks[static_cast<std::size_t>(c)];
        t = t->Replace(p.a, p.b, *replacement[static_cast<std::size_t>(c)]);
    }
    const bool sel = d.HasSelection();
    d.Commit(std::move(next), {Splice{p.a, p.b - p.a, n}}, p.a, sel ? p.a + n : p.a, sel, p.a);
}

} // namespace

void AudioEditor::ProcessingObject::Erase() {
    Impl& d = *e_.impl_;
    Prepared p = Prepare(d);
    // Silencing a whole document is never what an erase without a selection meant.
    if (!d.HasSelection() || p.b <= p.a || p.chans.empty()) return d.NothingChanged();
    BusyScope busy(e_.state_);
    DocState next = d.Cur();
    // One silent track of the range's length serves every selected channel; unselected channels
    // keep their audio.
    auto silence = Track::Silence(p.b - p.a);
    for (int c : p.chans) next.tracks[static_cast<std::size_t>(c)] = next.tracks[static_cast<std::size_t>(c)]->Replace(p.a, p.b, *silence);
    CommitSameLength(d, std::move(next));
}

void AudioEditor::ProcessingObject::InsertSilence(std::int32_t ms) {
    Impl& d = *e_.impl_;
    d.RequireEditable();
    // A zero or negative length asks for nothing and raises no undo step.
    const std::int64_t n = ms > 0 ? e_.View().MsToSamples(ms) : 0;
    if (n <= 0) return d.NothingChanged();
    BusyScope busy(e_.state_);
    // In at the cursor (the selection's start); nothing is replaced.
    const std::int64_t at = d.InsertPoint();
    auto silence = Track::Silence(n);
    DocState next = d.Cur();
    // Every track gets the silence, selected or not, so all channels keep one length; the new
    // selection spans it and is shown.
    for (auto& t : next.tracks) t = t->Replace(at, at, *silence);
    d.Commit(std::move(next), {Splice{at, 0, n}}, at, at + n, true, at);
}

void AudioEditor::ProcessingObject::Reverse() {
    Impl& d = *e_.impl_;
    Prepared p = Prepare(d);
    if (p.b <= p.a || p.chans.empty()) return d.NothingChanged();
    BusyScope busy(e_.state_);
    DocState next = d.Cur();
    // Reverses within [a, b) only, so the length and the selection stay.
    for (int c : p.chans) next.tracks[static_cast<std::size_t>(c)] = next.tracks[static_cast<std::size_t>(c)]->Reversed(p.a, p.b);
    CommitSameLength(d, std::move(next));
}

void AudioEditor::ProcessingObject::Amplify(float percent) {
    Impl& d = *e_.impl_;
    Prepared p = Prepare(d);
    if (p.b <= p.a || p.chans.empty() || !std::isfinite(percent)) return d.NothingChanged();
    BusyScope busy(e_.state_);
    // A negative percent gives gain 0, silencing the range.
    double gain = std::max(0.0f, percent) / 100.0;
    // With option_ the gain is cut so the loudest sample reaches full scale at most. Example: 200%
    // on a peak of 0.8 would give 1.6, so the gain becomes 1.25.
    if (option_) {
        double peak = PeakOf(d, p, std::vector<double>(p.chans.size(), 0.0));
        if (peak > 0 && peak * gain > 1.0) gain = 1.0 / peak;
    }
    DocState next = d.Cur();
    for (int c : p.chans)
        next.tracks[static_cast<std::size_t>(c)] = next.tracks[static_cast<std::size_t>(c)]->Scaled(p.a, p.b, static_cast<float>(gain), 0.0f);
    CommitSameLength(d, std::move(next));
}

void AudioEditor::ProcessingObject::Normalise(float percent, bool removeDcBias) {
    Impl& d = *e_.impl_;
    Prepared p = Prepare(d);
    if (p.b <= p.a || p.chans.empty() || !std::isfinite(percent)) return d.NothingChanged();
    BusyScope busy(e_.state_);
    std::vector<double> dc(p.chans.size(), 0.0);
    // Each channel's bias is its mean over the range, sum over count; a channel with no samples
    // keeps 0.
    if (removeDcBias)
        for (std::size_t i = 0; i < p.chans.size(); ++i) {
            Stats s = d.Cur().tracks[static_cast<std::size_t>(p.chans[i])]->StatsOf(p.a, p.b - p.a);
            if (s.count) dc[i] = s.sum / static_cast<double>(s.count);
        }
    // One gain for all channels keeps their balance.
    const double peak = PeakOf(d, p, dc);
    DocState next = d.Cur();
    // The peak is measured around each bias, and the offset -dc * gain makes Scaled compute (x -
    // dc) * gain. Example: dc 0.1, peak 0.5, target 90% give gain 1.8 and offset -0.18; an
    // all-silent range keeps gain 1.
    const double target = std::clamp(percent, 0.0f, 100.0f) / 100.0;
    const double gain = peak > 0 ? target / peak : 1.0;
    for (std::size_t i = 0; i < p.chans.size(); ++i) {
        auto& t = next.tracks[static_cast<std::size_t>(p.chans[i])];
        t = t->Scaled(p.a, p.b, static_cast<float>(gain), static_cast<float>(-dc[i] * gain));
    }
    CommitSameLength(d, std::move(next));
}

void AudioEditor::ProcessingObject::Fade(float startPercent, float endPercent) {
    Impl& d = *e_.impl_;
    Prepared p = Prepare(d);
    if (p.b <= p.a || p.chans.empty()) return d.NothingChanged();
    BusyScope busy(e_.state_);
    // Linear gain from g0 on the first sample to g1 on the last; dividing by n - 1 lands the last
    // sample on g1 exactly, and a one-sample range gets g0. Example: 5 samples from 0% to 100% get
    // 0, 0.25, 0.5, 0.75 and 1.
    const std::int64_t n = p.b - p.a;
    const double g0 = startPercent / 100.0, g1 = endPercent / 100.0;
    const double step = n > 1 ? (g1 - g0) / static_cast<double>(n - 1) : 0.0;
    DocState next = d.Cur();
    for (std::size_t k = 0; k < p.chans.size(); ++k) {
        const int c = p.chans[k];
        const TrackPtr src = next.tracks[static_cast<std::size_t>(c)];
        // The fill gets an offset pos within the range and a count; src keeps the audio from
        // before the fade while next.tracks[c] is replaced.
        auto faded = d.Render(n, [&](std::int64_t pos, std::int64_t cnt, float* out) {
            src->Read(p.a + pos, cnt, out);
            for (std::int64_t i = 0; i < cnt; ++i) {
                double g = g0 + step * static_cast<double>(pos + i);
                float v = static_cast<float>(out[i] * g);
                // option_ clamps each faded sample to full scale; without it the percents apply as
                // given, above 100% too.
                out[i] = option_ ? std::clamp(v, -1.0f, 1.0f) : v;
            }
            // Progress spans all selected channels: channel k counts k whole ranges as done before
            // its own.
            d.EmitProgress(static_cast<int>(((static_cast<std::int64_t>(k) * n + pos + cnt) * 100) /
                                            (n * static_cast<std::int64_t>(p.chans.size()))));
        });
        next.tracks[static_cast<std::size_t>(c)] = src->Replace(p.a, p.b, *faded);
    }
    CommitSameLength(d, std::move(next));
}

void AudioEditor::ProcessingObject::DeleteSilence(float thresholdDb, float attackMs, float releaseMs) {
    Impl& d = *e_.impl_;
    Prepared p = Prepare(d);
    if (p.b <= p.a || p.chans.empty()) return d.NothingChanged();
    BusyScope busy(e_.state_);
    // Silent where every selected channel stays below the threshold. A silent stretch is
    // removed except for `release` after the sound before it and `attack` before the sound
    // after it; a stretch shorter than both together is kept.
    const double thr = std::pow(10.0, -std::abs(thresholdDb) / 20.0);
    const std::int64_t attack = e_.View().MsToSamples(std::max(0.0f, attackMs));
    const std::int64_t release = e_.View().MsToSamples(std::max(0.0f, releaseMs));
    std::vector<std::pair<std::int64_t, std::int64_t>> cuts;
    constexpr std::int64_t kStep = 1 << 16;
    // Per frame, loud holds the largest absolute sample of any selected channel, read in blocks of
    // kStep frames.
    std::vector<float> buf(kStep), loud(kStep);
    std::int64_t runStart = -1;
    // Keeps release at the start of a silent run and attack at its end and cuts the rest, if any.
    // Example: run 1000..5000, release 200, attack 300 cut 1200..4700.
    auto endRun = [&](std::int64_t runEnd, bool atStart, bool atEnd) {
        std::int64_t s = atStart ? runStart : runStart + release;
        std::int64_t e = atEnd ? runEnd : runEnd - attack;
        if (e > s) cuts.emplace_back(s, e);
    };
    for (std::int64_t pos = p.a; pos < p.b; pos += kStep) {
        std::int64_t k = std::min(kStep, p.b - pos);
        std::fill(loud.begin(), loud.begin() + k, 0.0f);
        for (int c : p.chans) {
            d.Cur().tracks[static_cast<std::size_t>(c)]->Read(pos, k, buf.data());
            for (std::int64_t i = 0; i < k; ++i)
                loud[static_cast<std::size_t>(i)] = std::max(loud[static_cast<std::size_t>(i)], std::abs(buf[static_cast<std::size_t>(i)]));
        }
        for (std::int64_t i = 0; i < k; ++i) {
            bool silent = loud[static_cast<std::size_t>(i)] < thr;
            // A run can span blocks, since runStart carries over from one block to the next.
            if (silent && runStart < 0) runStart = pos + i;
            if (!silent && runStart >= 0) {
                endRun(pos + i, false, false);
                runStart = -1;
            }
        }
        d.EmitProgress(static_cast<int>((pos + k - p.a) * 100 / (p.b - p.a)));
    }
    // A run still open at b ends there and still keeps its attack.
    if (runStart >= 0) endRun(p.b, false, false);
    if (cuts.empty()) return d.NothingChanged();
    DocState next = d.Cur();
    std::vector<Splice> splices;
    std::int64_t removed = 0;
    // Cuts go from last to first so an earlier cut's positions are not yet shifted; the splices
    // are thus listed from the end backward. Every track is cut, not only the selected channels.
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        for (auto& t : next.tracks) t = t->Replace(it->first, it->second, *Track::Empty());
        splices.push_back(Splice{it->first, it->second - it->first, 0});
        removed += it->second - it->first;
    }
    const bool sel = d.HasSelection();
    // A shown selection shrinks by what was removed; otherwise the cursor returns to a.
    d.Commit(std::move(next), std::move(splices), p.a, sel ? p.b - removed : p.a, sel, p.a);
}

void AudioEditor::ProcessingObject::TimeStretch(float ratioPercent) {
    Impl& d = *e_.impl_;
    Prepared p = Prepare(d);
    if (p.b <= p.a || !std::isfinite(ratioPercent) || ratioPercent <= 0) return d.NothingChanged();
    BusyScope busy(e_.state_);
    // The tempo is at least kMinRatioPercent / 100, and the output length is the input over the
    // tempo. Example: 1000 frames at 200% become 500.
    const double tempo = std::max(ratioPercent / 100.0, kMinRatioPercent / 100);
    const auto outLen = static_cast<std::int64_t>(std::llround(static_cast<double>(p.b - p.a) / tempo));
    LengthChange(d, p, Stretch(d, p.a, p.b, tempo, 1.0, mode_, outLen));
}

void AudioEditor::ProcessingObject::ChangeSpeed(float ratioPercent) {
    Impl& d = *e_.impl_;
    Prepared p = Prepare(d);
    if (p.b <= p.a || !std::isfinite(ratioPercent) || ratioPercent <= 0) return d.NothingChanged();
    BusyScope busy(e_.state_);
    // The same length rule as TimeStretch, but the ratio goes to the stretch as its rate factor
    // with tempo 1; mode_ again picks the quality.
    const double rate = std::max(ratioPercent / 100.0, kMinRatioPercent / 100);
    const auto outLen = static_cast<std::int64_t>(std::llround(static_cast<double>(p.b - p.a) / rate));
    LengthChange(d, p, Stretch(d, p.a, p.b, 1.0, rate, mode_, outLen));
}

} // namespace platform::audio

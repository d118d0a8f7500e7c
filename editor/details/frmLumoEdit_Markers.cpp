// The seven marker time boxes: what a typed (or set) time does — clamp, store, show in normal
// form, keep each group in order — and the two hand-overs: the item's markers into the boxes
// after the audio changed, and into the back end that shows the audio (the component's named
// regions, or the player).
#include "editor/document/frmLumoEdit.h"

#include "platform/base/Numeric.h"
#include "platform/ui/Handlers.h"
#include "shared/helpers/TimeFormat.h"
#include "shared/helpers/Utility.h"

#include <QApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace lumoedit {

using namespace platform::ui;

namespace {

constexpr float kLoopStartMin = 4.5f;
constexpr float kLoopEndMin = 4.6f;

float Clamp(double value, double lowest, double highest) {
    return static_cast<float>(helpers::cUtility::ClampDouble(value, lowest, highest));
}

// How far the markers may go: the end of the audio, or its whole length where the item has no
// end of its own (a file without metadata, an MP3).
float MarkerEnd(const rozuzezer::cHardDiskItem& item) {
    return std::max(0.0f, item.AudioEnd > 0 ? item.AudioEnd : item.TotalLength);
}

} // namespace

std::array<float, 7> frmLumoEdit::Markers(const rozuzezer::cHardDiskItem& item) {
    return {item.IntroStart(), item.IntroEnd(), item.Extro(), item.HookStart, item.HookEnd, item.LoopStart, item.LoopEnd};
}

void frmLumoEdit::SetMarker(rozuzezer::cHardDiskItem& item, Marker m, float value) {
    switch (m) {
    case mkIntroStart: item.SetIntroStart(value); break;
    case mkIntroEnd: item.SetIntroEnd(value); break;
    case mkExtro: item.SetExtro(value); break;
    case mkHookStart: item.HookStart = value; break;
    case mkHookEnd: item.HookEnd = value; break;
    case mkLoopStart: item.LoopStart = value; break;
    case mkLoopEnd: item.LoopEnd = value; break;
    }
}

MaskedTextBox* frmLumoEdit::MarkerBox(Marker m) const {
    switch (m) {
    case mkIntroStart: return mtxtIntroStart;
    case mkIntroEnd: return mtxtIntroEnd;
    case mkExtro: return mtxtExtro;
    case mkHookStart: return mtxtHookStart;
    case mkHookEnd: return mtxtHookEnd;
    case mkLoopStart: return mtxtLoopStart;
    case mkLoopEnd: return mtxtLoopEnd;
    }
    return nullptr;
}

void frmLumoEdit::ConnectMarkerHandlers() {
    On(mtxtIntroStart, &MaskedTextBox::Change, this, &frmLumoEdit::mtxtIntroStart_Change, "mtxtIntroStart_Change");
    On(mtxtIntroEnd, &MaskedTextBox::Change, this, &frmLumoEdit::mtxtIntroEnd_Change, "mtxtIntroEnd_Change");
    On(mtxtExtro, &MaskedTextBox::Change, this, &frmLumoEdit::mtxtExtro_Change, "mtxtExtro_Change");
    On(mtxtHookStart, &MaskedTextBox::Change, this, &frmLumoEdit::mtxtHookStart_Change, "mtxtHookStart_Change");
    On(mtxtHookEnd, &MaskedTextBox::Change, this, &frmLumoEdit::mtxtHookEnd_Change, "mtxtHookEnd_Change");
    On(mtxtLoopStart, &MaskedTextBox::Change, this, &frmLumoEdit::mtxtLoopStart_Change, "mtxtLoopStart_Change");
    On(mtxtLoopEnd, &MaskedTextBox::Change, this, &frmLumoEdit::mtxtLoopEnd_Change, "mtxtLoopEnd_Change");
    for (Marker m : kAllMarkers) {
        MaskedTextBox* box = MarkerBox(m);
        On(box, &MaskedTextBox::LostFocus, this, &frmLumoEdit::MarkerBox_LostFocus, "mtxt_LostFocus");
        // A click or Tab into a box selects its time, so what is typed replaces it from the
        // first digit; the focus coming back with the window leaves a half-typed time as it was.
        OnCall(box, &MaskedTextBox::GotFocus, this, [box] { SelectAllOnFocusMove(box); }, "mtxt_GotFocus");
    }
}

// A box left with a time half typed, or one whose rule clamped or reordered what was typed,
// shows what the item holds once the focus has gone to another control of the window: the box
// never shows a time that would not be saved. The window losing the focus (to another program,
// a dialog or a menu) leaves the time as typed, to be finished on coming back.
void frmLumoEdit::MarkerBox_LostFocus() {
    if (bLoadingInfo || !cAudioInformation) return;
    const QWidget* to = QApplication::focusWidget();
    if (!to || !isAncestorOf(to)) return;
    const std::array<float, 7> stored = Markers(*cAudioInformation);
    ScopedFlag loading(bLoadingInfo);
    for (Marker m : kAllMarkers) {
        MaskedTextBox* box = MarkerBox(m);
        const std::string text = TimeText(std::max(0.0f, stored[m]));
        if (!box->hasFocus() && box->Text() != text) box->SetText(text);
    }
}

void frmLumoEdit::mtxtIntroStart_Change() { MarkerBoxChanged(mkIntroStart); }
void frmLumoEdit::mtxtIntroEnd_Change() { MarkerBoxChanged(mkIntroEnd); }
void frmLumoEdit::mtxtExtro_Change() { MarkerBoxChanged(mkExtro); }
void frmLumoEdit::mtxtHookStart_Change() { MarkerBoxChanged(mkHookStart); }
void frmLumoEdit::mtxtHookEnd_Change() { MarkerBoxChanged(mkHookEnd); }
void frmLumoEdit::mtxtLoopStart_Change() { MarkerBoxChanged(mkLoopStart); }
void frmLumoEdit::mtxtLoopEnd_Change() { MarkerBoxChanged(mkLoopEnd); }

void frmLumoEdit::MarkerBoxChanged(Marker m) {
    if (bLoadingInfo || !cAudioInformation) return;
    SetTextEdited();
    MaskedTextBox* box = MarkerBox(m);
    const std::string text = box->Text();
    if (text.find('_') != std::string::npos) return;

    rozuzezer::cHardDiskItem& item = *cAudioInformation;
    const double t = helpers::cUtility::TimeTextToSeconds(text, 11);
    float end = MarkerEnd(item);
    float total = item.TotalLength > 0 ? item.TotalLength : end;
    bool recording = false;
    // While recording, the audio reaches as far as the recording has come: a mark there stays
    // where it was made (the item's end is still the length before the recording).
    if (bAudioOpen_ && ctlEditor->State() == platform::audio::kStateRecording) {
        const auto head = static_cast<float>(SamplesToSeconds(ctlEditor->View().Position()));
        end = std::max(end, head);
        total = std::max(total, head);
        recording = true;
    }
    const float previous = Markers(item)[m];
    const bool looping = chkLoop->Value() != 0;
    // Audio too short for a loop's minimum holds no loop, rather than one past its end.
    auto loopTime = [&](float minimum, float highest) -> float {
        if (!looping || highest < minimum) return 0.0f;
        return Clamp(t, minimum, highest);
    };
    switch (m) {
    case mkIntroStart: item.SetIntroStart(Clamp(t, 0, end)); break;
    case mkIntroEnd: item.SetIntroEnd(Clamp(t, 0, end)); break;
    case mkExtro: item.SetExtro(Clamp(t, 0, end)); break;
    case mkHookStart: item.HookStart = Clamp(t, 0, end); break;
    case mkHookEnd: item.HookEnd = Clamp(t, 0, end); break;
    case mkLoopStart:
        item.LoopStart = static_cast<float>(t);
        item.LoopStart = loopTime(kLoopStartMin, std::max(0.0f, total));
        break;
    case mkLoopEnd:
        item.LoopEnd = static_cast<float>(t);
        item.LoopEnd = loopTime(kLoopEndMin, end);
        break;
    }
    const float stored = Markers(item)[m];
    if (!bMarkerRules_ && stored != previous) MarkerSetByHand(m);
    if (recording) {
        recordingMarks_.stored |= 1u << m;
        if (!bCheckingMarkerOrder_) recordingMarks_.set |= 1u << m;
        recordingMarks_.value[m] = stored;
    }
    {
        ScopedFlag loading(bLoadingInfo);
        box->SetText(TimeText(std::max(0.0f, stored)));
    }
    if (bCheckingMarkerOrder_) return;
    {
        ScopedFlag order(bCheckingMarkerOrder_);
        auto copy = [](MaskedTextBox* from, MaskedTextBox* to) { to->SetText(from->Text()); };
        switch (m) {
        case mkIntroStart:
            if (item.IntroStart() > item.IntroEnd()) copy(mtxtIntroStart, mtxtIntroEnd);
            if (item.IntroEnd() > item.Extro()) copy(mtxtIntroEnd, mtxtExtro);
            break;
        case mkIntroEnd:
            if (item.IntroEnd() < item.IntroStart()) copy(mtxtIntroEnd, mtxtIntroStart);
            if (item.IntroEnd() > item.Extro()) copy(mtxtIntroEnd, mtxtExtro);
            break;
        case mkExtro:
            if (item.Extro() < item.IntroEnd()) copy(mtxtExtro, mtxtIntroEnd);
            if (item.IntroEnd() < item.IntroStart()) copy(mtxtIntroEnd, mtxtIntroStart);
            break;
        case mkHookStart:
            if (item.HookStart > item.HookEnd) copy(mtxtHookStart, mtxtHookEnd);
            break;
        case mkHookEnd:
            if (item.HookEnd < item.HookStart) copy(mtxtHookEnd, mtxtHookStart);
            break;
        case mkLoopStart:
            if (item.LoopStart > item.LoopEnd) copy(mtxtLoopStart, mtxtLoopEnd);
            break;
        case mkLoopEnd:
            if (item.LoopEnd < item.LoopStart) copy(mtxtLoopEnd, mtxtLoopStart);
            break;
        }
    }
    ApplyMarkers();
}

void frmLumoEdit::UpdateMarkerFields(bool& Apply) {
    if (!cAudioInformation) return;
    rozuzezer::cHardDiskItem& item = *cAudioInformation;
    const std::array<float, 7> before = Markers(item);
    {
        ScopedFlag guard(bUpdatingMarkers_, true);
        // Marks made during the recording just taken in stand where they were made, whatever
        // the recording did to their regions (a mark on the very sample of an old marker after
        // the record point looks to the component like a marker left alone).
        if (!bLoadingInfo && ctlEditor->State() != platform::audio::kStateRecording)
            for (Marker m : kAllMarkers)
                if (recordingMarks_.stored & (1u << m)) SetMarker(item, m, recordingMarks_.value[m]);
        // Without a document there is no new length to take.
        if (!bLoadingInfo && ctlEditor->HasDocument()) {
            auto& view = ctlEditor->View();
            const float length = static_cast<float>(view.SamplesToMs(view.Length()) / 1000.0);
            // The extro at the end follows the end. One this change moved has been carried with
            // the audio already (an insert before it, an undo putting it back): it stays where
            // the component put it. One marked during the recording that made the audio longer
            // is where the user put it.
            const bool carried = extroMovedBy_ == ctlEditor->ChangeCount();
            const bool marked = (recordingMarks_.set & (1u << mkExtro)) != 0;
            if (!carried && !marked && item.Extro() >= static_cast<float>(item.TotalLength - 0.1) &&
                length != item.TotalLength)
                item.SetExtro(length);
            item.TotalLength = length;
            item.AudioEnd = item.TotalLength;
        }
        const float total = std::max(0.0f, item.TotalLength);
        item.SetIntroStart(Clamp(item.IntroStart(), 0, total));
        item.SetIntroEnd(Clamp(item.IntroEnd(), 0, total));
        item.SetExtro(Clamp(item.Extro(), 0, total));
        item.HookStart = Clamp(item.HookStart, 0, total);
        item.HookEnd = Clamp(item.HookEnd, 0, total);
        if (chkLoop->Value() != 0) {
            // Too short for a loop: no loop rather than one past the end.
            item.LoopStart = total < kLoopStartMin ? 0.0f : Clamp(item.LoopStart, kLoopStartMin, total);
            item.LoopEnd = total < kLoopStartMin ? 0.0f : Clamp(item.LoopEnd, kLoopStartMin, total);
        }
        const std::pair<MaskedTextBox*, float> boxes[] = {
            {mtxtIntroStart, item.IntroStart()}, {mtxtIntroEnd, item.IntroEnd()}, {mtxtExtro, item.Extro()},
            {mtxtHookStart, item.HookStart},     {mtxtHookEnd, item.HookEnd},     {mtxtLoopStart, item.LoopStart},
            {mtxtLoopEnd, item.LoopEnd}};
        ScopedFlag rules(bMarkerRules_, true);
        for (const auto& [box, value] : boxes) {
            const std::string text = TimeText(std::max(0.0f, value));
            if (box->Text() != text) box->SetText(text);
        }
        lblLength->SetCaption(TimeText(std::max(0.0f, item.TotalLength)));
    }
    // A marker these rules moved is moved on the waveform too: otherwise the region shows a
    // time the item no longer holds, and the region's next event would bring it back.
    if (Apply || (!bLoadingInfo && Markers(item) != before)) ApplyMarkers();
}

void frmLumoEdit::KeepMarkersWithin(float Length) {
    if (!cAudioInformation || Length < 0) return;
    rozuzezer::cHardDiskItem& item = *cAudioInformation;
    if (item.Extro() >= static_cast<float>(item.TotalLength - 0.1) && Length != item.TotalLength) item.SetExtro(Length);
    item.TotalLength = Length;
    if (item.AudioEnd > Length || item.AudioEnd <= 0) item.AudioEnd = Length;
    ScopedFlag loading(bLoadingInfo);
    bool apply = false;
    UpdateMarkerFields(apply);
}

void frmLumoEdit::ApplyMarkers() {
    if (bUpdatingMarkers_ || !cAudioInformation) return;
    const rozuzezer::cHardDiskItem& item = *cAudioInformation;
    if (!bAudioOpen_) {
        if (LumoPlayer1->State() == platform::audio::kPlayerEmpty) return;
        LumoPlayer1->AudioEnd = item.AudioEnd;
        LumoPlayer1->AudioStart = item.AudioStart();
        LumoPlayer1->Extro = item.Extro();
        LumoPlayer1->IntroEnd = item.IntroEnd();
        LumoPlayer1->IntroStart = item.IntroStart();
        LumoPlayer1->HookEnd = item.HookEnd;
        LumoPlayer1->HookStart = item.HookStart;
        UpdateButtons();
        return;
    }
    auto& regions = ctlEditor->Regions();
    auto present = [&](const std::string& tag, bool wanted, const char* name) {
        bool found = false;
        for (int i = 1; i <= regions.Count();) {
            regions.SetCurrent(i);
            if (platform::Val(regions.Tag()) == platform::Val(tag)) {
                if (!wanted || found) {
                    regions.Delete();
                    continue;
                }
                found = true;
            }
            ++i;
        }
        if (wanted && !found) regions.Add(0, 0, name, tag, name, 0, 0, 0, 0);
    };
    present("3", item.HookEnd > 0, "Hook");
    present("4", chkLoop->Value() != 0, "Loop");

    auto& view = ctlEditor->View();
    // The regions follow the audio to the sample, the markers hold milliseconds: an edge that
    // already stands at its marker's millisecond (give or take one) keeps its sample, so
    // handing the markers over never moves a region the user did not move.
    // A marker at the end of the audio, in whole milliseconds, can round past its last sample:
    // no edge goes beyond the audio (while recording, the audio reaches as far as the recording).
    const std::int64_t last = ctlEditor->State() == platform::audio::kStateRecording
                                  ? std::numeric_limits<std::int64_t>::max()
                                  : view.Length();
    auto edge = [&](std::int64_t now, double seconds) {
        const double ms = platform::RoundHalfEven(std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, 3.6e9) * 1000.0);
        return std::min(last, std::abs(static_cast<double>(view.SamplesToMs(now)) - ms) <= 1 ? now : view.MsToSamples(ms));
    };
    auto place = [&](double from, double to, std::int32_t colour) {
        const std::int64_t a = edge(regions.Start(), from);
        const std::int64_t b = edge(regions.Start() + regions.Length(), to);
        regions.SetStart(a);
        regions.SetLength(std::max<std::int64_t>(0, b - a));
        regions.SetColour(colour);
    };
    const int count = regions.Count();
    for (int i = 1; i <= count; ++i) {
        regions.SetCurrent(i);
        switch (static_cast<int>(platform::Val(regions.Tag()))) {
        case 1: place(item.IntroStart(), item.IntroEnd(), 65535); break;
        case 2: place(item.Extro(), item.Extro(), 255); break;
        case 3: place(item.HookStart, item.HookEnd, 65280); break;
        case 4: place(item.LoopStart, item.LoopEnd, 0xFF0000); break;
        default: break;
        }
    }
}

// ---- markers through undo and redo --------------------------------------------------------------

namespace {
// Which of the item's times each of the file's times is: the outros, the second intro time, the
// second and third extro times.
struct FileTimeOf {
    float (rozuzezer::cHardDiskItem::*get)(std::int16_t) const;
    void (rozuzezer::cHardDiskItem::*set)(std::int16_t, float);
    std::int16_t index;
};
constexpr FileTimeOf kFileTimeOf[] = {
    {&rozuzezer::cHardDiskItem::OutroEx, &rozuzezer::cHardDiskItem::SetOutroEx, 1},
    {&rozuzezer::cHardDiskItem::OutroEx, &rozuzezer::cHardDiskItem::SetOutroEx, 2},
    {&rozuzezer::cHardDiskItem::OutroEx, &rozuzezer::cHardDiskItem::SetOutroEx, 3},
    {&rozuzezer::cHardDiskItem::IntroEx, &rozuzezer::cHardDiskItem::SetIntroEx, 2},
    {&rozuzezer::cHardDiskItem::ExtroEx, &rozuzezer::cHardDiskItem::SetExtroEx, 2},
    {&rozuzezer::cHardDiskItem::ExtroEx, &rozuzezer::cHardDiskItem::SetExtroEx, 3}};
static_assert(std::size(kFileTimeOf) == 6);
} // namespace

float frmLumoEdit::FileTime(const rozuzezer::cHardDiskItem& item, int k) {
    const FileTimeOf& f = kFileTimeOf[k];
    return (item.*f.get)(f.index);
}

void frmLumoEdit::SetFileTime(rozuzezer::cHardDiskItem& item, int k, float t) {
    const FileTimeOf& f = kFileTimeOf[k];
    (item.*f.set)(f.index, t);
}

frmLumoEdit::MarkerSet frmLumoEdit::HeldMarkers() const {
    MarkerSet set;
    const std::array<float, 7> markers = Markers(*cAudioInformation);
    std::copy(markers.begin(), markers.end(), set.value.begin());
    for (int k = 0; k < kFileTimes; ++k) set.value[static_cast<std::size_t>(7 + k)] = FileTime(*cAudioInformation, k);
    set.setAt = markerSetAt_;
    set.loop = chkLoop->Value() != 0;
    if (!set.loop) {
        set.value[mkLoopStart] = keptLoopStart_;
        set.value[mkLoopEnd] = keptLoopEnd_;
    }
    set.loopSetAt = loopSetAt_;
    return set;
}

// The loop goes into the item while ticked and aside while not. The boxes show what the item
// holds: a state's values as they are, or (`asTyped`) read back through the box rules, which
// keep a ticked loop within its limits; what those move is not the user's.
void frmLumoEdit::HoldLoop(bool on, float start, float end, bool asTyped) {
    rozuzezer::cHardDiskItem& item = *cAudioInformation;
    item.LoopStart = on ? start : 0;
    item.LoopEnd = on ? end : 0;
    keptLoopStart_ = on ? 0 : start;
    keptLoopEnd_ = on ? 0 : end;
    if ((chkLoop->Value() != 0) != on) {
        // Under the loading flag the option's click only enables its controls.
        ScopedFlag loading(bLoadingInfo, true);
        chkLoop->SetValue(on ? 1 : 0);
    }
    ScopedFlag loading(bLoadingInfo, !asTyped);
    ScopedFlag updating(bUpdatingMarkers_, true);
    ScopedFlag rules(bMarkerRules_, true);
    // Capped as every box is: a loop beyond the boxes' hundred hours shows as the longest time
    // they hold.
    mtxtLoopStart->SetText(TimeText(std::max(0.0f, item.LoopStart)));
    mtxtLoopEnd->SetText(TimeText(std::max(0.0f, item.LoopEnd)));
}

void frmLumoEdit::CarryKeptLoop(std::uint64_t step) {
    const auto kept = markerSteps_.find(step);
    if (kept == markerSteps_.end() || chkLoop->Value() != 0 || kept->second.before.loop) return;
    auto carry = [&](float t) {
        if (t <= 0) return t;
        return static_cast<float>(SamplesToSeconds(ctlEditor->MapThroughStep(step, SecondsToSamples(t), false)));
    };
    keptLoopStart_ = carry(kept->second.before.value[mkLoopStart]);
    keptLoopEnd_ = carry(kept->second.before.value[mkLoopEnd]);
}

namespace {
// The markers each marker region (tags 1 to 4) holds: start and end.
constexpr std::array<std::array<std::size_t, 2>, 4> kRegionMarkers = {
    {{0, 1}, {2, 2}, {3, 4}, {5, 6}}};
} // namespace

std::array<std::int64_t, frmLumoEdit::kMarkerSlots> frmLumoEdit::MarkerSamples() {
    std::array<std::int64_t, kMarkerSlots> at;
    at.fill(-1);
    if (!cAudioInformation || !bAudioOpen_) return at;
    const std::array<float, 7> held = Markers(*cAudioInformation);
    auto& regions = ctlEditor->Regions();
    auto& view = ctlEditor->View();
    for (int i = 1; i <= regions.Count(); ++i) {
        const platform::audio::Region& r = regions.At(i);
        const auto tag = static_cast<int>(platform::Val(r.tag));
        if (tag < 1 || tag > 4) continue;
        const std::int64_t edges[2] = {r.start, r.start + r.length};
        for (std::size_t k = 0; k < 2; ++k) {
            const std::size_t m = kRegionMarkers[static_cast<std::size_t>(tag - 1)][k];
            // Only an edge that stands on its marker says where the marker's audio is.
            if (std::abs(static_cast<double>(view.SamplesToMs(edges[k])) - platform::RoundHalfEven(held[m] * 1000.0)) <= 1)
                at[m] = edges[k];
        }
    }
    return at;
}

void frmLumoEdit::MarkerSetByHand(Marker m) { markerSetAt_[static_cast<std::size_t>(m)] = ++markerClock_; }

void frmLumoEdit::ForgetMarkerSteps() {
    markerSteps_.clear();
    markerSetAt_ = {};
    loopSetAt_ = 0;
    settledChange_ = ctlEditor->ChangeCount();
    settledStep_ = ctlEditor->CurrentStep();
    recordingBefore_.reset();
}

// The first event of a change that made a new step: the markers as they stand now (as they
// stood when the recording began, for a recording) are the step's "before".
void frmLumoEdit::MarkerChangeBegins() {
    if (restoringAudio_ || !cAudioInformation || ctlEditor->ChangeCount() == settledChange_) return;
    const std::uint64_t step = ctlEditor->CurrentStep();
    if (step == 0 || markerSteps_.count(step)) return;
    // A new edit ends the steps that could have been redone.
    markerSteps_.erase(markerSteps_.upper_bound(settledStep_), markerSteps_.end());
    constexpr std::size_t kKept = 256; // more than the component's undo history holds
    while (markerSteps_.size() >= kKept) markerSteps_.erase(markerSteps_.begin());
    MarkerStep& kept = markerSteps_[step];
    kept.made = ++markerClock_;
    kept.before = recordingBefore_ ? *recordingBefore_ : HeldMarkers();
    kept.after = kept.before;
}

// The change has been taken in, its rules included: what the window shows now is the step's
// "after".
void frmLumoEdit::MarkerChangeTakenIn() {
    if (!cAudioInformation || ctlEditor->ChangeCount() == settledChange_) return;
    settledChange_ = ctlEditor->ChangeCount();
    settledStep_ = ctlEditor->CurrentStep();
    if (restoringAudio_) return;
    CarryKeptLoop(settledStep_);
    if (const auto kept = markerSteps_.find(settledStep_); kept != markerSteps_.end()) kept->second.after = HeldMarkers();
}

bool frmLumoEdit::PutBackMarkers(std::uint64_t step, bool back, const MarkerSet& now,
                                 const std::array<std::int64_t, kMarkerSlots>& nowAt) {
    const auto kept = markerSteps_.find(step);
    if (kept == markerSteps_.end() || !cAudioInformation) return false;
    const MarkerStep& s = kept->second;
    const MarkerSet& state = back ? s.before : s.after;
    MarkerSet put = state;
    // The tick is the user's alone: an undo or redo never switches it back.
    if (now.loopSetAt > s.made) {
        put.loop = now.loop;
        put.loopSetAt = now.loopSetAt;
    }
    std::array<bool, kMarkerSlots> carried{};
    std::array<std::int64_t, kMarkerSlots> at;
    at.fill(-1);
    for (std::size_t i = 0; i < kMarkerSlots; ++i) {
        if (now.setAt[i] <= s.made) continue;
        // Set by hand since the step was made: it stays on its audio, to the sample its region
        // holds. A marker that is not set (0, or a loop's -1) stays unset.
        carried[i] = true;
        put.setAt[i] = now.setAt[i];
        put.value[i] = now.value[i];
        if (now.value[i] <= 0) continue;
        at[i] = ctlEditor->MapThroughStep(step, nowAt[i] >= 0 ? nowAt[i] : SecondsToSamples(now.value[i]), back);
        put.value[i] = static_cast<float>(SamplesToSeconds(at[i]));
    }
    // A marker carried against one put back keeps its pair in order as its box would: the one
    // set by hand wins, and the one it moves follows it through the next rule.
    auto order = [&](Marker first, Marker second) {
        const auto a = static_cast<std::size_t>(first), b = static_cast<std::size_t>(second);
        if (put.value[a] <= put.value[b] || carried[a] == carried[b]) return;
        const std::size_t from = carried[a] ? a : b, to = carried[a] ? b : a;
        put.value[to] = put.value[from];
        at[to] = at[from];
        carried[to] = true;
    };
    order(mkIntroStart, mkIntroEnd);
    order(mkIntroEnd, mkExtro);
    order(mkIntroStart, mkIntroEnd);
    order(mkHookStart, mkHookEnd);
    order(mkLoopStart, mkLoopEnd);

    rozuzezer::cHardDiskItem& item = *cAudioInformation;
    for (Marker m : kAllMarkers)
        if (m != mkLoopStart && m != mkLoopEnd) SetMarker(item, m, put.value[static_cast<std::size_t>(m)]);
    HoldLoop(put.loop, put.value[mkLoopStart], put.value[mkLoopEnd], false);
    for (int k = 0; k < kFileTimes; ++k) SetFileTime(item, k, put.value[static_cast<std::size_t>(7 + k)]);
    markerSetAt_ = put.setAt;
    loopSetAt_ = put.loopSetAt;
    item.TotalLength = static_cast<float>(SamplesToSeconds(ctlEditor->View().Length()));
    item.AudioEnd = item.TotalLength;
    {
        ScopedFlag loading(bLoadingInfo, true);
        const std::array<float, 7> held = Markers(item);
        for (Marker m : kAllMarkers) {
            const std::string text = TimeText(std::max(0.0f, held[m]));
            if (MarkerBox(m)->Text() != text) MarkerBox(m)->SetText(text);
        }
    }
    lblLength->SetCaption(TimeText(std::max(0.0f, item.TotalLength)));
    ApplyMarkers();
    // A carried marker's region edge stands on the sample its audio moved to, not only on its
    // millisecond.
    auto& regions = ctlEditor->Regions();
    for (int i = 1; i <= regions.Count(); ++i) {
        regions.SetCurrent(i);
        const auto tag = static_cast<int>(platform::Val(regions.Tag()));
        if (tag < 1 || tag > 4) continue;
        const auto [first, second] = kRegionMarkers[static_cast<std::size_t>(tag - 1)];
        const std::int64_t a = at[first] >= 0 ? at[first] : regions.Start();
        // The extro's region is a point.
        const std::int64_t b = tag == 2 ? a : at[second] >= 0 ? at[second] : regions.Start() + regions.Length();
        regions.SetStart(a);
        regions.SetLength(std::max<std::int64_t>(0, b - a));
    }
    return true;
}

} // namespace lumoedit

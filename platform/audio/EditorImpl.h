// Inside of the audio-editing component, shared by its source files.
#pragma once

#include "platform/audio/AudioEditor.h"
#include "platform/audio/Codec.h"
#include "platform/audio/WavFile.h"
#include "platform/base/Error.h"

#include <sys/types.h>

#include <exception>
#include <optional>

namespace platform::audio {

// One edit of the timeline: at `at`, `removed` samples gave way to `inserted` samples.
struct Splice {
    std::int64_t at = 0, removed = 0, inserted = 0;
    bool other = false; // what was inserted is other audio, not what was removed changed
};

// How a state of the history came from the one before: the splices of the timeline. The id
// names the step for callers that keep something of their own with it (never 0, never reused
// by the same component).
struct EditStep {
    std::vector<Splice> splices;
    std::uint64_t id = 0;
};

// One state of the audio in the undo history. A state that is not the current one keeps its
// regions as the caller last left them there; the current state's are the live ones.
struct DocState {
    std::vector<TrackPtr> tracks;
    std::shared_ptr<EditStep> step; // null for the first state
    std::vector<Region> regions;
};

// The coding of a document's file, as the format object reports it.
struct FileFormat {
    std::string description;
    std::uint16_t tag = kTagPcm;
    int bits = 16;
    std::int64_t bitRate = 0;
};

// How a file holds linear samples of this format tag and depth; nullopt: not as a PcmFile reads them.
std::optional<PcmFile::Encoding> LinearEncoding(std::uint16_t tag, int bits);

// Audio read from a file, before it becomes (part of) a document.
struct LoadedAudio {
    int rate = 0, channels = 0;
    std::vector<TrackPtr> tracks;
    SaveSetup setup;   // how to write it back in its own format
    int fileType = filetype::Wav;
    FileFormat format;
    std::shared_ptr<const PcmFile> pcm; // the linear samples the tracks read, as stored
    std::int64_t Length() const { return tracks.empty() ? 0 : tracks[0]->Length(); }
};

struct AudioEditor::Impl {
    explicit Impl(AudioEditor& e);
    AudioEditor& self;

    // settings
    std::string tempFolder;
    int playDevice = 0, recordDevice = 0;
    bool mouseMarkers = true, readOnly = false;
    int rawRate = 44100, rawChannels = 2;

    // document
    bool hasDoc = false, docReadOnly = false;
    int rate = 44100, channels = 0;
    std::string fileName;
    SaveSetup ownSetup;
    int ownType = filetype::Wav;
    FileFormat format;
    std::vector<DocState> history;
    std::vector<Region> regions; // the current state's
    std::vector<Region> regionsAtRecord; // as they stood when the running recording began
    std::uint64_t nextRegionId = 1;
    std::uint64_t nextStepId = 1;
    // The edits since the document's file was read or written, and that file's identity
    // (a rename keeps it): where the positions its chunks name stand now.
    std::vector<Splice> sinceFile;
    // The length of the audio of the file that sinceFile starts from, at its rate.
    std::int64_t FileEnd() const;
    std::vector<std::uint64_t> sinceFileStep; // the step each of them came with (0: an undo's)
    int fileSampleRate = 0; // of the audio in that file
    // The linear samples the document was opened from and its tracks as then: while they are
    // still the current ones, a save in that encoding copies the samples as stored.
    std::weak_ptr<const PcmFile> openedPcm;
    std::vector<std::weak_ptr<const Track>> openedTracks;
    dev_t fileDev = 0;
    ino_t fileIno = 0;
    std::uint64_t changes = 0;
    std::size_t cursor = 0;
    int editDepth = 0;
    bool groupOpen = false;
    std::vector<char> chanSelected, chanEnabled;
    std::int64_t position = 0, selStart = 0, selEnd = 0, visStart = 0, visEnd = 0;
    bool selShown = false;
    std::shared_ptr<WorkFile> work;
    bool quiet = false;

    // the component's clipboard
    std::string clipPath;
    int clipRate = 0;
    std::vector<TrackPtr> clip; // audio not yet written, or as written
    bool clipWritten = false;
    ino_t clipIno = 0;
    std::int64_t clipSize = 0, clipMtime = 0;

    const DocState& Cur() const { return history[cursor]; }
    std::int64_t Len() const { return history.empty() || Cur().tracks.empty() ? 0 : Cur().tracks[0]->Length(); }
    std::shared_ptr<WorkFile> Work();
    void RequireDoc() const;
    void RequireEditable() const;
    bool HasSelection() const { return selShown && selStart != selEnd; }
    // The range an effect works on: the selection, or the whole document.
    std::pair<std::int64_t, std::int64_t> Target() const;
    std::int64_t InsertPoint() const;
    std::vector<int> SelectedChannels() const;
    bool AllChannelsSelected() const;

    void ResetDocument(LoadedAudio audio, const std::string& path);
    // The document's audio is what the file at path holds.
    void MarkFile(const std::string& path);
    // Whether path is the document's file, under its name or another it was given since.
    bool IsOwnFile(const std::string& path) const;
    // placedSince: regions as they stood when the edit began (a recording); an edge the caller
    // moved since then already stands on the new timeline and is not shifted, and the state
    // before the edit keeps the regions of then.
    void Commit(DocState next, std::vector<Splice> splices, std::int64_t newSelStart, std::int64_t newSelEnd,
                bool newShown, std::int64_t newPosition, const std::vector<Region>* placedSince = nullptr);
    void Restore(std::size_t to);
    // Ends an operation that was asked to run and found nothing to change: no undo step,
    // but the audio-changed event that callers wait for.
    void NothingChanged();
    void EmitRegionChanges(const std::vector<Region>& before);
    const EditStep* FindStep(std::uint64_t id) const;
    void EmitProgress(int pct);
    void SetSelection(std::int64_t s, std::int64_t e, bool shown);

    LoadedAudio Load(const std::string& path, bool summaries, bool events);
    std::vector<TrackPtr> Conform(const LoadedAudio& a);
    // The selection's selected channels; nothing without a selection.
    std::vector<TrackPtr> SelectedAudio() const;
    std::vector<TrackPtr> ClipboardAudio();
    void StoreClipboard(std::vector<TrackPtr> tracks);
    void WriteClipboardFile();
    TrackPtr Render(std::int64_t length, const std::function<void(std::int64_t, std::int64_t, float*)>& fill);
    void Save(const std::string& path, bool selectionOnly, int fileType, bool haveType);
};

// Keeps the component's state busy while an operation runs; when the outermost one ends,
// the events it raised go out.
class BusyScope {
public:
    explicit BusyScope(EditorState& state) : state_(state), old_(state), unwinding_(std::uncaught_exceptions()) {
        state_ = kStateBusy;
    }
    ~BusyScope() noexcept(false) {
        state_ = old_;
        if (old_ != kStateBusy) state_.RaiseHeld(std::uncaught_exceptions() > unwinding_);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    EditorState& state_;
    int old_;
    int unwinding_;
};

std::string DescribeFormat(const std::string& coding, int rate, int channels, int bits, std::int64_t bitRate);

} // namespace platform::audio

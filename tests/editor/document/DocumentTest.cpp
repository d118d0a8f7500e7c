// The editor window as a document, driven offscreen inside the real main window: open a file
// (dialog, command line, recent list), see its details and markers, type marker times, save
// the details and the audio, save as and save the selection, the questions at every close of
// an item, the keys, the item-editing interface and the outside editor. Files are written and
// read back by libsndfile.
#include "editor/support/EditorWindowFixture.h"

#include "editor/details/AirDate.h"
#include "editor/document/MultimediaNCTAdditions.h"
#include "rozuzezer/ui/AudioFormatChooser.h"
#include "platform/audio/Block.h"
#include "platform/base/DateTime.h"
#include "shared/helpers/FileHelper.h"
#include "shared/helpers/SystemHelper.h"

#include <QCloseEvent>
#include <QImage>
#include <QTest>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

using namespace lumoedit;
namespace audio = platform::audio;
namespace fs = std::filesystem;
using platform::MsgResult;

namespace {

using CartInfo = SF_CART_INFO_VAR(8192);
using BextInfo = SF_BROADCAST_INFO_VAR(4096);

template <std::size_t N>
void Put(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

struct Markers {
    double introStart = 0, introEnd = 0, extro = 0;
};

// A WAV written by libsndfile: a sine, with cart (title, artist, intro and extro timers) and
// bext when a title is given.
void WriteWav(const std::string& path, double seconds, const std::string& title = {}, Markers m = {},
              int rate = 44100, int channels = 2) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    if (!title.empty()) {
        auto cart = std::make_unique<CartInfo>();
        std::memset(cart.get(), 0, sizeof(CartInfo));
        Put(cart->version, "0101");
        Put(cart->title, title);
        Put(cart->artist, "The Artist");
        Put(cart->producer_app_id, "Other producer");
        for (auto& t : cart->post_timers) t.value = -1;
        int slot = 0;
        auto timer = [&](const char* usage, double at) {
            if (at <= 0) return;
            Put(cart->post_timers[slot].usage, usage);
            cart->post_timers[slot++].value = static_cast<int>(std::lround(at * rate));
        };
        timer("INT1", m.introStart);
        timer("INT3", m.introEnd);
        timer("SEG1", m.extro);
        ASSERT_EQ(sf_command(sf, SFC_SET_CART_INFO, cart.get(), sizeof(CartInfo)), SF_TRUE);
        auto bext = std::make_unique<BextInfo>();
        std::memset(bext.get(), 0, sizeof(BextInfo));
        Put(bext->description, "The description");
        Put(bext->originator, "Their desk");
        bext->version = 1;
        ASSERT_EQ(sf_command(sf, SFC_SET_BROADCAST_INFO, bext.get(), sizeof(BextInfo)), SF_TRUE);
    }
    const auto frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<short> pcm(static_cast<std::size_t>(frames * channels));
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<std::size_t>(i * channels + c)] = static_cast<short>(8000 * std::sin(i * 0.05));
    ASSERT_EQ(sf_writef_short(sf, pcm.data(), frames), frames);
    sf_close(sf);
}

struct ReadBack {
    bool ok = false;
    int format = 0;
    sf_count_t frames = 0;
    std::string title, originator, startDate;
    int version = -1;
    std::array<std::int16_t, 5> loudness{};
    std::string umid;
    std::uint32_t timeReferenceLow = 0;
};

ReadBack Read(const std::string& path) {
    ReadBack r;
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf) return r;
    r.ok = true;
    r.format = info.format;
    r.frames = info.frames;
    auto cart = std::make_unique<CartInfo>();
    if (sf_command(sf, SFC_GET_CART_INFO, cart.get(), sizeof(CartInfo)) == SF_TRUE) {
        r.title = std::string(cart->title, strnlen(cart->title, sizeof cart->title));
        r.startDate = std::string(cart->start_date, strnlen(cart->start_date, sizeof cart->start_date));
    }
    auto bext = std::make_unique<BextInfo>();
    if (sf_command(sf, SFC_GET_BROADCAST_INFO, bext.get(), sizeof(BextInfo)) == SF_TRUE) {
        r.originator = std::string(bext->originator, strnlen(bext->originator, sizeof bext->originator));
        r.version = bext->version;
        r.loudness = {bext->loudness_value, bext->loudness_range, bext->max_true_peak_level,
                      bext->max_momentary_loudness, bext->max_shortterm_loudness};
        r.umid.assign(bext->umid, sizeof bext->umid);
        r.timeReferenceLow = bext->time_reference_low;
    }
    sf_close(sf);
    // libsndfile pads the fixed text fields with blanks.
    for (std::string* t : {&r.title, &r.originator, &r.startDate})
        t->erase(t->find_last_not_of(' ') + 1);
    return r;
}

std::string Bytes(const std::string& path) { return testsupport::ReadFile(path); }

// Where a chunk's payload starts in a RIFF file, and its size; npos when there is none.
std::pair<std::size_t, std::uint32_t> ChunkOf(const std::string& bytes, const char* id) {
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, id) == 0) return {at + 8, size};
        at += 8 + size + (size & 1);
    }
    return {std::string::npos, 0};
}

// The "data" chunk's payload of a RIFF file.
std::string DataOf(const std::string& bytes) {
    const auto [at, size] = ChunkOf(bytes, "data");
    return at == std::string::npos ? std::string() : bytes.substr(at, size);
}

// Makes the file's bext chunk one of version 2 with these loudness values, a UMID and a
// time reference, as a loudness meter that writes broadcast WAV leaves it.
void MeasureLoudness(const std::string& path, const std::array<std::int16_t, 5>& loudness) {
    std::string bytes = testsupport::ReadFile(path);
    const std::size_t at = ChunkOf(bytes, "bext").first;
    ASSERT_NE(at, std::string::npos);
    const std::uint32_t timeReference = 987654321;
    const std::uint16_t version = 2;
    std::memcpy(bytes.data() + at + 338, &timeReference, 4);
    std::memcpy(bytes.data() + at + 346, &version, 2);
    std::memset(bytes.data() + at + 348, 0x3C, 64);
    std::memcpy(bytes.data() + at + 412, loudness.data(), 10);
    testsupport::WriteFile(path, bytes);
}

} // namespace

class EditorDocumentTest : public editortest::EditorWindowFixture {
protected:
    std::string Wav(const std::string& name, double seconds = 10, const std::string& title = "Morning jingle",
                    Markers m = {1.0, 2.5, 9.0}) {
        const std::string path = dir / name;
        WriteWav(path, seconds, title, m);
        return path;
    }
    rozuzezer::cHardDiskItem& Item() { return *editor->cAudioInformation; }
    const audio::Region* RegionOf(const std::string& tag) {
        auto& r = editor->ctlEditor->Regions();
        for (int i = 1; i <= r.Count(); ++i)
            if (r.At(i).tag == tag) return &r.At(i);
        return nullptr;
    }
    std::int64_t Samples(double seconds) { return std::llround(seconds * 44100); }
};

TEST_F(EditorDocumentTest, OpensFromTheDialogAndShowsDetailsMarkersAndRegions) {
    Start();
    const std::string path = Wav("jingle.wav");
    dialogs->AnswerFile(path, 5);
    EXPECT_TRUE(editor->OpenFile(""));
    ASSERT_FALSE(dialogs->fileRequests.empty());
    const auto& request = dialogs->fileRequests.back();
    EXPECT_EQ(request.title, "Open File...");
    EXPECT_EQ(request.filter, "All Audio Files|*.mp2;*.mp3;*.ogg;*.WAV|MPEG 2 (*.mp2)|*.mp2|MPEG 3 (*.mp3)|*.mp3|"
                              "Ogg Vorbis (*.ogg)|*.ogg|Windows Linear WAV (*.WAV)|*.WAV|All Files (*.*)|*.*");
    EXPECT_EQ(request.filterIndex, 5);
    EXPECT_EQ(request.flags, 0x1004);
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    EXPECT_TRUE(reported.empty()) << reported.front();

    EXPECT_EQ(editor->txtDescription[1]->Text(), "Morning jingle");
    EXPECT_EQ(editor->txtDescription[2]->Text(), "The Artist");
    EXPECT_EQ(editor->txtDescription[3]->Text(), "The description");
    EXPECT_EQ(editor->txtOriginator->Text(), "Their desk");
    EXPECT_EQ(editor->mtxtIntroStart->Text(), "00:00:01.00");
    EXPECT_EQ(editor->mtxtIntroEnd->Text(), "00:00:02.50");
    EXPECT_EQ(editor->mtxtExtro->Text(), "00:00:09.00");
    EXPECT_EQ(editor->lblLength->Caption(), "00:00:10.00");
    EXPECT_EQ(editor->Caption(), path);
    EXPECT_FALSE(editor->bEdited());
    EXPECT_TRUE(editor->AudioOpen());

    const audio::Region* intro = RegionOf("1");
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->start, Samples(1.0));
    EXPECT_EQ(intro->length, Samples(1.5));
    EXPECT_EQ(intro->colour, 65535);
    const audio::Region* extro = RegionOf("2");
    ASSERT_NE(extro, nullptr);
    EXPECT_EQ(extro->start, Samples(9.0));

    // The chosen folder and filter are kept for the next dialog; the file heads the recent list.
    EXPECT_EQ(Preferences().GetPreference("EditorLastOpenFilter", 0), "5");
    EXPECT_EQ(helpers::FileHelper().FolderPart(Preferences().GetPreference("EditorLastOpenPath", ""), false),
              dir.path().string());
    EXPECT_EQ(SplitBars(Preferences().GetPreference("MRUAudio", "")).front(), path);
}

TEST_F(EditorDocumentTest, TheOpenDialogOffersWhatLoadFormatsAllowsAndSkipsUnknownCodes) {
    Start();
    const std::tuple<const char*, const char*, int> cases[] = {
        {"|wav|", "All Audio Files|*.WAV|Windows Linear WAV (*.WAV)|*.WAV|All Files (*.*)|*.*", 2},
        {"|NOPE|", "All Audio Files||All Files (*.*)|*.*", 1},
        {"|XYZ|G721|MP3|", "All Audio Files|*.G721;*.mp3|G721 (*.g721)|*.g721|MPEG 3 (*.mp3)|*.mp3|All Files (*.*)|*.*", 1},
    };
    for (const auto& [formats, filter, index] : cases) {
        Permissions().SetPermission("LoadFormats", formats, "");
        dialogs->CancelFile();
        EXPECT_FALSE(editor->OpenFile(""));
        EXPECT_EQ(dialogs->fileRequests.back().filter, filter) << formats;
        EXPECT_EQ(dialogs->fileRequests.back().filterIndex, index) << formats;
    }
    EXPECT_TRUE(Texts().empty()) << Texts().front();
}

TEST_F(EditorDocumentTest, OpensFromTheCommandLineAndTheRecentList) {
    const std::string first = Wav("first take.wav", 6, "First");
    Start("\"" + first + "\"");
    EXPECT_EQ(Item().AudioFileName, first);
    EXPECT_EQ(editor->txtDescription[1]->Text(), "First");
    EXPECT_EQ(editor->mtxtIntroEnd->Text(), "00:00:02.50");

    const std::string second = Wav("second.wav", 7, "Second", {0.5, 1.5, 6.5});
    AddToMRU(second);
    AddToMRU(first);
    ASSERT_GE(main->mnuMRUAudio().size(), 2u);
    main->mnuMRUAudio_Click(2);
    EXPECT_EQ(Item().AudioFileName, second);
    EXPECT_EQ(editor->txtDescription[1]->Text(), "Second");
    EXPECT_EQ(editor->mtxtExtro->Text(), "00:00:06.50");
    ASSERT_NE(RegionOf("2"), nullptr);
    EXPECT_EQ(RegionOf("2")->start, Samples(6.5));

    // A recent entry whose file is gone: a clear message, the item stays.
    const std::string gone = Wav("gone.wav", 2, "Gone");
    AddToMRU(gone);
    fs::remove(gone);
    main->mnuMRUAudio_Click(1);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "The file '" + gone + "' either cannot be found or is not a valid audio file");
    EXPECT_EQ(Item().AudioFileName, second);
}

// Quotes, apostrophes and letters beyond Latin are parts of a name: such a file opens from the
// command line, the dialog and the recent list, takes a details save and a Save As. Only quotes
// around a whole path are taken off.
TEST_F(EditorDocumentTest, AnyNameTheFileSystemAllowsOpensAndSaves) {
    const char* names[] = {"12\" Mix.wav", "Rock 'n' Roll.wav", "radio łódź При.wav",
                           "\"Live\" take.wav"};
    std::vector<std::string> paths;
    for (const char* name : names) paths.push_back(Wav(name, 2, "Take " + std::to_string(paths.size())));
    Start(JoinCommandLine({paths[0]}));
    EXPECT_EQ(Item().AudioFileName, paths[0]);
    EXPECT_EQ(editor->txtDescription[1]->Text(), "Take 0");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        dialogs->AnswerFile(paths[i], 1);
        ASSERT_TRUE(editor->OpenFile(""));
        EXPECT_EQ(Item().AudioFileName, paths[i]);
        EXPECT_EQ(editor->txtDescription[1]->Text(), "Take " + std::to_string(i));
        editor->txtDescription[1]->SetText("Saved " + std::to_string(i));
        EXPECT_TRUE(editor->SaveFile());
        EXPECT_EQ(Read(paths[i]).title, "Saved " + std::to_string(i));
        const std::string copy = paths[i].substr(0, paths[i].size() - 4) + " copy.wav";
        dialogs->AnswerFile(copy, 6);
        EXPECT_TRUE(editor->SaveAsFile("", false));
        EXPECT_EQ(Item().AudioFileName, copy);
        EXPECT_EQ(Read(copy).title, "Saved " + std::to_string(i));
    }
    // From the recent list, and in quotes around the whole path.
    for (const std::string& path : {paths[0], paths[3]}) {
        const auto& entries = main->mnuMRUAudio();
        const auto at = std::find_if(entries.begin(), entries.end(), [&](QAction* a) { return platform::ui::Tag(a) == path; });
        ASSERT_NE(at, entries.end()) << path;
        main->mnuMRUAudio_Click(static_cast<int>(at - entries.begin()) + 1);
        EXPECT_EQ(Item().AudioFileName, path);
        ASSERT_TRUE(editor->OpenFile("\"" + paths[1] + "\""));
        EXPECT_EQ(Item().AudioFileName, paths[1]);
    }
    EXPECT_TRUE(Texts().empty()) << Texts().front();
}

// A path given relative to the folder the program was started in names that file ever after:
// the item, the recent list and the save hold it in full, so the program started later from
// a folder with a file of the same relative name opens and saves the first file, not that one.
TEST_F(EditorDocumentTest, ARelativePathFromTheCommandLineIsKeptInFull) {
    fs::create_directories(dir.path() / "station" / "files");
    fs::create_directories(dir.path() / "elsewhere" / "files");
    const std::string take = Wav("station/files/t2.wav", 6, "Station take");
    const std::string other = Wav("elsewhere/files/t2.wav", 4, "Other take");
    {
        testsupport::ScopedCurrentFolder startedIn(dir.path() / "station");
        Start("files/t2.wav");
        EXPECT_EQ(Item().AudioFileName, take);
        EXPECT_EQ(editor->txtDescription[1]->Text(), "Station take");
        EXPECT_EQ(editor->Caption(), take);
        EXPECT_EQ(SplitBars(Preferences().GetPreference("MRUAudio", "")).front(), take);
        ASSERT_FALSE(main->mnuMRUAudio().empty());
        EXPECT_EQ(platform::ui::Tag(main->mnuMRUAudio()[0]), take);
    }
    EXPECT_TRUE(Texts().empty()) << Texts().front();

    testsupport::ScopedCurrentFolder later(dir.path() / "elsewhere");
    main->Unload();
    main.reset();
    Start();
    ASSERT_FALSE(main->mnuMRUAudio().empty());
    main->mnuMRUAudio_Click(1);
    EXPECT_EQ(Item().AudioFileName, take);
    EXPECT_EQ(editor->txtDescription[1]->Text(), "Station take");
    editor->txtDescription[1]->SetText("Station take, edited");
    ASSERT_TRUE(editor->SaveFile());

    rozuzezer::cHardDiskItem saved, untouched;
    ASSERT_TRUE(saved.LoadFromWAVFile(take, 3));
    EXPECT_EQ(saved.ItemTitle, "Station take, edited");
    ASSERT_TRUE(untouched.LoadFromWAVFile(other, 3));
    EXPECT_EQ(untouched.ItemTitle, "Other take");
    EXPECT_EQ(SplitBars(Preferences().GetPreference("MRUAudio", "")), std::vector<std::string>{take});

    // A name given to Save As relative to where the program now runs is kept in full too.
    ASSERT_TRUE(editor->SaveAsFile("files/t2 copy.wav", false));
    const std::string copy = (dir.path() / "elsewhere" / "files" / "t2 copy.wav").string();
    EXPECT_EQ(Item().AudioFileName, copy);
    EXPECT_EQ(SplitBars(Preferences().GetPreference("MRUAudio", "")), (std::vector<std::string>{copy, take}));
    rozuzezer::cHardDiskItem copied;
    ASSERT_TRUE(copied.LoadFromWAVFile(copy, 3));
    EXPECT_EQ(copied.ItemTitle, "Station take, edited");
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// One file is one entry of the recent list, whichever way the user named it: a path through
// ".." (given in full or relative to the working folder) opens the file under its short name
// and moves that entry to the top. Behind a link to a folder ".." leads elsewhere: that file is
// opened, under the name as given.
TEST_F(EditorDocumentTest, APathThroughDotDotIsTheFilesOneRecentEntry) {
    fs::create_directories(dir.path() / "home");
    fs::create_directories(dir.path() / "probe");
    fs::create_directories(dir.path() / "deep" / "inner");
    fs::create_directory_symlink(dir.path() / "deep" / "inner", dir.path() / "link");
    const std::string item1 = Wav("home/item1.wav", 4, "Item one");
    const std::string other = Wav("other.wav", 3, "Other");
    const std::string behind = Wav("deep/x.wav", 3, "Behind the link");
    Wav("x.wav", 3, "Beside the link");
    Start();
    auto recent = [] { return SplitBars(Preferences().GetPreference("MRUAudio", "")); };
    ASSERT_TRUE(editor->OpenFile(item1));
    ASSERT_TRUE(editor->OpenFile(other));
    {
        SCOPED_TRACE("in full");
        ASSERT_TRUE(editor->OpenFile((dir.path() / "probe" / ".." / "home" / "item1.wav").string()));
        EXPECT_EQ(Item().AudioFileName, item1);
        EXPECT_EQ(editor->Caption(), item1);
        EXPECT_EQ(recent(), (std::vector<std::string>{item1, other}));
        ASSERT_GE(main->mnuMRUAudio().size(), 2u);
        EXPECT_EQ(platform::ui::Tag(main->mnuMRUAudio()[0]), item1);
        EXPECT_EQ(platform::ui::Tag(main->mnuMRUAudio()[1]), other);
    }
    {
        SCOPED_TRACE("relative");
        ASSERT_TRUE(editor->OpenFile(other));
        testsupport::ScopedCurrentFolder in(dir.path() / "probe");
        ASSERT_TRUE(editor->OpenFile("../home/./item1.wav"));
        EXPECT_EQ(Item().AudioFileName, item1);
        EXPECT_EQ(recent(), (std::vector<std::string>{item1, other}));
    }
    {
        SCOPED_TRACE("behind a link");
        const std::string given = (dir.path() / "link" / ".." / "x.wav").string();
        ASSERT_TRUE(editor->OpenFile(given));
        EXPECT_EQ(editor->txtDescription[1]->Text(), "Behind the link");
        EXPECT_EQ(Item().AudioFileName, given);
        EXPECT_EQ(recent(), (std::vector<std::string>{given, item1, other}));
        EXPECT_TRUE(SameFile(given, behind));
    }
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// A short relative name given in a folder so deep that its full path is longer than the system
// takes: the file cannot be reached by the name the item would keep, and the open and the
// insert say so as for a name that cannot be found, naming it as given. Nothing changes: the
// item, its audio and the recent list stay as they were.
TEST_F(EditorDocumentTest, AFullPathLongerThanTheSystemTakesIsNotOpenedOrInserted) {
    const std::string kept = Wav("kept.wav", 4, "Kept");
    Start();
    ASSERT_TRUE(editor->OpenFile(kept));
    ASSERT_TRUE(editor->AudioOpen());
    const auto length = editor->ctlEditor->Length();
    const auto recentBefore = Preferences().GetPreference("MRUAudio", "");

    // Twenty folders of 250 characters, made and entered one by one: no full path reaches them.
    const std::string part(250, 'd');
    constexpr int kDepth = 20;
    testsupport::ScopedCurrentFolder back(dir.path());
    // Taken down from the top by relative names, as no full path reaches them either.
    struct Deep {
        std::string top, part;
        int made = 0;
        ~Deep() {
            if (::chdir(top.c_str()) != 0) return;
            for (int i = 0; i < made; ++i)
                if (::chdir(part.c_str()) != 0) return;
            ::unlink("take.wav");
            for (; made > 0; --made)
                if (::chdir("..") != 0 || ::rmdir(part.c_str()) != 0) return;
        }
    } deep{dir.path().string(), part};
    for (; deep.made < kDepth; ++deep.made) {
        ASSERT_EQ(::mkdir(part.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(part.c_str()), 0);
    }
    WriteWav("take.wav", 2, "Too deep");
    ASSERT_GT(helpers::FileHelper().FileSize("take.wav"), 0) << "the name as given reaches the file";
    ASSERT_GE(helpers::FileHelper().FullPath("take.wav").size(), std::size_t{PATH_MAX});

    EXPECT_FALSE(editor->OpenFile("take.wav"));
    dialogs->AnswerFile("take.wav");
    editor->AudioInsertFile(false);
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "The file 'take.wav' cannot be opened because its full path is longer than the system allows",
                           "The file you chose (take.wav) cannot be inserted because its full path is longer than the system allows"}));
    EXPECT_EQ(Item().AudioFileName, kept);
    EXPECT_EQ(editor->txtDescription[1]->Text(), "Kept");
    EXPECT_EQ(editor->ctlEditor->Length(), length);
    EXPECT_FALSE(editor->bEdited());
    EXPECT_EQ(Preferences().GetPreference("MRUAudio", ""), recentBefore);
    EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(EditorDocumentTest, TypedMarkerTimesMoveTheirRegionsAndKeepTheOrder) {
    Start();
    ASSERT_TRUE(editor->OpenFile(Wav("markers.wav")));

    // Only part of a time: the edit counts, nothing is stored.
    editor->mtxtIntroStart->SetText("00:00:0_.__");
    EXPECT_TRUE(editor->bEdited());
    EXPECT_FLOAT_EQ(Item().IntroStart(), 1.0f);

    // Intro start after the intro end and the extro: both follow.
    editor->mtxtIntroStart->SetText("00:00:09.50");
    EXPECT_FLOAT_EQ(Item().IntroStart(), 9.5f);
    EXPECT_EQ(editor->mtxtIntroEnd->Text(), "00:00:09.50");
    EXPECT_FLOAT_EQ(Item().IntroEnd(), 9.5f);
    EXPECT_FLOAT_EQ(Item().Extro(), 9.5f);
    EXPECT_EQ(RegionOf("1")->start, Samples(9.5));
    EXPECT_EQ(RegionOf("1")->length, 0);
    EXPECT_EQ(RegionOf("2")->start, Samples(9.5));

    // Extro before the intro: intro end and start come back with it.
    editor->mtxtExtro->SetText("00:00:03.00");
    EXPECT_FLOAT_EQ(Item().IntroEnd(), 3.0f);
    EXPECT_FLOAT_EQ(Item().IntroStart(), 3.0f);
    EXPECT_EQ(RegionOf("2")->start, Samples(3.0));

    // A time past the end is the end; a hook end adds exactly one Hook region.
    editor->mtxtHookEnd->SetText("00:01:00.00");
    EXPECT_FLOAT_EQ(Item().HookEnd, Item().AudioEnd);
    editor->mtxtHookStart->SetText("00:00:04.00");
    ASSERT_NE(RegionOf("3"), nullptr);
    EXPECT_EQ(RegionOf("3")->start, Samples(4.0));
    editor->mtxtHookEnd->SetText("00:00:05.00");
    int hooks = 0;
    for (int i = 1; i <= editor->ctlEditor->Regions().Count(); ++i) hooks += editor->ctlEditor->Regions().At(i).tag == "3";
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(RegionOf("3")->length, Samples(1.0));
    editor->mtxtHookEnd->SetText("00:00:00.00");
    EXPECT_EQ(RegionOf("3"), nullptr);

    // Loops: unticked any time is 0; ticked the minimum is 4.5 s (start) and 4.6 s (end).
    editor->mtxtLoopStart->SetText("00:00:02.00");
    EXPECT_EQ(editor->mtxtLoopStart->Text(), "00:00:00.00");
    EXPECT_FLOAT_EQ(Item().LoopStart, 0.0f);
    editor->chkLoop->SetValue(1);
    editor->mtxtLoopEnd->SetText("00:00:08.00");
    editor->mtxtLoopStart->SetText("00:00:02.00");
    EXPECT_FLOAT_EQ(Item().LoopStart, 4.5f);
    editor->mtxtLoopEnd->SetText("00:00:02.00");
    EXPECT_FLOAT_EQ(Item().LoopEnd, 4.6f);
    EXPECT_FLOAT_EQ(Item().LoopStart, 4.5f);
    ASSERT_NE(RegionOf("4"), nullptr);
    EXPECT_EQ(RegionOf("4")->start, Samples(4.5));

    // A region dragged on the waveform: its markers take the times as they are; the order
    // rules are the boxes', not the regions'.
    const float extro = Item().Extro();
    auto& regions = editor->ctlEditor->Regions();
    for (int i = 1; i <= regions.Count(); ++i)
        if (regions.At(i).tag == "1") {
            regions.SetCurrent(i);
            regions.SetStart(Samples(7.0));
            regions.SetLength(Samples(2.8));
            editor->ctlEditor->RegionChanged.Emit(i);
        }
    EXPECT_FLOAT_EQ(Item().IntroStart(), 7.0f);
    EXPECT_NEAR(Item().IntroEnd(), 9.8f, 1e-5);
    EXPECT_EQ(editor->mtxtIntroEnd->Text(), "00:00:09.80");
    EXPECT_FLOAT_EQ(Item().Extro(), extro);
    EXPECT_TRUE(Texts().empty()) << Texts().front();
}

TEST_F(EditorDocumentTest, MarkersStayWithinAudioWithoutAnEndAndShortAudioHoldsNoLoop) {
    Start();
    // A WAV without metadata: the item has no end of audio, its length bounds the markers.
    const std::string plain = dir / "plain.wav";
    WriteWav(plain, 3.0);
    ASSERT_TRUE(editor->OpenFile(plain));
    Item().AudioEnd = 0;
    editor->mtxtExtro->SetText("00:00:05.00");
    EXPECT_FLOAT_EQ(Item().Extro(), 3.0f);
    editor->mtxtIntroEnd->SetText("00:00:02.00");
    EXPECT_FLOAT_EQ(Item().IntroEnd(), 2.0f);

    // Three seconds cannot hold a loop that starts at 4.5 s: none is stored, none past the end,
    // and nothing is said (the box rules clamp, they never refuse).
    editor->chkLoop->SetValue(1);
    editor->mtxtLoopStart->SetText("00:00:02.00");
    EXPECT_FLOAT_EQ(Item().LoopStart, 0.0f);
    editor->mtxtLoopEnd->SetText("00:00:02.50");
    EXPECT_FLOAT_EQ(Item().LoopEnd, 0.0f);
    EXPECT_EQ(editor->mtxtLoopEnd->Text(), "00:00:00.00");
    EXPECT_TRUE(Texts().empty()) << Texts().front();
}

TEST_F(EditorDocumentTest, DetailsSaveWritesOnlyTheMetadataAndReopensWithTheNextVersion) {
    Start();
    const std::string path = Wav("details.wav");
    const std::string audioBefore = DataOf(Bytes(path));
    const int version = Read(path).version;
    ASSERT_TRUE(editor->OpenFile(path));
    editor->txtDescription[1]->SetText("Evening jingle");
    editor->txtOriginator->SetText("Studio 2");
    editor->chkAirStart->SetValue(1);
    editor->txtAirStartDate->SetText("03 February 2031");
    editor->txtAirStartHour->SetText("06");
    editor->txtAirStartMinutes->SetText("30");
    editor->chkAirEnd->SetValue(1);
    editor->txtAirEndDate->SetText("04 March 2032");
    EXPECT_TRUE(editor->bEdited());
    EXPECT_TRUE(editor->SaveFile());
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    EXPECT_FALSE(editor->bEdited());

    const ReadBack r = Read(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.title, "Evening jingle");
    EXPECT_EQ(r.originator, "Studio 2");
    EXPECT_EQ(r.startDate, "2031-02-03");
    EXPECT_EQ(r.version, version + 1);
    EXPECT_EQ(DataOf(Bytes(path)), audioBefore);
    // The open document still reads the file's audio (from disk, not from a cache).
    const std::size_t budget = audio::BlockCache::Instance().Budget();
    audio::BlockCache::Instance().SetBudget(0);
    std::vector<float> samples(2000);
    editor->ctlEditor->ReadSamples(0, Samples(5), 2000, samples.data());
    audio::BlockCache::Instance().SetBudget(budget);
    EXPECT_NE(*std::max_element(samples.begin(), samples.end()), 0.0f);

    ASSERT_TRUE(editor->ClearDetails(2));
    ASSERT_TRUE(editor->OpenFile(path));
    EXPECT_EQ(editor->txtDescription[1]->Text(), "Evening jingle");
    EXPECT_EQ(editor->chkAirStart->Value(), 1);
    EXPECT_EQ(editor->txtAirStartDate->Text(), "03 February 2031");
    EXPECT_EQ(editor->txtAirStartHour->Text(), "06");
    EXPECT_EQ(editor->txtAirStartMinutes->Text(), "30");
    EXPECT_EQ(Item().Version, version + 1);

    // Saved again: version 3, and an empty originator becomes the user on the computer.
    editor->txtOriginator->SetText("");
    editor->txtDescription[1]->SetText("Late jingle");
    EXPECT_TRUE(editor->SaveFile());
    const ReadBack again = Read(path);
    EXPECT_EQ(again.version, version + 2);
    EXPECT_NE(again.originator.find(" on "), std::string::npos);
}

TEST_F(EditorDocumentTest, AnEditedAudioIsSavedWithItsDetails) {
    Start();
    const std::string path = Wav("edited.wav", 4);
    const std::string audioBefore = DataOf(Bytes(path));
    ASSERT_TRUE(editor->OpenFile(path));
    editor->ctlEditor->Processing().Reverse();
    editor->SetAudioEdited();
    editor->txtDescription[1]->SetText("Reversed");
    EXPECT_TRUE(editor->SaveFile());
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    const std::string audioAfter = DataOf(Bytes(path));
    EXPECT_EQ(audioAfter.size(), audioBefore.size());
    EXPECT_NE(audioAfter, audioBefore);
    EXPECT_EQ(Read(path).title, "Reversed");
    EXPECT_FALSE(editor->bEdited());
    EXPECT_FALSE(editor->bAudioEdited);
}

TEST_F(EditorDocumentTest, NormalisedAudioSavesItsLoudnessAsNotKnownADetailsSaveKeepsIt) {
    Start();
    const std::string path = Wav("measured.wav", 4);
    const std::array<std::int16_t, 5> measured = {-2300, 520, -150, -1810, -2040};
    MeasureLoudness(path, measured);
    const ReadBack before = Read(path);
    ASSERT_EQ(before.loudness, measured);
    ASSERT_TRUE(editor->OpenFile(path));

    editor->txtDescription[1]->SetText("Details only");
    EXPECT_TRUE(editor->SaveFile());
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    ReadBack r = Read(path);
    EXPECT_EQ(r.title, "Details only");
    EXPECT_EQ(r.loudness, measured);

    const std::string audioBefore = DataOf(Bytes(path));
    platform::ui::Form::ScriptModal([](platform::ui::Form& f) {
        auto& d = dynamic_cast<lumoedit::frmLumoEditTransform&>(f);
        d.txtNormaliseLevel->SetText("90");
        d.cmdOK_Click();
    });
    editor->AudioSelectAll();
    editor->toolAudioEditor->ClickButton("normalise");
    ASSERT_TRUE(editor->bAudioEdited);
    EXPECT_TRUE(editor->SaveFile());
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    EXPECT_NE(DataOf(Bytes(path)), audioBefore);
    r = Read(path);
    EXPECT_EQ(r.loudness, (std::array<std::int16_t, 5>{0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}));
    EXPECT_EQ(r.umid, before.umid);
    EXPECT_EQ(r.timeReferenceLow, before.timeReferenceLow);
    EXPECT_EQ(r.title, "Details only");
}

// From version 2 of the bext chunk on, its loudness fields are read as values: saves of a file
// that holds no measured loudness write "not known" there, never 0 LUFS.
TEST_F(EditorDocumentTest, SavesFromVersionTwoOnWriteTheLoudnessAsNotKnown) {
    Start();
    const std::string path = Wav("unmeasured.wav", 3);
    ASSERT_TRUE(editor->OpenFile(path));
    for (const char* title : {"First save", "Second save"}) {
        SCOPED_TRACE(title);
        editor->txtDescription[1]->SetText(title);
        ASSERT_TRUE(editor->SaveFile());
        const ReadBack r = Read(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.title, title);
        if (r.version >= 2) EXPECT_EQ(r.loudness, (std::array<std::int16_t, 5>{0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}));
        else EXPECT_EQ(r.loudness, (std::array<std::int16_t, 5>{}));
    }
    EXPECT_GE(Read(path).version, 2);
    EXPECT_TRUE(Texts().empty()) << Texts().front();
}

// A cart chunk whose size is wrong is named as the file opens: which chunk, what is wrong and
// that a save of the details will be refused. Neither the open nor the refused save changes a
// byte of the file.
TEST_F(EditorDocumentTest, ADamagedCartChunkIsNamedAtOpenAndItsFileStaysAsItWas) {
    struct Row {
        const char* name;
        std::int64_t size; // the cart chunk's size; -1 for the file's length
        bool last;         // the cart chunk ends the file (no filler behind it)
        const char* said;  // in the message at open; empty for none
        bool refused;      // a save of the details is refused
    };
    const Row rows[] = {
        {"claims the whole file", -1, false, "more than the file holds, and other chunks follow it", true},
        {"claims 8 bytes, its title behind it", 8, false, "fewer than it holds: what follows it (\"ing \")", true},
        {"claims 680 bytes, its post timers behind it", 680, false, "fewer than it holds", true},
        {"cut off at the end of the file", -1, true, "it is cut off at the end of the file, and a save of the "
                                                      "details will make it whole", false},
        {"as written", 0, false, "", false},
    };
    Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = Wav(std::string(row.name) + ".wav", 3);
        // The cart chunk behind the audio, and a filler chunk behind it, as other producers
        // lay it out: the audio opens whatever the cart chunk claims.
        std::string bytes = Bytes(path);
        const auto [from, length] = ChunkOf(bytes, "cart");
        ASSERT_NE(from, std::string::npos);
        const std::string cart = bytes.substr(from - 8, 8 + length + (length & 1));
        bytes.erase(from - 8, cart.size());
        bytes += cart;
        const std::size_t at = bytes.size() - cart.size() + 8;
        if (!row.last) bytes += std::string("JUNK\4\0\0\0\0\0\0\0", 12);
        const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
        std::memcpy(bytes.data() + 4, &riff, 4);
        if (row.size != 0) {
            const auto size = static_cast<std::uint32_t>(row.size < 0 ? bytes.size() : static_cast<std::size_t>(row.size));
            std::memcpy(bytes.data() + at - 4, &size, 4);
        }
        testsupport::WriteFile(path, bytes);
        boxes->Clear();
        ASSERT_TRUE(editor->OpenFile(path));
        EXPECT_EQ(Bytes(path), bytes) << "the open changed the file";
        if (!*row.said) {
            EXPECT_TRUE(Texts().empty()) << Texts().front();
            continue;
        }
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_NE(LastText().find("its \"cart\" chunk (at byte " + std::to_string(at - 8) + ") claims"), std::string::npos)
            << LastText();
        EXPECT_NE(LastText().find(row.said), std::string::npos) << LastText();
        EXPECT_EQ(LastText().find("A save of the details will be refused") != std::string::npos, row.refused)
            << LastText();
        editor->txtDescription[1]->SetText("Changed");
        EXPECT_EQ(editor->SaveFile(), !row.refused);
        if (row.refused) {
            EXPECT_NE(LastText().find("\"cart\" chunk"), std::string::npos) << LastText();
            EXPECT_EQ(Bytes(path), bytes) << "the refused save changed the file";
        } else {
            EXPECT_EQ(Read(path).title, "Changed");
        }
        editor->bEdited_ = false;
    }
}

// A file whose name holds a "|" opens and saves as any other; the recent list, stored joined
// by "|", leaves it out.
TEST_F(EditorDocumentTest, AFileNamedWithABarOpensAndSavesAndStaysOutOfTheRecentList) {
    Start();
    const std::string path = Wav("news|sport.wav", 2);
    const std::string before = Preferences().GetPreference("MRUAudio", "");
    ASSERT_TRUE(editor->OpenFile(path));
    editor->txtDescription[1]->SetText("News and sport");
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_EQ(Read(path).title, "News and sport");
    EXPECT_EQ(Preferences().GetPreference("MRUAudio", ""), before);
    EXPECT_TRUE(Texts().empty()) << Texts().front();
}

TEST_F(EditorDocumentTest, ShowsTheLoopWithItsJumpOptionAsTheOppositeOfPlayToEnd) {
    Start();
    ASSERT_TRUE(editor->OpenFile(Wav("loop.wav", 12)));
    for (const bool playToEnd : {true, false}) {
        Item().LoopStart = 5;
        Item().LoopEnd = 8;
        Item().LoopNumberLoops = 3;
        Item().LoopPlayToEnd = playToEnd ? rozuzezer::vbTrue : rozuzezer::vbFalse;
        editor->DisplayDetails(1);
        EXPECT_EQ(editor->chkLoop->Value(), 1);
        EXPECT_EQ(editor->chkLoopJump->Value(), playToEnd ? 0 : 1);
        EXPECT_EQ(editor->txtMaxLoop->Text(), "3");
        EXPECT_EQ(editor->mtxtLoopStart->Text(), "00:00:05.00");
        ASSERT_NE(RegionOf("4"), nullptr);
        EXPECT_EQ(RegionOf("4")->start, Samples(5));
        EXPECT_EQ(RegionOf("4")->length, Samples(3));
        EXPECT_FALSE(editor->bEdited());
    }
}

TEST_F(EditorDocumentTest, TheWavTemplateReportsWhatHappened) {
    Start();
    EXPECT_TRUE(CreateWAVFile(dir / "pcm.wav", 44100, 2, 1));
    EXPECT_EQ(fs::file_size(dir / "pcm.wav"), 44u);
    EXPECT_FALSE(CreateWAVFile(dir / "no folder/x.wav", 44100, 2, 1));
    EXPECT_FALSE(CreateWAVFile(dir / "odd.wav", 44100, 2, 0x1234));
    EXPECT_FALSE(fs::exists(dir / "odd.wav"));
    EXPECT_DOUBLE_EQ(GetAudioFileLength(dir / "missing.wav"), -1);
}

TEST_F(EditorDocumentTest, TheAirWindowIsRefusedWhenItIsNoWindow) {
    Start();
    const std::string path = Wav("air.wav");
    ASSERT_TRUE(editor->OpenFile(path));
    const std::string before = Bytes(path);
    struct Case {
        const char* start;
        const char* end;
        bool startOn, endOn;
        const char* message;
    };
    const Case cases[] = {
        {"31 February 2030", "01 March 2031", true, false, "The 'Do not play before' date you have specified is not valid!"},
        {"01 March 2030", "tomorrow", false, true, "The 'Do not play after' date you have specified is not valid!"},
        {"01 March 2030", "01 March 2030", true, true,
         "The 'Do not play before' date must be earlier than the 'Do not play after' date!"},
        {"02 March 2030", "01 March 2030", true, true,
         "The 'Do not play before' date must be earlier than the 'Do not play after' date!"},
    };
    for (const Case& c : cases) {
        boxes->Clear();
        editor->txtAirStartDate->SetText(c.start);
        editor->txtAirEndDate->SetText(c.end);
        editor->txtAirStartHour->SetText("00");
        editor->txtAirEndHour->SetText("00");
        editor->txtAirEndMinutes->SetText("00");
        editor->chkAirStart->SetValue(c.startOn);
        editor->chkAirEnd->SetValue(c.endOn);
        EXPECT_FALSE(editor->SaveFile()) << c.message;
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0], c.message);
        EXPECT_TRUE(editor->bEdited());
    }
    EXPECT_EQ(Bytes(path), before);
}

TEST_F(EditorDocumentTest, AFailedSaveSaysSoAndKeepsTheEdits) {
    Start();
    const std::string path = Wav("vanish.wav");
    ASSERT_TRUE(editor->OpenFile(path));
    const std::int16_t version = Item().Version;
    editor->txtDescription[1]->SetText("Changed");
    fs::rename(path, dir / "moved.wav");
    EXPECT_FALSE(editor->SaveFile());
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("There was a problem saving the details to File : " + path), std::string::npos);
    EXPECT_TRUE(editor->bEdited());
    EXPECT_EQ(Item().Version, version);
    EXPECT_FALSE(fs::exists(path));

    // Closing: "Yes" and a save that fails keep the window, the item and its edits; the next
    // close asks again.
    boxes->Clear();
    boxes->Answer(MsgResult::Yes);
    EXPECT_FALSE(editor->ClearDetails(0));
    EXPECT_EQ(Item().ItemTitle, "Changed");
    EXPECT_TRUE(editor->bEdited());
    boxes->Answer(MsgResult::Yes);
    EXPECT_FALSE(editor->Unload());
    EXPECT_TRUE(editor->IsLoaded());
    EXPECT_TRUE(editor->bEdited());

    // A new item whose Save As is cancelled at the close question stays as it was.
    boxes->Answer(MsgResult::No);
    ASSERT_TRUE(editor->ClearDetails(1));
    editor->txtDescription[1]->SetText("Never saved");
    boxes->Answer(MsgResult::Yes);
    dialogs->CancelFile();
    EXPECT_FALSE(editor->ClearDetails(0));
    EXPECT_EQ(Item().ItemTitle, "Never saved");
    EXPECT_TRUE(editor->bEdited());
}

TEST_F(EditorDocumentTest, AReadOnlyFileIsReportedAndLeftAsItWas) {
    Start();
    const std::string path = Wav("locked.wav", 2);
    ASSERT_TRUE(editor->OpenFile(path));
    // Read-only even for the superuser, where the file system allows it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const bool root = ::geteuid() == 0;
    if (root && std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no way to lock a file";
    platform::ui::ScopeExit unlock([&] {
        if (root) std::system(("chattr -i '" + path + "'").c_str());
    });
    const std::string before = Bytes(path);
    editor->txtDescription[1]->SetText("Cannot be written");
    EXPECT_FALSE(editor->SaveFile());
    EXPECT_FALSE(Texts().empty());
    EXPECT_TRUE(editor->bEdited());
    EXPECT_EQ(Bytes(path), before);
}

TEST_F(EditorDocumentTest, SaveAsThroughTheChooserAndThroughAPermission) {
    Start();
    const std::string path = Wav("source.wav", 4);
    ASSERT_TRUE(editor->OpenFile(path));
    int chooserCalls = 0;
    auto previous = rozuzezer::ui::SetAudioFormatChooser([&](helpers::cAudioFormat& f, std::int32_t family, std::int32_t) {
        ++chooserCalls;
        EXPECT_EQ(family, 4);
        f.SetSamplesPerSec(44100);
        f.SetChannels(2);
        f.SetBitRate(128000);
        return true;
    });

    // The default list: All Files, MPEG 2, MPEG 3, Ogg Vorbis, IMA ADPCM, linear WAV; MP3 is 3.
    const std::string mp3 = dir / "as mp3";
    dialogs->AnswerFile(mp3, 3);
    EXPECT_TRUE(editor->SaveAsFile("", false));
    const auto& request = dialogs->fileRequests.back();
    EXPECT_EQ(request.title, "Save as...");
    EXPECT_EQ(request.fileName, dir / "source (2)");
    EXPECT_EQ(request.filterIndex, 6);
    EXPECT_EQ(chooserCalls, 1);
    const ReadBack m = Read(mp3 + ".mp3");
    ASSERT_TRUE(m.ok) << "the extension of the chosen format is added";
    EXPECT_EQ(m.format & SF_FORMAT_TYPEMASK, SF_FORMAT_MPEG);
    EXPECT_EQ(Item().AudioFileName, mp3 + ".mp3");
    EXPECT_FALSE(editor->bEdited());

    // The MP3 now is the item: its details have nowhere to go, and the save says so.
    editor->txtDescription[1]->SetText("No place for me");
    const std::string mp3Bytes = Bytes(mp3 + ".mp3");
    EXPECT_FALSE(editor->SaveFile());
    ASSERT_FALSE(Texts().empty());
    EXPECT_NE(Texts().back().find("can only be saved in a WAV file"), std::string::npos);
    EXPECT_TRUE(editor->bEdited());
    EXPECT_EQ(Bytes(mp3 + ".mp3"), mp3Bytes);

    // IMA ADPCM WAV (entry 5) carries our details.
    editor->txtDescription[1]->SetText("Compressed");
    const std::string ima = dir / "as ima.wav";
    dialogs->AnswerFile(ima, 5);
    EXPECT_TRUE(editor->SaveAsFile("", false));
    const ReadBack i = Read(ima);
    ASSERT_TRUE(i.ok);
    EXPECT_EQ(i.format & SF_FORMAT_SUBMASK, SF_FORMAT_IMA_ADPCM);
    EXPECT_EQ(i.title, "Compressed");

    // A set "SAVEMP3" permission saves MP3 without the chooser.
    helpers::cAudioFormat stored;
    stored.SetFormatFamily(4);
    stored.SetSamplesPerSec(44100);
    stored.SetChannels(1);
    stored.SetBitRate(64000);
    Permissions().SetPermission("SAVEMP3", stored.FormatText(), "");
    dialogs->AnswerFile(dir / "by permission.mp3", 3);
    EXPECT_TRUE(editor->SaveAsFile("", false));
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_TRUE(Read(dir / "by permission.mp3").ok);
    rozuzezer::ui::SetAudioFormatChooser(previous);
}

// Changed details and a format that cannot hold them: the producer is told once, before
// anything is written, and chooses. Unchanged details, a WAV format or a selection ask nothing.
TEST_F(EditorDocumentTest, SaveAsToAFormatWithoutDetailsSaysSoFirst) {
    Start();
    ASSERT_TRUE(editor->OpenFile(Wav("details.wav", 2)));
    auto previous = rozuzezer::ui::SetAudioFormatChooser([](helpers::cAudioFormat& f, std::int32_t family, std::int32_t) {
        f.SetSamplesPerSec(44100);
        f.SetChannels(2);
        f.SetBitRate(family == 32 ? 192000 : 128000);
        return true;
    });
    const std::string kept = "The details of this item (titles, markers, notes and the other fields) are kept only in WAV files";
    struct Row {
        int filter;
        const char* name;
        bool ask;
    };
    // The default list: 2 MPEG 2, 3 MPEG 3, 4 Ogg Vorbis, 5 IMA ADPCM WAV, 6 linear WAV.
    for (const Row& row : {Row{2, "a.mp2", true}, Row{3, "a.mp3", true}, Row{4, "a.ogg", true}, Row{5, "a ima.wav", false},
                           Row{6, "a.wav", false}}) {
        editor->txtDescription[1]->SetText(std::string("Title for ") + row.name);
        const std::string target = dir / row.name;
        boxes->Clear();
        if (row.ask) {
            // No: nothing is written and the changes stay.
            boxes->Answer(MsgResult::No);
            dialogs->AnswerFile(target, row.filter);
            EXPECT_FALSE(editor->SaveAsFile("", false)) << row.name;
            ASSERT_EQ(Texts().size(), 1u) << row.name;
            EXPECT_EQ(Texts()[0].rfind(kept, 0), 0u) << Texts()[0];
            EXPECT_NE(Texts()[0].find(target), std::string::npos) << Texts()[0];
            EXPECT_FALSE(fs::exists(target)) << row.name;
            EXPECT_TRUE(editor->bEdited());
            boxes->Clear();
            boxes->Answer(MsgResult::Yes);
        }
        dialogs->AnswerFile(target, row.filter);
        EXPECT_TRUE(editor->SaveAsFile("", false)) << row.name;
        EXPECT_EQ(Texts().size(), row.ask ? 1u : 0u) << row.name << ": said once";
        EXPECT_TRUE(fs::exists(target)) << row.name;
        EXPECT_EQ(editor->bEdited(), row.ask) << row.name << ": the details are still unsaved";
    }

    // Only the audio changed, or only a selection is saved: nothing to say.
    boxes->Clear();
    auto& view = editor->ctlEditor->View();
    view.SetSelectionShown(true);
    view.SetSelectionStart(0);
    view.SetSelectionEnd(Samples(1));
    editor->ProcessAudioButton("reverse");
    ASSERT_TRUE(editor->bAudioEdited);
    dialogs->AnswerFile(dir / "audio only.mp3", 3);
    EXPECT_TRUE(editor->SaveAsFile("", false));
    EXPECT_FALSE(editor->bEdited());
    editor->txtDescription[1]->SetText("Edited again");
    view.SetSelectionShown(true);
    view.SetSelectionStart(0);
    view.SetSelectionEnd(Samples(1));
    dialogs->AnswerFile(dir / "part.mp3", 3);
    EXPECT_TRUE(editor->SaveSelection());
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    EXPECT_TRUE(fs::exists(dir / "part.mp3"));
    rozuzezer::ui::SetAudioFormatChooser(previous);
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// The first save of a new item fills in the default originator before the name is asked.
TEST_F(EditorDocumentTest, TheFirstSaveOfANewItemGivesItTheDefaultOriginator) {
    Start();
    ASSERT_TRUE(editor->ClearDetails(1));
    ASSERT_TRUE(editor->AudioOpen());
    editortest::InputAnswer("1");
    editor->ProcessAudioButton("silence");
    ASSERT_TRUE(editor->txtOriginator->Text().empty());
    const std::string expected = helpers::SystemHelper().UserName() + " on " + helpers::SystemHelper().ComputerName();

    dialogs->CancelFile();
    EXPECT_FALSE(editor->SaveFile());
    EXPECT_EQ(editor->txtOriginator->Text(), expected) << "given before the name was asked";
    EXPECT_EQ(Item().Originator, expected);

    // One emptied to blanks is given again, and written into the file.
    editor->txtOriginator->SetText("  ");
    dialogs->AnswerFile(dir / "first.wav", 6);
    EXPECT_TRUE(editor->SaveFile());
    EXPECT_EQ(editor->txtOriginator->Text(), expected);
    EXPECT_EQ(Read(dir / "first.wav").originator, expected);
    EXPECT_FALSE(editor->bEdited());
    EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(EditorDocumentTest, EveryRowOfTheSaveListSavesInItsFormat) {
    Start();
    ASSERT_TRUE(editor->OpenFile(Wav("rows.wav", 1.5)));
    Permissions().SetPermission("SaveFormats", "|G721|G723|G726|MP2|MP3|OGG|PCM|WMA|IMA|WAV|VOX|", "");
    auto previous = rozuzezer::ui::SetAudioFormatChooser([](helpers::cAudioFormat& f, std::int32_t family, std::int32_t) {
        f.SetSamplesPerSec(44100);
        f.SetChannels(2);
        f.SetBitRate(family == 32 ? 192000 : 128000);
        if (family == 16) f.SetWindowsMediaFormat(128000);
        return true;
    });
    // Filter index, the name typed (no extension), the name saved.
    const std::tuple<int, const char*, const char*> rows[] = {
        {1, "all", "all.wav"},     {2, "g721", "g721.g721"}, {3, "g723", "g723.g723"}, {4, "g726", "g726.g726"},
        {5, "mp2", "mp2.mp2"},     {6, "mp3", "mp3.mp3"},    {7, "ogg", "ogg.ogg"},    {8, "raw", "raw.pcm"},
        {10, "wma", "wma.wma"},    {11, "ima", "ima.wav"},   {12, "wav", "wav.wav"},
    };
    for (const auto& [index, typed, saved] : rows) {
        dialogs->AnswerFile(dir / typed, index);
        EXPECT_TRUE(editor->SaveAsFile("", false)) << saved << (Texts().empty() ? "" : ": " + Texts().back());
        ASSERT_TRUE(fs::exists(dir / saved)) << saved;
        EXPECT_GT(fs::file_size(dir / saved), 100u) << saved;
        EXPECT_EQ(Item().AudioFileName, dir / saved);
    }
    const std::string request = dialogs->fileRequests.back().filter;
    EXPECT_NE(request.find("Voxware (*.vox)|*.vox|Windows Media (*.wma)"), std::string::npos) << request;
    EXPECT_EQ(Read(dir / "wav.wav").frames, Samples(1.5));
    EXPECT_EQ(Read(dir / "all.wav").format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    rozuzezer::ui::SetAudioFormatChooser(previous);
}

// A typed extension that names one of the list's types saves that type, whatever entry the
// list shows; any other name gets the chosen type's extension. The name and what the file
// holds always agree, so the next details save of a WAV named so works.
TEST_F(EditorDocumentTest, SaveAsTakesTheTypeFromATypedExtension) {
    Start();
    ASSERT_TRUE(editor->OpenFile(Wav("typed.wav", 1)));
    auto previous = rozuzezer::ui::SetAudioFormatChooser([](helpers::cAudioFormat& f, std::int32_t, std::int32_t) {
        f.SetSamplesPerSec(44100);
        f.SetChannels(2);
        f.SetBitRate(128000);
        return true;
    });
    // The default list: All Files, MPEG 2, MPEG 3, Ogg Vorbis, IMA ADPCM (5), linear WAV (6).
    struct Row {
        int index;
        const char* typed;
        const char* saved;
        int type;
        int sub; // 0: any
    } rows[] = {
        {6, "promo.mp3", "promo.mp3", SF_FORMAT_MPEG, 0},
        {1, "news.OGG", "news.OGG", SF_FORMAT_OGG, 0},
        {3, "bed.WAV", "bed.WAV", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
        {5, "ima.wav", "ima.wav", SF_FORMAT_WAV, SF_FORMAT_IMA_ADPCM},
        {6, "Mr. Smith", "Mr. Smith.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
        {6, "take.pcm", "take.pcm.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
        {3, "spot", "spot.mp3", SF_FORMAT_MPEG, 0},
    };
    for (const Row& row : rows) {
        dialogs->AnswerFile(dir / row.typed, row.index);
        EXPECT_TRUE(editor->SaveAsFile("", false)) << row.typed;
        const ReadBack r = Read(dir / row.saved);
        ASSERT_TRUE(r.ok) << row.saved;
        EXPECT_EQ(r.format & SF_FORMAT_TYPEMASK, row.type) << row.saved;
        if (row.sub) {
            EXPECT_EQ(r.format & SF_FORMAT_SUBMASK, row.sub) << row.saved;
        }
        EXPECT_EQ(Item().AudioFileName, dir / row.saved);
    }
    // The last WAV saved as "bed.WAV" takes a details save.
    dialogs->AnswerFile(dir / "bed.WAV", 3);
    EXPECT_TRUE(editor->SaveAsFile("", false));
    editor->txtDescription[1]->SetText("Bed");
    EXPECT_TRUE(editor->SaveFile());
    EXPECT_EQ(Read(dir / "bed.WAV").title, "Bed");
    rozuzezer::ui::SetAudioFormatChooser(previous);
}

TEST_F(EditorDocumentTest, SaveAsOverAnotherWavCarriesOurChunksNotTheOldFilesOnes) {
    Start();
    const std::string old = Wav("old.wav", 8, "Old title", {0.5, 3.0, 7.0});
    const std::string mine = Wav("mine.wav", 4, "My title", {0.2, 0.4, 3.5});
    ASSERT_TRUE(editor->OpenFile(mine));
    dialogs->AnswerFile(old, 6);
    EXPECT_TRUE(editor->SaveAsFile("", false));
    const ReadBack r = Read(old);
    EXPECT_EQ(r.title, "My title");
    EXPECT_EQ(r.frames, 4 * 44100);
    ASSERT_TRUE(editor->ClearDetails(2));
    ASSERT_TRUE(editor->OpenFile(old));
    EXPECT_EQ(editor->mtxtExtro->Text(), "00:00:03.50");
    EXPECT_EQ(editor->mtxtIntroEnd->Text(), "00:00:00.40");
    // No side file is left in the folder.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".saving-"), std::string::npos) << e.path();
}

// Save As to a WAV carries what the item's file holds besides its audio, as a save in place
// does: the bext time reference, coding history and UMID, another producer's tag text, cue
// points and loops moved with the audio, an iXML chunk and an ID3v1 tag behind the RIFF
// chunk; the window's details go over them. A later save of the new file goes on moving
// them. A format that cannot hold them names them in its warning.
TEST_F(EditorDocumentTest, SaveAsWavCarriesTheSourcesChunksUnderTheWindowsDetails) {
    if (std::system("command -v id3tool >/dev/null 2>&1") != 0) GTEST_SKIP() << "id3tool is needed";
    Start();
    const std::string source = dir / "source.wav";
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* sf = sf_open(source.c_str(), SFM_WRITE, &info);
        ASSERT_NE(sf, nullptr);
        auto cart = std::make_unique<CartInfo>();
        std::memset(cart.get(), 0, sizeof(CartInfo));
        Put(cart->version, "0101");
        Put(cart->title, "Their title");
        Put(cart->producer_app_id, "Other producer");
        for (auto& t : cart->post_timers) t.value = -1;
        const std::string tags = "<THEIRS>kept</THEIRS>";
        std::memcpy(cart->tag_text, tags.data(), tags.size());
        cart->tag_text_size = static_cast<std::uint32_t>(tags.size());
        ASSERT_EQ(sf_command(sf, SFC_SET_CART_INFO, cart.get(), sizeof(CartInfo)), SF_TRUE);
        auto bext = std::make_unique<BextInfo>();
        std::memset(bext.get(), 0, sizeof(BextInfo));
        Put(bext->originator, "Their desk");
        bext->time_reference_low = 123456;
        bext->version = 1;
        std::memset(bext->umid, 0x5A, 64);
        const std::string history = "A=PCM,F=44100,W=16,M=stereo,T=their desk\r\n";
        std::memcpy(bext->coding_history, history.data(), history.size());
        bext->coding_history_size = static_cast<std::uint32_t>(history.size());
        ASSERT_EQ(sf_command(sf, SFC_SET_BROADCAST_INFO, bext.get(), sizeof(BextInfo)), SF_TRUE);
        SF_CUES cues{};
        cues.cue_count = 2;
        for (std::uint32_t i = 0; i < 2; ++i) {
            cues.cue_points[i].indx = static_cast<std::int32_t>(i + 1);
            cues.cue_points[i].position = cues.cue_points[i].sample_offset = 66150 + 44100 * i; // 1.5 s, 2.5 s
            cues.cue_points[i].fcc_chunk = 0x61746164; // "data"
        }
        ASSERT_EQ(sf_command(sf, SFC_SET_CUE, &cues, sizeof cues), SF_TRUE);
        SF_INSTRUMENT inst{};
        inst.basenote = 60;
        inst.velocity_hi = inst.key_hi = 127;
        inst.loop_count = 1;
        inst.loops[0] = {SF_LOOP_FORWARD, 88200, 132300, 0}; // 2 s to 3 s
        ASSERT_EQ(sf_command(sf, SFC_SET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
        std::vector<short> pcm(4 * 44100 * 2);
        for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(8000 * std::sin(static_cast<double>(i / 2) * 0.05));
        ASSERT_EQ(sf_writef_short(sf, pcm.data(), 4 * 44100), 4 * 44100);
        sf_close(sf);
    }
    {
        // An iXML chunk at the end of the RIFF chunk, and an ID3v1 tag behind it.
        std::string bytes = Bytes(source);
        bytes += std::string("iXML\x09\0\0\0<BWFXML/>\0", 18);
        const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
        std::memcpy(bytes.data() + 4, &riff, 4);
        testsupport::WriteFile(source, bytes);
        ASSERT_EQ(std::system(("id3tool -t Jingle '" + source + "' >/dev/null 2>&1").c_str()), 0);
    }
    struct Marks {
        std::vector<std::uint32_t> cues;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> loops;
        std::string history;
        std::string tags;
    };
    const auto marks = [](const std::string& path) {
        Marks m;
        SF_INFO info{};
        SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
        if (!sf) return m;
        SF_CUES cues{};
        if (sf_command(sf, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE)
            for (std::uint32_t i = 0; i < cues.cue_count; ++i) m.cues.push_back(cues.cue_points[i].sample_offset);
        SF_INSTRUMENT inst{};
        if (sf_command(sf, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE)
            for (int i = 0; i < inst.loop_count; ++i) m.loops.emplace_back(inst.loops[i].start, inst.loops[i].end);
        auto bext = std::make_unique<BextInfo>();
        if (sf_command(sf, SFC_GET_BROADCAST_INFO, bext.get(), sizeof(BextInfo)) == SF_TRUE)
            m.history.assign(bext->coding_history, strnlen(bext->coding_history, bext->coding_history_size));
        auto cart = std::make_unique<CartInfo>();
        if (sf_command(sf, SFC_GET_CART_INFO, cart.get(), sizeof(CartInfo)) == SF_TRUE)
            m.tags.assign(cart->tag_text, strnlen(cart->tag_text, cart->tag_text_size));
        sf_close(sf);
        return m;
    };
    const Marks was = marks(source);
    ASSERT_EQ(was.cues.size(), 2u);
    ASSERT_EQ(was.loops.size(), 1u);
    const ReadBack before = Read(source);
    ASSERT_EQ(before.timeReferenceLow, 123456u);

    ASSERT_TRUE(editor->OpenFile(source));
    editor->txtDescription[1]->SetText("Our title");
    auto& view = editor->ctlEditor->View();
    const auto cut = [&](double seconds) { // from the start
        view.SetSelectionShown(true);
        view.SetSelectionStart(0);
        view.SetSelectionEnd(Samples(seconds));
        editor->ProcessAudioButton("cut");
        ASSERT_TRUE(editor->bAudioEdited);
    };
    cut(1.0);
    const std::string copy = dir / "copy.wav";
    dialogs->AnswerFile(copy, 6);
    ASSERT_TRUE(editor->SaveAsFile("", false));
    EXPECT_TRUE(Texts().empty()) << Texts().front();

    const auto expectCarried = [&](std::uint32_t shift) {
        const ReadBack r = Read(copy);
        EXPECT_EQ(r.title, "Our title");
        EXPECT_EQ(r.timeReferenceLow, 123456u);
        EXPECT_EQ(r.umid, before.umid);
        const Marks m = marks(copy);
        EXPECT_EQ(m.history, was.history);
        EXPECT_NE(m.tags.find("<THEIRS>kept</THEIRS>"), std::string::npos) << m.tags;
        EXPECT_EQ(m.cues, (std::vector<std::uint32_t>{was.cues[0] - shift, was.cues[1] - shift}));
        EXPECT_EQ(m.loops, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{was.loops[0].first - shift, was.loops[0].second - shift}}));
        const std::string bytes = Bytes(copy);
        EXPECT_NE(ChunkOf(bytes, "iXML").first, std::string::npos);
        ASSERT_GT(bytes.size(), 128u);
        EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
    };
    expectCarried(44100);
    // Saved again in place after another cut: everything moves on with the audio.
    cut(0.5);
    ASSERT_TRUE(editor->SaveFile());
    expectCarried(44100 + 22050);

    // MP3 holds none of it: the warning names what stays behind.
    editor->txtDescription[1]->SetText("Changed again");
    boxes->Clear();
    boxes->Answer(MsgResult::No);
    dialogs->AnswerFile(dir / "copy.mp3", 3);
    EXPECT_FALSE(editor->SaveAsFile("", false));
    ASSERT_EQ(Texts().size(), 1u);
    for (const char* named : {"bext", "cart", "cue points (cue)", "sampler loops (smpl)", "iXML", "ID3"})
        EXPECT_NE(Texts()[0].find(named), std::string::npos) << named << " in " << Texts()[0];
    EXPECT_FALSE(fs::exists(dir / "copy.mp3"));
    EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(EditorDocumentTest, SuggestedNamesCountPastUsedOnesAndTakeNamesLiterally) {
    Start();
    const std::string path = Wav("Jin[gle]*.wav", 2);
    testsupport::WriteFile(dir / "Jin[gle]* (2).mp3", "x");
    testsupport::WriteFile(dir / "Jin[gle]* (3).wav", "x");
    testsupport::WriteFile(dir / "Jinxgle (4).wav", "x");
    ASSERT_TRUE(editor->OpenFile(path));
    dialogs->CancelFile();
    EXPECT_FALSE(editor->SaveAsFile("", false));
    EXPECT_EQ(dialogs->fileRequests.back().fileName, dir / "Jin[gle]* (4)");

    // Voxware is offered when allowed but has no save set-up: refused, nothing written.
    Permissions().SetPermission("SaveFormats", "|VOX|WAV|", "");
    dialogs->AnswerFile(dir / "voice.vox", 2);
    EXPECT_FALSE(editor->SaveAsFile("", false));
    EXPECT_FALSE(fs::exists(dir / "voice.vox"));
    ASSERT_FALSE(Texts().empty());
    EXPECT_NE(Texts().back().find("Voxware"), std::string::npos);
}

TEST_F(EditorDocumentTest, SaveSelectionLeavesTheItemsEditsAndRecentListAlone) {
    Start();
    const std::string path = Wav("whole.wav", 5);
    ASSERT_TRUE(editor->OpenFile(path));
    editor->txtDescription[1]->SetText("Unsaved title");
    auto& view = editor->ctlEditor->View();
    view.SetSelectionStart(Samples(1.0));
    view.SetSelectionEnd(Samples(3.0));
    view.SetSelectionShown(true);
    const std::string recent = Preferences().GetPreference("MRUAudio", "");
    const std::string part = dir / "part.wav";
    dialogs->AnswerFile(part, 6);
    EXPECT_TRUE(editor->SaveSelection()) << (Texts().empty() ? "" : Texts().back());
    EXPECT_EQ(dialogs->fileRequests.back().title, "Save Selection as...");
    const ReadBack r = Read(part);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.frames, Samples(2.0));
    EXPECT_TRUE(editor->bEdited());
    EXPECT_EQ(Item().AudioFileName, path);
    EXPECT_EQ(Preferences().GetPreference("MRUAudio", ""), recent);

    // Over another file with details of its own: none of them stay with the selection.
    const std::string other = Wav("other.wav", 6, "Other file");
    dialogs->AnswerFile(other, 6);
    EXPECT_TRUE(editor->SaveSelection());
    const ReadBack o = Read(other);
    EXPECT_EQ(o.frames, Samples(2.0));
    EXPECT_EQ(o.title, "");
}

// With the audio under the cover an edited detail enables both save keys, and Save As opens
// the audio itself before it writes the new file.
TEST_F(EditorDocumentTest, SaveAsWithoutADocumentOpensTheAudioFirst) {
    Preferences().SetEditorOpenAudioOnLoad(false);
    Start();
    const std::string path = Wav("covered.wav", 3);
    ASSERT_TRUE(editor->OpenFile(path));
    EXPECT_FALSE(editor->AudioOpen());
    EXPECT_FALSE(editor->toolMain->ButtonEnabled("save"));
    EXPECT_FALSE(editor->toolMain->ButtonEnabled("saveas"));
    editor->txtDescription[1]->SetText("Under the cover");
    EXPECT_TRUE(editor->toolMain->ButtonEnabled("save"));
    EXPECT_TRUE(editor->toolMain->ButtonEnabled("saveas"));
    dialogs->AnswerFile(dir / "copy.wav", 6);
    editor->toolMain->ClickButton("saveas");
    const ReadBack r = Read(dir / "copy.wav");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.frames, Samples(3));
    EXPECT_EQ(r.title, "Under the cover");
    EXPECT_EQ(Item().AudioFileName, dir / "copy.wav");
    EXPECT_FALSE(editor->bEdited());
    EXPECT_FALSE(editor->pnlProgress->isVisible());
    EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(EditorDocumentTest, BadFilesGiveAClearMessageAndChangeNothing) {
    Start();
    const std::string good = Wav("good.wav", 3);
    ASSERT_TRUE(editor->OpenFile(good));
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty.wav", "", "either cannot be found"},
        {"text.wav", std::string(4000, 'x'), "corrupt or in an unsupported format"},
        {"truncated.wav", std::string("RIFF\x24\x10\x00\x00WAVEfmt ", 16), "corrupt or in an unsupported format"},
    };
    for (const Case& c : cases) {
        boxes->Clear();
        const std::string path = dir / c.name;
        testsupport::WriteFile(path, c.bytes);
        EXPECT_FALSE(editor->OpenFile(path)) << c.name;
        ASSERT_EQ(Texts().size(), 1u) << c.name;
        EXPECT_NE(Texts()[0].find(c.message), std::string::npos) << Texts()[0];
        EXPECT_EQ(Bytes(path), c.bytes) << "the user's file is untouched";
        EXPECT_FALSE(editor->bEdited());
    }
    // Long and non-UTF-8 names open like any other.
    const std::string folder = dir / std::string(100, 'f');
    fs::create_directories(folder);
    const std::string odd = folder + "/" + std::string(200, 'n') + "\xE9\xFF.wav";
    ASSERT_GT(odd.size(), 300u);
    WriteWav(odd, 2, "Odd name");
    boxes->Clear();
    EXPECT_TRUE(editor->OpenFile(odd));
    EXPECT_EQ(editor->txtDescription[1]->Text(), "Odd name");
    EXPECT_TRUE(Texts().empty()) << Texts().front();
}

TEST_F(EditorDocumentTest, NamesThatDifferInCaseAreTwoFiles) {
    Start();
    const std::string upper = Wav("TAKE.WAV", 2, "Upper");
    const std::string lower = Wav("take.wav", 3, "Lower");
    ASSERT_TRUE(editor->OpenFile(upper));
    EXPECT_TRUE(editor->OpenFile(lower));
    EXPECT_EQ(editor->txtDescription[1]->Text(), "Lower");
    // The same file again does nothing and says it is open.
    editor->txtDescription[1]->SetText("Kept");
    EXPECT_TRUE(editor->OpenFile(dir.path().string() + "/./take.wav"));
    EXPECT_EQ(editor->txtDescription[1]->Text(), "Kept");
}

TEST_F(EditorDocumentTest, NewOpenAndExitWithEditsAskAndSave) {
    Start();
    const std::string a = Wav("a.wav", 3, "A");
    const std::string b = Wav("b.wav", 3, "B");
    ASSERT_TRUE(editor->OpenFile(a));

    // Open another file: Cancel keeps everything, Yes saves first.
    editor->txtDescription[1]->SetText("A changed");
    boxes->Answer(MsgResult::Cancel);
    EXPECT_FALSE(editor->OpenFile(b));
    EXPECT_EQ(Item().AudioFileName, a);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "Do you want to save the changes you made to \"" + a + "\"?");
    boxes->Answer(MsgResult::Yes);
    EXPECT_TRUE(editor->OpenFile(b));
    EXPECT_EQ(Read(a).title, "A changed");
    EXPECT_EQ(Item().AudioFileName, b);

    // New: asks, and Yes saves.
    editor->txtDescription[1]->SetText("B changed");
    boxes->Clear();
    boxes->Answer(MsgResult::Yes);
    main->mnuNew_Click();
    editor->ClearDetails(1);
    EXPECT_EQ(Read(b).title, "B changed");

    // Exit: asks, Yes saves, the window goes.
    ASSERT_TRUE(editor->OpenFile(a));
    editor->txtDescription[1]->SetText("A last");
    boxes->Clear();
    boxes->Answer(MsgResult::Yes);
    EXPECT_TRUE(editor->Unload());
    EXPECT_EQ(Read(a).title, "A last");
    editor = nullptr;
}

TEST_F(EditorDocumentTest, CtrlEnterSavesAndClosesAndEscClosesTheWindow) {
    Start();
    const std::string path = Wav("keys.wav", 3, "Keys");
    ASSERT_TRUE(editor->OpenFile(path));
    editor->txtDescription[1]->setFocus();
    // The box selects its text on focus; the user goes to its end before typing.
    QTest::keyClick(editor->txtDescription[1], Qt::Key_End);
    QTest::keyClicks(editor->txtDescription[1], " typed");
    EXPECT_EQ(editor->txtDescription[1]->Text(), "Keys typed");
    // Ctrl+Shift+Enter does nothing.
    QTest::keyClick(editor->txtDescription[1], Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(editor->IsLoaded());
    QTest::keyClick(editor->txtDescription[1], Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Read(path).title, "Keys typed");
    EXPECT_FALSE(editor->IsLoaded());
    editor = nullptr;
}

TEST_F(EditorDocumentTest, InsertWithAModifierAndKeysUnderTheOutsideEditorPanelDoNothing) {
    Start();
    ASSERT_TRUE(editor->OpenFile(Wav("insert.wav", 3)));
    int runs = 0;
    auto previous = frmLumoEdit::SetOutsideEditorRunner([&](const std::string&, const std::string&) {
        ++runs;
        return frmLumoEdit::OutsideEditorEnd{frmLumoEdit::OutsideEditorEnd::How::Exited, 0};
    });
    AudioSettings().AudioEditor = dir / "editor.sh";
    testsupport::WriteFile(dir / "editor.sh", "#!/bin/sh\n");
    for (int shift : {platform::ui::ShiftMask, platform::ui::CtrlMask, platform::ui::AltMask}) {
        int key = platform::ui::vk::Insert;
        editor->Form_KeyDown(key, shift);
    }
    EXPECT_EQ(runs, 0);
    editor->pnlAudioEditorRunning->setVisible(true);
    int key = platform::ui::vk::Insert;
    editor->Form_KeyDown(key, 0);
    EXPECT_EQ(runs, 0);
    editor->pnlAudioEditorRunning->setVisible(false);
    editor->Form_KeyDown(key, 0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(key, 0) << "the key that ran the outside editor goes no further";
    frmLumoEdit::SetOutsideEditorRunner(previous);
    // Esc with nothing playing closes the window (nothing to save now).
    int esc = 27;
    editor->bEdited_ = false;
    editor->Form_KeyPress(esc);
    EXPECT_EQ(esc, 0);
    EXPECT_FALSE(editor->IsLoaded());
    editor = nullptr;
}

TEST_F(EditorDocumentTest, CtrlTabCyclesTheDetailsTabsAndJogsKeepWithinTheAudio) {
    Start();
    ASSERT_TRUE(editor->OpenFile(Wav("tabs.wav", 6)));
    editor->SetDisplayDescriptions(true);
    QApplication::processEvents();
    editor->tbsCartDetails->SetTab(3);
    int key = platform::ui::vk::Tab;
    editor->Form_KeyDown(key, platform::ui::CtrlMask);
    EXPECT_EQ(editor->tbsCartDetails->Tab(), 0);
    editor->Form_KeyDown(key, platform::ui::CtrlMask | platform::ui::ShiftMask);
    EXPECT_EQ(editor->tbsCartDetails->Tab(), 3);
    editor->Form_KeyDown(key, 0);
    EXPECT_EQ(editor->tbsCartDetails->Tab(), 3);

    // Jogs on the component: a comma from 0.5 s lands on 0, full stops stop at the end.
    editor->ctlEditor->setFocus();
    auto& view = editor->ctlEditor->View();
    view.SetPosition(Samples(0.5));
    key = platform::ui::vk::OemComma;
    editor->Form_KeyDown(key, 0);
    EXPECT_EQ(view.Position(), 0);
    view.SetPosition(Samples(5.5));
    key = platform::ui::vk::OemPeriod;
    editor->Form_KeyDown(key, platform::ui::ShiftMask);
    EXPECT_EQ(view.Position(), view.Length());
    view.SetPosition(Samples(2.0));
    editor->Form_KeyDown(key, platform::ui::CtrlMask);
    EXPECT_EQ(view.Position(), Samples(2.25));
}

TEST_F(EditorDocumentTest, PlayerJogsUseThePlayersLengthForAFileWithoutMetadata) {
    Preferences().SetEditorOpenAudioOnLoad(false);
    Start();
    const std::string plain = dir / "nometa.wav";
    WriteWav(plain, 6.0);
    ASSERT_TRUE(editor->OpenFile(plain));
    ASSERT_FALSE(editor->AudioOpen());
    ASSERT_NE(editor->LumoPlayer1->State(), audio::kPlayerEmpty);
    editor->cAudioInformation->AudioEnd = 0;
    editor->LumoPlayer1->Seek(2.0f);
    int key = platform::ui::vk::OemPeriod;
    editor->Form_KeyDown(key, 0);
    EXPECT_NEAR(editor->LumoPlayer1->Position(), 3.0, 0.01);
    key = platform::ui::vk::OemComma;
    editor->Form_KeyDown(key, platform::ui::ShiftMask);
    EXPECT_NEAR(editor->LumoPlayer1->Position(), 0.0, 0.01);
}

TEST_F(EditorDocumentTest, EditInformationReachesTheRightTab) {
    Start();
    ASSERT_TRUE(editor->OpenFile(Wav("info.wav", 6)));
    const std::tuple<std::int32_t, int, int, QWidget*> cases[] = {
        {rozuzezer::ehdDescriptions, 0, -1, editor->txtDescription[1]},
        {rozuzezer::ehdIntroStart, 0, 0, nullptr},
        {rozuzezer::ehdHookEnd, 0, 0, nullptr},
        {rozuzezer::ehdLoopStart, 0, 1, nullptr},
        {rozuzezer::ehdLength, 0, 0, nullptr},
        {rozuzezer::ehdNotes, 1, -1, editor->txtNotes},
        {rozuzezer::ehdDAB, 1, -1, editor->txtDAB},
        {rozuzezer::ehdWeb, 1, -1, editor->txtWebNotes},
        {rozuzezer::ehdURL, 1, -1, editor->txtArtistWebLink},
        {rozuzezer::ehdCopyright, 2, -1, editor->txtProductTitle},
    };
    auto item = editor->ItemEditing();
    for (const auto& [info, details, timing, focus] : cases) {
        editor->SetDisplayDescriptions(false);
        editor->tbsCartDetails->SetTab(3);
        editor->tbsTiming->SetTab(2);
        EXPECT_FALSE(item->EditInformation(info));
        EXPECT_TRUE(editor->DisplayDescriptions()) << info;
        EXPECT_EQ(editor->tbsCartDetails->Tab(), details) << info;
        EXPECT_EQ(editor->tbsTiming->Tab(), timing < 0 ? 2 : timing) << info;
        if (focus) {
            EXPECT_TRUE(focus->hasFocus() || !focus->isVisible()) << info;
        }
    }
    EXPECT_EQ(editor->chkLoop->Value(), 1);
    // Audio and RDS only show the details.
    editor->tbsCartDetails->SetTab(3);
    EXPECT_FALSE(item->EditInformation(rozuzezer::ehdAudio));
    EXPECT_EQ(editor->tbsCartDetails->Tab(), 3);
    EXPECT_FALSE(item->PlayAudio(rozuzezer::epaPlayAll));
}

TEST_F(EditorDocumentTest, AScriptStandingInForTheOutsideEditorChangesTheFile) {
    Start();
    const std::string path = Wav("outside.wav", 8, "Outside", {0.5, 1.0, 7.9});
    const std::string shorter = dir / "shorter.wav";
    WriteWav(shorter, 4.0);
    const std::string script = dir / "editor.sh";
    testsupport::WriteFile(script, "#!/bin/sh\ncp '" + shorter + "' \"$1\"\necho \"$1\" > '" + (dir / "arg.txt") + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    AudioSettings().AudioEditor = script;
    ASSERT_TRUE(editor->OpenFile(path));
    editor->EditInAudioEditor();
    EXPECT_TRUE(reported.empty()) << reported.front();
    EXPECT_EQ(testsupport::ReadFile(dir / "arg.txt"), path + "\n") << "the file as one argument, no shell";
    EXPECT_EQ(Read(path).frames, 4 * 44100);
    EXPECT_FALSE(editor->AudioOpen());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(editor->pnlAudioEditorRunning->isVisible());
    // The audio is shorter now: the extro at its old end follows the new end.
    EXPECT_NEAR(Item().TotalLength, 4.0, 0.01);
    EXPECT_NEAR(Item().Extro(), 4.0, 0.01);
    EXPECT_LE(Item().AudioEnd, Item().TotalLength);
    EXPECT_TRUE(editor->bEdited_) << "the markers LumoEdit moved are a change to save";
    EXPECT_TRUE(Texts().empty()) << Texts().front();

    // A user's short file is never deleted; an editor that does not start says so.
    AudioSettings().AudioEditor = dir / "editor.sh";
    testsupport::WriteFile(script, "#!/bin/sh\nprintf 'RIFF' > \"$1\"\n");
    fs::permissions(script, fs::perms::owner_all);
    editor->EditInAudioEditor();
    EXPECT_EQ(Bytes(path), "RIFF");
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("\"" + path + "\" cannot be read as audio"), std::string::npos) << Texts()[0];
    ASSERT_TRUE(editor->OpenFile(Wav("other.wav", 3)));
    AudioSettings().AudioEditor = dir / "not-a-program";
    testsupport::WriteFile(dir / "not-a-program", "just text");
    editor->EditInAudioEditor();
    ASSERT_FALSE(Texts().empty());
    EXPECT_NE(Texts().back().find("could not be started"), std::string::npos) << Texts().back();
}

TEST_F(EditorDocumentTest, OnlyTheTemplateMadeForTheOutsideEditorIsRemovedAndOnlyWhenUnchanged) {
    Start();
    AudioSettings().AudioEditor = dir / "editor.sh";
    testsupport::WriteFile(dir / "editor.sh", "#!/bin/sh\n");
    const std::string file = dir / "not yet.mp3";
    for (const bool writes : {false, true}) {
        boxes->Answer(MsgResult::No);
        ASSERT_TRUE(editor->ClearDetails(1));
        Item().AudioFileName = file;
        editor->txtDescription[1]->SetText("Title");
        editor->ClearEdits();
        std::string seen;
        auto previous = frmLumoEdit::SetOutsideEditorRunner([&](const std::string&, const std::string& argument) {
            seen = Bytes(argument);
            if (writes) std::ofstream(argument, std::ios::app) << "audio";
            return frmLumoEdit::OutsideEditorEnd{frmLumoEdit::OutsideEditorEnd::How::Exited, 0};
        });
        editor->EditInAudioEditor();
        frmLumoEdit::SetOutsideEditorRunner(previous);
        EXPECT_EQ(seen.substr(0, 4), "RIFF") << "the outside editor finds a WAV template";
        EXPECT_EQ(fs::exists(file), writes);
        EXPECT_TRUE(reported.empty()) << reported.front();
    }
}

// What the outside editor leaves is looked at when it ends: a file gone, emptied or garbled
// keeps the item as it was; an error exit or a signal is named, and the display follows the
// file. Closing afterwards asks to save only what LumoEdit changed itself.
TEST_F(EditorDocumentTest, WhatTheOutsideEditorLeftIsNamedAndOnlyLumoEditsOwnChangesAskToBeSaved) {
    Start();
    const std::string plain = dir / "plain.wav", shorter = dir / "shorter.wav";
    WriteWav(plain, 8.0);
    WriteWav(shorter, 4.0);
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> said; // in the one message, in this order ("@": the file); none: no message
        double length;                 // what the item shows afterwards
        bool edited;
    };
    const std::string script = dir / "editor.sh";
    const std::string ended = "The Audio Editor \"" + script + "\" ";
    const std::string keeps = "The audio shown is the file as the Audio Editor left it.";
    const std::string kept = "The Cart's details are kept as they were before the Audio Editor ran";
    const Case cases[] = {
        {"kept", "touch \"$1\"", {}, 8, false},
        {"gone", "rm \"$1\"", {"@ is no longer there.", kept}, 8, false},
        {"emptied", ": > \"$1\"", {"@ is empty.", kept}, 8, false},
        {"garbled", "printf 'not audio at all' > \"$1\"", {"@ cannot be read as audio", kept}, 8, false},
        {"error", "exit 3", {ended + "ended with error code 3.", keeps}, 8, false},
        {"killed", "kill -9 $$", {ended + "was ended by signal 9 (Killed).", keeps}, 8, false},
        {"garbled then error", "printf x > \"$1\"; exit 2", {ended + "ended with error code 2.", "@ cannot be read as audio", kept}, 8, false},
        {"shorter then error", "cp '" + shorter + "' \"$1\"; exit 1", {ended + "ended with error code 1.", keeps}, 4, true},
        {"details dropped", "cp '" + plain + "' \"$1\"", {}, 8, true},
    };
    AudioSettings().AudioEditor = script;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Wav("round trip " + std::to_string(++n) + ".wav", 8, "Round trip", {0.5, 1.0, 6.0});
        testsupport::WriteFile(script, "#!/bin/sh\n" + c.script + "\n");
        fs::permissions(script, fs::perms::owner_all);
        boxes->Answer(MsgResult::No);
        ASSERT_TRUE(editor->OpenFile(path));
        boxes->Clear();
        editor->EditInAudioEditor();
        if (c.said.empty()) {
            EXPECT_TRUE(Texts().empty()) << Texts().front();
        } else {
            ASSERT_EQ(Texts().size(), 1u);
            const std::string text = Texts()[0];
            std::size_t at = 0;
            for (std::string part : c.said) {
                if (part[0] == '@') part = "\"" + path + "\"" + part.substr(1);
                at = text.find(part, at);
                EXPECT_NE(at, std::string::npos) << part << " in " << text;
            }
        }
        EXPECT_NEAR(Item().TotalLength, c.length, 0.01);
        EXPECT_EQ(Item().ItemTitle, "Round trip");
        EXPECT_EQ(editor->bEdited_, c.edited);
        EXPECT_TRUE(main->isEnabled());
        EXPECT_TRUE(reported.empty()) << reported.front();
    }
    // The details the outside editor dropped are the question's, and Yes puts them back.
    ASSERT_TRUE(editor->bEdited_);
    boxes->Clear();
    boxes->Answer(MsgResult::Yes);
    EXPECT_TRUE(editor->OpenFile(Wav("next.wav", 3)));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Read(dir / ("round trip " + std::to_string(n) + ".wav")).title, "Round trip");
}

// While the outside editor runs nothing closes the window or the program, and its notice
// covers the window: the audio cover's picture is not drawn through it.
TEST_F(EditorDocumentTest, NothingClosesWhileTheOutsideEditorRunsAndItsNoticeCoversTheWindow) {
    Start();
    const std::string path = Wav("busy.wav", 4, "Busy");
    ASSERT_TRUE(editor->OpenFile(path));
    AudioSettings().AudioEditor = dir / "editor.sh";
    testsupport::WriteFile(dir / "editor.sh", "#!/bin/sh\n");
    std::string bytes;
    bool editorClosed = true, mainClosed = true;
    auto previous = frmLumoEdit::SetOutsideEditorRunner([&](const std::string&, const std::string&) {
        bytes = Bytes(path);
        // Whether the audio cover is there under the notice or not, the window looks the same.
        EXPECT_TRUE(editor->pnlAudioEditorCover->isVisible());
        const QImage shot = editor->grab().toImage();
        editor->pnlAudioEditorCover->setVisible(false);
        EXPECT_TRUE(editor->grab().toImage() == shot) << "the audio cover shows through the notice";
        editor->pnlAudioEditorCover->setVisible(true);
        mainClosed = main->Unload();
        editorClosed = editor->Unload();
        QCloseEvent close;
        QApplication::sendEvent(main.get(), &close);
        EXPECT_FALSE(close.isAccepted());
        return frmLumoEdit::OutsideEditorEnd{frmLumoEdit::OutsideEditorEnd::How::Exited, 0};
    });
    editor->EditInAudioEditor();
    frmLumoEdit::SetOutsideEditorRunner(previous);
    EXPECT_FALSE(mainClosed);
    EXPECT_FALSE(editorClosed);
    EXPECT_TRUE(Texts().empty()) << Texts().front();
    EXPECT_TRUE(Bytes(path) == bytes) << "nothing was saved under the outside editor";
    EXPECT_TRUE(editor->IsLoaded());
    EXPECT_TRUE(main->IsLoaded());
}

TEST_F(EditorDocumentTest, ParsesAirDatesInTheFormsItShows) {
    double s = 0;
    ASSERT_TRUE(ParseAirDate("03 February 2031", s));
    EXPECT_EQ(s, platform::DateSerial(2031, 2, 3));
    ASSERT_TRUE(ParseAirDate("3 feb 2031", s));
    EXPECT_EQ(s, platform::DateSerial(2031, 2, 3));
    ASSERT_TRUE(ParseAirDate("2031-02-03", s));
    ASSERT_TRUE(ParseAirDate("03/02/2031", s));
    EXPECT_EQ(s, platform::DateSerial(2031, 2, 3));
    for (const char* bad : {"", "31 February 2030", "tomorrow", "03 Fe 2031", "1 2 3 4", "99/99/9999"})
        EXPECT_FALSE(ParseAirDate(bad, s)) << bad;
}

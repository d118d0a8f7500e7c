/*
 * Exercises AudioEditor's saving and reopening end to end. Each test writes source audio with the
 * fixtures, saves it through SaveAudio in some format, then opens the result in a fresh
 * AudioEditor and checks rate, channels, length, header bytes or sample correlation. The SaveTest
 * fixture gives each test its own temporary directory and an editor whose temporary folder lies
 * inside it, and OpenTone makes src.wav there the open document. Other tests cover chunks and
 * annotations that must be kept, CreateWAVFile headers, GetAudioFileLength, refusals that must
 * leave no file behind, progress handlers that try to change the document mid-save, and setrlimit
 * file-size caps that imitate a full disk.
 */
#include "AudioFixtures.h"
#include "support/TestSupport.h"

#include "platform/audio/AudioEditor.h"
#include "platform/audio/WavTemplate.h"
#include "platform/base/Error.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include <sys/resource.h>

using namespace platform::audio;
using namespace audiotest;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary directory and editor, so files and document state never carry
// over between tests.
class SaveTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"audiosave"};
    AudioEditor ed;
    // Points the editor's temporary folder into the test directory before any open or save, so
    // intermediate files land where tests can look for leftovers.
    void SetUp() override { ed.SetTemporaryFolder((dir.path() / "tmp").string()); }
    // Writes a tone WAV as src.wav and opens it, which makes that path the document's file name;
    // later tests compare FileName() against it.
    void OpenTone(int channels, std::int64_t frames, int rate = 44100) {
        WriteToneWav(dir / "src.wav", channels, frames, rate);
        ed.OpenAudio(dir / "src.wav");
    }
};

} // namespace

// Saves one two-second stereo tone in every listed format and reopens it, checking rate, channels,
// length and similarity to the source against a per-format correlation floor.
TEST_F(SaveTest, EveryFormatRoundTrips) {
    OpenTone(2, 44100 * 2);
    const auto source = Channel(ed, 0);
    // One row per format: setup configures SaveFormat, code is the filetype passed to SaveAudio (0
    // saves in the format set from a template), and rate and channels are what the reopened file
    // must report.
    struct Case {
        const char* name;
        const char* file;
        int code;
        std::function<void(AudioEditor&)> setup;
        int rate, channels;
        double minCorrelation;
    } cases[] = {
        {"linear wav", "a.wav", filetype::Wav, [](AudioEditor& e) { e.SaveFormat().SetPcm(44100, 2, 16); }, 44100, 2, 0.9999},
        {"raw pcm", "a.pcm", filetype::RawPcm, [](AudioEditor& e) { e.SaveFormat().SetRawPcm(1, 44100, 2, 16); }, 44100, 2, 0.9999},
        {"g721", "a.g721", filetype::G721, [](AudioEditor& e) { e.SaveFormat().SetG721(8000); }, 8000, 1, 0.9},
        {"g723", "a.g723", filetype::G723, [](AudioEditor& e) { e.SaveFormat().SetG723(8000, 3); }, 8000, 1, 0.8},
        {"g726", "a.g726", filetype::G726, [](AudioEditor& e) { e.SaveFormat().SetG726(8000, 4); }, 8000, 1, 0.9},
        {"mp2", "a.mp2", filetype::Mp2, [](AudioEditor& e) { e.SaveFormat().SetMpegLayer2(44100, 192000, 2); }, 44100, 2, 0.95},
        {"mp3", "a.mp3", filetype::Mp3,
         [](AudioEditor& e) {
             MP3Settings s = e.CreateMP3Settings();
             s.BitRate = 128000;
             s.Channels = 2;
             s.SampleRate = 44100;
             e.SaveFormat().SetMpegLayer3(s);
         },
         44100, 2, 0.95},
        {"ogg", "a.ogg", filetype::OggVorbis, [](AudioEditor& e) { e.SaveFormat().SetOggVorbis(44100, 2, 128000, 0, 0, true); }, 44100, 2, 0.95},
        {"wma", "a.wma", filetype::WindowsMedia, [](AudioEditor& e) { e.SaveFormat().SetWindowsMedia(128000); }, 44100, 2, 0.9},
        {"ima adpcm", "ima.wav", 0,
         [this](AudioEditor& e) {
             // The template rows write a header-only WAV with CreateWAVFile using the tag of the
             // coding the row names, and SetFromTemplate makes it the save format.
             ASSERT_TRUE(CreateWAVFile(dir / "template.wav", 44100, 2, 17));
             e.SaveFormat().SetFromTemplate(dir / "template.wav");
         },
         44100, 2, 0.98},
        {"ms adpcm", "ms.wav", 0,
         [this](AudioEditor& e) {
             ASSERT_TRUE(CreateWAVFile(dir / "ms-template.wav", 44100, 2, 2));
             e.SaveFormat().SetFromTemplate(dir / "ms-template.wav");
         },
         44100, 2, 0.98},
        {"a-law", "alaw.wav", 0,
         [this](AudioEditor& e) {
             ASSERT_TRUE(CreateWAVFile(dir / "alaw-template.wav", 44100, 2, 6));
             e.SaveFormat().SetFromTemplate(dir / "alaw-template.wav");
         },
         44100, 2, 0.999},
        {"u-law", "ulaw.wav", 0,
         [this](AudioEditor& e) {
             ASSERT_TRUE(CreateWAVFile(dir / "ulaw-template.wav", 44100, 2, 7));
             e.SaveFormat().SetFromTemplate(dir / "ulaw-template.wav");
         },
         44100, 2, 0.999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(ed);
        // Setup() is read after the row's setup so the template check below can compare the
        // written header with the block align and tag taken from the template.
        const SaveSetup setup = ed.SaveFormat().Setup();
        const std::string out = dir / c.file;
        ed.AudioFormat().SetSaveOption(0);
        if (c.code)
            ed.SaveAudio(out, false, c.code);
        else
            ed.SaveAudio(out, false);
        AudioEditor back;
        back.SetTemporaryFolder((dir.path() / "tmp").string());
        // Headerless raw PCM carries no rate or channel count, so the reader is told 44100 Hz
        // stereo up front.
        back.SetRawFormat(44100, 2);
        back.OpenAudio(out);
        // Only template saves are checked byte by byte: offsets 32 and 33 hold the little-endian
        // block align of the canonical WAV header, and the two ADPCM tags must come out at 2048.
        if (setup.kind == SaveSetup::Kind::Template) {
            // The file carries the template's block size.
            const std::string bytes = testsupport::ReadFile(out);
            ASSERT_GT(bytes.size(), 40u);
            EXPECT_EQ(static_cast<unsigned char>(bytes[32]) | static_cast<unsigned char>(bytes[33]) << 8, setup.blockAlign);
            if (setup.tag == 0x11 || setup.tag == 2) {
                EXPECT_EQ(setup.blockAlign, 2048);
            }
        }
        EXPECT_EQ(back.SampleRate(), c.rate);
        EXPECT_EQ(back.ChannelCount(), c.channels);
        const double seconds = back.LengthMs() / 1000.0;
        EXPECT_NEAR(seconds, 2.0, 0.06);
        // 44.1 kHz output is compared with the first second of the source; searching lags up to
        // 2400 samples, about 54 ms, absorbs coder delay before the floor is applied.
        if (c.rate == 44100) {
            auto got = Channel(back, 0, 0, std::min<std::int64_t>(back.Length(), 44100));
            auto [r, lag] = BestCorrelation(std::vector<float>(source.begin(), source.begin() + 44100), got, 2400);
            EXPECT_GT(r, c.minCorrelation) << "lag " << lag;
        } else {
            // The coders at 8 kHz keep the tone (the average of 440 and 880 Hz).
            AudioEditor ref;
            ref.NewDocument(8000, 1);
            auto got = Channel(back, 0);
            // The 8 kHz coders save mono, so the expected signal averages both channels' tones at
            // 8000 Hz, for example sample 0 is 0.5 * (Tone(0,0,8000) + Tone(1,0,8000)).
            std::vector<float> expect(got.size());
            for (std::size_t i = 0; i < got.size(); ++i) expect[i] = 0.5f * (Tone(0, static_cast<std::int64_t>(i), 8000) + Tone(1, static_cast<std::int64_t>(i), 8000));
            auto [r, lag] = BestCorrelation(expect, got, 40);
            EXPECT_GT(r, c.minCorrelation) << "lag " << lag;
        }
    }
}

// Builds a WAV with bext, cart, LIST, cue and iXML chunks, deletes the first 5000 frames and saves
// over the same file, checking every chunk survives with its positions moved by the cut.
TEST_F(SaveTest, WavTargetKeepsEveryOtherChunkAndSavingOverTheOpenFileWorks) {
    // Post timers: one behind the cut moves with its audio, one inside it goes, one beyond the
    // audio marks none and stays.
    std::string timers, movedTimers;
    // Appends one 8-byte timer entry: a four-character usage followed by a 32-bit value from
    // Put32.
    const auto timer = [](std::string& to, const char* usage, std::uint32_t value) {
        to += usage;
        Put32(to, value);
    };
    // 16000 minus the 5000 deleted frames gives the 11000 expected in movedTimers; 2000 lies
    // inside the deleted range, so its slot becomes an empty entry.
    timer(timers, "TALe", 16000);
    timer(timers, "TALs", 2000);
    timer(timers, "cccc", 0x63636363u);
    timer(movedTimers, "TALe", 11000);
    timer(movedTimers, "    ", 0xFFFFFFFFu);
    timer(movedTimers, "cccc", 0x63636363u);
    // Five more empty entries make eight timers of 8 bytes, exactly the 64 bytes replaced at
    // offset 684 of the cart body.
    for (int i = 3; i < 8; ++i) {
        timer(timers, "    ", 0xFFFFFFFFu);
        timer(movedTimers, "    ", 0xFFFFFFFFu);
    }
    std::string cartBody(2048, 'c');
    // The expected cart is built from a copy, since cartBody itself is modified in place when the
    // source file is written.
    const std::string cart = Chunk("cart", std::string(cartBody).replace(684, 64, movedTimers));
    const std::string bext = Chunk("bext", std::string(603, 'b')); // odd: padded
    const std::string list = Chunk("LIST", "INFOINAM\x05\0\0\0Title\0");
    std::string points;
    for (std::uint32_t v : {1u, 1u, 16000u}) Put32(points, v); // one point, named 1, at 16000
    points += "data";
    // The rest of the cue point: the "data" chunk id, chunk start 0, block start 0 and sample
    // offset 16000.
    for (std::uint32_t v : {0u, 0u, 16000u}) Put32(points, v);
    std::string movedPoints = points;
    // Offsets 8 and 24 are the point's position and sample offset; both become 16000 - 5000 =
    // 11000.
    for (std::size_t at : {8u, 24u}) movedPoints.replace(at, 4, std::string("\xF8\x2A\0\0", 4)); // 11000: moved with its audio
    const std::string cue = Chunk("cue ", movedPoints);
    const std::string ixml = Chunk("iXML", "<BWFXML/>");
    const std::string path = dir / "item.wav";
    // The source puts bext and cart before the audio and LIST, cue and iXML after it; the saved
    // file must keep cart before data and LIST after data, ahead of cue.
    WriteBytes(path, WavBytes(TonePlanes(2, 20000, 44100), 44100, 16, false, bext + Chunk("cart", cartBody.replace(684, 64, timers)),
                              list + Chunk("cue ", points) + ixml));
    ed.OpenAudio(path);
    ed.View().SetSelectionShown(true);
    ed.View().SetSelectionStart(0);
    ed.View().SetSelectionEnd(5000);
    ed.Delete();
    ed.SaveAudio(path, false); // the document reads from this very file
    const std::string bytes = testsupport::ReadFile(path);
    const auto at = [&](const std::string& chunk) { return bytes.find(chunk); };
    ASSERT_NE(at(bext), std::string::npos);
    ASSERT_NE(at(cart), std::string::npos);
    ASSERT_NE(at(list), std::string::npos);
    ASSERT_NE(at(cue), std::string::npos);
    ASSERT_NE(at(ixml), std::string::npos);
    EXPECT_LT(at(cart), at("data"));
    EXPECT_GT(at(list), at("data"));
    EXPECT_LT(at(list), at(cue));
    // RIFF chunks are word-aligned, so an odd total would mean a pad byte was dropped, for
    // instance after the 603-byte bext.
    EXPECT_EQ(bytes.size() % 2, 0u);
    // Bytes 4 to 6 are the low three bytes of the little-endian RIFF size, which must equal the
    // file size minus the 8-byte RIFF header.
    EXPECT_EQ(static_cast<std::size_t>(static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
                                       static_cast<unsigned char>(bytes[6]) << 16),
              bytes.size() - 8);
    // The open document still reads, and the file holds what it shows.
    EXPECT_EQ(ed.Length(), 15000);
    AudioEditor back;
    back.OpenAudio(path);
    EXPECT_EQ(back.Length(), 15000);
    EXPECT_EQ(Channel(back, 1), Channel(ed, 1));
    // No temporary file is left beside it.
    int files = 0;
    // Only regular files count, so the tmp folder is ignored and item.wav must be the only one.
    for (auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// Saves only a selection as MP3 and checks the document keeps its name, an MP3 document saves as
// MP3 by default, and bad requests throw without writing.
TEST_F(SaveTest, SelectionAndOwnFormat) {
    OpenTone(1, 44100);
    ed.View().SetSelectionShown(true);
    ed.View().SetSelectionStart(100);
    ed.View().SetSelectionEnd(1100);
    ed.SaveAudio(dir / "sel.mp3", true, filetype::Mp3);
    AudioEditor back;
    back.OpenAudio(dir / "sel.mp3");
    EXPECT_NEAR(back.Length(), 1000, 1200); // the coder's delay and padding
    EXPECT_EQ(ed.FileName(), dir / "src.wav"); // a selection does not rename the document
    // A document opened from MP3 saves as MP3 when no type is given.
    back.SaveAudio(dir / "again.mp3", false);
    // An ID3 tag at the start shows the untyped save wrote MP3 rather than WAV.
    EXPECT_EQ(testsupport::ReadFile(dir / "again.mp3").substr(0, 3), "ID3");
    ed.View().SetSelectionShown(false);
    // With the selection hidden, a selection-only save has nothing to save and must throw.
    EXPECT_THROW(ed.SaveAudio(dir / "none.wav", true, filetype::Wav), platform::RuntimeError);
    // 99 is not a known filetype code; the throw must come before the target is created.
    EXPECT_THROW(ed.SaveAudio(dir / "bad.xyz", false, 99), platform::RuntimeError);
    EXPECT_FALSE(fs::exists(dir / "bad.xyz"));
}

TEST(WavTemplateTest, CreateWavFile) {
    testsupport::TempDir dir{"wavtemplate"};
    ASSERT_TRUE(CreateWAVFile(dir / "pcm.wav", 44100, 2, 1));
    const std::string pcm = testsupport::ReadFile(dir / "pcm.wav");
    // Expected 44-byte PCM header: RIFF size 36 covers the rest with an empty data chunk; byte
    // rate 176400 = 44100 * 2 channels * 2 bytes, block align 4 = 2 * 2.
    std::string expect = "RIFF";
    Put32(expect, 36);
    expect += "WAVEfmt ";
    Put32(expect, 16);
    Put16(expect, 1);
    Put16(expect, 2);
    Put32(expect, 44100);
    Put32(expect, 176400);
    Put16(expect, 4);
    Put16(expect, 16);
    expect += "data";
    Put32(expect, 0);
    EXPECT_EQ(pcm, expect);

    ASSERT_TRUE(CreateWAVFile(dir / "ima.wav", 44100, 2, 17));
    const std::string ima = testsupport::ReadFile(dir / "ima.wav");
    // 12 bytes of RIFF/WAVE, an 8-byte fmt header, a 20-byte fmt body and an empty data chunk
    // header.
    EXPECT_EQ(ima.size(), 12u + 8 + 20 + 8);
    EXPECT_EQ(ima.substr(20, 2), std::string("\x11\0", 2));
    EXPECT_EQ(ima.substr(32, 2), std::string("\0\x08", 2)); // block align 2048
    EXPECT_EQ(ima.substr(36, 4), std::string("\x02\0\xf9\x07", 4)); // 2041 samples per block

    // Empty path, zero channels, zero rate and an unknown tag all return false, and refused calls
    // leave no file on disk.
    EXPECT_FALSE(CreateWAVFile("", 44100, 2, 1));
    EXPECT_FALSE(CreateWAVFile(dir / "nochan.wav", 44100, 0, 1));
    EXPECT_FALSE(CreateWAVFile(dir / "norate.wav", 0, 2, 1));
    EXPECT_FALSE(CreateWAVFile(dir / "unknown.wav", 44100, 2, 0x1234));
    EXPECT_FALSE(fs::exists(dir / "nochan.wav"));
    EXPECT_FALSE(fs::exists(dir / "unknown.wav"));
}

// GetAudioFileLength returns seconds for a readable file and -1 for missing, empty or unreadable
// ones.
TEST(AudioFileLengthTest, MeasuresWithAFreshSilentInstance) {
    testsupport::TempDir dir{"audiolength"};
    WriteToneWav(dir / "ninety.wav", 1, 8000LL * 90, 8000);
    EXPECT_DOUBLE_EQ(GetAudioFileLength(dir / "ninety.wav"), 90.0);
    EXPECT_EQ(GetAudioFileLength(dir / "missing.wav"), -1);
    WriteBytes(dir / "empty.wav", "");
    EXPECT_EQ(GetAudioFileLength(dir / "empty.wav"), -1);
    // 3000 bytes of one repeated value hold no audio frames under an .mp3 name, so the result is
    // -1 rather than zero.
    WriteBytes(dir / "junk.mp3", std::string(3000, '\x11'));
    EXPECT_EQ(GetAudioFileLength(dir / "junk.mp3"), -1);
    // Measuring does not disturb a component that holds another document.
    AudioEditor ed;
    ed.NewDocument(44100, 2);
    ed.SaveFormat().SetMpegLayer3(MP3Settings{});
    WriteToneWav(dir / "src.wav", 2, 44100 * 3);
    AudioEditor src;
    src.OpenAudio(dir / "src.wav");
    src.SaveAudio(dir / "three.mp3", false, filetype::Mp3);
    EXPECT_NEAR(GetAudioFileLength(dir / "three.mp3"), 3.0, 0.06);
    EXPECT_TRUE(ed.HasDocument());
}

TEST_F(SaveTest, OpensFilesOtherProgramsWrote) {
    // Skipped, not failed, when sox is not on the PATH.
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    WriteToneWav(dir / "tone.wav", 1, 16000, 8000);
    struct Case {
        const char* file;
        const char* soxArgs;
        int rate;
    } cases[] = {{"a.vox", "-r 8000", 8000}, {"ima.wav", "-e ima-adpcm", 8000}, {"ms.wav", "-e ms-adpcm", 8000},
                 {"ulaw.wav", "-e u-law", 8000}, {"24.wav", "-b 24", 8000}, {"s.ogg", "", 8000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string cmd = "sox '" + (dir / "tone.wav") + "' " + c.soxArgs + " '" + (dir / c.file) + "' 2>/dev/null";
        // Encodings this sox build cannot write are skipped silently, so a passing run may cover
        // only some of them.
        if (std::system(cmd.c_str()) != 0) continue; // this sox cannot write it
        ed.OpenAudio(dir / c.file);
        EXPECT_EQ(ed.SampleRate(), c.rate);
        EXPECT_NEAR(ed.LengthMs(), 2000, 60);
        auto got = Channel(ed, 0);
        std::vector<float> expect(got.size());
        for (std::size_t i = 0; i < got.size(); ++i) expect[i] = Tone(0, static_cast<std::int64_t>(i), 8000);
        EXPECT_GT(BestCorrelation(expect, got, 100).first, 0.9);
    }
}

// Cuts a four-second MP3 in half by bytes and expects about the first two seconds to open, with
// progress reported on the way.
TEST_F(SaveTest, ATruncatedCompressedFileOpensAsFarAsItHolds) {
    OpenTone(2, 44100 * 4);
    ed.SaveAudio(dir / "whole.mp3", false, filetype::Mp3);
    std::string bytes = testsupport::ReadFile(dir / "whole.mp3");
    WriteBytes(dir / "half.mp3", bytes.substr(0, bytes.size() / 2));
    AudioEditor back;
    int progress = 0;
    back.Progress.Connect([&](int) { ++progress; });
    back.OpenAudio(dir / "half.mp3");
    EXPECT_NEAR(back.LengthMs(), 2000, 150);
    EXPECT_GT(progress, 0);
}

// A progress handler tries to close and to reverse the document during a long save; both must
// throw RuntimeError while the save still completes.
TEST_F(SaveTest, AProgressHandlerCannotChangeTheDocumentUnderAnOperation) {
    OpenTone(2, 44100 * 30);
    int refused = 0;
    ed.Progress.Connect([&](int) {
        try {
            ed.CloseDocument();
        } catch (const platform::RuntimeError&) {
            ++refused;
        }
        try {
            ed.Processing().Reverse();
        } catch (const platform::RuntimeError&) {
            ++refused;
        }
    });
    ed.SaveAudio(dir / "out.wav", false, filetype::Wav);
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(ed.HasDocument());
    // No undo entry shows Reverse never ran.
    EXPECT_FALSE(ed.CanUndo());
    AudioEditor back;
    back.OpenAudio(dir / "out.wav");
    EXPECT_EQ(back.Length(), 44100 * 30);
}

// Saves an empty document in each format; containers that need audio frames must throw the "no
// audio" message and leave no file, the rest must reopen with length 0.
TEST_F(SaveTest, AnEmptyDocumentSavesAsAFileThatOpensEmptyOrIsRefused) {
    struct Case {
        const char* file;
        int code; // 0: a template of this tag
        std::int16_t tag;
        bool refused; // a file of this kind without audio does not open
    } cases[] = {{"e.wav", filetype::Wav, 0, false},     {"e.mp3", filetype::Mp3, 0, true},
                 {"e-mp3.wav", filetype::Mp3, 0, false}, {"e.pcm", filetype::RawPcm, 0, false},
                 {"e.g726", filetype::G726, 0, false},   {"e.ogg", filetype::OggVorbis, 0, true},
                 {"e.g721", filetype::G721, 0, false},   {"e.g723", filetype::G723, 0, false},
                 {"e.wma", filetype::WindowsMedia, 0, false}, {"e.mp2", filetype::Mp2, 0, true},
                 {"e-mp2.wav", filetype::Mp2, 0, false}, {"e-ima.wav", 0, 0x11, false},
                 {"e-ms.wav", 0, 2, false},              {"e-alaw.wav", 0, 6, false},
                 {"e.au", filetype::G721, 0, false}};
    AudioEditor back;
    back.SetTemporaryFolder((dir.path() / "tmp").string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh empty document per case, since the ADPCM branch below leaves ed holding other
        // audio.
        ed.NewDocument(44100, 2);
        const std::string out = dir / c.file;
        try {
            if (c.code) {
                ed.SaveAudio(out, false, c.code);
            } else {
                ASSERT_TRUE(CreateWAVFile(dir / "t.wav", 44100, 2, c.tag));
                ed.SaveFormat().SetFromTemplate(dir / "t.wav");
                ed.SaveAudio(out, false);
            }
            EXPECT_FALSE(c.refused) << "saved";
        } catch (const platform::RuntimeError& e) {
            EXPECT_TRUE(c.refused) << e.what();
            EXPECT_NE(std::string(e.what()).find("there is no audio to save"), std::string::npos) << e.what();
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        EXPECT_NO_THROW(back.OpenAudio(out));
        EXPECT_EQ(back.Length(), 0);
        // For the ADPCM tags a 5000-frame tone is also saved with the template, reopened, emptied
        // by deleting the whole selection and saved over itself, and must still open empty.
        if (c.tag == 0x11 || c.tag == 2) {
            // All the audio of an ADPCM file deleted.
            OpenTone(2, 5000);
            ed.SaveFormat().SetFromTemplate(dir / "t.wav");
            ed.SaveAudio(out, false);
            ed.OpenAudio(out);
            ed.View().SetSelectionShown(true);
            ed.View().SetSelectionStart(0);
            ed.View().SetSelectionEnd(ed.Length());
            ed.Delete();
            ed.SaveAudio(out, false);
            EXPECT_NO_THROW(back.OpenAudio(out));
            EXPECT_EQ(back.Length(), 0);
        }
    }
    // A bit rate Vorbis cannot give at 8 kHz mono still saves, at the coder's own quality.
    OpenTone(1, 8000, 8000);
    ed.SaveFormat().SetOggVorbis(8000, 1, 128000, 0, 0, true);
    ed.SaveAudio(dir / "narrow.ogg", false, filetype::OggVorbis);
    back.OpenAudio(dir / "narrow.ogg");
    EXPECT_NEAR(back.LengthMs(), 1000, 30);
}

// Saves a one-second 8 kHz tone with G.723 and G.726 at several code sizes in WAV, headerless and
// AU files, checking bits, bit rate and length through a reopen and a second save.
TEST_F(SaveTest, G72xCodeSizesReadBackWhereTheFileCanSayThem) {
    OpenTone(1, 8000, 8000);
    const auto source = Channel(ed, 0);
    struct Case {
        const char* file;
        int code, bits;
        std::function<void(AudioEditor&)> setup;
    } cases[] = {
        {"g723-5.wav", filetype::G723, 5, [](AudioEditor& e) { e.SaveFormat().SetG723(8000, 5); }},
        {"g726-2.wav", filetype::G726, 2, [](AudioEditor& e) { e.SaveFormat().SetG726(8000, 2); }},
        {"g726-5.wav", filetype::G726, 5, [](AudioEditor& e) { e.SaveFormat().SetG726(8000, 5); }},
        {"g723-3.g723", filetype::G723, 3, [](AudioEditor& e) { e.SaveFormat().SetG723(8000, 3); }},
        {"g721.au", filetype::G721, 4, [](AudioEditor& e) { e.SaveFormat().SetG721(8000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        c.setup(ed);
        ed.SaveAudio(dir / c.file, false, c.code);
        EXPECT_EQ(ed.AudioFormat().BitsPerSample(), c.bits);
        // The bit rate follows from the code size, 8000 Hz * bits, e.g. 40000 for 5-bit codes.
        EXPECT_EQ(ed.AudioFormat().BitRate(), 8000 * c.bits);
        AudioEditor back;
        back.OpenAudio(dir / c.file);
        EXPECT_EQ(back.AudioFormat().BitsPerSample(), c.bits);
        EXPECT_EQ(back.Length(), 8000);
        // The tone, not noise (2-bit G.726 is rough, but it is the tone).
        EXPECT_GT(BestCorrelation(source, Channel(back, 0), 40).first, c.bits == 2 ? 0.6 : 0.9);
        // Saved again in its own format: the same size and length.
        back.SaveAudio(dir / c.file, false);
        AudioEditor again;
        again.OpenAudio(dir / c.file);
        EXPECT_EQ(again.Length(), 8000);
        EXPECT_EQ(again.AudioFormat().BitsPerSample(), c.bits);
    }
    // A headerless name that would read the codes at another size is refused, and so is a
    // size AU cannot name; nothing is written.
    ed.SaveFormat().SetG726(8000, 5);
    EXPECT_THROW(ed.SaveAudio(dir / "five.g726", false, filetype::G726), platform::RuntimeError);
    ed.SaveFormat().SetG723(8000, 5);
    EXPECT_THROW(ed.SaveAudio(dir / "five.g723", false, filetype::G723), platform::RuntimeError);
    ed.SaveFormat().SetG723(8000, 3);
    EXPECT_THROW(ed.SaveAudio(dir / "three.au", false, filetype::G723), platform::RuntimeError);
    EXPECT_FALSE(fs::exists(dir / "five.g726"));
    EXPECT_FALSE(fs::exists(dir / "five.g723"));
    EXPECT_FALSE(fs::exists(dir / "three.au"));
    // A headerless G.723 file whose size is no whole number of 3-byte groups is not G.723.
    WriteBytes(dir / "odd.g723", std::string(3001, '\x5a'));
    AudioEditor odd;
    EXPECT_THROW(odd.OpenAudio(dir / "odd.g723"), platform::RuntimeError);
    EXPECT_FALSE(odd.HasDocument());
}

// Converts a 44.1 kHz stereo tone to 8 kHz mono PCM at four depths and checks header fields, the
// reported depth and a reopen of 8000 frames.
TEST_F(SaveTest, PcmSetUpsKeepTheirBitDepthThroughAConversion) {
    OpenTone(2, 44100);
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        ed.SaveFormat().SetPcm(8000, 1, bits);
        const std::string out = dir / ("conv" + std::to_string(bits) + ".wav");
        ed.SaveAudio(out, false, filetype::Wav);
        const std::string bytes = testsupport::ReadFile(out);
        ASSERT_GT(bytes.size(), 36u);
        // Offsets 34, 22 and 24 are bits per sample, channel count and the low 16 bits of the
        // sample rate; 8000 fits in those 16 bits.
        EXPECT_EQ(static_cast<unsigned char>(bytes[34]), bits);                   // bits per sample
        EXPECT_EQ(static_cast<unsigned char>(bytes[22]), 1);                      // one channel
        EXPECT_EQ(static_cast<unsigned char>(bytes[24]) | static_cast<unsigned char>(bytes[25]) << 8, 8000);
        EXPECT_EQ(ed.AudioFormat().BitsPerSample(), bits);
        AudioEditor back;
        back.OpenAudio(out);
        EXPECT_EQ(back.Length(), 8000);
        EXPECT_EQ(back.AudioFormat().BitsPerSample(), bits);
    }
}

// Layer 2 is asked for 8 kHz mono at 192 kbit/s; the save moves to 16 kHz and 160 kbit/s and
// AudioFormat's description says so.
TEST_F(SaveTest, MpegLayer2AtARateItCannotTakeIsSavedAtTheNearestAndSaysSo) {
    OpenTone(1, 8000, 8000);
    ed.SaveFormat().SetMpegLayer2(8000, 192000, 1);
    ed.SaveAudio(dir / "low.mp2", false, filetype::Mp2);
    EXPECT_EQ(ed.AudioFormat().Description(), "MPEG Layer-2, 160 kbit/s, 16,000 Hz, Mono");
    EXPECT_EQ(ed.AudioFormat().BitRate(), 160000);
    AudioEditor back;
    back.OpenAudio(dir / "low.mp2");
    EXPECT_EQ(back.SampleRate(), 16000);
    // The allowed error is 1152 / 16.0 = 72 ms, one 1152-sample frame at 16 kHz.
    EXPECT_NEAR(back.LengthMs(), 1000, 1152 / 16.0);
}

// Caps file size with RLIMIT_FSIZE so each save fails partway, then checks every target is
// unchanged, no ".saving" file remains and a later save works.
TEST_F(SaveTest, AFullDiskFailsTheSaveAndLeavesTheFileAsItWas) {
    OpenTone(2, 44100 * 2);
    const std::string path = dir / "src.wav";
    const std::string original = testsupport::ReadFile(path);
    // Files may grow to 8 KiB here: every save below needs more.
    struct Limit {
        rlimit old{};
        void (*oldHandler)(int) = nullptr;
        Limit() {
            ::getrlimit(RLIMIT_FSIZE, &old);
            oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = old;
            small.rlim_cur = 8 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        ~Limit() {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }
    };
    struct Case {
        const char* name;
        std::string target;
        int code;
    } cases[] = {{"own format over the open file", path, 0},
                 {"mp3", dir / "src.mp3", filetype::Mp3},
                 {"ogg", dir / "src.ogg", filetype::OggVorbis},
                 {"raw", dir / "src.pcm", filetype::RawPcm}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Targets other than the open file get a placeholder first, so a failed save can be seen
        // to leave an existing file as it was.
        if (c.target != path) WriteBytes(c.target, "keep me");
        const std::string before = testsupport::ReadFile(c.target);
        {
            Limit limit;
            if (c.code) {
                EXPECT_THROW(ed.SaveAudio(c.target, false, c.code), platform::RuntimeError);
            } else {
                EXPECT_THROW(ed.SaveAudio(c.target, false), platform::RuntimeError);
            }
        }
        EXPECT_EQ(testsupport::ReadFile(c.target), before);
        for (auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".saving"), std::string::npos) << e.path();
    }
    // The open file was also a target and must still match what OpenTone wrote.
    EXPECT_EQ(testsupport::ReadFile(path), original);
    EXPECT_EQ(ed.FileName(), path);
    // The document still reads from its file and saves when there is room again.
    ed.SaveAudio(path, false);
    AudioEditor back;
    back.OpenAudio(path);
    EXPECT_EQ(back.Length(), 44100 * 2);
}

// Opens a hand-built AU file carrying a text note and saves it over itself, expecting identical
// bytes and samples.
TEST_F(SaveTest, AnAuFileStaysAuWithItsAnnotation) {
    // Big-endian 16-bit mono at 8 kHz, with a station's note between header and audio.
    const std::string note = std::string("Station jingle, take 3") + std::string(10, '\0');
    std::string au = ".snd";
    // Appends a 32-bit value most significant byte first, as AU headers are big-endian.
    auto be32 = [&](std::uint32_t v) {
        for (int i = 3; i >= 0; --i) au += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const auto planes = TonePlanes(1, 8000, 8000);
    // Header fields: data offset 24 + 32 = 56 (22 note characters plus 10 zero bytes), data size
    // 16000 = 8000 samples * 2 bytes, encoding 3, rate 8000, one channel.
    be32(static_cast<std::uint32_t>(24 + note.size()));
    be32(16000);
    be32(3);
    be32(8000);
    be32(1);
    au += note;
    for (float x : planes[0]) {
        const auto v = static_cast<std::int16_t>(std::lround(x * 32767.0));
        au += static_cast<char>((v >> 8) & 0xFF);
        au += static_cast<char>(v & 0xFF);
    }
    const std::string path = dir / "jingle.au";
    WriteBytes(path, au);
    ed.OpenAudio(path);
    EXPECT_EQ(ed.AudioFormat().Description(), "PCM, 8,000 Hz, 16 Bit, Mono");
    const auto before = Channel(ed, 0);
    ed.SaveAudio(path, false);
    EXPECT_EQ(testsupport::ReadFile(path), au); // the very same bytes
    AudioEditor back;
    back.OpenAudio(path);
    EXPECT_EQ(Channel(back, 0), before);
}

// Writes pseudo-random samples at four depths in a hand-built WAV and checks the data stays
// bit-identical across repeated saves, an undone edit, another name and a selection, while a real
// edit changes it.
TEST_F(SaveTest, UneditedLinearAudioIsSavedBitForBitAtEveryDepth) {
    // Samples that use every bit of their depth: 32-bit integers and doubles hold more than a
    // float does.
    struct Case {
        const char* name;
        std::uint16_t tag;
        int bits;
    } cases[] = {{"32-bit integer", 1, 32}, {"64-bit float", 3, 64}, {"24-bit integer", 1, 24}, {"32-bit float", 3, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kChannels = 2;
        constexpr std::int64_t kFrames = 4000;
        std::string data;
        // State of a xorshift generator; the fixed seed gives the same sample bytes on every run.
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (std::int64_t i = 0; i < kFrames * kChannels; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            if (c.tag == 3 && c.bits == 64) {
                const double v = static_cast<double>(static_cast<std::int64_t>(x)) / 9.3e18; // within ±1, every mantissa bit
                data.append(reinterpret_cast<const char*>(&v), 8);
            } else if (c.tag == 3) {
                const float v = static_cast<float>(static_cast<std::int64_t>(x)) / 9.3e18f;
                data.append(reinterpret_cast<const char*>(&v), 4);
            } else {
                // Integer depths take the first bits/8 bytes of the state as it lies in memory, so
                // 24-bit samples keep three of them.
                data.append(reinterpret_cast<const char*>(&x), static_cast<std::size_t>(c.bits / 8));
            }
        }
        std::string fmt;
        Put16(fmt, c.tag);
        Put16(fmt, kChannels);
        Put32(fmt, 44100);
        // Byte rate, e.g. 44100 * 2 * 4 = 352800 for 32-bit; block align is 2 * 4 = 8 bytes per
        // frame.
        Put32(fmt, 44100u * kChannels * static_cast<std::uint32_t>(c.bits / 8));
        Put16(fmt, static_cast<std::uint16_t>(kChannels * c.bits / 8));
        Put16(fmt, static_cast<std::uint16_t>(c.bits));
        // Only fmt and data chunks are written, with no fact chunk even for float samples.
        std::string body = "WAVE" + Chunk("fmt ", fmt) + Chunk("data", data);
        std::string riff = "RIFF";
        Put32(riff, static_cast<std::uint32_t>(body.size()));
        const std::string path = dir / "deep.wav", other = dir / "deep-as.wav", part = dir / "deep-part.wav";
        WriteBytes(path, riff + body);
        const auto dataOf = [](const std::string& file) {
            const std::string b = testsupport::ReadFile(file);
            const std::size_t at = b.find("data");
            return at == std::string::npos ? std::string() : b.substr(at + 8);
        };
        // Saved over itself for five generations, each opened afresh.
        for (int generation = 1; generation <= 5; ++generation) {
            SCOPED_TRACE(generation);
            AudioEditor gen;
            gen.SetTemporaryFolder((dir.path() / "tmp").string());
            gen.OpenAudio(path);
            gen.SaveAudio(path, false);
            EXPECT_EQ(dataOf(path), data);
            // Float samples come with their count.
            const std::string bytes = testsupport::ReadFile(path);
            std::string count;
            Put32(count, static_cast<std::uint32_t>(kFrames));
            // A fact chunk of size 4 holding the 4000-frame count must appear exactly when the
            // samples are floats (tag 3).
            EXPECT_EQ(bytes.find("fact" + std::string("\x04\0\0\0", 4) + count) != std::string::npos, c.tag == 3);
        }
        // Under another name, after an edit that was taken back, and a part of it.
        ed.OpenAudio(path);
        // Reverse then Undo leaves the audio as loaded, so the copy under another name must match
        // the original bytes.
        ed.Processing().Reverse();
        ed.Undo();
        ed.SaveAudio(other, false);
        EXPECT_EQ(dataOf(other), data);
        ed.View().SetSelectionStart(1000);
        ed.View().SetSelectionEnd(3000);
        ed.View().SetSelectionShown(true);
        ed.SaveAudio(part, true);
        // A frame is channels * bytes per sample, e.g. 6 bytes at 24 bits, so frames 1000 to 3000
        // start at byte 6000 and span 12000.
        const std::size_t frameBytes = static_cast<std::size_t>(kChannels * c.bits / 8);
        EXPECT_EQ(dataOf(part), data.substr(1000 * frameBytes, 2000 * frameBytes));
        // An edit is saved as the document now holds it.
        ed.Processing().Reverse();
        ed.SaveAudio(other, false);
        EXPECT_EQ(dataOf(other).size(), data.size());
        EXPECT_NE(dataOf(other), data);
    }
}

// Seven hours of silence exceed a WAV or AU size field; the "too long" refusal must come with no
// target file created.
TEST_F(SaveTest, AudioTooLongForItsFileIsRefusedBeforeAnythingIsWritten) {
    ed.NewDocument(44100, 2);
    // 7 * 3600 * 44100 frames * 4 bytes = 4,445,280,000 bytes, beyond the 4,294,967,295 a 32-bit
    // size holds.
    ed.Processing().InsertSilence(7 * 3600 * 1000); // 4.4 GB as 16-bit stereo
    // Files may grow to 1 MiB here: a refusal after writing would say the disk refused.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // SIGXFSZ is ignored so a write past the 1 MiB limit fails with an error rather than ending
    // the process; limit and handler are restored after the loop.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    ::setrlimit(RLIMIT_FSIZE, &small);
    for (const char* name : {"long.wav", "long.au"}) {
        SCOPED_TRACE(name);
        const std::string target = dir / name;
        try {
            ed.SaveAudio(target, false, filetype::Wav);
            ADD_FAILURE() << "saved";
        } catch (const platform::RuntimeError& e) {
            EXPECT_NE(std::string(e.what()).find("The audio is too long for"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(target));
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

// Every file format the component opens, made by ffmpeg or sox: opened, saved in its own
// format for three generations and in every save set-up, and each file read back by FFmpeg's
// own probe (libavformat, and the ffprobe program for the own-format files) and libsndfile.
#include "AudioFixtures.h"
#include "support/TestSupport.h"

#include "platform/audio/AudioEditor.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavTemplate.h"
#include "platform/base/Error.h"
#include "platform/mmio/Mmio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::audio;
using namespace audiotest;
namespace fs = std::filesystem;

namespace {

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string Hz(int rate) {
    std::string s = std::to_string(rate);
    if (s.size() > 3) s.insert(s.size() - 3, ",");
    return s + " Hz";
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool RunShell(const std::string& cmd) { return std::system((cmd + " </dev/null >/dev/null 2>&1").c_str()) == 0; }

std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// What FFmpeg sees in a file.
struct Probe {
    bool ok = false;
    std::string container, codec;
    int rate = 0, channels = 0;
    std::int64_t bitRate = 0;
    double seconds = 0; // ffprobe's duration
};

Probe ProbeInProcess(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    Probe p;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return p;
    if (avformat_find_stream_info(f, nullptr) >= 0) {
        int si = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (si >= 0) {
            const AVCodecParameters* c = f->streams[si]->codecpar;
            p.ok = true;
            p.container = f->iformat->name;
            p.codec = avcodec_get_name(c->codec_id);
            p.rate = c->sample_rate;
            p.channels = c->ch_layout.nb_channels;
            p.bitRate = c->bit_rate ? c->bit_rate : f->bit_rate;
        }
    }
    avformat_close_input(&f);
    return p;
}

// The ffprobe program's view of a file.
Probe ProbeWithFfprobe(const std::string& path) {
    Probe p;
    std::istringstream in(Output("ffprobe -v error -select_streams a:0 -show_entries "
                                 "format=format_name,bit_rate,duration:stream=codec_name,sample_rate,channels,bit_rate "
                                 "-of default=nw=1 " +
                                 Quote(path)));
    std::map<std::string, std::string> kv;
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos && !kv.count(line.substr(0, eq))) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    auto num = [&](const char* k) { return kv.count(k) ? std::atoll(kv[k].c_str()) : 0LL; };
    p.ok = kv.count("codec_name") > 0;
    p.container = kv["format_name"];
    p.codec = kv["codec_name"];
    p.rate = static_cast<int>(num("sample_rate"));
    p.channels = static_cast<int>(num("channels"));
    p.bitRate = num("bit_rate");
    p.seconds = kv.count("duration") ? std::atof(kv["duration"].c_str()) : 0;
    return p;
}

// libsndfile counts linear and companded samples as we do; ADPCM it counts in whole blocks,
// without the fact chunk's word on the last one.
void ExpectSndfileFrames(const std::string& path, std::int64_t frames) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_G721_32) {
        if (f) sf_close(f);
        return; // libsndfile takes G.726 in WAV packed the other way round
    }
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_close(f);
    const int sub = info.format & SF_FORMAT_SUBMASK;
    if (sub == SF_FORMAT_IMA_ADPCM || sub == SF_FORMAT_MS_ADPCM) {
        EXPECT_GE(info.frames, frames);
        EXPECT_LT(info.frames, frames + 4096);
    } else {
        EXPECT_EQ(info.frames, frames);
    }
}

std::optional<WavInfo> Wav(const std::string& path) {
    const auto file = platform::mmio::File::Open(path, platform::mmio::OpenMode::Read);
    if (!file) return std::nullopt;
    std::optional<WavInfo> info;
    try {
        info = ReadWavInfo(*file);
    } catch (...) {
    }
    return info;
}

enum class Coding { Exact, Lossy };

struct Format {
    const char* name;
    const char* file;     // the source's name
    const char* make;     // shell command from {in} (a 1 s stereo 44.1 kHz tone) to {out}
    const char* container; // as FFmpeg names it; nullptr for a headerless file
    const char* codec;
    int rate, channels;
    std::uint16_t tag;    // the format object's format tag
    std::int64_t bitRate; // of the own-format file (0: a variable one, not compared)
    Coding coding;
    int frame;            // one codec frame, the tolerance of lossy lengths
    bool ownWritable;
};

std::ostream& operator<<(std::ostream& o, const Format& f) { return o << f.name; }

#define FF "ffmpeg -v error -y -i {in} -bitexact "
const Format kFormats[] = {
    {"Pcm8Wav", "a.wav", FF "-ar 8000 -ac 1 -c:a pcm_u8 {out}", "wav", "pcm_u8", 8000, 1, 1, 64000, Coding::Exact, 0, true},
    {"Pcm16Wav", "a.wav", FF "-c:a pcm_s16le {out}", "wav", "pcm_s16le", 44100, 2, 1, 1411200, Coding::Exact, 0, true},
    {"Pcm24Wav", "a.wav", FF "-ar 48000 -c:a pcm_s24le {out}", "wav", "pcm_s24le", 48000, 2, 1, 2304000, Coding::Exact, 0, true},
    {"Pcm32Wav", "a.wav", FF "-ar 22050 -ac 1 -c:a pcm_s32le {out}", "wav", "pcm_s32le", 22050, 1, 1, 705600, Coding::Exact, 0, true},
    {"FloatWav", "a.wav", FF "-c:a pcm_f32le {out}", "wav", "pcm_f32le", 44100, 2, 3, 2822400, Coding::Exact, 0, true},
    {"ALawWav", "a.wav", FF "-ar 8000 -ac 1 -c:a pcm_alaw {out}", "wav", "pcm_alaw", 8000, 1, 6, 64000, Coding::Exact, 0, true},
    {"MuLawWav", "a.wav", FF "-ar 8000 -ac 1 -c:a pcm_mulaw {out}", "wav", "pcm_mulaw", 8000, 1, 7, 64000, Coding::Exact, 0, true},
    {"ImaAdpcmWav", "a.wav", FF "-ar 22050 -c:a adpcm_ima_wav {out}", "wav", "adpcm_ima_wav", 22050, 2, 0x11, 0, Coding::Exact, 2048, true},
    {"MsAdpcmWav", "a.wav", FF "-ac 1 -c:a adpcm_ms {out}", "wav", "adpcm_ms", 44100, 1, 2, 0, Coding::Exact, 2048, true},
    {"Mp2Wav", "a.wav", FF "-ar 48000 -c:a mp2 -b:a 192k {out}", "wav", "mp2", 48000, 2, 0x50, 192000, Coding::Lossy, 1152, true},
    {"Mp3Wav", "a.wav", FF "-c:a libmp3lame -b:a 128k {out}", "wav", "mp3", 44100, 2, 0x55, 128000, Coding::Lossy, 1152, true},
    {"Mp2", "a.mp2", FF "-ar 48000 -c:a mp2 -b:a 192k {out}", "mp3", "mp2", 48000, 2, 0x50, 192000, Coding::Lossy, 1152, true},
    {"Mp3Cbr", "a.mp3", FF "-c:a libmp3lame -b:a 128k {out}", "mp3", "mp3", 44100, 2, 0x55, 128000, Coding::Lossy, 1152, true},
    {"Mp3Vbr", "a.mp3", FF "-ar 22050 -ac 1 -c:a libmp3lame -q:a 5 {out}", "mp3", "mp3", 22050, 1, 0x55, 0, Coding::Lossy, 1152, true},
    {"OggVorbis", "a.ogg", FF "-c:a libvorbis -b:a 128k {out}", "ogg", "vorbis", 44100, 2, 0x674F, 0, Coding::Lossy, 2048, true},
    {"WindowsMedia", "a.wma", FF "-c:a wmav2 -b:a 128k {out}", "asf", "wmav2", 44100, 2, 0x161, 128000, Coding::Lossy, 2048, true},
    {"RawPcm", "a.pcm", FF "-f s16le -c:a pcm_s16le {out}", nullptr, nullptr, 44100, 2, 1, 1411200, Coding::Exact, 0, true},
    {"Vox", "a.vox", "sox {in} -r 8000 -c 1 {out}", nullptr, nullptr, 8000, 1, 0x17, 0, Coding::Exact, 0, false},
    {"G721", "a.g721", FF "-ar 8000 -ac 1 -c:a g726le -b:a 32k -f g726le {out}", nullptr, nullptr, 8000, 1, 0x45, 32000, Coding::Exact, 0, true},
    {"G723", "a.g723", FF "-ar 8000 -ac 1 -c:a g726le -b:a 24k -f g726le {out}", nullptr, nullptr, 8000, 1, 0x45, 24000, Coding::Exact, 0, true},
    {"G726", "a.g726", FF "-ar 8000 -ac 1 -c:a g726le -b:a 32k -f g726le {out}", nullptr, nullptr, 8000, 1, 0x45, 32000, Coding::Exact, 0, true},
    {"Pcm16Au", "a.au", FF "-ar 22050 -ac 1 -c:a pcm_s16be {out}", "au", "pcm_s16be", 22050, 1, 1, 352800, Coding::Exact, 0, true},
    {"Pcm24Au", "a.au", FF "-ar 48000 -c:a pcm_s24be {out}", "au", "pcm_s24be", 48000, 2, 1, 2304000, Coding::Exact, 0, true},
    {"FloatAu", "a.au", FF "-ac 1 -c:a pcm_f32be {out}", "au", "pcm_f32be", 44100, 1, 3, 1411200, Coding::Exact, 0, true},
    {"ALawAu", "a.au", FF "-ar 8000 -ac 1 -c:a pcm_alaw {out}", "au", "pcm_alaw", 8000, 1, 6, 64000, Coding::Exact, 0, true},
    {"MuLawAu", "a.au", FF "-ar 8000 -ac 1 -c:a pcm_mulaw {out}", "au", "pcm_mulaw", 8000, 1, 7, 64000, Coding::Exact, 0, true},
    {"G721Au", "a.au", FF "-ar 8000 -ac 1 -c:a g726le -b:a 32k {out}", "au", "adpcm_g726le", 8000, 1, 0x45, 32000, Coding::Exact, 0, true},
};
#undef FF

// The save set-ups of the save dialog's list, each with the file-type code it saves with.
struct SaveCase {
    const char* name;
    const char* file;
    int code; // 0: the two-argument save of a template set-up
    std::function<void(AudioEditor&, const testsupport::TempDir&)> setup;
    const char* container;
    const char* codec;
    const char* describes;        // the coding the format object names after the save
    std::function<int(int)> rate; // of the file, from the document's
    bool mono;                    // written as one channel
    std::function<std::int64_t(int rate, int channels)> bitRate; // of the file (0: not compared)
    Coding coding;
    int frame;
};

const SaveCase kSaves[] = {
    {"linear wav", "s.wav", filetype::Wav,
     [](AudioEditor& e, auto&) { e.SaveFormat().SetPcm(e.AudioFormat().SampleRate(), e.AudioFormat().Channels(), 16); },
     "wav", "pcm_s16le", "PCM", [](int r) { return r; }, false, [](int r, int c) { return 16LL * r * c; }, Coding::Exact, 0},
    {"g721", "s.g721", filetype::G721, [](AudioEditor& e, auto&) { e.SaveFormat().SetG721(8000); }, nullptr, nullptr, "G.721",
     [](int) { return 8000; }, true, [](int, int) { return 32000LL; }, Coding::Lossy, 8},
    {"g723", "s.g723", filetype::G723, [](AudioEditor& e, auto&) { e.SaveFormat().SetG723(8000, 3); }, nullptr, nullptr, "G.723",
     [](int) { return 8000; }, true, [](int, int) { return 24000LL; }, Coding::Lossy, 8},
    {"g726", "s.g726", filetype::G726, [](AudioEditor& e, auto&) { e.SaveFormat().SetG726(8000, 4); }, nullptr, nullptr, "G.726",
     [](int) { return 8000; }, true, [](int, int) { return 32000LL; }, Coding::Lossy, 8},
    {"mpeg 2", "s.mp2", filetype::Mp2,
     [](AudioEditor& e, auto&) {
         e.SaveFormat().SetMpegLayer2(e.AudioFormat().SampleRate(), 192000, e.AudioFormat().Channels());
     },
     "mp3", "mp2", "MPEG Layer-2", [](int r) { return r < 16000 ? 16000 : r; }, false, [](int r, int) { return r < 32000 ? 160000LL : 192000LL; }, Coding::Lossy, 1152},
    {"mpeg 3", "s.mp3", filetype::Mp3,
     [](AudioEditor& e, auto&) {
         MP3Settings s = e.CreateMP3Settings();
         s.BitRate = 128000;
         s.Channels = e.AudioFormat().Channels();
         s.SampleRate = e.AudioFormat().SampleRate();
         e.SaveFormat().SetMpegLayer3(s);
     },
     "mp3", "mp3", "MPEG Layer-3", [](int r) { return r; }, false, [](int r, int) { return r < 16000 ? 64000LL : 128000LL; }, Coding::Lossy, 1152},
    {"ogg vorbis", "s.ogg", filetype::OggVorbis,
     [](AudioEditor& e, auto&) {
         e.SaveFormat().SetOggVorbis(e.AudioFormat().SampleRate(), e.AudioFormat().Channels(), 128000, 0, 0, true);
     },
     "ogg", "vorbis", "Ogg Vorbis", [](int r) { return r; }, false, [](int, int) { return 0LL; }, Coding::Lossy, 2048},
    {"raw pcm", "s.pcm", filetype::RawPcm,
     [](AudioEditor& e, auto&) { e.SaveFormat().SetRawPcm(1, e.AudioFormat().SampleRate(), e.AudioFormat().Channels(), 16); },
     nullptr, nullptr, "Raw PCM", [](int r) { return r; }, false, [](int r, int c) { return 16LL * r * c; }, Coding::Exact, 0},
    {"windows media", "s.wma", filetype::WindowsMedia, [](AudioEditor& e, auto&) { e.SaveFormat().SetWindowsMedia(64000); },
     "asf", "wmav2", "Windows Media Audio, 64 kbit/s", [](int r) { return r; }, false, [](int, int) { return 64000LL; }, Coding::Lossy, 2048},
    {"adpcm wav", "s-ima.wav", 0,
     [](AudioEditor& e, const testsupport::TempDir& dir) {
         const std::string t = dir / "template.wav";
         ASSERT_TRUE(CreateWAVFile(t, e.AudioFormat().SampleRate(), static_cast<std::int16_t>(e.AudioFormat().Channels()), 17));
         e.SaveFormat().SetFromTemplate(t);
         fs::remove(t);
     },
     "wav", "adpcm_ima_wav", "IMA ADPCM", [](int r) { return r; }, false, [](int, int) { return 0LL; }, Coding::Exact, 0},
};

// Hundreds of small saves, each flushed to disk: in memory where the machine has a tmpfs.
std::optional<std::string> MemoryFolder() {
    if (::access("/dev/shm", W_OK) == 0) return std::string("/dev/shm/bvr-test-") + std::to_string(::getuid());
    if (const char* t = std::getenv("BVR_TEST_TMP")) return std::string(t);
    return std::nullopt;
}

class FormatTest : public ::testing::TestWithParam<Format> {
protected:
    testsupport::ScopedEnv tmp{"BVR_TEST_TMP", MemoryFolder()};
    testsupport::TempDir dir{"audioformats"};
    std::string tone;
    void SetUp() override {
        if (!Have("ffmpeg") || !Have("ffprobe") || !Have("sox")) GTEST_SKIP() << "ffmpeg, ffprobe and sox are needed";
        tone = dir / "tone.wav";
        WriteToneWav(tone, 2, 44100, 44100);
    }
    std::string Make(const Format& f, const std::string& out) {
        std::string cmd = f.make;
        auto put = [&](const std::string& key, const std::string& v) {
            for (auto at = cmd.find(key); at != std::string::npos; at = cmd.find(key)) cmd.replace(at, key.size(), Quote(v));
        };
        put("{in}", tone);
        put("{out}", out);
        EXPECT_TRUE(RunShell(cmd)) << cmd;
        return out;
    }
    void OpenIn(AudioEditor& e, const std::string& path) {
        e.SetTemporaryFolder(dir / "work");
        e.SetRawFormat(44100, 2);
        e.OpenAudio(path);
    }
};

void ExpectLength(Coding coding, int frame, std::int64_t got, std::int64_t want) {
    if (coding == Coding::Exact) {
        EXPECT_EQ(got, want);
    } else {
        EXPECT_LE(std::abs(got - want), frame) << got << " against " << want;
    }
}

} // namespace

TEST_P(FormatTest, OpensSavesInItsOwnFormatAndInEverySetUp) {
    const Format& f = GetParam();
    const std::string source = Make(f, dir / f.file);

    // Opened: the document is what the file is.
    AudioEditor ed;
    OpenIn(ed, source);
    EXPECT_EQ(ed.SampleRate(), f.rate);
    EXPECT_EQ(ed.ChannelCount(), f.channels);
    // A second of audio (what the making program announces: ffmpeg counts its ADPCM blocks whole).
    EXPECT_LE(std::abs(ed.Length() - f.rate), f.frame) << ed.Length();
    EXPECT_EQ(ed.AudioFormat().FormatTag(), f.tag);
    if (f.bitRate) {
        EXPECT_NEAR(static_cast<double>(ed.AudioFormat().BitRate()), static_cast<double>(f.bitRate), f.bitRate * 0.05);
    }
    const std::int64_t length = ed.Length();
    const std::optional<WavInfo> sourceWav = Wav(source);

    // Its own format, three generations over the same file.
    const std::string own = dir / (std::string("own-") + f.file);
    fs::copy_file(source, own);
    for (int generation = 1; generation <= 3; ++generation) {
        SCOPED_TRACE("generation " + std::to_string(generation));
        AudioEditor gen;
        OpenIn(gen, own);
        if (!f.ownWritable) {
            const std::string before = testsupport::ReadFile(own);
            EXPECT_THROW(gen.SaveAudio(own, false), platform::RuntimeError);
            EXPECT_EQ(testsupport::ReadFile(own), before);
            break;
        }
        const std::string description = gen.AudioFormat().Description();
        gen.SaveAudio(own, false);
        if (f.bitRate || f.coding == Coding::Exact) {
            EXPECT_EQ(gen.AudioFormat().Description(), description); // a variable rate is saved at its average
        }
        EXPECT_EQ(gen.AudioFormat().FormatTag(), f.tag);
        AudioEditor back;
        OpenIn(back, own);
        EXPECT_EQ(back.SampleRate(), f.rate);
        EXPECT_EQ(back.ChannelCount(), f.channels);
        ExpectLength(f.coding, f.frame, back.Length(), length);
        EXPECT_EQ(back.AudioFormat().FormatTag(), f.tag);
        if (f.container) {
            const Probe p = ProbeWithFfprobe(own);
            ASSERT_TRUE(p.ok);
            EXPECT_EQ(p.container, f.container);
            EXPECT_EQ(p.codec, f.codec);
            EXPECT_EQ(p.rate, f.rate);
            EXPECT_EQ(p.channels, f.channels);
            if (f.bitRate) {
                EXPECT_NEAR(static_cast<double>(p.bitRate), static_cast<double>(f.bitRate), f.bitRate * 0.05);
            }
            // ADPCM files end on a whole block and MP3 files carry the coder's delay and padding,
            // which ffprobe's duration counts.
            const int slack = f.coding == Coding::Lossy ? 2 * f.frame : std::max(f.frame, 2);
            EXPECT_NEAR(p.seconds * f.rate, static_cast<double>(length), slack + 0.002 * f.rate);
        }
        if (sourceWav) {
            const auto w = Wav(own);
            ASSERT_TRUE(w);
            EXPECT_EQ(w->tag, sourceWav->tag);
            if (f.coding == Coding::Exact) {
                EXPECT_EQ(w->blockAlign, sourceWav->blockAlign);
            }
        }
        if (f.coding == Coding::Exact && f.container) ExpectSndfileFrames(own, length);
    }

    // Every save set-up.
    for (const auto& s : kSaves) {
        SCOPED_TRACE(s.name);
        AudioEditor doc;
        OpenIn(doc, source);
        s.setup(doc, dir);
        const std::string out = dir / s.file;
        doc.AudioFormat().SetSaveOption(0);
        if (s.code) {
            doc.SaveAudio(out, false, s.code);
        } else {
            doc.SaveAudio(out, false);
        }
        const int rate = s.rate(f.rate), channels = s.mono ? 1 : f.channels;
        if (const std::int64_t bitRate = s.bitRate(rate, channels)) {
            EXPECT_EQ(doc.AudioFormat().BitRate(), bitRate);
        }
        // The format object names what was written.
        const std::string d = doc.AudioFormat().Description();
        EXPECT_EQ(d.rfind(s.describes, 0), 0u) << d;
        EXPECT_NE(d.find(Hz(rate)), std::string::npos) << d;
        if (s.container) {
            const Probe p = ProbeInProcess(out);
            ASSERT_TRUE(p.ok);
            EXPECT_EQ(p.container, s.container);
            EXPECT_EQ(p.codec, s.codec);
            EXPECT_EQ(p.rate, rate);
            EXPECT_EQ(p.channels, channels);
            if (const std::int64_t bitRate = s.bitRate(rate, channels)) {
                EXPECT_NEAR(static_cast<double>(p.bitRate), static_cast<double>(bitRate), bitRate * 0.05);
            }
        }
        AudioEditor back;
        back.SetTemporaryFolder(dir / "work");
        back.SetRawFormat(f.rate, f.channels);
        back.OpenAudio(out);
        EXPECT_EQ(back.SampleRate(), rate);
        EXPECT_EQ(back.ChannelCount(), channels);
        // A converted rate rounds its length; lossy coders add up to a frame.
        const std::int64_t want = length * rate / f.rate;
        ExpectLength(rate == f.rate ? s.coding : Coding::Lossy, s.frame + (rate == f.rate ? 0 : 2), back.Length(), want);
        if (s.container && std::string(s.container) == "wav") ExpectSndfileFrames(out, back.Length());
        fs::remove(out);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLoadFormat, FormatTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

namespace {

// The chunks of a WAV file, by id, in their order (whole chunks with header and pad byte).
std::vector<std::pair<std::string, std::string>> Chunks(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos + 4);
        const std::size_t size = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
        const std::size_t whole = std::min(bytes.size() - pos, 8 + size + (size & 1));
        out.emplace_back(bytes.substr(pos, 4), bytes.substr(pos, whole));
        pos += whole;
    }
    return out;
}

std::string Riff(const std::string& body) {
    std::string riff = "RIFF";
    Put32(riff, static_cast<std::uint32_t>(body.size() + 4));
    return riff + "WAVE" + body;
}

std::string Find(const std::vector<std::pair<std::string, std::string>>& chunks, const std::string& id) {
    for (const auto& c : chunks)
        if (c.first == id) return c.second;
    return {};
}

// A "cue " chunk of points in the data chunk: {name, sample}.
std::string CuePoints(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& points) {
    std::string c;
    Put32(c, static_cast<std::uint32_t>(points.size()));
    for (const auto& [name, at] : points) {
        Put32(c, name);
        Put32(c, at);
        c += "data";
        Put32(c, 0);
        Put32(c, 0);
        Put32(c, at);
    }
    return c;
}

// A sub-chunk of a "LIST"/"adtl" chunk: a label or note ("labl", "note") of a cue point, or
// a labelled range ("ltxt") of `length` samples from it.
std::string Adtl(const char* id, std::uint32_t name, const std::string& text, std::uint32_t length = 0) {
    std::string b;
    Put32(b, name);
    if (std::string(id) == "ltxt") {
        Put32(b, length);
        b += "rgn ";
        Put32(b, 0);
        Put32(b, 0);
    }
    std::string t = text + '\0';
    if (t.size() & 1) t += '\0';
    return Chunk(id, b + t);
}

// A "smpl" chunk with loops {first, last} (the last sample played, as the chunk keeps it).
std::string SamplerLoops(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& loops) {
    std::string b;
    for (std::uint32_t v : {0u, 0u, 22676u, 60u, 0u, 0u, 0u}) Put32(b, v);
    Put32(b, static_cast<std::uint32_t>(loops.size()));
    Put32(b, 0);
    std::uint32_t id = 0;
    for (const auto& [first, last] : loops) {
        for (std::uint32_t v : {id++, 0u, first, last, 0u, 0u}) Put32(b, v);
    }
    return Chunk("smpl", b);
}

struct SndfileMarks {
    std::int64_t frames = -1;
    std::map<int, std::uint32_t> cues; // by name (number)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> loops;
};
SndfileMarks ReadMarks(const std::string& path) {
    SndfileMarks m;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return m;
    m.frames = info.frames;
    SF_CUES cues{};
    if (sf_command(f, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE)
        for (std::uint32_t i = 0; i < cues.cue_count; ++i) m.cues[cues.cue_points[i].indx] = cues.cue_points[i].sample_offset;
    SF_INSTRUMENT inst{};
    if (sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE)
        for (int i = 0; i < inst.loop_count; ++i) m.loops.emplace_back(inst.loops[i].start, inst.loops[i].end);
    sf_close(f);
    return m;
}

class BroadcastWavTest : public FormatTest {};
class CodecTest : public FormatTest {};

} // namespace

TEST_F(BroadcastWavTest, EveryOtherChunkOfPcmAndMpegWavSurvivesOwnFormatSavesByteForByte) {
    const std::vector<std::string> before = {Chunk("bext", std::string(603, 'b')), Chunk("cart", std::string(2048, 'c'))};
    const std::vector<std::string> after = {Chunk("LIST", std::string("INFOINAM\x05\0\0\0Title\0", 18)),
                                            Chunk("cue ", CuePoints({{1, 1000}})), Chunk("iXML", "<BWFXML/>"),
                                            Chunk("JUNK", std::string(7, '\0'))};
    // A PCM item as our fixtures write it, and an MPEG one as ffmpeg writes its audio.
    const std::string pcm = dir / "pcm.wav";
    std::string joinedBefore, joinedAfter;
    for (auto& c : before) joinedBefore += c;
    for (auto& c : after) joinedAfter += c;
    WriteBytes(pcm, WavBytes(TonePlanes(2, 22050, 44100), 44100, 16, false, joinedBefore, joinedAfter));
    const std::string mpegAudio = dir / "mpeg-audio.wav";
    ASSERT_TRUE(RunShell("ffmpeg -v error -y -i " + Quote(tone) + " -bitexact -c:a mp2 -b:a 256k " + Quote(mpegAudio)));
    const auto ff = Chunks(testsupport::ReadFile(mpegAudio));
    const std::string mpeg = dir / "mpeg.wav";
    WriteBytes(mpeg, Riff(before[0] + Find(ff, "fmt ") + Find(ff, "fact") + before[1] + Find(ff, "data") + joinedAfter));

    for (const std::string& path : {pcm, mpeg}) {
        SCOPED_TRACE(path);
        std::int64_t length = -1;
        for (int generation = 1; generation <= 3; ++generation) {
            AudioEditor ed;
            OpenIn(ed, path);
            if (length < 0) length = ed.Length();
            ed.SaveAudio(path, false);
            const std::string bytes = testsupport::ReadFile(path);
            const auto chunks = Chunks(bytes);
            std::vector<std::string> order;
            for (const auto& c : chunks) order.push_back(c.first);
            const bool isMpeg = path == mpeg;
            const std::vector<std::string> mpegOrder = {"bext", "fmt ", "fact", "cart", "data", "LIST", "cue ", "iXML", "JUNK"};
            const std::vector<std::string> pcmOrder = {"fmt ", "bext", "cart", "data", "LIST", "cue ", "iXML", "JUNK"};
            EXPECT_EQ(order, isMpeg ? mpegOrder : pcmOrder);
            for (const auto& c : before) EXPECT_NE(bytes.find(c), std::string::npos) << c.substr(0, 4);
            for (const auto& c : after) EXPECT_NE(bytes.find(c), std::string::npos) << c.substr(0, 4);
            const Probe p = ProbeWithFfprobe(path);
            EXPECT_EQ(p.container, "wav");
            EXPECT_EQ(p.codec, isMpeg ? "mp2" : "pcm_s16le");
            EXPECT_EQ(p.rate, 44100);
            if (isMpeg) {
                EXPECT_NEAR(static_cast<double>(p.bitRate), 256000, 2000);
                // The fact chunk holds the document's length, and a reopen gives it.
                const auto w = Wav(path);
                ASSERT_TRUE(w && w->factSamples);
                EXPECT_EQ(static_cast<std::int64_t>(*w->factSamples), length);
            }
            AudioEditor back;
            OpenIn(back, path);
            EXPECT_EQ(back.Length(), length);
            EXPECT_EQ(back.AudioFormat().FormatTag(), isMpeg ? 0x50 : 1);
        }
    }
}

// Cue points, their labels and labelled ranges, and sampler loops move with their audio
// through a cut and an insertion: those on the audio cut go, a range cut into shrinks, and
// what libsndfile reads back names the same audio as before, nothing past the end. An ID3v1
// tag behind the RIFF chunk stays behind it.
TEST_F(BroadcastWavTest, SamplePositionsMoveWithTheirAudioAndGoWithIt) {
    if (!Have("id3tool")) GTEST_SKIP() << "id3tool is needed";
    const std::int64_t frames = 4 * 44100, cutFrom = 50000, cutTo = 90000, inserted = 4410; // 100 ms at the start
    const std::string cue = Chunk("cue ", CuePoints({{1, 10000}, {2, 60000}, {3, 120000}, {4, 30000}, {5, 100000}, {6, 170000}}));
    const std::string adtl = Chunk("LIST", "adtl" + Adtl("labl", 1, "before") + Adtl("labl", 2, "cut") +
                                               Adtl("note", 2, "a note on cut audio") + Adtl("labl", 3, "after") +
                                               Adtl("labl", 4, "into the cut") + Adtl("ltxt", 4, "", 40000) +
                                               Adtl("labl", 5, "range after") + Adtl("ltxt", 5, "", 30000) +
                                               Adtl("labl", 6, "near the end"));
    const std::string smpl = SamplerLoops({{5000, 9999}, {55000, 85000}, {95000, 139999}});
    const std::string path = dir / "marked.wav";
    WriteBytes(path, WavBytes(TonePlanes(1, frames, 44100), 44100, 16, false, "", cue + adtl + smpl + Chunk("iXML", "<BWFXML/>")));
    ASSERT_TRUE(RunShell("id3tool -t 'Jingle' " + Quote(path)));
    const SndfileMarks was = ReadMarks(path);
    ASSERT_EQ(was.cues.size(), 6u);
    ASSERT_EQ(was.loops.size(), 3u);

    AudioEditor ed;
    OpenIn(ed, path);
    ed.View().SetSelectionShown(true);
    ed.View().SetSelectionStart(cutFrom);
    ed.View().SetSelectionEnd(cutTo);
    ed.Delete();
    ed.View().SetSelectionShown(false);
    ed.View().SetPosition(0);
    ed.Processing().InsertSilence(100);
    ed.Undo(); // undone and done again: the file's positions go back and forth with it
    ed.Redo();
    ASSERT_EQ(ed.Length(), frames - (cutTo - cutFrom) + inserted);
    ed.SaveAudio(path, false);

    const SndfileMarks now = ReadMarks(path);
    ASSERT_EQ(now.frames, ed.Length());
    const auto moved = [&](std::uint32_t at) { return static_cast<std::uint32_t>(at + inserted - (at >= cutTo ? cutTo - cutFrom : 0)); };
    std::map<int, std::uint32_t> cues; // 2, on the audio cut, is gone
    for (int name : {1, 3, 4, 5, 6}) cues[name] = moved(was.cues.at(name));
    EXPECT_EQ(now.cues, cues);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> loops = {
        {moved(was.loops[0].first), moved(was.loops[0].second)}, {moved(was.loops[2].first), moved(was.loops[2].second)}};
    EXPECT_EQ(now.loops, loops);
    for (const auto& [name, at] : now.cues) EXPECT_LT(at, now.frames) << name;
    // The range cut into ends where the cut began; the other keeps its length; the label and
    // note of the cut point went with it.
    const std::string bytes = testsupport::ReadFile(path);
    const std::string list = Find(Chunks(bytes), "LIST");
    EXPECT_NE(list.find(Adtl("ltxt", 4, "", static_cast<std::uint32_t>(cutFrom - 30000))), std::string::npos);
    EXPECT_NE(list.find(Adtl("ltxt", 5, "", 30000)), std::string::npos);
    EXPECT_EQ(list.find("a note on cut audio"), std::string::npos);
    EXPECT_EQ(list.find(Adtl("labl", 2, "cut")), std::string::npos);
    EXPECT_NE(list.find(Adtl("labl", 6, "near the end")), std::string::npos);
    EXPECT_NE(bytes.find(Chunk("iXML", "<BWFXML/>")), std::string::npos);
    // The tag is still the file's last 128 bytes, behind the RIFF chunk.
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
    EXPECT_NE(Output("id3tool " + Quote(path)).find("Jingle"), std::string::npos);
    const auto* riff = reinterpret_cast<const unsigned char*>(bytes.data() + 4);
    EXPECT_EQ(8u + (riff[0] | riff[1] << 8 | riff[2] << 16 | static_cast<std::uint32_t>(riff[3]) << 24), bytes.size() - 128);
}

// A point is a place between samples: one at the end of the audio stays there through a save
// without an edit and goes to the new end when the end is cut; a play-order position of 0 (as
// some writers leave it) stays 0; a second "cue " chunk's points move as the first's do.
TEST_F(BroadcastWavTest, APointAtTheEndStaysAtTheEndAndNoSaveWithoutAnEditMovesAPoint) {
    constexpr std::int64_t kFrames = 20000;
    // {name, play-order position, sample}
    using Points = std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>;
    const auto cueOf = [](const Points& points) {
        std::string c;
        Put32(c, static_cast<std::uint32_t>(points.size()));
        for (const auto& [name, at] : points) {
            Put32(c, name);
            Put32(c, at.first);
            c += "data";
            Put32(c, 0);
            Put32(c, 0);
            Put32(c, at.second);
        }
        return Chunk("cue ", c);
    };
    const auto pointsOf = [](const std::string& chunk) {
        Points out;
        const auto u32 = [&](std::size_t at) {
            const auto* p = reinterpret_cast<const unsigned char*>(chunk.data() + at);
            return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        };
        for (std::size_t at = 12; chunk.size() >= 12 && at + 24 <= chunk.size(); at += 24) out[u32(at)] = {u32(at + 4), u32(at + 20)};
        return out;
    };
    const Points first = {{1, {0, 0}}, {2, {0, 5000}}, {3, {19000, 19000}}, {4, {20000, 20000}}};
    const Points second = {{8, {10000, 10000}}, {9, {20000, 20000}}};
    struct Case {
        const char* name;
        std::int64_t cutFrom, cutTo; // no cut where equal
        Points first, second;
    } cases[] = {
        {"no edit", 0, 0, first, second},
        {"the end cut", 18000, kFrames, {{1, {0, 0}}, {2, {0, 5000}}, {4, {18000, 18000}}}, {{8, {10000, 10000}}, {9, {18000, 18000}}}},
        {"the start cut", 0, 1000, {{1, {0, 0}}, {2, {0, 4000}}, {3, {18000, 18000}}, {4, {19000, 19000}}},
         {{8, {9000, 9000}}, {9, {19000, 19000}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "points.wav";
        const std::string adtl = Chunk("LIST", "adtl" + Adtl("labl", 3, "near the end") + Adtl("labl", 4, "the end"));
        WriteBytes(path, WavBytes(TonePlanes(1, kFrames, 44100), 44100, 16, false, "", cueOf(first) + adtl + cueOf(second)));
        AudioEditor ed;
        OpenIn(ed, path);
        if (c.cutTo > c.cutFrom) {
            ed.View().SetSelectionShown(true);
            ed.View().SetSelectionStart(c.cutFrom);
            ed.View().SetSelectionEnd(c.cutTo);
            ed.Delete();
        }
        ed.SaveAudio(path, false);
        std::vector<std::string> cues;
        const auto chunks = Chunks(testsupport::ReadFile(path));
        for (const auto& [id, bytes] : chunks)
            if (id == "cue ") cues.push_back(bytes);
        ASSERT_EQ(cues.size(), 2u);
        EXPECT_EQ(pointsOf(cues[0]), c.first);
        EXPECT_EQ(pointsOf(cues[1]), c.second);
        const std::string list = Find(chunks, "LIST");
        EXPECT_NE(list.find(Adtl("labl", 4, "the end")), std::string::npos);
        EXPECT_EQ(list.find(Adtl("labl", 3, "near the end")) != std::string::npos, c.first.count(3) > 0);
        EXPECT_EQ(ReadMarks(path).frames, kFrames - (c.cutTo - c.cutFrom));
    }
}

// A chunk whose size runs past the end of the file, with chunks behind it, makes the save
// refuse and name it, the file as it was; one cut off at the very end is left out as before.
TEST_F(BroadcastWavTest, AChunkThatClaimsMoreThanTheFileHoldsWithChunksBehindItStopsTheSave) {
    const std::string path = dir / "damaged.wav", other = dir / "other.wav";
    std::string cue = Chunk("cue ", CuePoints({{1, 1000}}));
    cue.replace(4, 4, std::string("\xF0\xFF\xFF\x7F", 4)); // 0x7FFFFFF0 bytes
    const std::string behind = Chunk("LIST", "adtl" + Adtl("labl", 1, "first")) + SamplerLoops({{100, 199}}) +
                               Chunk("iXML", "<BWFXML/>") + Chunk("zzzz", std::string(700, 'z'));
    std::string tag = "TAG" + std::string(125, ' ');
    WriteBytes(path, WavBytes(TonePlanes(1, 8000, 44100), 44100, 16, false, "", cue + behind) + tag);
    const std::string before = testsupport::ReadFile(path);
    AudioEditor ed;
    OpenIn(ed, path);
    ed.View().SetSelectionShown(true);
    ed.View().SetSelectionStart(0);
    ed.View().SetSelectionEnd(100);
    ed.Delete();
    for (const std::string& target : {path, other}) {
        SCOPED_TRACE(target);
        try {
            ed.SaveAudio(target, false);
            ADD_FAILURE() << "saved";
        } catch (const platform::RuntimeError& e) {
            EXPECT_NE(std::string(e.what()).find("is damaged: its \"cue \" chunk (at byte 16044) claims more bytes than the file "
                                                 "holds, and other chunks follow it."),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(testsupport::ReadFile(path), before);
        EXPECT_FALSE(fs::exists(other));
    }
    // Cut off at the end of the file (rewritten while the document above still reads it), with
    // nothing behind it: the rest is saved.
    WriteBytes(path, WavBytes(TonePlanes(1, 8000, 44100), 44100, 16, false, "", behind + cue));
    AudioEditor cut;
    OpenIn(cut, path);
    cut.SaveAudio(path, false);
    const auto chunks = Chunks(testsupport::ReadFile(path));
    EXPECT_EQ(Find(chunks, "cue "), "");
    EXPECT_EQ(Find(chunks, "iXML"), Chunk("iXML", "<BWFXML/>"));
    EXPECT_EQ(Find(chunks, "zzzz"), Chunk("zzzz", std::string(700, 'z')));
}

// Saved at another rate, the positions are counted at the new rate, and a later edit and save
// in that format moves them from there.
TEST_F(BroadcastWavTest, SamplePositionsFollowTheFilesRate) {
    const std::string path = dir / "rate.wav";
    WriteBytes(path, WavBytes(TonePlanes(1, 4 * 44100, 44100), 44100, 16, false, "",
                              Chunk("cue ", CuePoints({{1, 44100}, {2, 110250}})) + SamplerLoops({{88200, 132299}})));
    AudioEditor ed;
    OpenIn(ed, path);
    ed.SaveFormat().SetPcm(22050, 1, 16);
    ed.SaveAudio(path, false, filetype::Wav);
    SndfileMarks m = ReadMarks(path);
    EXPECT_EQ(m.cues, (std::map<int, std::uint32_t>{{1, 22050}, {2, 55125}}));
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> loop = {{44100, 66150}}; // libsndfile's end is one past
    EXPECT_EQ(m.loops, loop);
    ed.View().SetSelectionShown(true);
    ed.View().SetSelectionStart(0);
    ed.View().SetSelectionEnd(22050); // half a second at the document's rate
    ed.Delete();
    ed.SaveAudio(path, false);
    m = ReadMarks(path);
    EXPECT_EQ(m.frames, 3 * 22050 + 11025);
    EXPECT_EQ(m.cues, (std::map<int, std::uint32_t>{{1, 11025}, {2, 44100}}));
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> moved = {{33075, 55125}};
    EXPECT_EQ(m.loops, moved);
}

// A cut undone before the save gives its audio back, and with it the points and loops on it;
// one undone after a save goes back through the file's positions as an insertion.
TEST_F(BroadcastWavTest, ACutUndoneGivesBackThePointsAndLoopsOnItsAudio) {
    const std::string path = dir / "undone.wav";
    const std::string original = WavBytes(TonePlanes(1, 4 * 44100, 44100), 44100, 16, false, "",
                                          Chunk("cue ", CuePoints({{1, 44100}, {2, 110250}})) + SamplerLoops({{88200, 132299}}));
    WriteBytes(path, original);
    const SndfileMarks was = ReadMarks(path);
    AudioEditor ed;
    OpenIn(ed, path);
    ed.View().SetSelectionShown(true);
    ed.View().SetSelectionStart(100000);
    ed.View().SetSelectionEnd(120000); // under point 2 and inside the loop
    ed.Delete();
    ed.Undo();
    ed.SaveAudio(path, false);
    SndfileMarks m = ReadMarks(path);
    EXPECT_EQ(m.cues, was.cues);
    EXPECT_EQ(m.loops, was.loops);

    ed.Redo();
    ed.SaveAudio(path, false); // point 2 goes, the loop shrinks
    ed.Undo();
    ed.SaveAudio(path, false); // the audio comes back as an insertion the points were not on
    m = ReadMarks(path);
    EXPECT_EQ(m.frames, 4 * 44100);
    EXPECT_EQ(m.cues, (std::map<int, std::uint32_t>{{1, 44100}}));
    ASSERT_EQ(m.loops.size(), 1u);
    EXPECT_EQ(m.loops[0].first, 88200u);
}

TEST_F(BroadcastWavTest, DamagedContainersSaveRepairedOrRefuseAndNeverLoseTheFile) {
    const std::string made = dir / "mpeg-audio.wav";
    ASSERT_TRUE(RunShell("ffmpeg -v error -y -i " + Quote(tone) + " -bitexact -c:a mp2 -b:a 192k " + Quote(made)));
    const auto ff = Chunks(testsupport::ReadFile(made));
    const std::string bext = Chunk("bext", std::string(602, 'b'));
    std::string fmt = Find(ff, "fmt "), fact = Find(ff, "fact");
    ASSERT_GE(fmt.size(), 22u);
    ASSERT_EQ(fact.size(), 12u);
    struct Case {
        const char* name;
        std::function<void(std::string& fmt, std::string& fact)> damage;
    } cases[] = {
        {"a fact chunk larger than the data", [](std::string&, std::string& f) { f.replace(8, 4, std::string("\xff\xff\xff\x0f", 4)); }},
        {"a block align of 0", [](std::string& f, std::string&) { f.replace(8 + 12, 2, std::string("\0\0", 2)); }},
        {"a block align of 1000", [](std::string& f, std::string&) { f.replace(8 + 12, 2, std::string("\xe8\x03", 2)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string f = fmt, fa = fact;
        c.damage(f, fa);
        const std::string path = dir / "damaged.wav";
        const std::string original = Riff(bext + f + fa + Find(ff, "data"));
        WriteBytes(path, original);
        AudioEditor ed;
        try {
            OpenIn(ed, path);
        } catch (const platform::RuntimeError& e) {
            EXPECT_FALSE(e.Description().empty());
            EXPECT_EQ(testsupport::ReadFile(path), original);
            continue;
        }
        EXPECT_LE(std::abs(ed.Length() - 44100), 1152 * 2);
        ed.SaveAudio(path, false);
        // Saved with a record and a fact chunk that tell the truth, the rest kept.
        const std::string bytes = testsupport::ReadFile(path);
        EXPECT_NE(bytes.find(bext), std::string::npos);
        const auto w = Wav(path);
        ASSERT_TRUE(w && w->factSamples);
        EXPECT_EQ(static_cast<std::int64_t>(*w->factSamples), ed.Length());
        EXPECT_EQ(w->blockAlign, 1);
        const Probe p = ProbeWithFfprobe(path);
        EXPECT_EQ(p.codec, "mp2");
        AudioEditor back;
        OpenIn(back, path);
        EXPECT_EQ(back.Length(), ed.Length());
    }
}

TEST_F(CodecTest, WindowsMediaKeepsItsStartOverGenerations) {
    // A click at 10,000: every generation must find it where it was.
    std::vector<float> x(44100, 0.0f);
    for (int i = 0; i < 100; ++i) x[static_cast<std::size_t>(10000 + i)] = 0.8f * static_cast<float>(std::sin(i / 5.0));
    const std::string path = dir / "click.wav";
    WriteBytes(path, WavBytes({x, x}, 44100));
    const std::string wma = dir / "click.wma";
    AudioEditor ed;
    OpenIn(ed, path);
    ed.SaveFormat().SetWindowsMedia(128000);
    ed.SaveAudio(wma, false, filetype::WindowsMedia);
    for (int generation = 1; generation <= 3; ++generation) {
        SCOPED_TRACE(generation);
        AudioEditor gen;
        OpenIn(gen, wma);
        const auto got = Channel(gen, 0);
        std::size_t first = 0;
        while (first < got.size() && std::abs(got[first]) < 0.3f) ++first;
        EXPECT_NEAR(static_cast<double>(first), 10000, 64);
        EXPECT_LE(std::abs(gen.Length() - 44100), 2048);
        EXPECT_EQ(gen.AudioFormat().BitRate(), 128000);
        gen.SaveAudio(wma, false);
    }
}

TEST_F(CodecTest, AVariableRateMp3IsSavedVariableAndSaysItsAverage) {
    const std::string path = dir / "vbr.mp3";
    ASSERT_TRUE(RunShell("ffmpeg -v error -y -i " + Quote(tone) + " -c:a libmp3lame -q:a 2 " + Quote(path)));
    for (int generation = 1; generation <= 2; ++generation) {
        SCOPED_TRACE(generation);
        AudioEditor ed;
        OpenIn(ed, path);
        ed.SaveAudio(path, false);
        EXPECT_NE(testsupport::ReadFile(path).find("Xing"), std::string::npos); // LAME's mark of a variable rate
        const Probe p = ProbeWithFfprobe(path);
        EXPECT_EQ(p.codec, "mp3");
        // What the format object says is what the file holds on average.
        const double seconds = static_cast<double>(ed.Length()) / ed.SampleRate();
        const double average = static_cast<double>(fs::file_size(path)) * 8 / seconds;
        EXPECT_NEAR(static_cast<double>(ed.AudioFormat().BitRate()), average, average * 0.1);
        EXPECT_NE(ed.AudioFormat().Description().find(std::to_string((ed.AudioFormat().BitRate() + 500) / 1000) + " kbit/s"),
                  std::string::npos);
    }
}

namespace {

// A save type, three generations of which must keep every sample where it was.
struct Generation {
    const char* name;
    const char* file;
    int rate, channels; // of the source
    int code;           // file-type code of the first save (0: a template save)
    std::function<void(AudioEditor&, const testsupport::TempDir&)> setup;
    int grows = 0;      // what the first save may add: a file that cannot say its length ends on a whole
                        // frame, ASF counts whole milliseconds
};

void SetMp3(AudioEditor& e, int rate, int channels, std::int64_t bitRate) {
    MP3Settings s = e.CreateMP3Settings();
    s.BitRate = static_cast<std::int32_t>(bitRate);
    s.Channels = channels;
    s.SampleRate = rate;
    e.SaveFormat().SetMpegLayer3(s);
}

const Generation kGenerations[] = {
    {"mp2 in wav", "g.wav", 48000, 2, filetype::Mp2,
     [](AudioEditor& e, auto&) { e.SaveFormat().SetMpegLayer2(48000, 192000, 2); }},
    {"mp3 in wav", "g.wav", 44100, 2, filetype::Mp3,
     [](AudioEditor& e, auto&) { SetMp3(e, 44100, 2, 128000); }},
    {"mp2", "g.mp2", 44100, 2, filetype::Mp2,
     [](AudioEditor& e, auto&) { e.SaveFormat().SetMpegLayer2(44100, 192000, 2); }, 1152},
    {"mp3", "g.mp3", 44100, 1, filetype::Mp3,
     [](AudioEditor& e, auto&) { SetMp3(e, 44100, 1, 96000); }},
    {"ogg vorbis", "g.ogg", 44100, 2, filetype::OggVorbis,
     [](AudioEditor& e, auto&) { e.SaveFormat().SetOggVorbis(44100, 2, 128000, 0, 0, true); }},
    {"windows media", "g.wma", 44100, 2, filetype::WindowsMedia,
     [](AudioEditor& e, auto&) { e.SaveFormat().SetWindowsMedia(128000); }, 44},
    {"ima adpcm wav", "g.wav", 22050, 2, 0,
     [](AudioEditor& e, const testsupport::TempDir& dir) {
         const std::string t = dir / "template.wav";
         ASSERT_TRUE(CreateWAVFile(t, 22050, 2, 17));
         e.SaveFormat().SetFromTemplate(t);
     }},
    {"g.726 in wav", "g.wav", 8000, 1, filetype::G726, [](AudioEditor& e, auto&) { e.SaveFormat().SetG726(8000, 4); }},
    {"g.723", "g.g723", 8000, 1, filetype::G723, [](AudioEditor& e, auto&) { e.SaveFormat().SetG723(8000, 3); }},
    {"g.721 au", "g.au", 8000, 1, filetype::G721, [](AudioEditor& e, auto&) { e.SaveFormat().SetG721(8000); }},
};

// A sweep that ends 100 ms before the end, then silence with a 20 ms marker burst from 50 ms
// to 30 ms before the end: a lag shows in the sweep, lost audio at the end in the marker.
std::vector<float> Sweep(int rate, std::int64_t frames) {
    std::vector<float> x(static_cast<std::size_t>(frames), 0.0f);
    const std::int64_t sweepEnd = frames - rate / 10;
    double phase = 0;
    for (std::int64_t i = 0; i < sweepEnd; ++i) {
        const double f = 200.0 + (0.35 * rate - 200.0) * static_cast<double>(i) / static_cast<double>(sweepEnd);
        phase += 2 * M_PI * f / rate;
        x[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(std::sin(phase));
    }
    for (std::int64_t i = frames - rate / 20; i < frames - rate * 3 / 100; ++i)
        x[static_cast<std::size_t>(i)] = 0.6f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / rate));
    return x;
}

// Where the marker burst starts: the first 1 ms window from `from` whose level is above half
// the burst's.
std::int64_t MarkerStart(const std::vector<float>& x, int rate, std::int64_t from) {
    const std::size_t w = static_cast<std::size_t>(rate / 1000);
    for (std::size_t i = static_cast<std::size_t>(from); i + w <= x.size(); ++i) {
        double e = 0;
        for (std::size_t k = i; k < i + w; ++k) e += static_cast<double>(x[k]) * x[k];
        if (std::sqrt(e / static_cast<double>(w)) > 0.6 / std::sqrt(2.0) / 2) return static_cast<std::int64_t>(i);
    }
    return -1;
}

class GenerationTest : public FormatTest {};

} // namespace

TEST_F(GenerationTest, EveryCodedSaveKeepsEachSampleInPlaceAndItsLengthOverThreeGenerations) {
    for (const auto& g : kGenerations) {
        SCOPED_TRACE(g.name);
        const std::int64_t frames = 2 * g.rate; // two seconds, a whole number of G.72x groups
        const std::string source = dir / "source.wav";
        std::vector<std::vector<float>> planes(static_cast<std::size_t>(g.channels), Sweep(g.rate, frames));
        WriteBytes(source, WavBytes(planes, g.rate));
        // The source as libsndfile reads it.
        SF_INFO info{};
        SNDFILE* sf = sf_open(source.c_str(), SFM_READ, &info);
        ASSERT_NE(sf, nullptr);
        std::vector<float> frame(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_float(sf, frame.data(), info.frames);
        sf_close(sf);
        std::vector<float> want(static_cast<std::size_t>(info.frames));
        for (std::size_t i = 0; i < want.size(); ++i) want[i] = frame[i * static_cast<std::size_t>(info.channels)];
        const std::int64_t quiet = frames - g.rate / 10 + g.rate / 100; // past the sweep's end
        const std::int64_t marker = MarkerStart(want, g.rate, quiet);
        ASSERT_GT(marker, 0);

        const std::string path = dir / g.file;
        {
            AudioEditor ed;
            OpenIn(ed, source);
            g.setup(ed, dir);
            if (g.code) {
                ed.SaveAudio(path, false, g.code);
            } else {
                ed.SaveAudio(path, false);
            }
        }
        std::int64_t firstLength = 0;
        for (int generation = 1; generation <= 3; ++generation) {
            SCOPED_TRACE(generation);
            AudioEditor gen;
            OpenIn(gen, path);
            EXPECT_EQ(gen.SampleRate(), g.rate);
            if (generation == 1) firstLength = gen.Length();
            EXPECT_GE(gen.Length(), frames);
            EXPECT_LE(gen.Length(), frames + g.grows);
            EXPECT_EQ(gen.Length(), firstLength);
            const auto got = Channel(gen, 0);
            // The lag, from a quarter second in the middle of the sweep.
            const std::size_t at = static_cast<std::size_t>(frames / 2), span = static_cast<std::size_t>(g.rate / 4);
            const std::vector<float> a(want.begin() + static_cast<std::ptrdiff_t>(at), want.begin() + static_cast<std::ptrdiff_t>(at + span));
            const std::vector<float> b(got.begin() + static_cast<std::ptrdiff_t>(at), got.begin() + static_cast<std::ptrdiff_t>(at + span));
            const auto [r, lag] = BestCorrelation(a, b, 2500 * g.rate / 44100);
            EXPECT_GT(r, 0.9);
            EXPECT_EQ(lag, 0);
            EXPECT_NEAR(static_cast<double>(MarkerStart(got, g.rate, quiet)), static_cast<double>(marker), 2.0 * g.rate / 1000);
            gen.SaveAudio(path, false);
        }
        fs::remove(path);
    }
}

namespace {

// A coded save type swept over lengths around its coder's frame: five generations each.
struct LengthSweep {
    Generation save; // its grows: what the saves may add on top of kept (ASF states whole milliseconds)
    int frame;       // the coder's frame or block, in frames
    // The length every generation has, from the document's; the document's own where the file
    // says its length.
    std::function<std::int64_t(std::int64_t)> kept = [](std::int64_t n) { return n; };
    int settles = 1; // the generation from which the length stays
};

std::string AdpcmTemplate(const testsupport::TempDir& dir, int rate, int channels, std::int16_t tag) {
    const std::string t = dir / "template.wav";
    EXPECT_TRUE(CreateWAVFile(t, rate, static_cast<std::int16_t>(channels), tag));
    return t;
}

// Frames per block of the templates' ADPCM at 22,050 Hz stereo (1,024-byte blocks).
constexpr int kImaBlock = (1024 - 8) * 8 / 8 + 1, kMsBlock = (1024 - 14) * 8 / 8 + 2;

const LengthSweep kSweeps[] = {
    // A layer 2 stream cannot say its length: it ends on whole frames, less the decoder's delay.
    {{"mp2", "w.mp2", 44100, 2, filetype::Mp2, [](AudioEditor& e, auto&) { e.SaveFormat().SetMpegLayer2(44100, 192000, 2); }},
     1152,
     [](std::int64_t n) { return std::max<std::int64_t>(2, (n + 481 + 1151) / 1152) * 1152 - 481; }},
    {{"mp2 in wav", "w.wav", 48000, 2, filetype::Mp2, [](AudioEditor& e, auto&) { e.SaveFormat().SetMpegLayer2(48000, 192000, 2); }},
     1152},
    {{"mp3", "w.mp3", 44100, 1, filetype::Mp3, [](AudioEditor& e, auto&) { SetMp3(e, 44100, 1, 96000); }}, 1152},
    {{"mp3 in wav", "w.wav", 44100, 2, filetype::Mp3, [](AudioEditor& e, auto&) { SetMp3(e, 44100, 2, 128000); }}, 1152},
    {{"ogg vorbis", "w.ogg", 44100, 2, filetype::OggVorbis,
      [](AudioEditor& e, auto&) { e.SaveFormat().SetOggVorbis(44100, 2, 128000, 0, 0, true); }},
     2048},
    // Its packets are dated in whole milliseconds, each after the one before: the end may come
    // up to 2 ms late, and stays from the second save on.
    {{"windows media", "w.wma", 44100, 2, filetype::WindowsMedia, [](AudioEditor& e, auto&) { e.SaveFormat().SetWindowsMedia(128000); },
      2 * 44100 / 1000 + 1},
     2048, [](std::int64_t n) { return n; }, 2},
    {{"ima adpcm wav", "w.wav", 22050, 2, 0,
      [](AudioEditor& e, const testsupport::TempDir& dir) { e.SaveFormat().SetFromTemplate(AdpcmTemplate(dir, 22050, 2, 0x11)); }},
     kImaBlock},
    {{"ms adpcm wav", "w.wav", 22050, 2, 0,
      [](AudioEditor& e, const testsupport::TempDir& dir) { e.SaveFormat().SetFromTemplate(AdpcmTemplate(dir, 22050, 2, 2)); }},
     kMsBlock},
    // Blocks the Windows coders choose at 192 kHz mono (4,352 bytes) are written as 4,096.
    {{"ima adpcm wav 192 kHz mono", "w.wav", 192000, 1, 0,
      [](AudioEditor& e, const testsupport::TempDir& dir) { e.SaveFormat().SetFromTemplate(AdpcmTemplate(dir, 192000, 1, 0x11)); }},
     (4096 - 4) * 2 + 1},
    {{"ms adpcm wav 192 kHz mono", "w.wav", 192000, 1, 0,
      [](AudioEditor& e, const testsupport::TempDir& dir) { e.SaveFormat().SetFromTemplate(AdpcmTemplate(dir, 192000, 1, 2)); }},
     (4096 - 7) * 2 + 2},
};

// A few tones that never repeat within the lengths swept: a lag shows as a loss of correlation.
std::vector<float> Tones(int rate, std::int64_t frames) {
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        x[static_cast<std::size_t>(i)] =
            static_cast<float>(0.2 * std::sin(2 * M_PI * 441 * t) + 0.15 * std::sin(2 * M_PI * 1234.5 * t) +
                               0.1 * std::sin(2 * M_PI * 3210 * t));
    }
    return x;
}

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double e = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) e += static_cast<double>(x[i]) * x[i];
    return to > from ? std::sqrt(e / static_cast<double>(to - from)) : 0;
}

// The sanitizer build sweeps the short documents and the lengths at the frame only.
#ifndef GENERATION_SWEEP_LENGTHS
#define GENERATION_SWEEP_LENGTHS 12
#endif

class GenerationSweepTest : public FormatTest {};

} // namespace

TEST_F(GenerationSweepTest, EveryCodedSaveKeepsItsLengthAndItsEndOverFiveGenerationsAtEveryLength) {
    std::ostringstream table;
    table << "format | frames | lengths over 5 generations\n";
    for (const auto& s : kSweeps) {
        SCOPED_TRACE(s.save.name);
        const std::int64_t f = s.frame;
        std::vector<std::int64_t> lengths = {1, 100, 1152, 8000, f - 1, f, f + 1, 2 * f + 700, 3 * f - 1, 5 * f + 1, 40000, 40001};
        lengths.resize(std::min<std::size_t>(lengths.size(), GENERATION_SWEEP_LENGTHS));
        for (const std::int64_t n : lengths) {
            SCOPED_TRACE("frames " + std::to_string(n));
            const std::string source = dir / "sweep-source.wav";
            const std::vector<float> want = Tones(s.save.rate, n);
            WriteBytes(source, WavBytes(std::vector<std::vector<float>>(static_cast<std::size_t>(s.save.channels), want), s.save.rate));
            const std::string path = dir / s.save.file;
            fs::remove(path);
            {
                AudioEditor ed;
                OpenIn(ed, source);
                s.save.setup(ed, dir);
                s.save.code ? ed.SaveAudio(path, false, s.save.code) : ed.SaveAudio(path, false);
            }
            table << s.save.name << " | " << n << " |";
            std::int64_t settled = -1;
            for (int generation = 1; generation <= 5; ++generation) {
                SCOPED_TRACE("generation " + std::to_string(generation));
                AudioEditor gen;
                try {
                    OpenIn(gen, path);
                } catch (const std::exception& e) {
                    table << " cannot open";
                    ADD_FAILURE() << e.what();
                    break;
                }
                table << " " << gen.Length();
                if (generation == s.settles) settled = gen.Length();
                EXPECT_GE(gen.Length(), s.kept(n));
                EXPECT_LE(gen.Length(), s.kept(n) + s.save.grows);
                if (generation > s.settles) {
                    EXPECT_EQ(gen.Length(), settled);
                }
                if (n >= 2000) {
                    const auto got = Channel(gen, 0);
                    // Where it was: the middle of the audio lines up at lag 0.
                    const std::size_t at = static_cast<std::size_t>(n / 4), span = static_cast<std::size_t>(n / 2);
                    const std::vector<float> a(want.begin() + static_cast<std::ptrdiff_t>(at),
                                               want.begin() + static_cast<std::ptrdiff_t>(at + span));
                    const std::vector<float> b(got.begin() + static_cast<std::ptrdiff_t>(at),
                                               got.begin() + static_cast<std::ptrdiff_t>(at + span));
                    const auto [r, lag] = BestCorrelation(a, b, 200);
                    EXPECT_GT(r, 0.9);
                    EXPECT_EQ(lag, 0);
                    // Its end is there: the last 500 frames are as loud as they were.
                    const auto end = static_cast<std::size_t>(n);
                    EXPECT_NEAR(Rms(got, end - 500, end), Rms(want, end - 500, end), 0.05);
                }
                gen.SaveAudio(path, false);
            }
            table << "\n";
        }
    }
    std::cout << table.str();
}

TEST_F(CodecTest, AnExtensibleRecordIsWrittenBackExtensibleWithItsSpeakers) {
    struct Case {
        const char* coding;
        bool noSpeakers; // a mask of 0: the channels name no speakers
    } cases[] = {{"-ac 6 -c:a pcm_s24le", false}, {"-ac 4 -c:a pcm_f32le", false}, {"-ac 3 -c:a pcm_s16le", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coding);
        const std::string path = dir / "surround.wav";
        ASSERT_TRUE(RunShell("ffmpeg -v error -y -i " + Quote(tone) + " -bitexact " + c.coding + " " + Quote(path)));
        std::string bytes = testsupport::ReadFile(path);
        const std::size_t fmt = bytes.find("fmt ");
        ASSERT_EQ(bytes.substr(fmt + 8, 2), std::string("\xfe\xff", 2));
        if (c.noSpeakers) {
            bytes.replace(fmt + 8 + 20, 4, std::string(4, '\0'));
            WriteBytes(path, bytes);
        }
        const std::string before = Find(Chunks(bytes), "fmt ");
        AudioEditor ed;
        OpenIn(ed, path);
        ed.Processing().Reverse();
        ed.SaveAudio(path, false);
        EXPECT_EQ(Find(Chunks(testsupport::ReadFile(path)), "fmt "), before);
        ExpectSndfileFrames(path, ed.Length());
    }
}

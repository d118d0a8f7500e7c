// The audio component on an hour of stereo 44.1 kHz 16-bit audio, against the tools radio
// engineers would otherwise use on the same file in the same run.
#include "BenchReport.h"

#include "platform/audio/AudioEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace platform::audio;
namespace fs = std::filesystem;

namespace {

// Benchmarks the audio editor on a generated hour of stereo 16-bit WAV against ffmpeg, sox and
// soundstretch run on the same file. MakeHour writes the file, and main first measures the peak
// memory that inserting two tiny low-rate files adds, then repeats open, normalise, reverse,
// cut/undo/redo, coded saves and time-stretches for bench::kRuns runs, each with a fresh editor.
// Every timed step is paired with a peer command through the peer lambda, which syncs the disk
// before and after so neither side pays for the other's writeback. Per-run figures collect in
// Figures and are reported together at the end; memory figures are resident-size differences.
constexpr int kRate = 44100;
// 3600 * 44100 = 158,760,000 frames; at 4 bytes a frame that is 635,040,000 bytes, which still
// fits the 32-bit RIFF sizes.
constexpr std::int64_t kFrames = 3600LL * kRate;

// Writes the lowest byte first, so the little-endian RIFF layout holds whatever the host byte
// order.
void Put32(std::FILE* f, std::uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void Put16(std::FILE* f, std::uint16_t v) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

// A programme-like signal: tones whose level drifts, and a little noise.
void MakeHour(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const std::uint32_t bytes = static_cast<std::uint32_t>(kFrames * 4);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size counts everything after itself: "WAVE" (4), the fmt chunk header and body (8 +
    // 16), and the data header (8), hence 36 plus the sample bytes.
    Put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    // PCM fmt body: size 16, format 1, 2 channels, the rate, a byte rate of rate * 4, a block of 4
    // bytes, 16 bits.
    Put32(f, 16);
    Put16(f, 1);
    Put16(f, 2);
    Put32(f, kRate);
    Put32(f, kRate * 4);
    Put16(f, 4);
    Put16(f, 16);
    std::fwrite("data", 1, 4, f);
    Put32(f, bytes);
    // One second of interleaved stereo, 88,200 samples, is filled and written per outer pass, so
    // the hour is never held in memory.
    std::vector<std::int16_t> buf(static_cast<std::size_t>(kRate) * 2);
    // A linear congruential generator with a fixed seed, so the file is the same on every run.
    std::uint32_t noise = 1;
    for (std::int64_t s = 0; s < 3600; ++s) {
        // The level changes once a second, between 0.05 and 0.45, with a period of about 628 s;
        // with at most 0.01 of noise a sample stays under 0.46 of full scale, so the int16 cast
        // cannot overflow.
        const double level = 0.25 + 0.2 * std::sin(static_cast<double>(s) * 0.01);
        for (int i = 0; i < kRate; ++i) {
            noise = noise * 1664525u + 1013904223u;
            // The top 16 bits of the state map to [-0.5, 0.5), scaled to ±0.01.
            const double n = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 0.02;
            // Time comes from the absolute frame index, so the tones run on without a jump between
            // buffers.
            const double t = static_cast<double>(s * kRate + i) / kRate;
            buf[static_cast<std::size_t>(2 * i)] = static_cast<std::int16_t>(32767 * (level * std::sin(2 * M_PI * 440 * t) + n));
            // The right channel uses a different tone and the negated noise, so the two channels
            // differ.
            buf[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::int16_t>(32767 * (level * std::sin(2 * M_PI * 554 * t) - n));
        }
        std::fwrite(buf.data(), 2, buf.size(), f);
    }
    std::fclose(f);
}

// Single-quotes a path for the shell commands given to the peers.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// A short 16-bit WAV of a tone at any rate and channel count.
void MakeTiny(const std::string& path, int rate, int channels, int frames) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // For the 3 Hz case, 320 frames * 1 channel * 2 bytes = 640 data bytes, plus the 44-byte
    // header, gives the 684-byte file.
    const auto bytes = static_cast<std::uint32_t>(frames * channels * 2);
    std::fwrite("RIFF", 1, 4, f);
    Put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    Put32(f, 16);
    Put16(f, 1);
    Put16(f, static_cast<std::uint16_t>(channels));
    Put32(f, static_cast<std::uint32_t>(rate));
    Put32(f, static_cast<std::uint32_t>(rate * channels * 2));
    Put16(f, static_cast<std::uint16_t>(channels * 2));
    Put16(f, 16);
    std::fwrite("data", 1, 4, f);
    Put32(f, bytes);
    // One sine runs across all interleaved samples, whatever channel they belong to.
    for (int i = 0; i < frames * channels; ++i) Put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.7))));
    std::fclose(f);
}

double PeakResidentMB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // On Linux ru_maxrss is in kilobytes, so this is megabytes; being a peak, it only ever grows.
    return static_cast<double>(u.ru_maxrss) / 1024;
}

// The selection is made shown before its bounds are set; a and b are frame positions.
void Select(AudioEditor& ed, std::int64_t a, std::int64_t b) {
    ed.View().SetSelectionShown(true);
    ed.View().SetSelectionStart(a);
    ed.View().SetSelectionEnd(b);
}

} // namespace

int main() {
    const std::string dir = bench::ScratchFolder("audio");
    const std::string src = dir + "/hour.wav";
    MakeHour(src);
    const double fileBytes = static_cast<double>(fs::file_size(src));
    // Reading the file once puts it in the page cache before either side touches it.
    bench::RunPeer("cat " + Q(src) + " > /dev/null"); // both sides start from a warm cache
    const bool ffmpeg = bench::HavePeer("ffmpeg"), sox = bench::HavePeer("sox"), soundstretch = bench::HavePeer("soundstretch");
    const std::string out = dir + "/out.wav", mp3 = dir + "/ten.mp3", ten = dir + "/ten.wav",
                      minute = dir + "/minute.wav";
    // What the peers wrote is on the disk before we start, and ours before they do.
    const auto settle = [] { ::sync(); };
    const auto peer = [&](bool have, const std::string& cmd) {
        settle();
        // A missing tool is recorded as -1 rather than a time.
        const double s = have ? bench::RunPeer(cmd) : -1;
        settle();
        return s;
    };

    {
        // Files of very low rates into documents of usual ones: 684 bytes at 3 Hz into 8 kHz,
        // 32 channels at 10 Hz into 48 kHz stereo. The peak memory they add, before the hour
        // raises it.
        const std::string tiny = dir + "/tiny.wav";
        // Taken before the hour is ever opened, so the difference reflects only these two inserts.
        const double peak0 = PeakResidentMB();
        for (const auto& [rate, channels, frames, docRate, docChannels] :
             {std::tuple{3, 1, 320, 8000, 1}, std::tuple{10, 32, 40, 48000, 2}}) {
            MakeTiny(tiny, rate, channels, frames);
            // Each case gets its own editor, destroyed at the end of the iteration.
            AudioEditor ed;
            ed.SetTemporaryFolder(dir + "/tmp");
            ed.NewDocument(docRate, docChannels);
            ed.InsertFile(tiny);
        }
        bench::Report("audio_insert_tiny_rates_peak_memory_growth", PeakResidentMB() - peak0, "MB");
    }

    struct Figures {
        std::vector<double> open, peerOpen, openMem, norm, peerNorm, normMem, rev, peerRev, cut, undo, redo, editsMem,
            mp3, peerMp3, mp2Wav, peerMp2Wav, ogg, peerOgg, wma, peerWma, stretch, peerStretch, hourShort, peerHourShort, hourShortMem, minuteLong, peerMinuteLong;
    } f;
    for (int run = 0; run < bench::kRuns; ++run) {
        AudioEditor ed;
        ed.SetTemporaryFolder(dir + "/tmp");

        // Open for editing until the summaries are complete.
        f.peerOpen.push_back(peer(ffmpeg, "ffmpeg -nostdin -i " + Q(src) + " -f null -"));
        // rss0 is taken before opening, so openMem and normMem are both measured from here; for
        // example, 63.5 MB of growth on the 635 MB file reports 10%.
        std::int64_t rss0 = bench::ResidentBytes();
        f.open.push_back(bench::Seconds([&] { ed.OpenAudio(src); }));
        f.openMem.push_back(100.0 * static_cast<double>(bench::ResidentBytes() - rss0) / fileBytes);

        // Normalise the whole document and save it as WAV.
        f.peerNorm.push_back(peer(sox, "sox " + Q(src) + " " + Q(out) + " norm"));
        // Removes sox's output so the editor writes a fresh file.
        fs::remove(out);
        settle();
        f.norm.push_back(bench::Seconds([&] {
            ed.Processing().Normalise(100, false);
            ed.SaveAudio(out, false, filetype::Wav);
        }));
        f.normMem.push_back(100.0 * static_cast<double>(bench::ResidentBytes() - rss0) / fileBytes);
        // Undo puts the unnormalised audio back, so reverse starts from the original.
        ed.Undo();

        // Reverse and save.
        fs::remove(out);
        f.peerRev.push_back(peer(sox, "sox " + Q(src) + " " + Q(out) + " reverse"));
        fs::remove(out);
        settle();
        f.rev.push_back(bench::Seconds([&] {
            ed.Processing().Reverse();
            ed.SaveAudio(out, false, filetype::Wav);
        }));
        ed.Undo();
        fs::remove(out);

        // Cut ten minutes from the middle, undo, redo: the slowest of 50.
        const std::int64_t tenMin = 600LL * kRate, mid = kFrames / 2 - tenMin / 2;
        double cut = 0, undo = 0, redo = 0;
        std::int64_t rssEdits0 = bench::ResidentBytes();
        for (int i = 0; i < 50; ++i) {
            Select(ed, mid, mid + tenMin);
            double c = bench::Seconds([&] { ed.Cut(); });
            double u = bench::Seconds([&] { ed.Undo(); });
            double r = bench::Seconds([&] { ed.Redo(); });
            // The extra Undo leaves the document uncut, so every iteration cuts the same
            // full-length document.
            ed.Undo();
            // Only the slowest of the 50 iterations is kept for each operation.
            cut = std::max(cut, c);
            undo = std::max(undo, u);
            redo = std::max(redo, r);
        }
        f.cut.push_back(cut * 1000);
        f.undo.push_back(undo * 1000);
        f.redo.push_back(redo * 1000);
        // Growth in MB across all 50 iterations, measured from before the loop.
        f.editsMem.push_back(static_cast<double>(bench::ResidentBytes() - rssEdits0) / (1 << 20));

        // Ten minutes as MPEG layer 3 at 128 kbit/s.
        f.peerMp3.push_back(peer(ffmpeg, "ffmpeg -nostdin -y -ss 1200 -t 600 -i " + Q(src) +
                                             " -c:a libmp3lame -b:a 128k " + Q(mp3)));
        Select(ed, mid, mid + tenMin);
        MP3Settings s = ed.CreateMP3Settings();
        s.BitRate = 128000;
        s.Channels = 2;
        s.SampleRate = kRate;
        f.mp3.push_back(bench::Seconds([&] {
            ed.SaveFormat().SetMpegLayer3(s);
            ed.SaveAudio(mp3, true, filetype::Mp3);
        }));

        // The same ten minutes in the other coded formats, each against ffmpeg with its coder.
        struct Coded {
            std::vector<double>& ours;
            std::vector<double>& theirs;
            const char* file;
            const char* ffmpegCoding;
            int code;
            std::function<void()> setup;
        } coded[] = {
            {f.mp2Wav, f.peerMp2Wav, "ten-mp2.wav", "-c:a mp2 -b:a 192k", filetype::Mp2,
             [&] { ed.SaveFormat().SetMpegLayer2(kRate, 192000, 2); }},
            {f.ogg, f.peerOgg, "ten.ogg", "-c:a libvorbis -b:a 128k", filetype::OggVorbis,
             [&] { ed.SaveFormat().SetOggVorbis(kRate, 2, 128000, 0, 0, true); }},
            {f.wma, f.peerWma, "ten.wma", "-c:a wmav2 -b:a 128k", filetype::WindowsMedia,
             [&] { ed.SaveFormat().SetWindowsMedia(128000); }},
        };
        for (auto& c : coded) {
            const std::string path = dir + "/" + c.file;
            // Each peer command writes the same path, which is removed before and after our save.
            c.theirs.push_back(peer(ffmpeg, "ffmpeg -nostdin -y -ss 1200 -t 600 -i " + Q(src) + " " + c.ffmpegCoding + " " + Q(path)));
            fs::remove(path);
            settle();
            c.ours.push_back(bench::Seconds([&] {
                c.setup();
                ed.SaveAudio(path, true, c.code);
            }));
            fs::remove(path);
        }

        // Time-stretch ten minutes by 10 %, on the same file, with the same settings.
        ed.SaveAudio(ten, true, filetype::Wav);
        f.peerStretch.push_back(peer(soundstretch, "soundstretch " + Q(ten) + " " + Q(dir + "/st.wav") + " -tempo=10"));
        ed.CloseDocument();
        // The saved ten minutes are reopened, so the editor stretches the same file soundstretch
        // did.
        ed.OpenAudio(ten);
        // soundstretch's -tempo=10 is a 10% tempo increase; TimeStretch takes 110 for the same
        // change.
        f.stretch.push_back(bench::Seconds([&] { ed.Processing().TimeStretch(110); }));
        ed.CloseDocument();

        // The far ends of the dialog's range, keeping the pitch: the whole hour to a fortieth
        // (a minute and a half), and a minute to four times its length.
        fs::remove(out);
        // -tempo=3900 is 40 times the tempo: 3600 s / 40 = 90 s, matched by TimeStretch(4000).
        f.peerHourShort.push_back(peer(soundstretch, "soundstretch " + Q(src) + " " + Q(out) + " -tempo=3900"));
        fs::remove(out);
        ed.OpenAudio(src);
        Select(ed, 0, 60LL * kRate);
        ed.SaveAudio(minute, true, filetype::Wav);
        // After the first minute is saved, the selection is hidden before the whole hour is
        // stretched.
        ed.View().SetSelectionShown(false);
        const std::int64_t rssStretch0 = bench::ResidentBytes();
        f.hourShort.push_back(bench::Seconds([&] { ed.Processing().TimeStretch(4000); }));
        f.hourShortMem.push_back(static_cast<double>(bench::ResidentBytes() - rssStretch0) / (1 << 20));
        ed.CloseDocument();
        // -tempo=-75 plays at a quarter of the tempo, four times the length, matched by
        // TimeStretch(25).
        f.peerMinuteLong.push_back(peer(soundstretch, "soundstretch " + Q(minute) + " " + Q(out) + " -tempo=-75"));
        fs::remove(out);
        ed.OpenAudio(minute);
        f.minuteLong.push_back(bench::Seconds([&] { ed.Processing().TimeStretch(25); }));
        ed.CloseDocument();
    }
    // Where a peer is given, its series is reported beside ours; absent tools appear as -1
    // entries.
    bench::ReportRuns("audio_open_hour", f.open, "s", "ffmpeg", f.peerOpen);
    bench::ReportRuns("audio_open_memory_growth", f.openMem, "%_of_file");
    bench::ReportRuns("audio_normalise_save", f.norm, "s", "sox_norm", f.peerNorm);
    bench::ReportRuns("audio_normalise_memory_growth", f.normMem, "%_of_file");
    bench::ReportRuns("audio_reverse_save", f.rev, "s", "sox_reverse", f.peerRev);
    bench::ReportRuns("audio_cut_10min", f.cut, "ms");
    bench::ReportRuns("audio_undo_cut", f.undo, "ms");
    bench::ReportRuns("audio_redo_cut", f.redo, "ms");
    bench::ReportRuns("audio_50_edits_memory_growth", f.editsMem, "MB");
    bench::ReportRuns("audio_save_mp3_10min", f.mp3, "s", "ffmpeg_libmp3lame", f.peerMp3);
    bench::ReportRuns("audio_save_mp2_in_wav_10min", f.mp2Wav, "s", "ffmpeg_mp2", f.peerMp2Wav);
    bench::ReportRuns("audio_save_ogg_10min", f.ogg, "s", "ffmpeg_libvorbis", f.peerOgg);
    bench::ReportRuns("audio_save_wma_10min", f.wma, "s", "ffmpeg_wmav2", f.peerWma);
    bench::ReportRuns("audio_time_stretch_10min", f.stretch, "s", "soundstretch", f.peerStretch);
    bench::ReportRuns("audio_time_stretch_hour_to_fortieth", f.hourShort, "s", "soundstretch", f.peerHourShort);
    bench::ReportRuns("audio_time_stretch_hour_to_fortieth_memory_growth", f.hourShortMem, "MB");
    bench::ReportRuns("audio_time_stretch_minute_to_4x", f.minuteLong, "s", "soundstretch", f.peerMinuteLong);

    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing at exit.
    fs::remove_all(dir, ec);
    return 0;
}

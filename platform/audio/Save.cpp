// Saving: the save-format set-ups, the file-type codes and the writers behind them.
#include "platform/audio/EditorImpl.h"
#include "platform/audio/WavFile.h"
#include "platform/mmio/Mmio.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::audio {

using K = SaveSetup::Kind;

// Stores a linear PCM set-up. PlanFor takes a rate, channel count or bit depth of zero or less
// from the document, and bits from 16, so SetPcm(0, 0, 0) saves at the document's own rate and
// channel count at 16 bits.
void AudioEditor::SaveFormatObject::SetPcm(int rate, int channels, int bits) {
    setup_ = SaveSetup{K::Pcm, rate, channels, bits, 0, kTagPcm, false};
}
// G.721 is always mono at 4 bits. PlanFor still codes every G.72x kind at 8000 Hz mono, whatever
// rate is stored here.
void AudioEditor::SaveFormatObject::SetG721(int rate) { setup_ = SaveSetup{K::G721, rate, 1, 4, 0, 0, false}; }
// PlanFor turns any depth of 4 or more into 5 bits and any smaller depth into 3. A depth of zero
// or less means 3.
void AudioEditor::SaveFormatObject::SetG723(int rate, int bits) { setup_ = SaveSetup{K::G723, rate, 1, bits, 0, 0, false}; }
// PlanFor clamps the depth to 2..5 bits, and zero or less means 4. For example, 7 becomes 5 and 1
// becomes 2.
void AudioEditor::SaveFormatObject::SetG726(int rate, int bits) { setup_ = SaveSetup{K::G726, rate, 1, bits, 0, 0, false}; }
// A bit rate of zero or less becomes 192000 in PlanFor. Channels are clamped to one or two.
void AudioEditor::SaveFormatObject::SetMpegLayer2(int rate, std::int64_t bitRate, int channels) {
    setup_ = SaveSetup{K::Mp2, rate, channels, 0, bitRate, 0, false};
}
// The set-up's variable flag is given as false here, so PlanFor never asks the encoder for
// variable bit rate on a set-up made by this call.
void AudioEditor::SaveFormatObject::SetMpegLayer3(const MP3Settings& s) {
    setup_ = SaveSetup{K::Mp3, s.SampleRate, s.Channels, 0, s.BitRate, 0, false};
}
// The two unnamed bit-rate arguments are not kept. PlanFor clamps the channels to 1..8, and a bit
// rate of zero or less becomes 128000.
void AudioEditor::SaveFormatObject::SetOggVorbis(int rate, int channels, std::int64_t bitRate, std::int64_t,
                                                 std::int64_t, bool variable) {
    setup_ = SaveSetup{K::OggVorbis, rate, channels, 0, bitRate, 0, variable};
}
// The tag is stored, but PlanFor writes this kind as 16-bit samples. A rate or channel count
// differing from the document's sends the audio through the converter.
void AudioEditor::SaveFormatObject::SetRawPcm(int formatTag, int rate, int channels, int bits) {
    setup_ = SaveSetup{K::RawPcm, rate, channels, bits, 0, static_cast<std::uint16_t>(formatTag), false};
}
// The value is kept in the bit-rate slot, so a positive value is the encoder's bit rate. Rate and
// channels are zero, so PlanFor takes the document's, capped at 48000 Hz and one or two channels.
void AudioEditor::SaveFormatObject::SetWindowsMedia(std::int64_t formatValue) {
    setup_ = SaveSetup{K::WindowsMedia, 0, 0, 0, formatValue, 0, false};
}

// Copies rate, channels, bits, format tag and block alignment from an existing WAV's format
// record. A file that cannot be opened raises FileNotFound; one that is not a WAV, or holds a
// coding missing from the list below, raises InvalidPropertyValue.
void AudioEditor::SaveFormatObject::SetFromTemplate(const std::string& wavPath) {
    const auto file = platform::mmio::File::Open(wavPath, platform::mmio::OpenMode::Read);
    if (!file) Raise(err::FileNotFound, "The format template " + wavPath + " cannot be opened");
    const std::optional<WavInfo> info = ReadWavInfo(*file);
    if (!info) Raise(err::InvalidPropertyValue, wavPath + " is not a WAV file");
    // These are the codings PlanFor's Template case can write: PCM and float are planned again as
    // plain PCM, and the other four map to an encoder.
    switch (info->tag) {
    case kTagPcm:
    case kTagFloat:
    case kTagMsAdpcm:
    case kTagALaw:
    case kTagMuLaw:
    case kTagImaAdpcm: break;
    default: Raise(err::InvalidPropertyValue, "The template's audio format cannot be written");
    }
    setup_ = SaveSetup{K::Template, static_cast<int>(info->rate), info->channels, info->bits, 0, info->tag, false,
                       info->blockAlign};
}

namespace {

using W = SaveSetup::Wrap;

// AU encodings.
constexpr std::uint32_t kAuMuLaw = 1, kAuPcm8 = 2, kAuPcm16 = 3, kAuPcm24 = 4, kAuPcm32 = 5, kAuFloat = 6,
                        kAuDouble = 7, kAuG721 = 23, kAuALaw = 27;

// One save's decisions. `how` picks the writer: PcmWav sends writePcm through the WAV writer,
// RawPcm sends writePcm to a bare file, and Coded runs Encode. `asSetup` and `asType` become the
// document's own set-up and type after a whole-document save. `coding`, `fileTag` and `fileBits`
// describe the resulting file.
struct Plan {
    enum class How { PcmWav, RawPcm, Coded } how = How::PcmWav;
    W wrap = W::Wav;
    EncodeSettings enc;
    int rate = 0, channels = 0, bits = 16;
    std::uint16_t tag = kTagPcm;
    SaveSetup asSetup;
    int asType = filetype::Wav;
    std::uint32_t auEncoding = 0;
    std::string coding;       // for the description
    std::uint16_t fileTag = kTagPcm;
    int fileBits = 16;
};

// Treats zero or less as unset. Or(0, 44100) is 44100, Or(-1, 2) is 2, and Or(22050, 44100) is
// 22050.
int Or(int v, int dflt) { return v > 0 ? v : dflt; }

// Keeps the leading dot, so "Song.WAV" gives ".wav". A name without an extension gives an empty
// string, which matches neither the WAV nor the AU names below.
std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Every refusal to save goes through here with the same leading words.
[[noreturn]] void CannotWrite(const std::string& why) { Raise(err::InvalidPropertyValue, "The audio cannot be saved: " + why); }

// The file the audio goes in: the one the set-up names, else the target's name decides
// between the containers that can hold the coding.
W ResolveWrap(const SaveSetup& s, const std::string& path) {
    // Raised before any file is touched.
    if (s.wrap == W::Unwritable)
        CannotWrite("its own file format cannot be written here; save it in another format");
    // A set-up naming its container keeps it whatever the target is called.
    if (s.wrap != W::ByName) return s.wrap;
    const std::string ext = LowerExtension(path);
    const bool wavName = ext == ".wav", auName = ext == ".au" || ext == ".snd";
    // Examples: G.726 to "x.au" goes in AU, to "x.wav" in WAV, and to "x.g726" in the coder's
    // native form. MP3 to "x.wav" gets a WAV wrapper. PCM to a name with no extension gets WAV.
    switch (s.kind) {
    case K::None:
    case K::Pcm:
    case K::Template: return auName ? W::Au : W::Wav;
    case K::Mp2:
    case K::Mp3: return wavName ? W::Wav : W::Native;
    case K::G721:
    case K::G723:
    case K::G726: return wavName ? W::Wav : auName ? W::Au : W::Native;
    default: return W::Native;
    }
}

// AU holds big-endian samples and WAV little-endian ones. At 8 bits WAV stores unsigned samples,
// while the big-endian choice is signed. Any depth other than 8, 24 or 32 falls back to 16-bit,
// and float is 64-bit only when asked, else 32-bit.
const char* PcmEncoder(int bits, bool isFloat, bool bigEndian) {
    if (isFloat) return bits == 64 ? (bigEndian ? "pcm_f64be" : "pcm_f64le") : (bigEndian ? "pcm_f32be" : "pcm_f32le");
    switch (bits) {
    case 8: return bigEndian ? "pcm_s8" : "pcm_u8";
    case 24: return bigEndian ? "pcm_s24be" : "pcm_s24le";
    case 32: return bigEndian ? "pcm_s32be" : "pcm_s32le";
    default: return bigEndian ? "pcm_s16be" : "pcm_s16le";
    }
}

// First resolves the container from the set-up and the target's name. Each kind then fills the
// plan with zero-or-less values taken from the document. A Template holding linear audio is
// planned again as Pcm, so it ends as a PCM set-up.
Plan PlanFor(const SaveSetup& s, int docRate, int docCh, const std::string& path) {
    Plan p;
    p.wrap = ResolveWrap(s, path);
    p.asSetup = s;
    // Marks the plan as encoded and keeps the encoder's rate and channels in the plan too, so the
    // size check and the saved format use the encoded output.
    auto coded = [&](Container c, const char* encoder, int rate, int ch, std::int64_t bitRate) {
        p.how = Plan::How::Coded;
        p.enc.container = c;
        p.enc.encoder = encoder;
        p.enc.rate = rate;
        p.enc.channels = ch;
        p.enc.bitRate = bitRate;
        p.rate = rate;
        p.channels = ch;
    };
    switch (s.kind) {
    case K::None:
    case K::Pcm: {
        // Depths are forced to ones the writers know. Integer 20 bits becomes 16, float at 16 bits
        // becomes 32, and float at 64 stays 64.
        p.rate = Or(s.rate, docRate);
        p.channels = Or(s.channels, docCh);
        p.bits = Or(s.bits, 16);
        p.tag = s.tag == kTagFloat ? kTagFloat : kTagPcm;
        if (p.tag == kTagFloat && p.bits != 64) p.bits = 32;
        if (p.tag == kTagPcm && p.bits != 8 && p.bits != 24 && p.bits != 32) p.bits = 16;
        p.asType = filetype::Wav;
        p.coding = p.tag == kTagFloat ? "IEEE Float" : "PCM";
        p.fileTag = p.tag;
        p.fileBits = p.bits;
        // AU takes raw big-endian samples after a header that Save writes. The AU encoding code
        // follows the depth and float choice.
        if (p.wrap == W::Au) {
            coded(Container::Raw, PcmEncoder(p.bits, p.tag == kTagFloat, true), p.rate, p.channels, 0);
            p.auEncoding = p.tag == kTagFloat ? (p.bits == 64 ? kAuDouble : kAuFloat)
                           : p.bits == 8      ? kAuPcm8
                           : p.bits == 24     ? kAuPcm24
                           : p.bits == 32     ? kAuPcm32
                                              : kAuPcm16;
        } else if (p.rate != docRate || p.channels != docCh) {
            // Another rate or channel count goes through the converter, at the same depth.
            coded(Container::Wav, PcmEncoder(p.bits, p.tag == kTagFloat, false), p.rate, p.channels, 0);
            // The WAV writer is given the same PCM or float tag, so the record still reads as
            // linear audio.
            p.enc.wavTag = p.tag;
        }
        // Whatever the kind asked for, a later save from this set-up repeats the normalised rate,
        // channels and depth.
        p.asSetup = SaveSetup{K::Pcm, p.rate, p.channels, p.bits, 0, p.tag, false, 0, s.wrap};
        // An extensible record stays one, with its speakers, while the channels stay.
        if (p.channels == Or(s.channels, docCh)) p.asSetup.channelMask = s.channelMask;
        break;
    }
    case K::RawPcm:
        // A bare file holds no format record, so it is the document's rate and channels at 16
        // bits. Only another rate or channel count goes through the converter as little-endian
        // 16-bit.
        p.how = Plan::How::RawPcm;
        p.wrap = W::Native;
        p.rate = docRate;
        p.channels = docCh;
        p.bits = 16;
        p.asType = filetype::RawPcm;
        p.coding = "Raw PCM";
        if (Or(s.rate, docRate) != docRate || Or(s.channels, docCh) != docCh) {
            coded(Container::Raw, "pcm_s16le", Or(s.rate, docRate), Or(s.channels, docCh), 0);
        }
        break;
    case K::G721:
    case K::G723:
    case K::G726: {
        // Examples: G.723 asked for 4 bits gets 5 and with zero gets 3, while G.726 asked for 7
        // bits gets 5.
        const int bits = s.kind == K::G721 ? 4
                         : s.kind == K::G723 ? (Or(s.bits, 3) >= 4 ? 5 : 3)
                                             : std::clamp(Or(s.bits, 4), 2, 5);
        const std::string word = s.kind == K::G721 ? "G.721" : s.kind == K::G723 ? "G.723" : "G.726";
        if (p.wrap == W::Wav) {
            // FFmpeg and the WAV readers take G.726 in WAV packed from the top bit down.
            coded(Container::Wav, "g726", 8000, 1, 0);
            p.enc.wavTag = kTagG726;
        } else if (p.wrap == W::Au) {
            // The AU encoding used here is the 4-bit one, so other code sizes are refused rather
            // than mislabelled.
            if (bits != 4) CannotWrite("an AU file holds G.72x audio at 4 bits only (G.721), not at " + std::to_string(bits));
            // AU and bare files take the little-endian packing, unlike WAV.
            coded(Container::Raw, "g726le", 8000, 1, 0);
            p.auEncoding = kAuG721;
        } else {
            // A bare file's extension tells a reader the code size. A name of one G.72x kind whose
            // size differs from the chosen bits is refused, and any other name is written as is.
            const RawKind named = RawKindOfPath(path);
            if ((named == RawKind::G721 || named == RawKind::G723 || named == RawKind::G726) && RawCodeBits(named) != bits)
                CannotWrite("a headerless " + LowerExtension(path) + " file is read as " + std::to_string(RawCodeBits(named)) +
                            "-bit audio, so " + std::to_string(bits) + "-bit " + word +
                            " would read back as noise; save it as .wav, whose format record holds the code size");
            coded(Container::Raw, "g726le", 8000, 1, 0);
        }
        // The encoder learns the code size from here; the container alone does not carry it.
        p.enc.codeSize = bits;
        p.asType = s.kind == K::G721 ? filetype::G721 : s.kind == K::G723 ? filetype::G723 : filetype::G726;
        p.asSetup.bits = bits;
        p.coding = word;
        p.fileTag = kTagG726;
        p.fileBits = bits;
        break;
    }
    case K::Mp2:
    case K::Mp3: {
        const bool two = s.kind == K::Mp2;
        // MPEG audio here is one or two channels; five asked channels become two.
        const int rate = Or(s.rate, docRate), ch = std::clamp(Or(s.channels, docCh), 1, 2);
        const std::int64_t bitRate = s.bitRate > 0 ? s.bitRate : two ? 192000 : 128000;
        if (p.wrap == W::Wav) {
            coded(Container::Wav, two ? "mp2" : "libmp3lame", rate, ch, bitRate);
            p.enc.wavTag = two ? kTagMpeg : kTagMp3;
        } else {
            coded(two ? Container::Mp2 : Container::Mp3, two ? "mp2" : "libmp3lame", rate, ch, bitRate);
            // Only an MP3 in its own container passes on the set-up's variable flag.
            p.enc.variable = !two && s.variable;
        }
        p.asType = two ? filetype::Mp2 : filetype::Mp3;
        p.coding = two ? "MPEG Layer-2" : "MPEG Layer-3";
        p.fileTag = two ? kTagMpeg : kTagMp3;
        p.fileBits = 0;
        break;
    }
    case K::OggVorbis:
        // Ogg always goes in its own container, so even a name ending in .wav gets an Ogg stream.
        coded(Container::Ogg, "libvorbis", Or(s.rate, docRate), std::clamp(Or(s.channels, docCh), 1, 8),
              s.bitRate > 0 ? s.bitRate : 128000);
        p.wrap = W::Native;
        p.asType = filetype::OggVorbis;
        p.coding = "Ogg Vorbis";
        p.fileTag = kTagOggVorbis;
        p.fileBits = 0;
        break;
    case K::WindowsMedia:
        // The rate is capped, so a 96000 Hz document is coded at 48000 Hz, and channels are
        // clamped to one or two.
        coded(Container::Asf, s.tag == kTagWmaV1 ? "wmav1" : "wmav2", std::min(Or(s.rate, docRate), 48000),
              std::clamp(Or(s.channels, docCh), 1, 2), s.bitRate > 0 ? s.bitRate : 128000);
        p.wrap = W::Native;
        p.asType = filetype::WindowsMedia;
        p.coding = "Windows Media Audio";
        p.fileTag = s.tag == kTagWmaV1 ? kTagWmaV1 : kTagWmaV2;
        p.fileBits = 0;
        break;
    case K::Template:
        p.asType = 0;
        if (s.tag == kTagPcm || s.tag == kTagFloat) {
            SaveSetup pcm = s;
            pcm.kind = K::Pcm;
            return PlanFor(pcm, docRate, docCh, path);
        }
        {
            // The A-law and µ-law codings are described as 8 bits per sample, the two ADPCM
            // codings as 4.
            const bool law = s.tag == kTagALaw || s.tag == kTagMuLaw;
            const char* e = s.tag == kTagImaAdpcm ? "adpcm_ima_wav"
                            : s.tag == kTagMsAdpcm ? "adpcm_ms"
                            : s.tag == kTagALaw    ? "pcm_alaw"
                                                   : "pcm_mulaw";
            p.coding = s.tag == kTagImaAdpcm ? "IMA ADPCM" : s.tag == kTagMsAdpcm ? "Microsoft ADPCM"
                       : s.tag == kTagALaw   ? "A-Law"
                                             : "u-Law";
            // Of these codings an AU file takes only A-law and µ-law; ADPCM into AU is refused.
            if (p.wrap == W::Au) {
                if (!law) CannotWrite("an AU file cannot hold " + p.coding);
                coded(Container::Raw, e, Or(s.rate, docRate), Or(s.channels, docCh), 0);
                p.auEncoding = s.tag == kTagALaw ? kAuALaw : kAuMuLaw;
            } else {
                coded(Container::Wav, e, Or(s.rate, docRate), Or(s.channels, docCh), 0);
                p.enc.wavTag = s.tag;
                // ADPCM keeps the template's block alignment, so its blocks are the template's
                // size.
                if (s.tag == kTagImaAdpcm || s.tag == kTagMsAdpcm) p.enc.blockAlign = s.blockAlign;
            }
            p.fileTag = s.tag;
            p.fileBits = law ? 8 : 4;
        }
        break;
    }
    // A set-up that left the container to the name records the one chosen. A later save from the
    // document's own set-up keeps that container whatever the new name, unless a file type is
    // given, which resets it to ByName.
    p.asSetup.wrap = s.wrap == W::ByName ? p.wrap : s.wrap;
    return p;
}

// Maps a file-type code to a set-up. A pending set-up of that kind wins, then the document's own
// of that kind, else a blank one that PlanFor fills with defaults. A pending Template matches no
// code, so it is not used when a type is given; an unknown code raises.
SaveSetup SetupForCode(int code, const SaveSetup& pending, const SaveSetup& own) {
    auto is = [&](K k) { return pending.kind == k; };
    auto orOwn = [&](K k) {
        if (is(k)) return pending;
        if (own.kind == k) return own;
        SaveSetup s;
        s.kind = k;
        return s;
    };
    SaveSetup s;
    switch (code) {
    // With no PCM set-up at hand, WAV means 16-bit PCM whose zero rate and channels PlanFor takes
    // from the document.
    case filetype::Wav: s = is(K::Pcm) ? pending : (own.kind == K::Pcm ? own : SaveSetup{K::Pcm, 0, 0, 16, 0, kTagPcm, false}); break;
    case filetype::Mp3: s = orOwn(K::Mp3); break;
    case filetype::RawPcm: s = orOwn(K::RawPcm); break;
    case filetype::G726: s = orOwn(K::G726); break;
    case filetype::OggVorbis: s = orOwn(K::OggVorbis); break;
    case filetype::G721: s = orOwn(K::G721); break;
    case filetype::G723: s = orOwn(K::G723); break;
    case filetype::WindowsMedia: s = orOwn(K::WindowsMedia); break;
    case filetype::Mp2: s = orOwn(K::Mp2); break;
    default: Raise(err::InvalidPropertyValue, "Unknown file type " + std::to_string(code));
    }
    // This overrides even an explicit container in the pending or own set-up.
    s.wrap = W::ByName; // a chosen type goes in the file its name asks for
    return s;
}

// Writes most significant byte first, so 0x01020304 becomes 01 02 03 04.
void PutBE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The annotation of the AU file at path, or eight zero bytes when there is no readable AU
// file there.
std::vector<std::uint8_t> AuAnnotationOf(const std::string& path) {
    // An AU header is 24 bytes, with the big-endian offset of the audio in bytes 4 to 7. The
    // annotation is everything from byte 24 up to that offset.
    std::vector<std::uint8_t> note(8, 0);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return note;
    std::uint8_t h[8];
    struct stat st {};
    // Only a regular file whose first eight bytes start with the AU magic is read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, h, 8, 0) == 8 && std::memcmp(h, ".snd", 4) == 0) {
        // For example, bytes 00 00 00 20 give an offset of 32, which is 8 bytes of annotation.
        const std::uint32_t offset = static_cast<std::uint32_t>(h[4]) << 24 | h[5] << 16 | h[6] << 8 | h[7];
        // An offset of 24 or less, past 1 MiB, or past the file's end leaves the default. A short
        // read does too.
        if (offset > 24 && offset <= (1u << 20) && offset <= st.st_size) {
            std::vector<std::uint8_t> text(offset - 24);
            if (::pread(fd, text.data(), text.size(), 24) == static_cast<ssize_t>(text.size())) note = std::move(text);
        }
    }
    ::close(fd);
    return note;
}

// Round to the nearest integer (half to even) without a library call, for |v| < 2^22.
inline std::int32_t RoundSmall(float v) {
    // At this magnitude a float's step is exactly 1, so the sum is rounded to an integer, half to
    // even, by the addition itself.
    const float magic = 12582912.0f; // 1.5 * 2^23
    float t = v + magic;
    std::int32_t bits;
    std::memcpy(&bits, &t, 4);
    // 0x4B400000 is the bit pattern of the magic value, so the difference is the rounded integer.
    // For example, 2.5 gives 12582914.5, which rounds to 12582914, whose pattern minus 0x4B400000
    // is 2.
    return bits - 0x4B400000;
}

// Interleaves one float plane per channel into the output bytes. Integer depths scale by
// 2^(bits-1) and clamp, so 1.0 at 16 bits saturates to 32767 and -1.0 gives -32768; float tags
// copy the values.
void ToPcmBytes(const std::vector<std::vector<float>>& planes, std::int64_t n, int bits, std::uint16_t tag,
                std::vector<std::uint8_t>& out) {
    const int ch = static_cast<int>(planes.size());
    const int bps = bits / 8;
    out.resize(static_cast<std::size_t>(n * ch * bps));
#if defined(__SSE2__)
    // Only stereo 16-bit integer audio takes the vector path; everything else uses the per-channel
    // loops.
    if (ch == 2 && bits == 16 && tag != kTagFloat) {
        // Stereo 16-bit, four frames at a time; the pack saturates, the conversion rounds
        // half to even.
        const float* l = planes[0].data();
        const float* r = planes[1].data();
        auto* d = reinterpret_cast<__m128i*>(out.data());
        const __m128 scale = _mm_set1_ps(32768.0f), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
        std::int64_t i = 0;
        for (; i + 4 <= n; i += 4) {
            // The conversion uses the current rounding mode, nearest-even by default, matching
            // RoundSmall in the tail loop.
            __m128 a = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(l + i), scale), lo), hi);
            __m128 b = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(r + i), scale), lo), hi);
            // Packing against zero leaves four int16 samples in the low half. The unpack
            // interleaves left and right into eight samples, which is four frames or 16 bytes,
            // stored at block i/4.
            __m128i pa = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_setzero_si128());
            __m128i pb = _mm_packs_epi32(_mm_cvtps_epi32(b), _mm_setzero_si128());
            _mm_storeu_si128(d + i / 4, _mm_unpacklo_epi16(pa, pb));
        }
        auto* o = reinterpret_cast<std::int16_t*>(out.data());
        // The n % 4 frames left over are done one at a time with the same clamp and rounding.
        for (; i < n; ++i) {
            o[2 * i] = static_cast<std::int16_t>(RoundSmall(std::clamp(l[i] * 32768.0f, -32768.0f, 32767.0f)));
            o[2 * i + 1] = static_cast<std::int16_t>(RoundSmall(std::clamp(r[i] * 32768.0f, -32768.0f, 32767.0f)));
        }
        return;
    }
#endif
    for (int c = 0; c < ch; ++c) {
        const float* x = planes[static_cast<std::size_t>(c)].data();
        std::uint8_t* o = out.data() + c * bps;
        // Each channel's samples lie one frame apart, starting at its own byte offset within the
        // frame.
        const std::size_t step = static_cast<std::size_t>(ch * bps);
        if (tag == kTagFloat && bits == 64) {
            for (std::int64_t i = 0; i < n; ++i, o += step) {
                // 64-bit float files widen each sample; the value itself does not change.
                double v = x[i];
                std::memcpy(o, &v, 8);
            }
        } else if (tag == kTagFloat) {
            for (std::int64_t i = 0; i < n; ++i, o += step) std::memcpy(o, x + i, 4);
        } else if (bits == 16) {
            if (ch == 2) {
                // The common case, kept simple enough for the compiler to vectorise.
                auto* d = reinterpret_cast<std::int16_t*>(out.data()) + c;
                for (std::int64_t i = 0; i < n; ++i) {
                    // Example: 0.5 scales to 16384; 1.0 scales to 32768 and clamps to 32767.
                    float v = std::clamp(x[i] * 32768.0f, -32768.0f, 32767.0f);
                    d[2 * i] = static_cast<std::int16_t>(RoundSmall(v));
                }
            } else {
                for (std::int64_t i = 0; i < n; ++i, o += step) {
                    auto v = static_cast<std::int16_t>(RoundSmall(std::clamp(x[i] * 32768.0f, -32768.0f, 32767.0f)));
                    std::memcpy(o, &v, 2);
                }
            }
        } else if (bits == 8) {
            for (std::int64_t i = 0; i < n; ++i, o += step)
                *o = static_cast<std::uint8_t>(RoundSmall(std::clamp(x[i] * 128.0f, -128.0f, 127.0f)) + 128);
        } else if (bits == 24) {
            for (std::int64_t i = 0; i < n; ++i, o += step) {
                // Computed in double so no precision is lost before rounding. Example: 0.5 gives
                // 4194304, written low byte first as 00 00 40.
                double v = std::nearbyint(static_cast<double>(x[i]) * 8388608.0);
                auto s = static_cast<std::int32_t>(std::clamp(v, -8388608.0, 8388607.0));
                o[0] = static_cast<std::uint8_t>(s);
                o[1] = static_cast<std::uint8_t>(s >> 8);
                o[2] = static_cast<std::uint8_t>(s >> 16);
            }
        } else {
            for (std::int64_t i = 0; i < n; ++i, o += step) {
                // The double product keeps 1.0 at 2147483648 so the clamp can take it to the top
                // value.
                double v = std::nearbyint(static_cast<double>(x[i]) * 2147483648.0);
                auto s = static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
                std::memcpy(o, &s, 4);
            }
        }
    }
}

// Moves the samples [a, b) through the edits: samples cut out, or given way to other audio,
// go with it; samples changed in place (stretched, resampled) move in proportion. A point
// (a == b) at either edge of a cut stays at the cut.
bool MoveThrough(const std::vector<Splice>& splices, std::int64_t& a, std::int64_t& b) {
    // Splices are applied in order, each at `at`, removing `removed` samples and inserting
    // `inserted`. Example: a cut of 50 at 100 moves [200, 210) to [150, 160), and [90, 120)
    // becomes [90, 100). A range wholly inside the cut returns false.
    const bool point = a == b;
    for (const Splice& s : splices) {
        const std::int64_t end = s.at + s.removed, shift = s.inserted - s.removed;
        // Anything ending at or before the splice point is untouched, including a point sitting
        // exactly at it.
        if (b <= s.at) continue;
        if (a >= end) {
            a += shift;
            b += shift;
        } else if (s.removed == 0) {
            // A pure insertion inside the range widens it by the inserted count.
            b += shift; // inserted inside
        } else if (s.inserted > 0 && !s.other) {
            const auto map = [&](std::int64_t p) -> std::int64_t {
                if (p <= s.at) return p;
                if (p >= end) return p + shift;
                // In-place changes map proportionally. Doubling 100 samples at 100 takes position
                // 150 to 100 + 50 × 2 = 200.
                return s.at + std::llround(static_cast<double>(p - s.at) * static_cast<double>(s.inserted) /
                                           static_cast<double>(s.removed));
            };
            a = map(a);
            // A range keeps at least one sample after mapping.
            b = point ? a : std::max(map(b), a + 1);
        } else {
            const bool before = a < s.at, after = b > end;
            // Reached by a range inside a cut, or by a point strictly inside one, since points at
            // either edge were handled above.
            if (!before && !after) return false;
            b = after ? b + shift : s.at;
            a = before ? a : s.at + s.inserted;
        }
    }
    return true;
}

// Moves positions of the document's file (at its rate: `in` takes them to the document's)
// through the edits since, into the audio [a, a + n) written at `scale` times the document's
// rate. A point (s == e) is a place between samples.
PositionMove FilePositionMove(std::vector<Splice> splices, std::int64_t a, std::int64_t n, double in, double scale) {
    // The returned move runs four steps: rescale from the file's rate to the document's, pass
    // through the splices, clip to [a, a + n) relative to a, then scale to the output rate. It
    // returns false when nothing is left.
    return [splices = std::move(splices), a, n, in, scale](std::int64_t& s, std::int64_t& e) {
        const bool point = s == e;
        const auto rescale = [point, &s, &e](double by) {
            s = std::llround(static_cast<double>(s) * by);
            e = point ? s : std::max<std::int64_t>(s + 1, std::llround(static_cast<double>(e) * by));
        };
        // Example: a 22050 Hz file in a 44100 Hz document gives in = 2, so file position 1000
        // becomes 2000.
        if (in != 1) rescale(in);
        if (!MoveThrough(splices, s, e)) return false;
        if (point) {
            // Kept from the start to the end of what is written, both included.
            if (s < a || s > a + n) return false;
            // Points become offsets into the written audio; a point at a + n marks the very end.
            s = e = s - a;
        } else {
            // A range partly outside the written audio is cut down to what is written.
            s = std::max<std::int64_t>(0, s - a);
            e = std::min(n, e - a);
            if (e <= s) return false;
        }
        if (scale != 1) {
            rescale(scale);
            // Rounding takes no range to the end, nor past it.
            const std::int64_t end = std::llround(static_cast<double>(n) * scale);
            if (!point) {
                if (end <= 0) return false;
                s = std::min(s, end - 1);
                e = std::clamp(e, s + 1, end);
            }
        }
        return true;
    };
}

bool IsRiffWave(const std::string& path) {
    const auto f = platform::mmio::File::Open(path, platform::mmio::OpenMode::Read);
    // True only when the file opens and its outer form is a RIFF WAVE.
    return f && f->Walk().form == platform::mmio::kRIFF && f->Walk().Wave();
}

} // namespace

// The document's length minus the net samples inserted since the file was marked, converted to the
// file's rate. Example: 100000 samples at 44100 Hz, with 10000 net inserted, in a 22050 Hz file
// gives 45000.
std::int64_t AudioEditor::Impl::FileEnd() const {
    std::int64_t end = Len();
    for (const Splice& s : sinceFile) end -= s.inserted - s.removed;
    // The max(1, rate) guards against dividing by a zero rate, and a negative length counts as
    // zero.
    return std::llround(static_cast<double>(std::max<std::int64_t>(0, end)) * (fileSampleRate > 0 ? fileSampleRate : rate) /
                        std::max(1, rate));
}

// Returns false only with no document, or when the position fell inside a cut. A position past the
// file's audio is left as it is.
bool AudioEditor::MoveFilePoint(std::int64_t& position) const {
    const Impl& d = *impl_;
    if (!d.hasDoc) return false;
    if (position > d.FileEnd()) return true; // beyond the file's audio: it marks none, and stays
    // As a save moves them, back at the file's rate.
    const double in = static_cast<double>(d.rate) / (d.fileSampleRate > 0 ? d.fileSampleRate : d.rate);
    std::int64_t end = position;
    // The position goes through as a point over the whole document. The final scale of 1 / in
    // takes it back to the file's rate.
    return FilePositionMove(d.sinceFile, 0, Length(), in, 1 / in)(position, end);
}

// With no file type, the pending template or else the document's own set-up decides the format.
void AudioEditor::SaveAudio(const std::string& path, bool selectionOnly) { impl_->Save(path, selectionOnly, 0, false); }
void AudioEditor::SaveAudio(const std::string& path, bool selectionOnly, int fileType) {
    impl_->Save(path, selectionOnly, fileType, true);
}

// Order matters here. Every check that can refuse runs before the pending set-up is consumed or
// anything is written, and the document adopts the file only once the write has committed.
void AudioEditor::Impl::Save(const std::string& path, bool selectionOnly, int fileType, bool haveType) {
    RequireEditable();
    if (path.empty()) Raise(err::BadFileName, "No file name to save to");
    if (selectionOnly && !HasSelection()) Raise(err::InvalidCall, "There is no selection to save");
    AtomicFile::RequireReplaceable(path); // before the set-up is spent on a save that cannot be
    BusyScope busy(self.state_);
    SaveSetup pending = self.saveFormat_.setup_;
    self.saveFormat_.Clear(); // a set-up serves one save
    SaveSetup chosen;
    if (!haveType)
        chosen = pending.kind == K::Template ? pending : ownSetup;
    else
        chosen = SetupForCode(fileType, pending, ownSetup);
    // A document with no set-up at all saves as 16-bit PCM at its own rate and channels.
    if (chosen.kind == K::None) chosen = SaveSetup{K::Pcm, rate, channels, 16, 0, kTagPcm, false};
    if (chosen.wrap == W::Unwritable)
        CannotWrite("its own format (" + (format.description.empty() ? std::string("that of its file") : format.description) +
                    ") cannot be written; save it in another format");
    Plan plan = PlanFor(chosen, rate, channels, path);

    // Target() gives the selection's start and end; without selectionOnly the whole document is
    // saved.
    const std::pair<std::int64_t, std::int64_t> range = selectionOnly ? Target() : std::pair<std::int64_t, std::int64_t>{0, Len()};
    const std::int64_t a = range.first, b = range.second;
    const std::int64_t n = b - a;
    // These files hold audio in frames and say nothing of a length: one without a frame is not
    // taken for audio by any reader.
    if (n == 0 && plan.how == Plan::How::Coded &&
        (plan.enc.container == Container::Mp2 || plan.enc.container == Container::Mp3 || plan.enc.container == Container::Ogg))
        CannotWrite("there is no audio to save, and " + plan.coding + " without audio is not a file that opens; save it as WAV");
    // Audio of a known size that a WAV or AU file cannot hold is refused before it is written.
    {
        const int outRate = plan.how == Plan::How::Coded ? plan.rate : rate;
        const int outCh = plan.how == Plan::How::Coded ? plan.channels : channels;
        const int bits = plan.how == Plan::How::Coded ? plan.fileBits : plan.bits;
        // The estimate is scaled to the output rate. Example: one hour of 44100 Hz stereo at 16
        // bits is 635,040,000 bytes, well inside the WAV limit, which leaves 8 KiB of room for the
        // header and chunks.
        const double bytes = static_cast<double>(n) * outRate / std::max(rate, 1) * outCh * bits / 8;
        if (plan.wrap == W::Wav && plan.how != Plan::How::RawPcm && bytes > 0xFFFFFFF0 - 8192.0)
            Raise(err::Overflow, "The audio is too long for a WAV file");
        if (plan.wrap == W::Au && bytes > 0xFFFFFFFE - 8192.0) Raise(err::Overflow, "The audio is too long for an AU file");
    }
    const DocState state = Cur(); // the tracks stay alive while we write
    // Audio that could not be read reads as silence; that silence is never saved as the audio.
    // Asked before the save, and again once every sample is read, before the file is put in place.
    const auto refuseLost = [&] {
        for (const auto& t : state.tracks)
            if (t->Lost(a, n))
                Raise(err::DeviceIO, "The audio cannot be saved: part of it could not be read from " + fileName +
                                         " after another program changed that file, and would be saved as silence; " +
                                         path + " has not been changed");
    };
    // Checked before writing so a save that would lose audio does not create a file.
    refuseLost();
    std::int64_t pos = 0;
    // Blocks ahead of the writer are read on another thread meanwhile.
    std::future<void> ahead;
    std::int64_t aheadUntil = 0;
    struct Join {
        std::future<void>& f;
        ~Join() {
            if (f.valid()) f.wait();
        }
    } join{ahead};
    // Reads the next k frames of each channel from pos. When pos comes within one block of what
    // was prefetched, it waits for that prefetch and starts one for the block after. Example with
    // block size B: on the first call aheadUntil is 0, so frames k to k + B are prefetched.
    FrameSource source = [&](std::vector<std::vector<float>>& planes, std::int64_t maxFrames) -> std::int64_t {
        std::int64_t k = std::min(maxFrames, n - pos);
        if (k <= 0) return 0;
        if (pos + kFileBlockFrames >= aheadUntil && aheadUntil < n) {
            // get() waits for the previous prefetch and passes on anything it raised.
            if (ahead.valid()) ahead.get();
            const std::int64_t from = std::max(aheadUntil, pos + k);
            aheadUntil = from + kFileBlockFrames;
            ahead = std::async(std::launch::async, [&state, from, a] {
                for (auto& t : state.tracks) t->Prefetch(a + from, kFileBlockFrames);
            });
        }
        // Planes are indexed by the document's channels, one track each.
        planes.resize(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            auto& pl = planes[static_cast<std::size_t>(c)];
            pl.resize(static_cast<std::size_t>(k));
            state.tracks[static_cast<std::size_t>(c)]->Read(a + pos, k, pl.data());
        }
        pos += k;
        return k;
    };
    int lastPct = -1;
    auto progress = [&](int p) {
        if (p != lastPct) EmitProgress(lastPct = p);
    };
    auto writePcm = [&](AtomicFile& f) {
        // Parts of the audio are read and turned into bytes on a few threads while this one
        // writes them in order; half a block each, so the two halves of a block meet it in
        // the cache, and few at a time, so little memory is in flight.
        const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        const std::int64_t part = kFileBlockFrames / 2;
        const int bits = plan.bits;
        const std::uint16_t tag = plan.tag;
        // Audio not edited since it was opened goes out as its file holds it, bit for bit
        // (a float holds no more than 24 bits of a sample).
        std::shared_ptr<const PcmFile> stored = openedPcm.lock();
        if (stored && (stored->SampleEncoding() != LinearEncoding(tag, bits) || stored->Channels() != channels ||
                       openedTracks.size() != state.tracks.size() ||
                       !std::equal(state.tracks.begin(), state.tracks.end(), openedTracks.begin(),
                                   [](const TrackPtr& t, const std::weak_ptr<const Track>& o) { return t == o.lock(); })))
            stored.reset();
        const auto convert = [&state, a, bits, tag, stored](std::int64_t from, std::int64_t k) {
            if (stored) {
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(k * stored->Channels() * stored->BytesPerSample()));
                if (stored->ReadRaw(a + from, k, bytes.data())) return bytes;
            }
            std::vector<std::vector<float>> planes(state.tracks.size(), std::vector<float>(static_cast<std::size_t>(k)));
            for (std::size_t c = 0; c < planes.size(); ++c) state.tracks[c]->Read(a + from, k, planes[c].data());
            std::vector<std::uint8_t> bytes;
            ToPcmBytes(planes, k, bits, tag, bytes);
            return bytes;
        };
        // The whole document fits in one half-block part.
        if (n <= part) {
            // A short document is one part, made here: a thread would only add the hand-over.
            if (n > 0) {
                const std::vector<std::uint8_t> bytes = convert(0, n);
                f.Write(bytes.data(), bytes.size());
                pos = n;
            }
            progress(100);
            refuseLost();
            return;
        }
        // At most threads + 2 parts are in flight, and they are written strictly in queue order.
        std::vector<std::future<std::vector<std::uint8_t>>> parts; // oldest first
        std::int64_t queued = 0;
        // Drain makes sure no conversion still reads the tracks after this function has been left
        // by a raise.
        struct Drain {
            std::vector<std::future<std::vector<std::uint8_t>>>& q;
            ~Drain() {
                for (auto& x : q)
                    if (x.valid()) x.wait();
            }
        } drain{parts};
        const auto fill = [&] {
            while (queued < n && parts.size() < static_cast<std::size_t>(threads + 2)) {
                const std::int64_t k = std::min(part, n - queued);
                parts.push_back(std::async(std::launch::async, convert, queued, k));
                queued += k;
            }
        };
        fill();
        while (!parts.empty()) {
            std::vector<std::uint8_t> bytes = parts.front().get();
            // The queue is refilled before writing, so new conversions run while this thread
            // writes.
            parts.erase(parts.begin());
            fill();
            f.Write(bytes.data(), bytes.size());
            // pos counts frames. For example, stereo 16-bit is 4 bytes a frame, so 8000 bytes
            // advance it by 2000.
            pos += static_cast<std::int64_t>(bytes.size()) / (static_cast<std::int64_t>(channels) * (bits / 8));
            progress(static_cast<int>(pos * 100 / std::max<std::int64_t>(n, 1)));
        }
        refuseLost();
    };

    // A WAV carries the chunks of the document's own file (the target itself, or, saving the
    // whole document under another name, the file it came from), their sample positions
    // moved with the audio; any other target's positions name other audio.
    const std::string ownFile = IsOwnFile(path) ? path : !selectionOnly && IsRiffWave(fileName) ? fileName : std::string();
    const auto carry = [&](WavPayload& p, int outRate) {
        // The WAV writer copies chunks from ownFile and moves their positions by the function set
        // here.
        if (ownFile.empty()) return;
        p.chunksFrom = ownFile;
        // Positions come at the file's rate and go at the new file's.
        const double in = static_cast<double>(rate) / (fileSampleRate > 0 ? fileSampleRate : rate);
        const double scale = static_cast<double>(outRate) / rate;
        p.positionsEnd = FileEnd();
        p.movePositions = FilePositionMove(sinceFile, a, n, in, scale);
    };

    // These defaults stand for the PCM paths. For example, 44100 Hz stereo 16-bit gives 1,411,200
    // b/s.
    EncodeResult done;
    done.rate = plan.rate;
    done.channels = plan.channels;
    done.bits = plan.bits;
    done.bitRate = static_cast<std::int64_t>(plan.rate) * plan.channels * plan.bits;
    auto encodeTo = [&](AtomicFile& f) {
        // Encoded bytes come back through the callback into the open file, and progress is
        // reported as they are made.
        done = Encode(plan.enc, rate, channels, n, source, {},
                      [&](const std::uint8_t* data, std::size_t size) { f.Write(data, size); }, progress);
        refuseLost();
    };
    switch (plan.how) {
    case Plan::How::PcmWav: {
        WavPayload p;
        // The format record carries the kept channel mask, so an extensible record stays
        // extensible.
        p.fmt = PcmFormatRecord(plan.tag, static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(rate),
                                static_cast<std::uint16_t>(plan.bits), plan.asSetup.channelMask);
        p.writeData = writePcm;
        // Samples other than integers come with their count, as the format asks.
        if (plan.tag == kTagFloat) p.factSamples = static_cast<std::uint32_t>(std::min<std::int64_t>(n, 0xFFFFFFFFLL));
        carry(p, rate);
        WriteWavFile(path, p);
        break;
    }
    case Plan::How::RawPcm: {
        // A bare file of interleaved samples at the plan's 16 bits, put in place only on Commit.
        AtomicFile f(path);
        writePcm(f);
        f.Commit();
        break;
    }
    case Plan::How::Coded:
        if (plan.wrap == W::Au) {
            // An AU target's annotation (its text between header and audio) is kept.
            std::vector<std::uint8_t> head = AuAnnotationOf(path);
            head.insert(head.begin(), 24, 0);
            const std::uint8_t magic[4] = {'.', 's', 'n', 'd'};
            std::memcpy(head.data(), magic, 4);
            PutBE32(head.data() + 4, static_cast<std::uint32_t>(head.size()));
            PutBE32(head.data() + 8, 0xFFFFFFFFu);
            PutBE32(head.data() + 12, plan.auEncoding);
            AtomicFile f(path);
            f.Write(head.data(), head.size());
            encodeTo(f);
            // The size, encoding, rate and channels fields, 16 bytes from offset 8, are written
            // again with the real size and the encoder's output format.
            const std::int64_t size = f.Position() - static_cast<std::int64_t>(head.size());
            if (size > 0xFFFFFFFELL) Raise(err::Overflow, "The audio is too long for an AU file");
            PutBE32(head.data() + 8, static_cast<std::uint32_t>(size));
            PutBE32(head.data() + 16, static_cast<std::uint32_t>(done.rate));
            PutBE32(head.data() + 20, static_cast<std::uint32_t>(done.channels));
            f.WriteAt(8, head.data() + 8, 16);
            f.Commit();
        } else if (plan.enc.container == Container::Wav) {
            // A run with no source and no sinks learns the format record and output rate before
            // any byte is written.
            EncodeResult probe = Encode(plan.enc, rate, channels, n, FrameSource{}, {}, {}, {});
            WavPayload p;
            p.fmt = probe.wavFormat;
            if (plan.enc.wavTag != kTagPcm && plan.enc.wavTag != kTagFloat)
                p.factSamples = static_cast<std::uint32_t>(
                    std::min<std::int64_t>(0xFFFFFFFFLL, (n * probe.rate + rate / 2) / std::max(rate, 1)));
            p.writeData = encodeTo;
            carry(p, probe.rate);
            WriteWavFile(path, p);
            // What the file's record announces.
            if (p.fmt.size() >= 12)
                done.bitRate = 8LL * (p.fmt[8] | p.fmt[9] << 8 | p.fmt[10] << 16 | static_cast<std::uint32_t>(p.fmt[11]) << 24);
        } else if (plan.enc.container == Container::Raw) {
            AtomicFile f(path);
            encodeTo(f);
            f.Commit();
        } else {
            AtomicFile f(path);
            // The encoder writes its container to the temporary path itself; Commit then puts that
            // file in place.
            f.CloseForExternalWriter();
            done = Encode(plan.enc, rate, channels, n, source, f.TempPath(), {}, progress);
            refuseLost();
            f.Commit();
        }
        break;
    }
    if (!selectionOnly) {
        // The document's own format is now what it was saved as.
        fileName = path;
        MarkFile(path);
        // For coded output the encoder's actual rate is kept, since later position moves depend on
        // it.
        fileSampleRate = plan.how == Plan::How::Coded ? done.rate : rate;
        ownSetup = plan.asSetup;
        if (plan.how == Plan::How::Coded) {
            ownSetup.rate = done.rate;
            ownSetup.channels = done.channels;
            if (ownSetup.kind == K::Mp2 || ownSetup.kind == K::Mp3 || ownSetup.kind == K::OggVorbis ||
                ownSetup.kind == K::WindowsMedia)
                ownSetup.bitRate = done.bitRate;
        }
        if (plan.asType) ownType = plan.asType;
        // Linear files are rate × channels × bits, e.g. 1,411,200 b/s for 44100 Hz stereo 16-bit.
        std::int64_t bitRate = plan.how == Plan::How::Coded ? done.bitRate
                                                            : static_cast<std::int64_t>(rate) * channels * plan.bits;
        if (plan.fileTag == kTagG726) bitRate = 8000LL * plan.fileBits;
        const int outRate = plan.how == Plan::How::Coded ? done.rate : rate;
        const int outCh = plan.how == Plan::How::Coded ? done.channels : channels;
        const bool linear = plan.fileTag == kTagPcm || plan.fileTag == kTagFloat;
        // Linear formats are described without a bit rate; the others show theirs.
        format = FileFormat{DescribeFormat(plan.coding, outRate, outCh, plan.fileBits, linear ? 0 : bitRate), plan.fileTag,
                            plan.fileBits, bitRate};
    }
}

} // namespace platform::audio

#include "platform/audio/Codec.h"

#include "platform/audio/Track.h"
#include "platform/audio/WavFile.h"
#include "platform/base/Error.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <numeric>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/audio/FfmpegApi.h"

namespace platform::audio {

namespace {

void QuietFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

[[noreturn]] void Unsupported(const std::string& path, const std::string& why) {
    Raise(err::InvalidPropertyValue, "The audio file " + path + " cannot be decoded: " + why);
}

std::string AvError(int e) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(e, buf, sizeof buf);
    return buf;
}

struct FormatCtx {
    AVFormatContext* p = nullptr;
    bool output = false;
    ~FormatCtx() {
        if (!p) return;
        if (output) {
            if (p->pb && !(p->oformat->flags & AVFMT_NOFILE)) avio_closep(&p->pb);
            avformat_free_context(p);
        } else {
            avformat_close_input(&p);
        }
    }
};
struct CodecCtx {
    AVCodecContext* p = nullptr;
    ~CodecCtx() { avcodec_free_context(&p); }
};
struct Frame {
    AVFrame* p = av_frame_alloc();
    ~Frame() { av_frame_free(&p); }
};
struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};
struct Swr {
    SwrContext* p = nullptr;
    ~Swr() { swr_free(&p); }
};
struct Fifo {
    AVAudioFifo* p = nullptr;
    ~Fifo() {
        if (p) av_audio_fifo_free(p);
    }
};

constexpr int kMaxChannels = 32;

// Layer 2's analysis and synthesis filters: 512 taps less the 31 of one sub-band step.
constexpr std::int64_t kLayer2Delay = 481;
constexpr int kLayer2Frame = 1152;

// Collects decoded planar float audio into blocks per channel.
class Sink {
public:
    Sink(int channels, std::shared_ptr<WorkFile> work, std::int64_t maxFrames) : work_(std::move(work)), max_(maxFrames) {
        if (work_)
            for (int c = 0; c < channels; ++c) writers_.emplace_back(work_);
    }
    // Returns false once the frame limit is reached.
    bool Add(float* const* planes, std::int64_t n) {
        if (max_ >= 0) n = std::min(n, max_ - frames_);
        if (n <= 0) return false;
        for (std::size_t c = 0; c < writers_.size(); ++c) writers_[c].Write(planes[c], n);
        frames_ += n;
        return max_ < 0 || frames_ < max_;
    }
    std::int64_t Frames() const { return frames_; }
    std::vector<std::vector<BlockPtr>> Finish() {
        std::vector<std::vector<BlockPtr>> out;
        for (auto& w : writers_) out.push_back(w.Finish());
        return out;
    }

private:
    std::shared_ptr<WorkFile> work_;
    std::vector<BlockWriter> writers_;
    std::int64_t frames_ = 0, max_;
};

// Converts decoded frames of any sample format to planar float at the same rate.
class ToFloat {
public:
    ToFloat(const AVChannelLayout& layout, AVSampleFormat fmt, int rate) : channels_(layout.nb_channels) {
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels_);
        AVChannelLayout in{};
        if (av_channel_layout_check(&layout) && layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&in, &layout);
        else
            av_channel_layout_default(&in, channels_);
        int e = swr_alloc_set_opts2(&swr_.p, &out, AV_SAMPLE_FMT_FLTP, rate, &in, fmt, rate, 0, nullptr);
        if (e >= 0) e = swr_init(swr_.p);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (e < 0) Raise(err::InvalidPropertyValue, "The audio's sample format cannot be converted: " + AvError(e));
        planes_.resize(static_cast<std::size_t>(channels_));
    }
    // skip: frames at the start of f that are not audio (same rate and format, so the
    // converter holds nothing back).
    bool Push(const AVFrame* f, Sink& sink, int skip = 0) {
        int room = swr_get_out_samples(swr_.p, f->nb_samples);
        if (room <= 0) return true;
        Reserve(room);
        int n = swr_convert(swr_.p, Outs(), room, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
        skip = std::clamp(skip, 0, std::max(n, 0));
        if (n - skip <= 0) return true;
        float* const* planes = Planes();
        for (auto& p : ptrs_) p += skip;
        return sink.Add(planes, n - skip);
    }

private:
    void Reserve(int n) {
        for (auto& p : planes_)
            if (static_cast<int>(p.size()) < n) p.resize(static_cast<std::size_t>(n));
    }
    std::uint8_t** Outs() {
        outs_.resize(planes_.size());
        for (std::size_t c = 0; c < planes_.size(); ++c) outs_[c] = reinterpret_cast<std::uint8_t*>(planes_[c].data());
        return outs_.data();
    }
    float* const* Planes() {
        ptrs_.resize(planes_.size());
        for (std::size_t c = 0; c < planes_.size(); ++c) ptrs_[c] = planes_[c].data();
        return ptrs_.data();
    }
    int channels_;
    Swr swr_;
    std::vector<std::vector<float>> planes_;
    std::vector<std::uint8_t*> outs_;
    std::vector<float*> ptrs_;
};

std::string Lower(std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

DecodedAudio DecodeRaw(const std::string& path, const DecodeOptions& o) {
    DecodedAudio out;
    AVCodecID id = AV_CODEC_ID_ADPCM_G726LE;
    int bits = o.rawBits > 0 ? o.rawBits : RawCodeBits(o.raw);
    if (o.raw == RawKind::Vox) {
        id = AV_CODEC_ID_ADPCM_IMA_OKI;
        bits = 4;
    }
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) Unsupported(path, "no decoder");
    CodecCtx ctx;
    ctx.p = avcodec_alloc_context3(codec);
    ctx.p->sample_rate = 8000;
    av_channel_layout_default(&ctx.p->ch_layout, 1);
    ctx.p->bits_per_coded_sample = bits;
    ctx.p->bit_rate = 8000LL * bits;
    if (avcodec_open2(ctx.p, codec, nullptr) < 0) Unsupported(path, "the decoder refused it");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Raise(err::FileNotFound, "The audio file " + path + " cannot be opened");
    struct stat st {};
    ::fstat(fd, &st);
    // Odd code sizes fill whole bytes only in groups of eight codes: a file that does not end
    // on a group was not written with this code size, and would decode as noise.
    if ((bits & 1) && st.st_size % bits != 0) {
        ::close(fd);
        Raise(err::InvalidPropertyValue, "The audio file " + path + " is not " + std::to_string(bits) +
                                             "-bit G.72x audio: its size (" + std::to_string(st.st_size) +
                                             " bytes) is not a whole number of " + std::to_string(bits) +
                                             "-byte groups");
    }
    Sink sink(1, o.work, o.maxFrames);
    ToFloat conv(ctx.p->ch_layout, ctx.p->sample_fmt, 8000);
    Frame frame;
    Packet pkt;
    // Whole groups of code words per packet: 4095 bytes hold whole 3- and 5-bit codes.
    constexpr int kChunk = 4095;
    std::vector<std::uint8_t> buf(kChunk + AV_INPUT_BUFFER_PADDING_SIZE);
    std::int64_t pos = 0;
    bool more = true;
    int lastPct = -1;
    while (more) {
        ssize_t r = ::read(fd, buf.data(), kChunk);
        if (r <= 0) break;
        pos += r;
        std::memset(buf.data() + r, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        av_packet_unref(pkt.p);
        if (av_new_packet(pkt.p, static_cast<int>(r)) < 0) break;
        std::memcpy(pkt.p->data, buf.data(), static_cast<std::size_t>(r));
        if (avcodec_send_packet(ctx.p, pkt.p) < 0) continue;
        while (more && avcodec_receive_frame(ctx.p, frame.p) == 0) more = conv.Push(frame.p, sink);
        int pct = st.st_size > 0 ? static_cast<int>(pos * 100 / st.st_size) : 0;
        if (o.progress && pct != lastPct) o.progress(lastPct = pct);
    }
    ::close(fd);
    out.rate = 8000;
    out.channels = 1;
    out.frames = sink.Frames();
    out.blocks = sink.Finish();
    out.codec = codec->name;
    out.codecLongName = codec->long_name ? codec->long_name : codec->name;
    out.bitRate = 8000LL * bits;
    out.bitsPerCodedSample = bits;
    return out;
}

} // namespace

int RawCodeBits(RawKind kind) { return kind == RawKind::G723 ? 3 : 4; }

RawKind RawKindOfPath(const std::string& path) {
    std::string ext = Lower(std::filesystem::path(path).extension().string());
    if (ext == ".pcm" || ext == ".raw") return RawKind::Pcm16;
    if (ext == ".vox") return RawKind::Vox;
    if (ext == ".g721") return RawKind::G721;
    if (ext == ".g723") return RawKind::G723;
    if (ext == ".g726") return RawKind::G726;
    return RawKind::None;
}

DecodedAudio DecodeFile(const std::string& path, const DecodeOptions& o) {
    QuietFfmpeg();
    if (o.raw != RawKind::None && o.raw != RawKind::Pcm16) return DecodeRaw(path, o);
    FormatCtx fmt;
    int e = avformat_open_input(&fmt.p, path.c_str(), nullptr, nullptr);
    if (e < 0) Unsupported(path, AvError(e));
    fmt.p->max_analyze_duration = 5 * AV_TIME_BASE;
    if ((e = avformat_find_stream_info(fmt.p, nullptr)) < 0) Unsupported(path, AvError(e));
    int si = av_find_best_stream(fmt.p, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (si < 0) Unsupported(path, "it holds no audio");
    AVStream* stream = fmt.p->streams[si];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) Unsupported(path, "its audio coding is not supported");
    CodecCtx ctx;
    ctx.p = avcodec_alloc_context3(codec);
    if (avcodec_parameters_to_context(ctx.p, stream->codecpar) < 0) Unsupported(path, "bad stream parameters");
    // Vorbis states its length (the last granule position); the reader's own trim of the end
    // misses the last short block, so the end is cut here to the stated length instead.
    const bool vorbis = codec->id == AV_CODEC_ID_VORBIS && fmt.p->iformat && std::strcmp(fmt.p->iformat->name, "ogg") == 0 &&
                        stream->duration > 0 && stream->duration != AV_NOPTS_VALUE;
    if (vorbis) ctx.p->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    if ((e = avcodec_open2(ctx.p, codec, nullptr)) < 0) Unsupported(path, AvError(e));
    const int channels = ctx.p->ch_layout.nb_channels;
    if (channels <= 0 || channels > kMaxChannels) Unsupported(path, "unsupported channel count");
    if (ctx.p->sample_rate <= 0 || ctx.p->sample_rate > 768000) Unsupported(path, "unsupported sample rate");
    for (unsigned i = 0; i < fmt.p->nb_streams; ++i)
        if (static_cast<int>(i) != si) fmt.p->streams[i]->discard = AVDISCARD_ALL;

    DecodedAudio out;
    out.rate = ctx.p->sample_rate;
    out.channels = channels;
    out.codec = codec->name;
    out.codecLongName = codec->long_name ? codec->long_name : codec->name;
    out.bitRate = ctx.p->bit_rate ? ctx.p->bit_rate : fmt.p->bit_rate;
    out.bitsPerCodedSample = ctx.p->bits_per_coded_sample;
    out.wavTag = static_cast<std::uint16_t>(stream->codecpar->codec_tag);
    out.container = fmt.p->iformat && fmt.p->iformat->name ? fmt.p->iformat->name : "";

    Sink sink(channels, o.work, o.maxFrames);
    std::unique_ptr<ToFloat> conv;
    AVSampleFormat convFmt = AV_SAMPLE_FMT_NONE;
    int convCh = 0;
    Frame frame;
    Packet pkt;
    const std::int64_t size = fmt.p->pb ? avio_size(fmt.p->pb) : -1;
    int lastPct = -1, decodeErrors = 0, firstFrame = 0;
    bool more = true;
    auto drain = [&] {
        int r;
        while (more && (r = avcodec_receive_frame(ctx.p, frame.p)) == 0) {
            if (!firstFrame) firstFrame = frame.p->nb_samples;
            // A stream may change its layout or format part-way; convert each as it comes.
            if (frame.p->ch_layout.nb_channels != channels) {
                more = false;
                break;
            }
            if (!conv || convFmt != frame.p->format || convCh != frame.p->ch_layout.nb_channels) {
                convFmt = static_cast<AVSampleFormat>(frame.p->format);
                convCh = frame.p->ch_layout.nb_channels;
                conv = std::make_unique<ToFloat>(frame.p->ch_layout, convFmt, out.rate);
            }
            int skip = 0;
            if (const AVFrameSideData* sd = vorbis ? av_frame_get_side_data(frame.p, AV_FRAME_DATA_SKIP_SAMPLES) : nullptr;
                sd && sd->size >= 4)
                skip = static_cast<int>(std::min<std::uint32_t>(
                    static_cast<std::uint32_t>(sd->data[0] | sd->data[1] << 8 | sd->data[2] << 16) |
                        static_cast<std::uint32_t>(sd->data[3]) << 24,
                    static_cast<std::uint32_t>(frame.p->nb_samples)));
            more = conv->Push(frame.p, sink, skip);
        }
    };
    while (more) {
        e = av_read_frame(fmt.p, pkt.p);
        if (e < 0) break; // end of file, or a file that breaks off: keep what we have
        if (pkt.p->stream_index == si) {
            if (avcodec_send_packet(ctx.p, pkt.p) < 0) ++decodeErrors;
            drain();
        }
        av_packet_unref(pkt.p);
        if (o.progress && size > 0) {
            int pct = static_cast<int>(std::clamp<std::int64_t>(avio_tell(fmt.p->pb) * 100 / size, 0, 100));
            if (pct != lastPct) o.progress(lastPct = pct);
        }
    }
    if (more) {
        avcodec_send_packet(ctx.p, nullptr);
        drain();
    }
    out.frames = sink.Frames();
    out.blocks = sink.Finish();
    if (out.frames == 0 && decodeErrors > 0) Unsupported(path, "its audio is corrupt");
    if ((codec->id == AV_CODEC_ID_WMAV1 || codec->id == AV_CODEC_ID_WMAV2) && stream->duration > 0 && firstFrame > 0) {
        // An ASF file says how long the stream is, the decoder's first frame (which it
        // gives nothing of) included.
        out.statedFrames = std::max<std::int64_t>(
            0, av_rescale_rnd(stream->duration, static_cast<std::int64_t>(stream->time_base.num) * out.rate, stream->time_base.den,
                              AV_ROUND_DOWN) -
                   firstFrame);
    }
    if (vorbis)
        out.statedFrames = av_rescale_rnd(stream->duration, static_cast<std::int64_t>(stream->time_base.num) * out.rate,
                                          stream->time_base.den, AV_ROUND_NEAR_INF);
    return out;
}

std::int64_t LeadingFrames(const DecodedAudio& d, const std::vector<std::uint8_t>& wavFormat) {
    // Layer 3's synthesis and its overlapped transform.
    constexpr std::int64_t kLayer3DecoderDelay = 529;
    // What the ACM coders, and FFmpeg after them, write whatever the coder's delay.
    constexpr std::uint16_t kPlaceholderDelay = 1393;
    if (d.codec.rfind("mp2", 0) == 0) return kLayer2Delay;
    if (d.codec.rfind("mp3", 0) != 0 || wavFormat.empty()) return 0;
    // MPEGLAYER3WAVEFORMAT: the delay is the last field, at 28.
    const std::uint16_t delay = wavFormat.size() >= 30 ? static_cast<std::uint16_t>(wavFormat[28] | wavFormat[29] << 8) : 0;
    return delay > 0 && delay != kPlaceholderDelay ? delay : kLayer3DecoderDelay;
}

// ---- Encoding

namespace {

const char* MuxerName(Container c) {
    switch (c) {
    case Container::Mp2: return "mp2";
    case Container::Mp3: return "mp3";
    case Container::Ogg: return "ogg";
    case Container::Asf: return "asf";
    default: return nullptr;
    }
}

// The padding an MPEG layer 3 file's LAME tag states, set to what leaves the file exactly as
// long as its audio: the muxer states at most one frame and the decoder's delay, where LAME may
// have flushed more. The tag's check sum is made again as the muxer makes it (over 190 bytes of
// the frame, its own field as zero).
void StateMp3Padding(const std::string& path, std::int64_t frames) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<std::uint8_t> b(1 << 16);
    const ssize_t got = ::pread(fd, b.data(), b.size(), 0);
    const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
    const auto be = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
        return v;
    };
    std::size_t at = 0; // the first frame, behind an ID3v2 tag
    if (n >= 10 && std::memcmp(b.data(), "ID3", 3) == 0)
        at = 10 + (static_cast<std::size_t>(b[6] & 0x7F) << 21 | (b[7] & 0x7F) << 14 | (b[8] & 0x7F) << 7 | (b[9] & 0x7F)) +
             ((b[5] & 0x10) ? 10 : 0);
    std::size_t tag = 0;
    if (at + 192 <= n && b[at] == 0xFF && (b[at + 1] & 0xE0) == 0xE0)
        for (std::size_t x = at + 4; x + 8 <= at + 64 && !tag; ++x)
            if (std::memcmp(&b[x], "Xing", 4) == 0 || std::memcmp(&b[x], "Info", 4) == 0) tag = x;
    if (tag) {
        const std::uint32_t flags = be(tag + 4, 4);
        std::size_t lame = tag + 8;
        const std::int64_t count = (flags & 1) ? be(lame, 4) : -1;
        lame += ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
        const std::int64_t perFrame = ((b[at + 1] >> 3) & 3) == 3 ? 1152 : 576;
        if (count > 0 && lame + 36 <= at + 192) {
            const std::uint32_t v = be(lame + 21, 3);
            const std::int64_t pad = count * perFrame - (v >> 12) - frames;
            if (pad >= 0 && pad <= 0xFFF && pad != (v & 0xFFF)) {
                const std::uint32_t w = (v & 0xFFF000u) | static_cast<std::uint32_t>(pad);
                for (int i = 0; i < 3; ++i) b[lame + 21 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w >> (16 - 8 * i));
                b[lame + 34] = b[lame + 35] = 0;
                std::uint16_t crc = 0;
                for (std::size_t i = at; i < at + 190; ++i) {
                    crc ^= b[i];
                    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
                }
                b[lame + 34] = static_cast<std::uint8_t>(crc >> 8);
                b[lame + 35] = static_cast<std::uint8_t>(crc);
                if (::pwrite(fd, &b[lame + 21], 15, static_cast<off_t>(lame + 21)) != 15) {
                    // Left as the muxer wrote it: longer by the padding, never cut.
                }
            }
        }
    }
    ::close(fd);
}

int ClosestRate(const AVCodec* codec, int want) {
    if (!codec->supported_samplerates) return want;
    int best = 0;
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (best == 0 || std::abs(*r - want) < std::abs(best - want)) best = *r;
    return best ? best : want;
}

} // namespace

EncodeResult Encode(const EncodeSettings& s, int srcRate, int srcChannels, std::int64_t totalFrames,
                    const FrameSource& source, const std::string& path,
                    const std::function<void(const std::uint8_t*, std::size_t)>& writeBytes,
                    const std::function<void(int)>& progress) {
    QuietFfmpeg();
    EncodeResult result;
    const AVCodec* codec = avcodec_find_encoder_by_name(s.encoder.c_str());
    if (!codec) Raise(err::InvalidPropertyValue, "No encoder for this save format (" + s.encoder + ")");
    CodecCtx ctx;
    ctx.p = avcodec_alloc_context3(codec);
    ctx.p->sample_rate = ClosestRate(codec, s.rate);
    av_channel_layout_default(&ctx.p->ch_layout, std::clamp(s.channels, 1, kMaxChannels));
    ctx.p->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    if (s.bitRate > 0) ctx.p->bit_rate = s.bitRate;
    // MPEG coders take a few bit rates only (LAME would pick one without saying which).
    if (codec->id == AV_CODEC_ID_MP2) ctx.p->bit_rate = NearestMpegBitRate(2, ctx.p->sample_rate, ctx.p->bit_rate);
    if (codec->id == AV_CODEC_ID_MP3 && s.variable) {
        // LAME's V0 to V9 give about 245 to 65 kbit/s for stereo at 44.1 kHz, less for less.
        static const int kbits[] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};
        const double asStereo44 = static_cast<double>(ctx.p->bit_rate) / 1000.0 * (2.0 / std::clamp(s.channels, 1, 2)) *
                                  (44100.0 / std::max(ctx.p->sample_rate, 8000));
        int q = 0;
        for (int i = 1; i < 10; ++i)
            if (std::abs(kbits[i] - asStereo44) < std::abs(kbits[q] - asStereo44)) q = i;
        ctx.p->flags |= AV_CODEC_FLAG_QSCALE;
        ctx.p->global_quality = q * FF_QP2LAMBDA;
    } else if (codec->id == AV_CODEC_ID_MP3) {
        ctx.p->bit_rate = NearestMpegBitRate(3, ctx.p->sample_rate, ctx.p->bit_rate);
    }
    if (s.codeSize > 0) ctx.p->bit_rate = static_cast<std::int64_t>(s.codeSize) * ctx.p->sample_rate;
    ctx.p->time_base = AVRational{1, ctx.p->sample_rate};

    FormatCtx fmt;
    AVStream* stream = nullptr;
    if (const char* mux = MuxerName(s.container)) {
        if (avformat_alloc_output_context2(&fmt.p, nullptr, mux, path.c_str()) < 0 || !fmt.p)
            Raise(err::InvalidPropertyValue, std::string("No writer for ") + mux);
        fmt.output = true;
        if (fmt.p->oformat->flags & AVFMT_GLOBALHEADER) ctx.p->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (s.blockAlign >= 32 && s.blockAlign <= 8192) {
        // The coders take blocks of a power of two bytes (the Windows choice at 192 kHz mono,
        // 4,352, is not): the largest one within the block asked for.
        int block = 32;
        while (block * 2 <= s.blockAlign) block *= 2;
        av_opt_set_int(ctx.p->priv_data, "block_size", block, 0);
    }
    int e = avcodec_open2(ctx.p, codec, nullptr);
    if (e < 0 && s.encoder == "libvorbis" && ctx.p->bit_rate > 0) {
        // A bit rate the coder cannot reach at this rate and channel count: its quality mode.
        // (A failed open clears the context, so it is set up again from the settings.)
        const int flags = ctx.p->flags;
        AVCodecContext* again = avcodec_alloc_context3(codec);
        again->sample_rate = ClosestRate(codec, s.rate);
        av_channel_layout_default(&again->ch_layout, std::clamp(s.channels, 1, kMaxChannels));
        again->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        again->time_base = AVRational{1, again->sample_rate};
        again->flags = flags | AV_CODEC_FLAG_QSCALE;
        again->global_quality = 4 * FF_QP2LAMBDA;
        avcodec_free_context(&ctx.p);
        ctx.p = again;
        e = avcodec_open2(ctx.p, codec, nullptr);
    }
    if (e < 0) Raise(err::InvalidPropertyValue, "The save format cannot be used for this audio: " + AvError(e));
    result.rate = ctx.p->sample_rate;
    result.channels = ctx.p->ch_layout.nb_channels;
    result.bits = ctx.p->bits_per_coded_sample;
    result.bitRate = ctx.p->bit_rate;
    if (fmt.p) {
        stream = avformat_new_stream(fmt.p, nullptr);
        avcodec_parameters_from_context(stream->codecpar, ctx.p);
        stream->time_base = ctx.p->time_base;
        if ((e = avio_open(&fmt.p->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
            Raise(err::PathFileAccess, "Cannot write " + path + ": " + AvError(e));
        if ((e = avformat_write_header(fmt.p, nullptr)) < 0)
            Raise(err::InvalidPropertyValue, "Cannot write the file header: " + AvError(e));
    }
    if (s.container == Container::Wav) {
        // The format record as the WAV readers expect it for this coder.
        const int ch = ctx.p->ch_layout.nb_channels;
        std::vector<std::uint8_t>& f = result.wavFormat;
        PutU16(f, s.wavTag);
        PutU16(f, static_cast<std::uint16_t>(ch));
        PutU32(f, static_cast<std::uint32_t>(ctx.p->sample_rate));
        std::uint32_t avg = ctx.p->frame_size > 0 && ctx.p->block_align > 0
                                ? static_cast<std::uint32_t>(static_cast<std::int64_t>(ctx.p->sample_rate) *
                                                             ctx.p->block_align / ctx.p->frame_size)
                                : static_cast<std::uint32_t>(ctx.p->bit_rate / 8);
        PutU32(f, avg);
        // G.726's odd code sizes fill whole bytes in groups of eight codes: one group is the block.
        const int align = s.wavTag == kTagG726 ? ((s.codeSize & 1) ? s.codeSize : 1)
                          : ctx.p->block_align > 0 ? ctx.p->block_align
                                                   : ch;
        PutU16(f, static_cast<std::uint16_t>(align));
        PutU16(f, static_cast<std::uint16_t>(ctx.p->bits_per_coded_sample > 0 ? ctx.p->bits_per_coded_sample : 8));
        if (s.wavTag == kTagImaAdpcm) {
            PutU16(f, 2);
            PutU16(f, static_cast<std::uint16_t>(ctx.p->frame_size));
        } else if (s.wavTag == kTagMpeg || s.wavTag == kTagMp3) {
            // MPEG frames: the record names the stream, and the block is one byte.
            f.resize(8);
            PutU32(f, static_cast<std::uint32_t>(ctx.p->bit_rate / 8));
            PutU16(f, 1);
            PutU16(f, 0);
            if (s.wavTag == kTagMpeg) {
                PutU16(f, 22);
                PutU16(f, 2);                                                  // layer 2
                PutU32(f, static_cast<std::uint32_t>(ctx.p->bit_rate));
                PutU16(f, static_cast<std::uint16_t>(ch == 1 ? 8 : 1));        // single channel or stereo
                PutU16(f, 0);                                                  // mode extension
                PutU16(f, 1);                                                  // no emphasis
                PutU16(f, static_cast<std::uint16_t>(ctx.p->sample_rate >= 32000 ? 0x10 : 0)); // MPEG-1
                PutU32(f, 0);
                PutU32(f, 0);
            } else {
                PutU16(f, 12);
                PutU16(f, 1);                                                  // MPEG
                PutU32(f, 2);                                                  // no padding flag
                PutU16(f, static_cast<std::uint16_t>(ctx.p->sample_rate >= 32000 ? 144 * ctx.p->bit_rate / ctx.p->sample_rate
                                                                                  : 72 * ctx.p->bit_rate / ctx.p->sample_rate));
                PutU16(f, 1);
                PutU16(f, static_cast<std::uint16_t>(std::max(0, ctx.p->initial_padding)));
            }
        } else if (ctx.p->extradata_size > 0) {
            PutU16(f, static_cast<std::uint16_t>(ctx.p->extradata_size));
            f.insert(f.end(), ctx.p->extradata, ctx.p->extradata + ctx.p->extradata_size);
        } else {
            PutU16(f, 0);
        }
        if (!source) return result; // only the format record was asked for
    }

    // Source planar float -> the coder's rate, layout and sample format.
    Swr swr;
    {
        AVChannelLayout in{};
        av_channel_layout_default(&in, srcChannels);
        e = swr_alloc_set_opts2(&swr.p, &ctx.p->ch_layout, ctx.p->sample_fmt, ctx.p->sample_rate, &in,
                                AV_SAMPLE_FMT_FLTP, srcRate, 0, nullptr);
        if (e >= 0 && srcChannels == 1 && ctx.p->ch_layout.nb_channels == 2) {
            // A mono source plays at the same level on both sides.
            std::vector<double> matrix = {1.0, 1.0};
            swr_set_matrix(swr.p, matrix.data(), 1);
        }
        if (e >= 0) e = swr_init(swr.p);
        av_channel_layout_uninit(&in);
        if (e < 0) Raise(err::InvalidPropertyValue, "The audio cannot be converted for this format: " + AvError(e));
    }
    Fifo fifo;
    fifo.p = av_audio_fifo_alloc(ctx.p->sample_fmt, ctx.p->ch_layout.nb_channels, 1 << 16);
    const int frameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || ctx.p->frame_size <= 0
                              ? 4096
                              : ctx.p->frame_size;
    auto queueSilence = [&](std::int64_t count) {
        constexpr int kStep = 4096;
        std::uint8_t** silence = nullptr;
        if (count <= 0 ||
            av_samples_alloc_array_and_samples(&silence, nullptr, ctx.p->ch_layout.nb_channels, kStep, ctx.p->sample_fmt, 0) < 0)
            return;
        av_samples_set_silence(silence, 0, kStep, ctx.p->ch_layout.nb_channels, ctx.p->sample_fmt);
        while (count > 0) {
            const int k = static_cast<int>(std::min<std::int64_t>(count, kStep));
            av_audio_fifo_write(fifo.p, reinterpret_cast<void**>(silence), k);
            count -= k;
        }
        av_freep(&silence[0]);
        av_freep(&silence);
    };
    const bool wma = codec->id == AV_CODEC_ID_WMAV1 || codec->id == AV_CODEC_ID_WMAV2;
    std::int64_t leadIn = 0;
    if (wma) {
        // The WMA decoders drop the coder's first frame: lead in with that much silence so
        // the audio does not lose its start.
        leadIn = ctx.p->initial_padding > 0 ? ctx.p->initial_padding : ctx.p->frame_size;
        queueSilence(leadIn);
    }
    // Exactly the source's length at the coder's rate (the converter's tail is not audio);
    // coders whose codes share bytes get whole bytes, padded with silence.
    const std::int64_t outTotal = totalFrames >= 0 ? (totalFrames * ctx.p->sample_rate + srcRate / 2) / srcRate : -1;
    std::int64_t padTo = outTotal;
    if (s.codeSize > 0 && outTotal > 0) {
        const int group = 8 / std::gcd(s.codeSize, 8);
        padTo = (outTotal + group - 1) / group * group;
    }
    if (codec->id == AV_CODEC_ID_MP2 && outTotal > 0) {
        // The load drops the filters' delay from the start: as much silence after the audio
        // keeps its end. A stream of one frame is not taken for MPEG audio by the readers.
        padTo = outTotal + kLayer2Delay;
        if (s.container == Container::Mp2) padTo = std::max<std::int64_t>(padTo, 2 * kLayer2Frame);
    }
    // The WMA coders overlap each frame with the next: a frame of silence after the audio
    // completes its last one. The file's stated length cuts it off again.
    if (wma && outTotal > 0) padTo = outTotal + frameSize;
    std::int64_t queued = 0;
    Frame frame;
    Packet pkt;
    std::int64_t pts = 0, codedBytes = 0;
    // An ASF file's length is where its last packet ends: the packet is held back until the
    // end, which then says where the audio ends rather than its padded frame.
    Packet held;
    bool holding = false;
    std::int64_t lastMuxed = -1; // the time of the last packet written
    auto mux = [&](AVPacket* p) {
        lastMuxed = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        if ((e = av_interleaved_write_frame(fmt.p, p)) < 0) Raise(err::DiskFull, "Cannot write " + path + ": " + AvError(e));
    };
    auto receive = [&] {
        while ((e = avcodec_receive_packet(ctx.p, pkt.p)) == 0) {
            codedBytes += pkt.p->size;
            if (fmt.p) {
                if (wma && ctx.p->initial_padding > 0) {
                    // On the file's clock the lead-in starts at 0, as the end below counts
                    // (the muxer would move a negative start by whole milliseconds).
                    if (pkt.p->pts != AV_NOPTS_VALUE) pkt.p->pts += ctx.p->initial_padding;
                    if (pkt.p->dts != AV_NOPTS_VALUE) pkt.p->dts += ctx.p->initial_padding;
                }
                const std::int64_t pts0 = pkt.p->pts; // in samples
                av_packet_rescale_ts(pkt.p, ctx.p->time_base, stream->time_base);
                pkt.p->stream_index = stream->index;
                if (wma && outTotal > 0 && pkt.p->pts != AV_NOPTS_VALUE) {
                    // Dated no later than it starts, so that its end can be the audio's.
                    const std::int64_t unit = static_cast<std::int64_t>(ctx.p->sample_rate) * stream->time_base.num;
                    pkt.p->pts = pkt.p->dts = av_rescale_rnd(pts0, stream->time_base.den, unit, AV_ROUND_DOWN);
                    // The file's length is where its packets end, the furthest one: none may
                    // end past the audio (the last one is dated at the end below).
                    const std::int64_t end = av_rescale_rnd(leadIn + outTotal, stream->time_base.den,
                                                            static_cast<std::int64_t>(ctx.p->sample_rate) * stream->time_base.num,
                                                            AV_ROUND_UP);
                    if (pkt.p->pts < end && pkt.p->duration > end - pkt.p->pts) pkt.p->duration = end - pkt.p->pts;
                }
                if (wma) {
                    if (holding) mux(held.p);
                    std::swap(held.p, pkt.p); // the muxer left the written one blank
                    holding = true;
                    continue;
                }
                mux(pkt.p);
            } else {
                writeBytes(pkt.p->data, static_cast<std::size_t>(pkt.p->size));
            }
            av_packet_unref(pkt.p);
        }
    };
    auto sendFrames = [&](bool final) {
        while (av_audio_fifo_size(fifo.p) >= frameSize || (final && av_audio_fifo_size(fifo.p) > 0)) {
            int n = std::min(frameSize, av_audio_fifo_size(fifo.p));
            av_frame_unref(frame.p);
            frame.p->nb_samples = (ctx.p->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
                                   !(codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
                                      ? frameSize
                                      : n;
            frame.p->format = ctx.p->sample_fmt;
            av_channel_layout_copy(&frame.p->ch_layout, &ctx.p->ch_layout);
            frame.p->sample_rate = ctx.p->sample_rate;
            if (av_frame_get_buffer(frame.p, 0) < 0) Raise(err::OutOfMemory);
            av_samples_set_silence(frame.p->extended_data, 0, frame.p->nb_samples, ctx.p->ch_layout.nb_channels,
                                   ctx.p->sample_fmt);
            av_audio_fifo_read(fifo.p, reinterpret_cast<void**>(frame.p->extended_data), n);
            frame.p->pts = pts;
            pts += frame.p->nb_samples;
            result.frames += n;
            if (avcodec_send_frame(ctx.p, frame.p) < 0) Raise(err::InvalidPropertyValue, "The encoder failed");
            receive();
        }
    };
    std::vector<std::vector<float>> planes;
    std::vector<const std::uint8_t*> ins(static_cast<std::size_t>(srcChannels));
    std::vector<std::uint8_t*> outs(static_cast<std::size_t>(ctx.p->ch_layout.nb_channels));
    std::int64_t done = 0;
    int lastPct = -1;
    // The converter's output a room at a time, however many frames one source frame gives.
    constexpr int kRoom = 1 << 16;
    std::uint8_t** conv = nullptr;
    if (av_samples_alloc_array_and_samples(&conv, nullptr, ctx.p->ch_layout.nb_channels, kRoom, ctx.p->sample_fmt, 0) < 0)
        Raise(err::OutOfMemory);
    // Converts n frames (none: what the converter still holds; no input: its end).
    auto convert = [&](const std::uint8_t** in, int n) {
        for (int got = swr_convert(swr.p, conv, kRoom, in, n);; got = swr_convert(swr.p, conv, kRoom, in, 0)) {
            const int full = got;
            if (outTotal >= 0) got = static_cast<int>(std::min<std::int64_t>(got, outTotal - queued));
            if (got > 0) {
                av_audio_fifo_write(fifo.p, reinterpret_cast<void**>(conv), got);
                queued += got;
            }
            if (full < kRoom || got <= 0) break;
        }
    };
    struct ConvFree {
        std::uint8_t*** c;
        ~ConvFree() {
            if (*c) {
                av_freep(&(*c)[0]);
                av_freep(c);
            }
        }
    } convFree{&conv};
    // Source steps that give about 64 Ki frames at the coder's rate, whatever the ratio.
    const std::int64_t srcStep =
        std::clamp<std::int64_t>((std::int64_t{1} << 16) * srcRate / std::max(ctx.p->sample_rate, 1), 1, 1 << 16);
    for (;;) {
        std::int64_t n = source(planes, srcStep);
        if (n <= 0) break;
        for (int c = 0; c < srcChannels; ++c)
            ins[static_cast<std::size_t>(c)] = reinterpret_cast<const std::uint8_t*>(planes[static_cast<std::size_t>(c)].data());
        convert(ins.data(), static_cast<int>(n));
        sendFrames(false);
        done += n;
        if (progress && totalFrames > 0) {
            int pct = static_cast<int>(std::min<std::int64_t>(100, done * 100 / totalFrames));
            if (pct != lastPct) progress(lastPct = pct);
        }
    }
    if (outTotal > queued && srcRate != ctx.p->sample_rate) {
        // The converter gives nothing at all of audio shorter than its filter when only
        // flushed: the silence after the audio brings it out.
        const std::vector<std::vector<float>> zeros(static_cast<std::size_t>(srcChannels),
                                                    std::vector<float>(static_cast<std::size_t>(srcStep), 0.0f));
        for (int c = 0; c < srcChannels; ++c)
            ins[static_cast<std::size_t>(c)] = reinterpret_cast<const std::uint8_t*>(zeros[static_cast<std::size_t>(c)].data());
        const std::int64_t filter = 1024 + 64 * (srcRate / ctx.p->sample_rate + 1);
        for (std::int64_t fed = 0; queued < outTotal && fed < filter; fed += srcStep) {
            convert(ins.data(), static_cast<int>(srcStep));
            sendFrames(false);
        }
    }
    convert(nullptr, 0);
    if (padTo > queued) queueSilence(padTo - queued);
    sendFrames(true);
    avcodec_send_frame(ctx.p, nullptr);
    receive();
    if (holding) {
        // Counted up to the container's unit, so that a reader that counts it down finds all
        // the audio, and the same length again after another save.
        const std::int64_t end = av_rescale_rnd(leadIn + queued, stream->time_base.den,
                                                static_cast<std::int64_t>(ctx.p->sample_rate) * stream->time_base.num, AV_ROUND_UP);
        if (end > held.p->pts) {
            held.p->duration = end - held.p->pts;
        } else if (end > 0) {
            // The last packet holds only the silence that completes the audio's last frame: it
            // is dated back to end where the audio does (a muxer takes no packet without a
            // duration, and none dated before the one ahead of it).
            held.p->pts = held.p->dts = std::max(lastMuxed + 1, end - 1);
            held.p->duration = std::max<std::int64_t>(1, end - held.p->pts);
        }
        mux(held.p);
    }
    if (fmt.p) {
        if ((e = av_write_trailer(fmt.p)) < 0) Raise(err::DiskFull, "Cannot finish " + path + ": " + AvError(e));
        // Buffered bytes reach the file only here: a full disk shows now or never.
        avio_flush(fmt.p->pb);
        const int ioError = fmt.p->pb->error;
        if ((e = avio_closep(&fmt.p->pb)) < 0 || ioError < 0)
            Raise(err::DiskFull, "Cannot write " + path + ": " + AvError(ioError < 0 ? ioError : e));
        if (s.container == Container::Mp3 && outTotal > 0) StateMp3Padding(path, outTotal);
    }
    (void)outs;
    if (s.variable && result.frames > 0) result.bitRate = codedBytes * 8 * ctx.p->sample_rate / result.frames;
    return result;
}

bool MpegFileIsVariable(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> head(128 * 1024);
    const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
    ::close(fd);
    if (n <= 0) return false;
    const std::string_view text(head.data(), static_cast<std::size_t>(n));
    return text.find("Xing") != std::string_view::npos || text.find("VBRI") != std::string_view::npos;
}

std::int64_t NearestMpegBitRate(int layer, int rate, std::int64_t bitRate) {
    // kbit/s of MPEG-1 (32 kHz and up) and of MPEG-2's lower rates.
    static const int l2[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const int l3[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int lsf[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const int* t = rate < 32000 ? lsf : layer == 2 ? l2 : l3;
    // MPEG 2.5 (below 16 kHz) goes up to 64 kbit/s.
    const int n = layer == 3 && rate < 16000 ? 8 : 14;
    std::int64_t best = t[0];
    for (int i = 0; i < n; ++i)
        if (std::abs(t[i] * 1000LL - bitRate) < std::abs(best * 1000 - bitRate)) best = t[i];
    return best * 1000;
}

std::vector<TrackPtr> Resample(const std::vector<TrackPtr>& in, int inRate, int outRate, const std::shared_ptr<WorkFile>& work) {
    const int ch = static_cast<int>(in.size());
    if (ch == 0 || inRate == outRate) return in;
    const std::int64_t n = in[0]->Length();
    Swr swr;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, ch);
    int e = swr_alloc_set_opts2(&swr.p, &layout, AV_SAMPLE_FMT_FLTP, outRate, &layout, AV_SAMPLE_FMT_FLTP, inRate, 0, nullptr);
    if (e >= 0) e = swr_init(swr.p);
    av_channel_layout_uninit(&layout);
    if (e < 0)
        Raise(err::InvalidPropertyValue, "Audio at " + std::to_string(inRate) + " Hz cannot be converted to " +
                                             std::to_string(outRate) + " Hz: " + AvError(e));
    const std::int64_t want = av_rescale_rnd(n, outRate, inRate, AV_ROUND_NEAR_INF);
    // Fed in steps that give about a room of frames each and emptied a room at a time: the
    // buffers cost the same at any ratio, and the audio itself goes to the work file.
    constexpr int kRoom = 1 << 16;
    const std::int64_t step = std::clamp<std::int64_t>(std::int64_t{kRoom} * inRate / outRate, 1, kRoom);
    std::vector<std::vector<float>> inBuf(static_cast<std::size_t>(ch), std::vector<float>(static_cast<std::size_t>(step)));
    std::vector<std::vector<float>> outBuf(static_cast<std::size_t>(ch), std::vector<float>(kRoom));
    std::vector<const std::uint8_t*> ins(static_cast<std::size_t>(ch));
    std::vector<std::uint8_t*> outs(static_cast<std::size_t>(ch));
    for (std::size_t c = 0; c < inBuf.size(); ++c) {
        ins[c] = reinterpret_cast<const std::uint8_t*>(inBuf[c].data());
        outs[c] = reinterpret_cast<std::uint8_t*>(outBuf[c].data());
    }
    std::vector<BlockWriter> writers;
    for (int c = 0; c < ch; ++c) writers.emplace_back(work);
    std::int64_t got = 0;
    // Converts k frames of inBuf and writes what comes out, up to the length wanted, a room
    // at a time (a call without frames gives what the converter still holds).
    auto convert = [&](std::int64_t k) {
        for (int r = swr_convert(swr.p, outs.data(), kRoom, ins.data(), static_cast<int>(k)); r > 0 && got < want;
             r = r == kRoom ? swr_convert(swr.p, outs.data(), kRoom, ins.data(), 0) : 0) {
            const std::int64_t take = std::min<std::int64_t>(r, want - got);
            for (std::size_t c = 0; c < writers.size(); ++c) writers[c].Write(outBuf[c].data(), take);
            got += take;
        }
    };
    for (std::int64_t pos = 0; pos < n; pos += step) {
        const std::int64_t k = std::min(step, n - pos);
        for (std::size_t c = 0; c < inBuf.size(); ++c) in[c]->Read(pos, k, inBuf[c].data());
        convert(k);
    }
    // The converter holds back the end for its filter, and gives nothing at all of audio
    // shorter than the filter when only flushed: the silence after the audio brings it out.
    for (auto& b : inBuf) std::fill(b.begin(), b.end(), 0.0f);
    const std::int64_t filter = 1024 + 64 * (inRate / outRate + 1);
    for (std::int64_t fed = 0; got < want && fed < filter; fed += step) convert(step);
    for (; got < want; got += std::min<std::int64_t>(step, want - got))
        for (std::size_t c = 0; c < writers.size(); ++c) writers[c].Write(inBuf[c].data(), std::min<std::int64_t>(step, want - got));
    std::vector<TrackPtr> out;
    for (auto& w : writers) out.push_back(Track::FromBlocks(w.Finish()));
    return out;
}

} // namespace platform::audio

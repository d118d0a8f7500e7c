// Layouts other programs and damaged disks leave, read by every reader of ours beside
// libsndfile: the audio each of ours finds is the same, and libsndfile's where it reads one;
// a cart or bext chunk the RIFF size leaves out is read, and kept through a save of the details.
#include "rozuzezer/core/cHardDiskItem.h"

#include "platform/audio/WavFile.h"
#include "platform/mmio/Mmio.h"
#include "rozuzezer/core/MultimediaAPI.h"
#include "rozuzezer/core/WavFixture.h"
#include "rozuzezer/core/WavPeers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace rozuzezer;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fx = wavfixture;
namespace mmio = platform::mmio;

namespace {

using wavpeers::BextInfo;
using wavpeers::CartInfo;
using wavpeers::Text;

void Le32At(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::string Le64(std::uint64_t v) {
    std::string s;
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}
std::string Header(const std::string& id, std::uint32_t size) {
    std::string s = id;
    fx::Le32(s, size);
    return s;
}

// The audio bytes libsndfile gives (16-bit PCM, so the bytes are the samples'); nullopt
// when it does not open the file.
std::optional<std::string> LibsndfileAudio(const std::string& path) {
    const auto s = wavpeers::LibsndfileSamples(path);
    if (!s) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(s->pcm.data()), static_cast<std::size_t>(s->read * s->channels) * 2);
}

// The audio as each of our readers finds it: the walker's place, the editor's reader and
// the item reader's size must agree.
std::string OurAudio(const std::string& path, bool wav) {
    const std::string bytes = ReadFile(path);
    auto f = mmio::File::Open(path, mmio::OpenMode::Read);
    EXPECT_TRUE(f);
    if (!f) return {};
    const mmio::Layout& l = f->Walk();
    EXPECT_TRUE(l.Data());
    if (!l.Data()) return {};
    const std::uint64_t from = l.Data()->DataOffset(), to = std::min<std::uint64_t>(l.Data()->End(), bytes.size());
    if (wav) {
        const auto info = platform::audio::ReadWavInfo(*f);
        EXPECT_TRUE(info);
        if (info) {
            EXPECT_EQ(static_cast<std::uint64_t>(info->dataOffset), from);
            EXPECT_EQ(static_cast<std::uint64_t>(info->dataSize), to - from);
        }
    }
    WaveFormatRecord format;
    std::uint64_t size = 0;
    EXPECT_EQ(ReadWaveFormat(path, format, size), 0);
    EXPECT_EQ(size, to - from);
    return bytes.substr(from, to - from);
}

std::string Rf64(const std::string& body, std::uint64_t dataSize) {
    std::string s = "RF64";
    fx::Le32(s, 0xFFFFFFFFu);
    s += "WAVE" + Header("ds64", 28) + Le64(body.size() + 4 + 36) + Le64(dataSize) + Le64(dataSize / 4);
    fx::Le32(s, 0);
    return s + body;
}

struct Shape {
    const char* name;
    std::string bytes;
    bool wav;      // the editor's reader takes it (a RIFF form)
    bool sure;     // the walker tells the layout for sure: a record may be obeyed on it
    std::size_t audio; // the audio's length
    bool named = false; // named at open: other programs read it otherwise, no details save
    bool saves = true;  // a details save goes through (not behind audio that runs to the end)
};

class WavLayout : public ::testing::TestWithParam<Shape> {};

TEST_P(WavLayout, EveryReaderFindsTheAudioLibsndfileFinds) {
    const Shape& s = GetParam();
    TempDir dir;
    const std::string path = dir / "a.wav";
    WriteFile(path, s.bytes);
    const std::string ours = OurAudio(path, s.wav);
    EXPECT_EQ(ours.size(), s.audio);
    if (const auto theirs = LibsndfileAudio(path)) {
        EXPECT_TRUE(*theirs == ours) << "libsndfile " << theirs->size() << " bytes, ours " << ours.size();
    }
    auto f = mmio::File::Open(path, mmio::OpenMode::Read);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FindAudio().wave, s.sure) << f->Walk().doubt;
    if (!s.wav) return;
    const std::string fault = CartChunkFault(path);
    EXPECT_EQ(!fault.empty(), s.named || !s.sure) << fault;
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    it.ItemTitle = "Title";
    EXPECT_EQ(it.SaveToWAVFile(path, 3), s.sure && !s.named && s.saves) << LastChunkWriteError();
    EXPECT_EQ(OurAudio(path, s.wav), ours);
    if (const auto theirs = LibsndfileAudio(path)) {
        EXPECT_TRUE(*theirs == ours);
    }
}

const std::string kFmt = fx::Fmt(2, 44100, 16);
const std::string kAudio = fx::Audio(4000, 3);
const std::string kOther = fx::Audio(40, 5);

INSTANTIATE_TEST_SUITE_P(
    Cases, WavLayout,
    ::testing::Values(
        Shape{"plain", fx::Build({{"fmt ", kFmt}, {"data", kAudio}}), true, true, 4000},
        Shape{"odd_list_without_its_pad", fx::Build({{"LIST", "INFOx", false}, {"fmt ", kFmt}, {"data", kAudio}}),
              true, true, 4000},
        Shape{"odd_chunk_without_its_pad_before_the_audio",
              fx::Build({{"fmt ", kFmt}, {"LIST", "INFOx", false}, {"data", kAudio}}), true, true, 4000},
        Shape{"odd_list_with_its_pad", fx::Build({{"LIST", "INFOx"}, {"fmt ", kFmt}, {"data", kAudio}}), true, true,
              4000},
        Shape{"empty_data_first", fx::Build({{"fmt ", kFmt}, {"data", ""}, {"LIST", "INFO"}, {"data", kAudio}}), true,
              true, 4000},
        Shape{"riff_size_ends_in_the_audio", fx::Build({{"fmt ", kFmt}, {"data", kAudio}}, 100), true, true, 4000},
        Shape{"data_size_unknown", fx::Build({{"fmt ", kFmt}, {"data", kAudio, true, 0xFFFFFFFF}}), true, true, 4000, false,
              false},
        // A ds64 chunk in a plain RIFF form is not obeyed: the audio runs to the end of the file.
        Shape{"ds64_in_riff", fx::Build({{"ds64", Le64(0) + Le64(400) + Le64(100) + std::string(4, '\0')},
                                         {"fmt ", kFmt},
                                         {"data", kAudio, true, 0xFFFFFFFF}}),
              true, true, 4000, false, false},
        Shape{"rf64", Rf64(Header("fmt ", 16) + kFmt + Header("data", 0xFFFFFFFF) + kAudio + Header("LIST", 4) + "INFO", 4000),
              false, true, 4000},
        // Readers differ on which of two recordings is the audio: no details save is made on it.
        Shape{"two_data_chunks", fx::Build({{"fmt ", kFmt}, {"data", kAudio}, {"data", kOther}}), true, true, 4000,
              true},
        Shape{"cart_among_bytes_that_are_no_chunks",
              fx::WithRest({{"fmt ", kFmt}, {"data", kAudio}}, Header("cart", 4) + "cart" + "TAG" + std::string(125, '\1'),
                           false),
              true, true, 4000, true}),
    [](const auto& i) { return std::string(i.param.name); });

// A recording past 4 GiB whose writer kept the low 32 bits of the data size: every reader
// takes all of it (a sparse file; nothing of it is read).
TEST(WavLayoutTest, AWrappedDataSizeRunsOnAsFarAsTheFileGoes) {
    TempDir dir;
    const std::string path = dir / "big.wav";
    const std::uint64_t audio = (std::uint64_t{1} << 32) + 1000;
    std::string head = fx::Build({{"fmt ", kFmt}, {"data", "", true, static_cast<std::int64_t>(audio & 0xFFFFFFFF)}});
    Le32At(head, 4, 0xFFFFFFFFu);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(head.size() + audio)), 0);
    ::close(fd);
    auto f = mmio::File::Open(path, mmio::OpenMode::Read);
    ASSERT_TRUE(f);
    const mmio::AudioPlace place = f->FindAudio();
    EXPECT_TRUE(place.wave);
    EXPECT_EQ(place.dataTo, f->Size());
    const auto info = platform::audio::ReadWavInfo(*f);
    ASSERT_TRUE(info);
    EXPECT_EQ(static_cast<std::uint64_t>(info->dataSize), audio);
    WaveFormatRecord format;
    std::uint64_t size = 0;
    ASSERT_EQ(ReadWaveFormat(path, format, size), 0);
    EXPECT_EQ(size, audio);
}

// Behind an odd chunk in front of the audio, a printable pad byte where both places read as
// chunks: the layout is in doubt, named at open, and nothing is written on it.
TEST(WavLayoutTest, APadByteInDoubtInFrontOfTheAudioLeavesTheFileAsItIs) {
    TempDir dir;
    const std::string path = dir / "a.wav";
    std::string audio = fx::Audio(200);
    audio.replace(75, 4, "ABCD"); // where the reading without the pad goes on
    std::string bytes = fx::Build({{"fmt ", kFmt}, {"odd ", "abc", false}}) + "X" + Header("LIST", 0) +
                        Header("data", 200) + audio;
    Le32At(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
    WriteFile(path, bytes);
    auto f = mmio::File::Open(path, mmio::OpenMode::Read);
    ASSERT_TRUE(f);
    EXPECT_NE(f->Walk().doubt.find("pad byte"), std::string::npos) << f->Walk().doubt;
    EXPECT_FALSE(f->FindAudio().wave);
    EXPECT_NE(CartChunkFault(path).find("cannot be told apart"), std::string::npos) << CartChunkFault(path);
    cHardDiskItem it;
    it.ItemTitle = "Title";
    EXPECT_FALSE(it.SaveToWAVFile(path, 3));
    EXPECT_EQ(ReadFile(path), bytes);
}

// ---- cart and bext chunks the RIFF size leaves out

void FillItem(cHardDiskItem& it) {
    it.ItemTitle = "Old title";
    it.SetArtistName(1, "Old artist");
    it.Notes = std::string(300, 'n');
    it.SetDescription(1, "Old description");
    it.Originator = "Old originator";
}

struct Heard {
    std::string title, artist, description, originator;
};

Heard LibsndfileDetails(const std::string& path) {
    Heard h;
    if (const auto cart = wavpeers::LibsndfileChunk<CartInfo>(path, SFC_GET_CART_INFO)) {
        h.title = Text(cart->title);
        h.artist = Text(cart->artist);
    }
    if (const auto bext = wavpeers::LibsndfileChunk<BextInfo>(path, SFC_GET_BROADCAST_INFO)) {
        h.description = Text(bext->description);
        h.originator = Text(bext->originator);
    }
    return h;
}

struct Cut {
    const char* name;
    const char* chunk; // the chunk the RIFF end cuts
    std::int64_t into; // where in it the RIFF size ends: from its header; < 0 from its end
};

class WavRiffEndCuts : public ::testing::TestWithParam<Cut> {};

TEST_P(WavRiffEndCuts, TheChunkIsReadAndKeptThroughADetailsSave) {
    const Cut& c = GetParam();
    TempDir dir;
    const std::string path = dir / "a.wav";
    WriteFile(path, fx::Simple());
    {
        cHardDiskItem it;
        FillItem(it);
        ASSERT_TRUE(it.SaveToWAVFile(path, 3)) << LastChunkWriteError();
    }
    std::string bytes = ReadFile(path);
    std::size_t at = 0;
    for (const auto& ck : fx::Chunks(bytes))
        if (ck.id == c.chunk) at = ck.offset;
    ASSERT_GT(at, 0u);
    const std::uint32_t size = fx::Get32(bytes, at + 4);
    const std::int64_t end = static_cast<std::int64_t>(at) + (c.into >= 0 ? c.into : 8 + size + c.into);
    Le32At(bytes, 4, static_cast<std::uint32_t>(end - 8));
    WriteFile(path, bytes);
    const std::optional<std::string> audio = LibsndfileAudio(path);
    ASSERT_TRUE(audio);
    const Heard before = LibsndfileDetails(path);
    EXPECT_EQ(before.title, "Old title");
    EXPECT_EQ(before.description, "Old description");

    // Read whole, nothing named at open, and a save of one field keeps the others.
    EXPECT_EQ(CartChunkFault(path), "");
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    EXPECT_EQ(it.ItemTitle, "Old title");
    EXPECT_EQ(it.ArtistName(1), "Old artist");
    EXPECT_EQ(it.Notes, std::string(300, 'n'));
    EXPECT_EQ(it.Description(1), "Old description");
    EXPECT_EQ(it.Originator, "Old originator");
    it.ItemTitle = "New title";
    ASSERT_TRUE(it.SaveToWAVFile(path, 3)) << LastChunkWriteError();

    const Heard after = LibsndfileDetails(path);
    EXPECT_EQ(after.title, "New title");
    EXPECT_EQ(after.artist, "Old artist");
    EXPECT_EQ(after.description, "Old description");
    EXPECT_EQ(after.originator, "Old originator");
    EXPECT_EQ(LibsndfileAudio(path), audio);
    cHardDiskItem back;
    ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
    EXPECT_EQ(back.ItemTitle, "New title");
    EXPECT_EQ(back.ArtistName(1), "Old artist");
    EXPECT_EQ(back.Notes, std::string(300, 'n'));
    EXPECT_EQ(back.Originator, "Old originator");
}

INSTANTIATE_TEST_SUITE_P(Cases, WavRiffEndCuts,
                         ::testing::Values(Cut{"cart_at_its_header", "cart", 0}, Cut{"cart_8_bytes_in", "cart", 8},
                                           Cut{"cart_in_its_fixed_part", "cart", 8 + 100},
                                           Cut{"cart_in_its_tag_text", "cart", -10}, Cut{"bext_at_its_header", "bext", 0},
                                           Cut{"bext_8_bytes_in", "bext", 8}, Cut{"bext_in_its_fixed_part", "bext", 8 + 300},
                                           Cut{"bext_at_its_last_byte", "bext", -1}),
                         [](const auto& i) { return std::string(i.param.name); });

// A cart chunk behind the RIFF end with an ID3 tag behind it: the readers do not take it, so
// it is named at open and a save of the details leaves the file as it is.
TEST(WavLayoutTest, ACartAmongBytesThatAreNoChunksIsNamedAndTheSaveRefused) {
    TempDir dir;
    const std::string path = dir / "a.wav";
    const std::string cart = Header("cart", 2048) + std::string(2048, 'c');
    const std::string tag = "TAG" + std::string(125, '\x01');
    WriteFile(path, fx::WithRest({{"fmt ", kFmt}, {"data", kAudio}}, cart + tag, false));
    const std::string before = ReadFile(path);
    EXPECT_NE(CartChunkFault(path).find("\"cart\" chunk (at byte"), std::string::npos) << CartChunkFault(path);
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    it.ItemTitle = "New title";
    EXPECT_FALSE(it.SaveToWAVFile(path, 3));
    EXPECT_NE(LastChunkWriteError().find("behind the end of its RIFF chunk"), std::string::npos) << LastChunkWriteError();
    EXPECT_EQ(ReadFile(path), before);
}

} // namespace

// Our chunks against a reader and writer no one here wrote: libsndfile, ffprobe, mediainfo.
#include "rozuzezer/core/cHardDiskItem.h"

#include "platform/base/DateTime.h"
#include "rozuzezer/core/MultimediaAPI.h"
#include "rozuzezer/core/WavFixture.h"
#include "rozuzezer/core/WavPeers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace rozuzezer;
using testsupport::HaveTool;
using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fx = wavfixture;

namespace {

using wavpeers::BextInfo;
using wavpeers::CartInfo;
using wavpeers::Put;
using wavpeers::Text;

// Sets every field the interop tests read back through libsndfile. Times are seconds since
// midnight, so AirStartTime 3600 + 120 + 3 = 3723 shows up as "01:02:03", and the intro, extro and
// hook values are in seconds, which become sample counts at 44100 Hz in the post timers.
void FillItem(cHardDiskItem& it) {
    it.ItemTitle = "Interop title";
    it.SetArtistName(1, "Interop artist");
    it.SchedulerReference = "CUT-77";
    it.Client = "Client";
    it.Category = "JINGLE";
    it.OutCue = "fade out";
    it.URL = "http://example.org/";
    it.AirStartDate = platform::DayNumber(platform::DateSerial(2024, 1, 2));
    it.AirStartTime = 3600 + 120 + 3;
    it.AirEndDate = platform::DayNumber(platform::DateSerial(2024, 12, 31));
    it.AirEndTime = 23 * 3600;
    it.ProducerAppName = "Brevant CartChunk Interface";
    it.ProducerAppVersion = "v2.6.0";
    it.Notes = "Some notes";
    it.CopyrightComposer = "Composer";
    it.AudioEnd = 0.9f;
    it.SetIntroEx(1, 0.25f);
    it.SetExtroEx(1, 0.5f);
    it.HookStart = 0.1f;
    it.HookEnd = 0.2f;
    it.SetDescription(1, "A description");
    it.Originator = "Originator";
    it.OriginatorReference = "OREF";
    it.OriginationDate = platform::DayNumber(platform::DateSerial(2023, 5, 6));
    it.OriginationTime = 10 * 3600 + 11 * 60 + 12;
    it.Version = 1;
}

// Builds one second of 16-bit stereo audio at 44100 Hz (44100 * 4 bytes). Around it sit a LIST
// before the data and an iXML after it, so a save has to work among chunks it did not write.
std::string Sample(TempDir& dir) {
    const std::string path = dir / "ours.wav";
    WriteFile(path, fx::Build({{"fmt ", fx::Fmt(2, 44100, 16)},
                               {"LIST", std::string("INFOICMT\x03\0\0\0ab\0\0", 16)},
                               {"data", fx::Audio(44100 * 4)},
                               {"iXML", "<BWFXML/>"}}));
    return path;
}

TEST(WavInteropTest, LibsndfileReadsWhatWeWrite) {
    TempDir dir;
    const std::string path = Sample(dir);
    // The audio is taken before the save, so the PCM that libsndfile decodes afterwards can be
    // compared with the bytes as they were.
    const std::string audio = fx::Payload(ReadFile(path), "data");
    cHardDiskItem w;
    FillItem(w);
    ASSERT_TRUE(w.SaveToWAVFile(path, 3));

    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    // 44100 frames is 176400 data bytes divided by 4 bytes per stereo 16-bit frame.
    EXPECT_EQ(info.frames, 44100);
    auto cart = std::make_unique<CartInfo>();
    // sf_command is given the struct's size along with the pointer, and SF_TRUE means a cart chunk
    // was found and copied out.
    ASSERT_EQ(sf_command(sf, SFC_GET_CART_INFO, cart.get(), sizeof(CartInfo)), SF_TRUE);
    EXPECT_EQ(Text(cart->title), "Interop title");
    EXPECT_EQ(Text(cart->artist), "Interop artist");
    EXPECT_EQ(Text(cart->cut_id), "CUT-77");
    EXPECT_EQ(Text(cart->client_id), "Client");
    EXPECT_EQ(Text(cart->category), "JINGLE");
    EXPECT_EQ(Text(cart->out_cue), "fade out");
    // The date and time fields are fixed width with no terminator, so the strings are built with
    // an explicit length of 10 or 8 instead of going through Text.
    EXPECT_EQ(std::string(cart->start_date, 10), "2024-01-02");
    EXPECT_EQ(std::string(cart->start_time, 8), "01:02:03");
    EXPECT_EQ(std::string(cart->end_date, 10), "2024-12-31");
    EXPECT_EQ(std::string(cart->end_time, 8), "23:00:00");
    EXPECT_EQ(Text(cart->producer_app_id), "Brevant CartChunk Interface");
    EXPECT_EQ(Text(cart->producer_app_version), "v2.6.0");
    EXPECT_EQ(Text(cart->url), "http://example.org/");
    EXPECT_EQ(std::string(cart->post_timers[0].usage, 4), "INT1");
    // 11025 is 0.25 s times 44100, from SetIntroEx(1, 0.25f).
    EXPECT_EQ(cart->post_timers[0].value, 11025);
    EXPECT_EQ(std::string(cart->post_timers[1].usage, 4), "SEG1");
    // 22050 is 0.5 s times 44100, from SetExtroEx(1, 0.5f).
    EXPECT_EQ(cart->post_timers[1].value, 22050);
    EXPECT_EQ(std::string(cart->post_timers[2].usage, 4), "MRK1");
    EXPECT_EQ(std::string(cart->post_timers[3].usage, 4), "MRK2");
    // 8820 is 0.2 s times 44100, the HookEnd set in FillItem.
    EXPECT_EQ(cart->post_timers[3].value, 8820);
    // tag_text_size is capped at the array's size, so a size larger than the buffer cannot make
    // the string read past it.
    const std::string tags(cart->tag_text, std::min<std::size_t>(cart->tag_text_size, sizeof cart->tag_text));
    EXPECT_NE(tags.find("<NOTES>Some notes</NOTES>"), std::string::npos) << tags;
    EXPECT_NE(tags.find("<COMPOSER>Composer</COMPOSER>"), std::string::npos);

    auto bext = std::make_unique<BextInfo>();
    ASSERT_EQ(sf_command(sf, SFC_GET_BROADCAST_INFO, bext.get(), sizeof(BextInfo)), SF_TRUE);
    EXPECT_EQ(Text(bext->description), "A description");
    EXPECT_EQ(Text(bext->originator), "Originator");
    EXPECT_EQ(Text(bext->originator_reference), "OREF");
    EXPECT_EQ(std::string(bext->origination_date, 10), "2023-05-06");
    EXPECT_EQ(std::string(bext->origination_time, 8), "10:11:12");
    EXPECT_EQ(bext->version, 1);

    // The buffer holds 44100 frames of two shorts each. The memcmp compares native shorts with the
    // file's little-endian bytes, so it matches only on a little-endian host.
    std::vector<short> pcm(44100 * 2);
    EXPECT_EQ(sf_readf_short(sf, pcm.data(), 44100), 44100);
    EXPECT_EQ(std::memcmp(pcm.data(), audio.data(), audio.size()), 0);
    sf_close(sf);
}

TEST(WavInteropTest, WeReadWhatLibsndfileWrites) {
    TempDir dir;
    const std::string path = dir / "theirs.wav";
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    // 24-bit mono at 48000 Hz gives a format different from the files this code writes itself.
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    auto cart = std::make_unique<CartInfo>();
    std::memset(cart.get(), 0, sizeof(CartInfo));
    Put(cart->version, "0101");
    Put(cart->title, "Their title");
    Put(cart->artist, "Their artist");
    Put(cart->cut_id, "C9");
    Put(cart->client_id, "Their client");
    Put(cart->category, "NEWS");
    Put(cart->out_cue, "and now");
    Put(cart->start_date, "2022-02-03");
    Put(cart->start_time, "04:05:06");
    Put(cart->end_date, "2023-03-04");
    Put(cart->end_time, "07:08:09");
    Put(cart->producer_app_id, "Brevant test");
    Put(cart->producer_app_version, "1.0");
    Put(cart->url, "http://their.example/");
    // Every post timer is first cleared with an empty usage and value -1, so only the two set
    // below carry data.
    for (auto& t : cart->post_timers) {
        Put(t.usage, "");
        t.value = -1;
    }
    Put(cart->post_timers[0].usage, "INT2");
    // 96000 samples at 48000 Hz is 2.0 s, which is read back as IntroEx(2) == 2.0.
    cart->post_timers[0].value = 48000 * 2;
    Put(cart->post_timers[1].usage, "MRK2");
    // 48000 samples is 1.0 s, read back as HookEnd == 1.0.
    cart->post_timers[1].value = 48000;
    const std::string tags = "<NOTES>Their notes</NOTES><ENDING>Fades</ENDING>";
    std::memcpy(cart->tag_text, tags.data(), tags.size());
    // libsndfile takes the tag length from tag_text_size, not from a terminator, so the size is
    // set to the exact text length.
    cart->tag_text_size = static_cast<uint32_t>(tags.size());
    ASSERT_EQ(sf_command(sf, SFC_SET_CART_INFO, cart.get(), sizeof(CartInfo)), SF_TRUE);
    auto bext = std::make_unique<BextInfo>();
    std::memset(bext.get(), 0, sizeof(BextInfo));
    Put(bext->description, "Their description");
    Put(bext->originator, "Their originator");
    Put(bext->originator_reference, "TREF");
    Put(bext->origination_date, "2021-11-12");
    Put(bext->origination_time, "13:14:15");
    bext->version = 2;
    bext->loudness_value = -2300;
    const std::string history = "A=PCM,F=48000,W=24,M=mono\r\n";
    std::memcpy(bext->coding_history, history.data(), history.size());
    bext->coding_history_size = static_cast<uint32_t>(history.size());
    ASSERT_EQ(sf_command(sf, SFC_SET_BROADCAST_INFO, bext.get(), sizeof(BextInfo)), SF_TRUE);
    std::vector<int> pcm(48001, 1 << 20);
    // 48001 mono frames of 3 bytes make 144003 data bytes. That odd size forces a pad byte after
    // the data chunk, which the reader and the later save must both respect.
    ASSERT_EQ(sf_writef_int(sf, pcm.data(), 48001), 48001); // odd data size
    sf_close(sf);
    const std::string original = ReadFile(path);
    // The payload is kept so the check after the save can show the audio bytes did not move or
    // change.
    const std::string audio = fx::Payload(original, "data");

    cHardDiskItem r;
    ASSERT_TRUE(r.LoadFromWAVFile(path, 3));
    EXPECT_EQ(r.ItemTitle, "Their title");
    EXPECT_EQ(r.ArtistName(1), "Their artist");
    EXPECT_EQ(r.SchedulerReference, "C9");
    EXPECT_EQ(r.Client, "Their client");
    EXPECT_EQ(r.Category, "NEWS");
    EXPECT_EQ(r.OutCue, "and now");
    EXPECT_EQ(r.AirStartDate, platform::DayNumber(platform::DateSerial(2022, 2, 3)));
    EXPECT_EQ(r.AirStartTime, 4 * 3600 + 5 * 60 + 6);
    EXPECT_EQ(r.AirEndDate, platform::DayNumber(platform::DateSerial(2023, 3, 4)));
    EXPECT_EQ(r.AirEndTime, 7 * 3600 + 8 * 60 + 9);
    EXPECT_EQ(r.ProducerAppName, "Brevant test");
    EXPECT_EQ(r.ProducerAppVersion, "1.0");
    EXPECT_EQ(r.URL, "http://their.example/");
    EXPECT_FLOAT_EQ(r.IntroEx(2), 2.0f);
    EXPECT_FLOAT_EQ(r.HookEnd, 1.0f);
    EXPECT_EQ(r.Notes, "Their notes");
    // The ENDING tag in the tag text is what sets EndType to cheFades.
    EXPECT_EQ(r.EndType, cheFades);
    EXPECT_EQ(r.Description(1), "Their description");
    EXPECT_EQ(r.Originator, "Their originator");
    EXPECT_EQ(r.OriginatorReference, "TREF");
    EXPECT_EQ(r.OriginationDate, platform::DayNumber(platform::DateSerial(2021, 11, 12)));
    EXPECT_EQ(r.OriginationTime, 13 * 3600 + 14 * 60 + 15);
    EXPECT_EQ(r.Version, 2);
    // Only the leading part has to match, so anything that follows the history in CodingHistory
    // does not fail the test.
    EXPECT_EQ(r.CodingHistory.substr(0, history.size()), history);
    // The length is frames divided by rate, 48001 / 48000 s, with a small tolerance for float
    // rounding.
    EXPECT_NEAR(r.TotalLength, 48001.0 / 48000.0, 1e-6);

    // Saving into their file: in place, audio and coding history untouched, and libsndfile
    // still reads both chunks and the loudness it wrote.
    r.Notes = "Ours";
    r.ItemTitle = "Changed";
    ASSERT_TRUE(r.SaveToWAVFile(path, 3));
    const std::string saved = ReadFile(path);
    EXPECT_EQ(fx::Payload(saved, "data"), audio);
    // An equal size shows that nothing was appended and the file did not grow, even though Notes
    // and ItemTitle changed length.
    EXPECT_EQ(saved.size(), original.size());
    SF_INFO again{};
    sf = sf_open(path.c_str(), SFM_READ, &again);
    ASSERT_NE(sf, nullptr);
    ASSERT_EQ(sf_command(sf, SFC_GET_CART_INFO, cart.get(), sizeof(CartInfo)), SF_TRUE);
    EXPECT_EQ(Text(cart->title), "Changed");
    const std::string back(cart->tag_text, std::min<std::size_t>(cart->tag_text_size, sizeof cart->tag_text));
    EXPECT_NE(back.find("<NOTES>Ours</NOTES>"), std::string::npos) << back;
    // The old notes must be gone entirely, not left behind the new text inside the tag area.
    EXPECT_EQ(back.find("Their notes"), std::string::npos);
    ASSERT_EQ(sf_command(sf, SFC_GET_BROADCAST_INFO, bext.get(), sizeof(BextInfo)), SF_TRUE);
    EXPECT_EQ(Text(bext->description), "Their description");
    // The loudness is a field this code's item does not set, so it surviving shows the bext chunk
    // was rewritten without losing it.
    EXPECT_EQ(bext->loudness_value, -2300);
    const std::string hist(bext->coding_history, bext->coding_history_size);
    EXPECT_EQ(hist.substr(0, history.size()), history);
    sf_close(sf);
}

// The test is skipped, not failed, when ffprobe is not on the path, so it stays optional where the
// tool is missing.
TEST(WavInteropTest, FfprobeShowsOurBext) {
    if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe not installed";
    TempDir dir;
    const std::string path = Sample(dir);
    cHardDiskItem w;
    FillItem(w);
    ASSERT_TRUE(w.SaveToWAVFile(path, 3));
    // nw=1 drops the section wrappers, leaving one TAG:key=value line per tag to search. The path
    // is wrapped in single quotes for the shell, which holds only while the temporary path
    // contains none.
    const std::string out = RunTool("ffprobe -v error -show_entries format_tags -of default=nw=1 '" + path + "'");
    // FFmpeg's names for the bext fields.
    EXPECT_NE(out.find("TAG:comment=A description"), std::string::npos) << out;
    EXPECT_NE(out.find("TAG:encoded_by=Originator"), std::string::npos) << out;
    EXPECT_NE(out.find("TAG:originator_reference=OREF"), std::string::npos) << out;
    EXPECT_NE(out.find("TAG:date=2023-05-06"), std::string::npos) << out;
    EXPECT_NE(out.find("TAG:creation_time=10:11:12"), std::string::npos) << out;
}

// mediainfo's labels are not matched, only the values somewhere in its free-text report, so a
// change in its wording cannot break the test.
TEST(WavInteropTest, MediainfoShowsOurBext) {
    if (!HaveTool("mediainfo")) GTEST_SKIP() << "mediainfo not installed";
    TempDir dir;
    const std::string path = Sample(dir);
    cHardDiskItem w;
    FillItem(w);
    ASSERT_TRUE(w.SaveToWAVFile(path, 3));
    const std::string out = RunTool("mediainfo '" + path + "'");
    EXPECT_NE(out.find("A description"), std::string::npos) << out;
    EXPECT_NE(out.find("Originator"), std::string::npos) << out;
    EXPECT_NE(out.find("OREF"), std::string::npos) << out;
    EXPECT_NE(out.find("2023-05-06"), std::string::npos) << out;
}

} // namespace

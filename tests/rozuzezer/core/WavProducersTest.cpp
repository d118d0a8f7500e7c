// Files that other playout producers wrote (through libsndfile): what they stored survives
// our save, and what the user set on them reads back.
#include "rozuzezer/core/cHardDiskItem.h"

#include "rozuzezer/core/WavFixture.h"
#include "rozuzezer/core/WavPeers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace rozuzezer;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fx = wavfixture;

namespace {

using wavpeers::BextInfo;
using wavpeers::CartInfo;
using wavpeers::Put;
using wavpeers::Text;
// Timer values count samples at this rate, so 24000 is 0.5 s and 48000 is 1.0 s; the tests convert
// the item's seconds to timers this way, for example a hook start of 0.5 becomes "MRK1" at 24000.
constexpr int kRate = 48000;

// One cart post timer: a four-byte usage and a sample position; -1 marks a slot with no time.
struct Timer {
    std::string usage; // four characters
    std::int32_t value;
};

// What another producer puts into its cart and bext chunks.
struct Theirs {
    // Every field below has a default, so a test sets only what it checks; Theirs{} writes a
    // complete file.
    std::string producer = "OtherPlayout";
    std::string version = "5.1";
    std::string userDef = "Rotation=B Colour=12";
    // The level reference they store; the dialect saves in the first test overwrite it with 10362.
    std::int32_t level = 0x5A5A;
    std::vector<Timer> timers;
    // libsndfile may append its own line to this text, so tests compare only its start or what was
    // read back.
    std::string history = "A=PCM,F=48000,W=16,M=mono,T=OtherPlayout\r\n";
    // Empty by default, so the cart's tag text is left empty.
    std::string tags;
    // Version 2 of the bext chunk: loudness, a UMID and a time reference.
    std::array<std::int16_t, 5> loudness{};
    std::string umid;
    std::int64_t timeReference = 0;
};

// Writes a mono 16-bit WAV through libsndfile at kRate, with a cart and a bext chunk filled from t
// and three seconds of audio. The chunks are set before any audio is written. An ASSERT failure
// here returns from this helper only, so callers go on with whatever file exists.
void WriteTheirs(const std::string& path, const Theirs& t) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    auto cart = std::make_unique<CartInfo>();
    std::memset(cart.get(), 0, sizeof(CartInfo));
    // Fixed cart version and title; tests check that our save replaces the title.
    Put(cart->version, "0101");
    Put(cart->title, "Their title");
    Put(cart->producer_app_id, t.producer);
    Put(cart->producer_app_version, t.version);
    // The field is 64 bytes, so a 64-character value fills it with no NUL behind it, the case the
    // first test checks.
    std::memcpy(cart->user_def, t.userDef.data(), std::min(t.userDef.size(), sizeof cart->user_def));
    cart->level_reference = t.level;
    // Every slot starts empty, with a usage of NULs and a value of -1, before the given timers
    // fill the first ones.
    for (auto& p : cart->post_timers) {
        Put(p.usage, "");
        p.value = -1;
    }
    // At most eight timers fit. Each usage is copied as exactly four bytes, so every Timer's usage
    // must have four characters.
    for (std::size_t i = 0; i < t.timers.size() && i < 8; ++i) {
        std::memcpy(cart->post_timers[i].usage, t.timers[i].usage.data(), 4);
        cart->post_timers[i].value = t.timers[i].value;
    }
    // The tags must fit the 8192 bytes of tag_text in CartInfo; the size is stored beside them.
    std::memcpy(cart->tag_text, t.tags.data(), t.tags.size());
    cart->tag_text_size = static_cast<std::uint32_t>(t.tags.size());
    ASSERT_EQ(sf_command(sf, SFC_SET_CART_INFO, cart.get(), sizeof(CartInfo)), SF_TRUE);
    auto bext = std::make_unique<BextInfo>();
    std::memset(bext.get(), 0, sizeof(BextInfo));
    Put(bext->description, "Their description");
    Put(bext->originator, "Their desk");
    // Version 2 makes the five loudness fields meaningful, so zeros in them claim a loudness of 0.
    bext->version = 2;
    // The array order is value, range, true peak, momentary, short-term, the same order LoudnessOf
    // reads back.
    bext->loudness_value = t.loudness[0];
    bext->loudness_range = t.loudness[1];
    bext->max_true_peak_level = t.loudness[2];
    bext->max_momentary_loudness = t.loudness[3];
    bext->max_shortterm_loudness = t.loudness[4];
    std::memcpy(bext->umid, t.umid.data(), std::min(t.umid.size(), sizeof bext->umid));
    // The 64-bit sample offset is split into two 32-bit halves: 0x1234567890 gives low 0x34567890
    // and high 0x12, the values the loudness test expects.
    bext->time_reference_low = static_cast<std::uint32_t>(t.timeReference);
    bext->time_reference_high = static_cast<std::uint32_t>(t.timeReference >> 32);
    std::memcpy(bext->coding_history, t.history.data(), t.history.size());
    bext->coding_history_size = static_cast<std::uint32_t>(t.history.size());
    ASSERT_EQ(sf_command(sf, SFC_SET_BROADCAST_INFO, bext.get(), sizeof(BextInfo)), SF_TRUE);
    // Three seconds of mono audio, 144000 samples, so any time past 3.0 s lies past the end of the
    // audio.
    std::vector<short> pcm(3 * kRate);
    // The product wraps into 16 bits and gives varied, non-silent samples, so a save that touched
    // the audio would show in the data payload.
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(i * 7919);
    // The count is in frames; with one channel a frame is one sample.
    ASSERT_EQ(sf_writef_short(sf, pcm.data(), static_cast<sf_count_t>(pcm.size())),
              static_cast<sf_count_t>(pcm.size()));
    sf_close(sf);
}

// A chunk as libsndfile reads it back (cart or bext).
template <typename Info>
std::unique_ptr<Info> TheirChunk(const std::string& path, int command) {
    // A missing chunk is a non-fatal failure. A zeroed chunk is returned instead, so the caller
    // can still dereference the result and report its other checks.
    auto chunk = wavpeers::LibsndfileChunk<Info>(path, command);
    EXPECT_NE(chunk, nullptr) << "libsndfile reads no such chunk: " << sf_strerror(nullptr);
    if (chunk) return chunk;
    chunk = std::make_unique<Info>();
    std::memset(chunk.get(), 0, sizeof(Info));
    return chunk;
}
// Cart and bext readers for the tests; each never returns null.
std::unique_ptr<CartInfo> TheirRead(const std::string& path) { return TheirChunk<CartInfo>(path, SFC_GET_CART_INFO); }
std::unique_ptr<BextInfo> TheirBext(const std::string& path) {
    return TheirChunk<BextInfo>(path, SFC_GET_BROADCAST_INFO);
}

// Collects the five loudness fields in the order WriteTheirs stores them, so a whole row compares
// in one go.
std::array<std::int16_t, 5> LoudnessOf(const BextInfo& b) {
    return {b.loudness_value, b.loudness_range, b.max_true_peak_level, b.max_momentary_loudness,
            b.max_shortterm_loudness};
}

// Each usage is taken as exactly four bytes, NULs included; a slot never written by us compares as
// four NULs, as the dialect test expects.
std::vector<Timer> TimersOf(const CartInfo& c) {
    std::vector<Timer> out;
    for (const auto& p : c.post_timers) out.push_back({std::string(p.usage, 4), p.value});
    return out;
}

// Checks all eight slots. A slot beyond want must hold four blanks and -1; the shown saves leave
// every unused slot that way.
void ExpectTimers(const CartInfo& c, const std::vector<Timer>& want) {
    const std::vector<Timer> got = TimersOf(c);
    for (std::size_t i = 0; i < 8; ++i) {
        const Timer w = i < want.size() ? want[i] : Timer{"    ", -1};
        EXPECT_EQ(got[i].usage, w.usage) << "slot " << i + 1;
        EXPECT_EQ(got[i].value, w.value) << "slot " << i + 1 << " " << w.usage;
    }
}

// 64 bytes of "U" fill user_def with no NUL.
TEST(WavProducersTest, TheirUserDefLevelAndTimersSurviveOurSave) {
    TempDir dir;
    const std::string path = dir / "theirs.wav";
    Theirs t;
    t.userDef = std::string(64, 'U'); // every byte used, no NUL
    // All eight slots used, with usages twice; "INT " is an intro we read, the rest we ignore
    // ("MRK1" too, from a producer that is not ours).
    t.timers = {{"AUDs", 4800},  {"INT ", 24000}, {"AUDe", 96000}, {"AUD1", 1000},
                {"AUD1", 2000}, {"TER ", 3000},  {"INT ", 48000}, {"MRK1", 500}};
    WriteTheirs(path, t);
    const std::string audio = fx::Payload(ReadFile(path), "data");

    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    EXPECT_EQ(it.ItemTitle, "Their title");
    EXPECT_EQ(it.ProducerAppName, "OtherPlayout");
    // The second "INT " timer at 48000 is 1.0 s and wins over the first at 24000, which is 0.5 s.
    EXPECT_FLOAT_EQ(it.IntroEx(3), 1.0f); // the later of the two
    // Their "MRK1" is not read as our hook, since the file names another producer.
    EXPECT_EQ(it.HookStart, 0.0f);
    it.ItemTitle = "Our title";
    // The eight stored timers become seven: both "INT " timers give way to one "INT3" at the later
    // time, placed first, and the others keep their order behind it, "MRK1" included.
    ASSERT_TRUE(it.SaveToWAVFile(path, 3));

    const std::vector<Timer> want = {{"INT3", 48000}, {"AUDs", 4800}, {"AUDe", 96000}, {"AUD1", 1000},
                                     {"AUD1", 2000},  {"TER ", 3000}, {"MRK1", 500}};
    auto cart = TheirRead(path);
    EXPECT_EQ(Text(cart->title), "Our title");
    EXPECT_EQ(Text(cart->producer_app_id), "OtherPlayout");
    EXPECT_EQ(Text(cart->producer_app_version), "5.1");
    EXPECT_EQ(std::string(cart->user_def, 64), t.userDef);
    EXPECT_EQ(cart->level_reference, t.level);
    ExpectTimers(*cart, want);
    EXPECT_EQ(fx::Payload(ReadFile(path), "data"), audio);

    // Loaded and saved again: the same timers, nothing doubled.
    cHardDiskItem again;
    ASSERT_TRUE(again.LoadFromWAVFile(path, 3));
    EXPECT_FLOAT_EQ(again.IntroEx(3), 1.0f);
    EXPECT_EQ(again.HookStart, 0.0f);
    ASSERT_TRUE(again.SaveToWAVFile(path, 3));
    cart = TheirRead(path);
    ExpectTimers(*cart, want);
    EXPECT_EQ(std::string(cart->user_def, 64), t.userDef);

    // Our own dialects keep their values: the playout dialect's UserDef, the broadcaster's
    // level reference.
    ASSERT_TRUE(again.SaveToWAVFile(path, llfRarovidAderu));
    cart = TheirRead(path);
    EXPECT_EQ(std::string(cart->user_def, 64), t.userDef);
    EXPECT_EQ(cart->level_reference, 10362);
    ASSERT_TRUE(again.SaveToWAVFile(path, llfOrvanta));
    cart = TheirRead(path);
    EXPECT_EQ(Text(cart->user_def), "");
    EXPECT_EQ(cart->level_reference, 10362);
}

TEST(WavProducersTest, TheirTagsFollowOursOnceAndTheirCopiesOfOursGo) {
    TempDir dir;
    const std::string path = dir / "theirs.wav";
    Theirs t;
    // Tags we do not read, free text, and tags we do (in any case) that the item now owns.
    t.tags = "<notes>their notes</notes><tag>hello</tag>\r\n<ORIGIN a=\"1\">desk 4</ORIGIN> free text"
             "<COMPOSER>Their composer</COMPOSER>";
    WriteTheirs(path, t);
    // As libsndfile stored it (it may end the text with a line break), less the tags we read.
    const std::string stored = [&] {
        // Reads the text up to its first NUL, within the stored size, since libsndfile may pad or
        // extend it.
        auto cart = TheirRead(path);
        return std::string(cart->tag_text, strnlen(cart->tag_text, cart->tag_text_size));
    }();
    // rfind at position 0 tests for a prefix: the stored text must begin with exactly what we
    // wrote.
    ASSERT_EQ(stored.rfind(t.tags, 0), 0u);
    // What must survive: their text less the notes and composer tags, plus anything libsndfile
    // appended after it.
    const std::string theirs = "<tag>hello</tag>\r\n<ORIGIN a=\"1\">desk 4</ORIGIN> free text" + stored.substr(t.tags.size());

    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    EXPECT_EQ(it.Notes, "their notes");
    EXPECT_EQ(it.CopyrightComposer, "Their composer");
    // The composer is cleared, so a save that kept their copy would bring it back on the next
    // load.
    it.Notes = "Our notes";
    it.CopyrightComposer.clear(); // cleared by the user: their copy must not come back
    ASSERT_TRUE(it.SaveToWAVFile(path, 3));
    // Two rounds, each saving shorter notes and then the longer ones again, so text that doubled
    // or went missing over repeated saves would show in the second round.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto cart = TheirRead(path);
        const std::string tags(cart->tag_text, strnlen(cart->tag_text, cart->tag_text_size));
        // Our tags come first in upper case, then their text once.
        EXPECT_EQ(tags, "<NOTES>Our notes</NOTES>" + theirs);
        cHardDiskItem back;
        ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
        EXPECT_EQ(back.Notes, "Our notes");
        EXPECT_EQ(back.CopyrightComposer, "");
        // Saved again, with shorter tags of ours: theirs once, behind ours.
        back.Notes = "Ours";
        ASSERT_TRUE(back.SaveToWAVFile(path, 3));
        cart = TheirRead(path);
        EXPECT_EQ(std::string(cart->tag_text, strnlen(cart->tag_text, cart->tag_text_size)), "<NOTES>Ours</NOTES>" + theirs);
        back.Notes = "Our notes";
        ASSERT_TRUE(back.SaveToWAVFile(path, 3));
    }
}

TEST(WavProducersTest, HookAndLoopReadBackFromAnotherProducersFile) {
    TempDir dir;
    Theirs t;
    // Their "MRK1" and "MRK3" share usages with our hook and loop timers; "AUDs" and "MRK " do
    // not.
    t.timers = {{"MRK1", 100}, {"AUDs", 300}, {"MRK3", 200}, {"MRK ", 400}};
    const std::string path = dir / "marked.wav";
    WriteTheirs(path, t);

    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    // At 48000 per second these become "MRK1" 24000, "MRK2" 48000, "MRK3" 72000 and "MRK4" 96000.
    it.HookStart = 0.5f;
    it.HookEnd = 1.0f;
    it.LoopStart = 1.5f;
    it.LoopEnd = 2.0f;
    ASSERT_TRUE(it.SaveToWAVFile(path, 3));
    // The chunk carries our markers, so it names us; their marker timers that would now
    // read as ours give way, the others stay behind ours.
    EXPECT_EQ(it.ProducerAppName, "Brevant CartChunk Interface");
    auto cart = TheirRead(path);
    EXPECT_EQ(Text(cart->producer_app_id), "Brevant CartChunk Interface");
    EXPECT_EQ(Text(cart->producer_app_version), it.ProducerAppVersion);
    // Our four markers come first; their "MRK1" and "MRK3" are gone, and "AUDs" and "MRK " follow
    // in their old order.
    ExpectTimers(*cart, {{"MRK1", 24000}, {"MRK2", 48000}, {"MRK3", 72000}, {"MRK4", 96000},
                         {"AUDs", 300}, {"MRK ", 400}});
    cHardDiskItem back;
    ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
    EXPECT_FLOAT_EQ(back.HookStart, 0.5f);
    EXPECT_FLOAT_EQ(back.HookEnd, 1.0f);
    EXPECT_FLOAT_EQ(back.LoopStart, 1.5f);
    EXPECT_FLOAT_EQ(back.LoopEnd, 2.0f);

    // Without hook or loop the file keeps its producer and all of its timers.
    const std::string plain = dir / "plain.wav";
    WriteTheirs(plain, t);
    cHardDiskItem other;
    ASSERT_TRUE(other.LoadFromWAVFile(plain, 3));
    other.Notes = "changed";
    ASSERT_TRUE(other.SaveToWAVFile(plain, 3));
    EXPECT_EQ(other.ProducerAppName, "OtherPlayout");
    cart = TheirRead(plain);
    EXPECT_EQ(Text(cart->producer_app_id), "OtherPlayout");
    EXPECT_EQ(Text(cart->producer_app_version), "5.1");
    // Slots five to eight hold four blanks and -1 after our save, as ExpectTimers expects.
    ExpectTimers(*cart, t.timers);
}

TEST(WavProducersTest, TheirSegAndOutTimersAreTheFirstExtroAndOutroWhateverTheSuffix) {
    TempDir dir;
    const std::string path = dir / "theirs.wav";
    Theirs t;
    // Their suffix digits are ignored: "SEG2" becomes the first extro and "OUT3" the first outro.
    t.timers = {{"SEG2", 24000}, {"OUT3", 48000}, {"AUDs", 100}};
    WriteTheirs(path, t);
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    // 24000 and 48000 samples are 0.5 s and 1.0 s.
    EXPECT_FLOAT_EQ(it.ExtroEx(1), 0.5f);
    EXPECT_FLOAT_EQ(it.OutroEx(1), 1.0f);
    EXPECT_FLOAT_EQ(it.ExtroEx(2), 0.0f);
    EXPECT_FLOAT_EQ(it.OutroEx(3), 0.0f);
    // Saved, they are our first extro and outro; read again, the same.
    ASSERT_TRUE(it.SaveToWAVFile(path, 3));
    // Written back with our suffix 1; their "AUDs" stays behind them.
    ExpectTimers(*TheirRead(path), {{"SEG1", 24000}, {"OUT1", 48000}, {"AUDs", 100}});
    cHardDiskItem back;
    ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
    EXPECT_FLOAT_EQ(back.ExtroEx(1), 0.5f);
    EXPECT_FLOAT_EQ(back.OutroEx(1), 1.0f);

    // In our own files the digit names the point.
    Theirs ours = t;
    ours.producer = "Brevant CartChunk Interface";
    WriteTheirs(path, ours);
    cHardDiskItem own;
    ASSERT_TRUE(own.LoadFromWAVFile(path, 3));
    EXPECT_FLOAT_EQ(own.ExtroEx(2), 0.5f);
    EXPECT_FLOAT_EQ(own.OutroEx(3), 1.0f);
    // With no "SEG1" stored, the first extro falls to the end of the three seconds of audio.
    EXPECT_FLOAT_EQ(own.ExtroEx(1), 3.0f) << "the end of the audio";
}

TEST(WavProducersTest, TheirUserDefAndTimersSurviveSavesInEachOfOurDialects) {
    TempDir dir;
    const std::string path = dir / "theirs.wav";
    Theirs t;
    t.timers = {{"AUDs", 4800}, {"TER ", 3000}, {"MRK1", 500}};
    WriteTheirs(path, t);
    const std::vector<Timer> theirs = t.timers;
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    it.EndType = cheFades;
    it.BackColour = 0x00FF00;
    // 1.5 s is "SEG1" at 72000 in dialect 3.
    it.SetExtroEx(1, 1.5f);
    // The editor's flags, the broadcaster's dialect and the editor's again: their UserDef and
    // timers stay; ours of the other dialect go.
    ASSERT_TRUE(it.SaveToWAVFile(path, 3));
    auto cart = TheirRead(path);
    EXPECT_EQ(std::string(cart->user_def, t.userDef.size()), t.userDef);
    ExpectTimers(*cart, {{"SEG1", 72000}, theirs[0], theirs[1], theirs[2]});
    // In this dialect our timers are "SEC1" to "SEC3" and "SEG1" goes; their three follow, and the
    // last two slots keep usages of NULs.
    ASSERT_TRUE(it.SaveToWAVFile(path, llfRarovidAderu));
    cart = TheirRead(path);
    EXPECT_EQ(std::string(cart->user_def, t.userDef.size()), t.userDef);
    std::vector<std::string> usages;
    for (const Timer& timer : TimersOf(*cart)) usages.push_back(timer.usage);
    EXPECT_EQ(usages, (std::vector<std::string>{"SEC1", "SEC2", "SEC3", "AUDs", "TER ", "MRK1", std::string(4, '\0'),
                                                std::string(4, '\0')}));
    // Back in dialect 3, "SEG1" returns and the "SEC" timers go.
    ASSERT_TRUE(it.SaveToWAVFile(path, 3));
    cart = TheirRead(path);
    EXPECT_EQ(std::string(cart->user_def, t.userDef.size()), t.userDef);
    ExpectTimers(*cart, {{"SEG1", 72000}, theirs[0], theirs[1], theirs[2]});

    // A UserDef that holds their entries and ours: ours go, theirs stay.
    t.userDef = "Rotation=B EndingType=SlowFade Colour=12 BackColor=&H00FF0000&";
    WriteTheirs(path, t);
    cHardDiskItem mixed;
    ASSERT_TRUE(mixed.LoadFromWAVFile(path, 3));
    mixed.EndType = cheEnd;
    ASSERT_TRUE(mixed.SaveToWAVFile(path, 3));
    cart = TheirRead(path);
    // Our two entries are dropped and their two stay, joined by one blank.
    EXPECT_EQ(Text(cart->user_def), "Rotation=B Colour=12");
    cHardDiskItem playout;
    // Loaded in another dialect, the end type and back colour are not the values from their
    // UserDef.
    ASSERT_TRUE(playout.LoadFromWAVFile(path, llfOrvanta));
    EXPECT_EQ(playout.EndType, cheNonSpecific);
    EXPECT_EQ(playout.BackColour, static_cast<std::int32_t>(0x8000000Fu));
}

TEST(WavProducersTest, LoudnessOfAudioWrittenAnewIsNotKnownAndTheUmidAndTimeReferenceStay) {
    // Measured values, and 0x7FFF in every field for loudness that is not known.
    constexpr std::array<std::int16_t, 5> kMeasured = {-2300, 520, -150, -1810, -2040};
    constexpr std::array<std::int16_t, 5> kNotKnown = {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF};
    // From version 2 on the bytes are loudness values: zeros would claim 0 LUFS.
    struct Row {
        const char* name;
        std::array<std::int16_t, 5> loudness;
        // rewritten is passed to the save as its third argument, the case of audio written anew.
        bool rewritten;
        std::int16_t version;
        std::array<std::int16_t, 5> want;
    };
    // Zeros in version 2 or later become not known; only a version 1 item keeps the zeros, and
    // measured values stay only when the audio was not written anew.
    const Row rows[] = {
        {"details only", kMeasured, false, 2, kMeasured},
        {"new audio", kMeasured, true, 2, kNotKnown},
        {"details only, no loudness in the file", {}, false, 2, kNotKnown},
        {"new audio, no loudness in the file", {}, true, 3, kNotKnown},
        {"version 1, no loudness in the file", {}, false, 1, {}},
        {"new audio, loudness not known already", kNotKnown, true, 2, kNotKnown},
    };
    TempDir dir;
    const std::string path = dir / "theirs.wav";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Theirs t;
        t.loudness = row.loudness;
        // 64 bytes with no NUL and a time reference above 32 bits, so a cut or a lost high half
        // would show.
        t.umid = std::string(32, '\x5A') + std::string(32, '\x17');
        t.timeReference = 0x1234567890LL;
        WriteTheirs(path, t);
        cHardDiskItem it;
        ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
        it.SetDescription(1, "Ours");
        it.Version = row.version;
        ASSERT_TRUE(it.SaveToWAVFile(path, 3, row.rewritten));
        const auto bext = TheirBext(path);
        EXPECT_EQ(Text(bext->description), "Ours");
        EXPECT_EQ(LoudnessOf(*bext), row.want);
        EXPECT_EQ(std::string(bext->umid, 64), t.umid);
        EXPECT_EQ(bext->time_reference_low, 0x34567890u);
        EXPECT_EQ(bext->time_reference_high, 0x12u);
        // The reserved bytes stay zero whatever the version.
        EXPECT_EQ(std::string(bext->reserved, sizeof bext->reserved), std::string(sizeof bext->reserved, '\0'));
    }
}

TEST(WavProducersTest, CodingHistoryEndsAtItsFirstNul) {
    TempDir dir;
    const std::string path = dir / "history.wav";
    Theirs t;
    // Written with libsndfile, which adds its own line and pads the history with NULs.
    t.history = "A=PCM,F=48000,W=16,M=mono\r\n"; // libsndfile adds its own line and pads it
    WriteTheirs(path, t);
    // The fixed part of the bext payload takes 602 bytes; everything behind it is the coding
    // history.
    const std::string raw = fx::Payload(ReadFile(path), "bext").substr(602);
    ASSERT_FALSE(raw.empty());
    ASSERT_EQ(raw.back(), '\0') << "libsndfile no longer pads the coding history";
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    // Read up to its first NUL, so the padding does not become part of the history.
    EXPECT_EQ(it.CodingHistory, raw.substr(0, raw.find('\0')));
    EXPECT_EQ(it.CodingHistory.substr(0, t.history.size()), t.history);

    // Histories of only NULs, and with NULs behind the text.
    for (const std::string& history : {std::string(16, '\0'), std::string("A=PCM\r\n\0\0\0", 10)}) {
        // A fixed part of zeros with only the description set, placed after the audio chunk.
        unsigned char fixed[602] = {};
        std::memcpy(fixed, "Description", 11);
        WriteFile(path, fx::Build({{"fmt ", fx::Fmt(1, kRate, 16)},
                                   {"data", fx::Audio(400)},
                                   {"bext", std::string(reinterpret_cast<char*>(fixed), 602) + history}}));
        cHardDiskItem h;
        ASSERT_TRUE(h.LoadFromWAVFile(path, 3));
        EXPECT_EQ(h.Description(1), "Description");
        EXPECT_EQ(h.CodingHistory, history.substr(0, history.find('\0')));
    }
}

TEST(WavProducersTest, ProducerVersionIsMajorMinorAndRevision) {
    std::vector<std::string> parts;
    // The project version is split at its dots into four parts.
    std::stringstream version(BVR_TEST_PROJECT_VERSION);
    for (std::string p; std::getline(version, p, '.');) parts.push_back(p);
    ASSERT_EQ(parts.size(), 4u) << "the release carries four numbers";

    TempDir dir;
    WriteFile(dir / "a.wav", fx::Simple(4410));
    cHardDiskItem it;
    ASSERT_TRUE(it.SaveToWAVFile(dir / "a.wav", 3));
    const std::string want = "v" + parts[0] + "." + parts[1] + "." + parts[3];
    EXPECT_EQ(it.ProducerAppVersion, want);
    EXPECT_EQ(Text(TheirRead(dir / "a.wav")->producer_app_version), want);
}

} // namespace

// Every timer another producer stored, whatever our reader makes of it, is either written back
// or named by MarkersLeftOut (the save's question) before the file changes; the save then
// writes exactly the plan, and what it writes reads back as the item stood.
TEST(WavProducersTest, EveryStandingTimerIsWrittenBackOrNamedBeforeTheSave) {
    struct Case {
        // named holds the start of each message MarkersLeftOut must return, in order; written
        // holds the eight slots expected after the save.
        const char* what;
        std::vector<Timer> theirs;
        std::function<void(cHardDiskItem&)> set;
        std::vector<std::string> named; // the start of each entry, in order
        std::vector<Timer> written;
        // Whether the loop end reads back; otherwise it must read as 0.
        bool loopReadBack = false;
    };
    // Intro start 0.1 s is "INT1" at 4800, intro end 0.2 s is "INT3" at 9600, extro 2.0 s is
    // "SEG1" at 96000.
    const auto intro = [](cHardDiskItem& it) {
        it.SetIntroStart(0.1f);
        it.SetIntroEnd(0.2f);
        it.SetExtro(2.0f);
    };
    const Case cases[] = {
        {"ours fill the eight slots",
         {{"TALe", 24000}},
         [](cHardDiskItem& it) {
             // Six times plus two outros fill all eight slots, leaving no room for their "TALe".
             for (std::int16_t i = 1; i <= 3; ++i) {
                 it.SetIntroEx(i, 0.1f * i);
                 it.SetExtroEx(i, 2.0f + 0.1f * i);
             }
             it.SetOutroEx(1, 2.5f);
             it.SetOutroEx(2, 2.6f);
         },
         {"no room for the timer \"TALe\" that OtherPlayout stored at 0.500 s"},
         {{"INT1", 4800}, {"INT2", 9600}, {"INT3", 14400}, {"SEG1", 100800}, {"SEG2", 105600}, {"SEG3", 110400},
          {"OUT1", 120000}, {"OUT2", 124800}}},
        {"intro, extro, hook and loop set",
         {{"TALs", 4800}, {"TALe", 9600}, {"MRK3", 14400}, {"MRK4", 19200}},
         [&](cHardDiskItem& it) {
             intro(it);
             it.HookStart = 0.5f;
             it.HookEnd = 1.0f;
             it.LoopStart = 1.5f;
             it.LoopEnd = 2.5f;
         },
         {"no room for the timer \"TALe\" that OtherPlayout stored at 0.200 s",
          "the timer \"MRK3\" that OtherPlayout stored at 0.300 s, which would read as one of this program's markers",
          "the timer \"MRK4\" that OtherPlayout stored at 0.400 s, which would read"},
         {{"INT1", 4800}, {"INT3", 9600}, {"SEG1", 96000}, {"MRK1", 24000}, {"MRK2", 48000}, {"MRK3", 72000},
          {"MRK4", 120000}, {"TALs", 4800}},
         true},
        {"a hook alone: their loop-like timers are not taken for ours",
         {{"MRK3", 14400}, {"MRK4", 19200}, {"TALe", 9600}},
         [](cHardDiskItem& it) {
             it.HookStart = 0.5f;
             it.HookEnd = 1.0f;
         },
         {"the timer \"MRK3\" that OtherPlayout stored", "the timer \"MRK4\" that OtherPlayout stored"},
         {{"MRK1", 24000}, {"MRK2", 48000}, {"TALe", 9600}}},
        {"two timers for one marker",
         {{"INT ", 24000}, {"AUDs", 100}, {"INT ", 48000}},
         {},
         {"the timer \"INT \" that OtherPlayout stored at 0.500 s, which a later timer for the same marker overrides"},
         {{"INT3", 48000}, {"AUDs", 100}}},
        {"a time past the end of the audio",
         {{"AUDs", 100}},
         [](cHardDiskItem& it) { it.SetIntroEx(2, 5.0f); },
         {"the file's second intro time, which lies past the end of the audio"},
         {{"AUDs", 100}}},
        {"room for all", {{"TALs", 4800}, {"TALe", 9600}}, [&](cHardDiskItem& it) { intro(it); }, {},
         {{"INT1", 4800}, {"INT3", 9600}, {"SEG1", 96000}, {"TALs", 4800}, {"TALe", 9600}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "theirs.wav";
        Theirs t;
        t.timers = c.theirs;
        WriteTheirs(path, t);
        cHardDiskItem it;
        ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
        if (c.set) c.set(it);
        // Asked before the save, while the file still holds their timers.
        const std::vector<std::string> named = it.MarkersLeftOut(3);
        // On a count mismatch the first message is shown.
        ASSERT_EQ(named.size(), c.named.size()) << (named.empty() ? "" : named.front());
        for (std::size_t i = 0; i < named.size(); ++i) EXPECT_EQ(named[i].rfind(c.named[i], 0), 0u) << named[i];
        ASSERT_TRUE(it.SaveToWAVFile(path, 3));
        ExpectTimers(*TheirRead(path), c.written);
        cHardDiskItem back;
        ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
        EXPECT_FLOAT_EQ(back.HookEnd, it.HookEnd);
        EXPECT_FLOAT_EQ(back.LoopEnd, c.loopReadBack ? it.LoopEnd : 0.0f);
        // A load of what was saved must leave nothing out, or repeated saves would keep naming
        // timers.
        const std::vector<std::string> again = back.MarkersLeftOut(3);
        EXPECT_TRUE(again.empty()) << "once saved, the file holds what the item holds: " << again.front();
    }
}

// A "do not play after" at a day's midnight is written as "00:00:00", not left empty: other
// programs read an empty end time as the end of that day.
TEST(WavProducersTest, AMidnightAirTimeIsWrittenAsATime) {
    TempDir dir;
    const std::string path = dir / "air.wav";
    WriteTheirs(path, Theirs{});
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    // Both times fall at midnight, time 0.
    it.AirStartDate = 46000;
    it.AirStartTime = 0;
    it.AirEndDate = 46007;
    it.AirEndTime = 0;
    ASSERT_TRUE(it.SaveToWAVFile(path, 3));
    const auto cart = TheirRead(path);
    // Midnight is written as a time, not as the empty field that means the end of that day.
    EXPECT_EQ(std::string(cart->start_time, 8), "00:00:00");
    EXPECT_EQ(std::string(cart->end_time, 8), "00:00:00");
    cHardDiskItem back;
    ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
    EXPECT_EQ(back.AirEndDate, 46007);
    // The end date and a time of 0 read back unchanged.
    EXPECT_EQ(back.AirEndTime, 0.0f);
    // No date, no time.
    it.AirEndDate = 0;
    ASSERT_TRUE(it.SaveToWAVFile(path, 3));
    EXPECT_EQ(std::string(TheirRead(path)->end_time, 8), std::string(8, '\0'));
}

// A producer name of blanks is none: a chunk that carries our hook names us, or the hook would
// not read back.
TEST(WavProducersTest, ABlankProducerGivesWayToOursForTheHook) {
    TempDir dir;
    const std::string path = dir / "blank.wav";
    Theirs t;
    // Three blanks: Text of the field would be empty.
    t.producer = "   ";
    WriteTheirs(path, t);
    cHardDiskItem it;
    ASSERT_TRUE(it.LoadFromWAVFile(path, 3));
    it.ProducerAppName = "   ";
    it.HookStart = 0.5f;
    it.HookEnd = 1.0f;
    // The hook is not counted as left out, since blanks name no producer.
    EXPECT_TRUE(it.MarkersLeftOut(3).empty());
    ASSERT_TRUE(it.SaveToWAVFile(path, 3));
    cHardDiskItem back;
    ASSERT_TRUE(back.LoadFromWAVFile(path, 3));
    // The hook end reads back, so the save named us as the producer and our marker timers were
    // read as ours.
    EXPECT_FLOAT_EQ(back.HookEnd, 1.0f);
}

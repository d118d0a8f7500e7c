/*
 * Answers every device question from one state guarded by a single mutex. The device list comes
 * from the first of these that applies: a list set by code, then the BREVANT_FAKE_DEVICES variable
 * parsed by ParseDeviceList, then the sound server's answer, then the cards' own devices. While a
 * ScopedSnapshot is alive, the first reading is kept and later calls are answered from it;
 * SetFakeDevices drops that reading so the new list is seen at once. OpenStream goes to the server
 * first and reaches the cards only when the server reports that none is there.
 */
#include "platform/devices/Devices.h"

#include "platform/devices/ServerDevices.h"
#include "platform/devices/SoundStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace platform::devices {

namespace {

// A device-list file larger than this is read only this far.
constexpr std::size_t kMaxListFileBytes = 1 << 20;

// `fake` is the list set by code, `snapshot` is the reading kept while `snapshotDepth` is above
// zero, and `warnedAboutEnv` limits the variable's warnings to one batch per process; every field
// is touched only with `mutex` held.
struct State {
    std::mutex mutex;
    std::optional<DeviceList> fake;
    int snapshotDepth = 0;
    std::optional<DeviceList> snapshot;
    bool warnedAboutEnv = false;
};

State& S() {
    static State s;
    return s;
}

// Carriage returns are trimmed so a file with CRLF line ends reads like one with LF ends; newlines
// never reach here because lines are split first.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Returns the first word and leaves `rest` starting at the separator, which the next call trims: "
// out 0x0FFF Desk" gives "out" and leaves " 0x0FFF Desk".
std::string_view NextWord(std::string_view& rest) {
    rest = Trim(rest);
    std::size_t end = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return word;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A whole number up to `highest`: decimal, or hexadecimal after "0x".
std::optional<std::uint64_t> ReadNumber(std::string_view word, std::uint64_t highest) {
    // A bare "0x" is too short to count as a prefix, so it is read as decimal and fails at the
    // 'x'. Checking against `highest` after every digit keeps `value` no larger than `highest`
    // before each multiply, so nothing overflows: "0x10000" with a highest of 0xFFFF reaches
    // 0x10000 on its last digit and is refused.
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    if (word.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : word) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > highest) return std::nullopt;
    }
    return value;
}

// 0x0C00 holds 4S16, so it gives 2; 0x0400 alone gives 1. Bits above 0xFFF never count as
// channels.
std::uint16_t ChannelsOf(std::uint32_t formats) {
    constexpr std::uint32_t stereo = WAVE_FORMAT_1S08 | WAVE_FORMAT_1S16 | WAVE_FORMAT_2S08 |
                                     WAVE_FORMAT_2S16 | WAVE_FORMAT_4S08 | WAVE_FORMAT_4S16;
    if (formats & stereo) return 2;
    return (formats & 0xFFF) ? 1 : 0;
}

// Any status other than Answered, including a server that is slow to respond, falls back to the
// cards.
DeviceList ReadRealDevices() {
    server::Reading fromServer = server::ReadDevices(true);
    if (fromServer.status == server::Status::Answered) return std::move(fromServer.devices.list);
    return cards::Read();
}

// An unset variable gives nullopt, while a set but empty one gives an empty list. The variable is
// parsed again on every call, but problems are printed only once. A file is read up to 1 MiB, and
// within a file only newlines end lines, so its names may contain ';'. A failed file check leaves
// the value to be parsed as the list itself.
std::optional<DeviceList> ListFromEnvironment(State& s) {
    const char* value = std::getenv("BREVANT_FAKE_DEVICES");
    if (!value) return std::nullopt;
    std::string text = value;
    bool fromFile = false;
    std::error_code ec;
    if (!text.empty() && std::filesystem::is_regular_file(text, ec)) {
        std::ifstream in(text, std::ios::binary);
        std::string bytes(kMaxListFileBytes, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        text = std::move(bytes);
        fromFile = true;
    }
    std::vector<std::string> problems;
    DeviceList list = ParseDeviceList(text, &problems, !fromFile);
    if (!problems.empty() && !s.warnedAboutEnv) {
        s.warnedAboutEnv = true;
        for (const auto& p : problems)
            std::fprintf(stderr, "BREVANT_FAKE_DEVICES: %s\n", p.c_str());
    }
    return list;
}

// With the mutex held: whether a fake list stands in for the real one.
bool FakeListSet(const State& s) {
    // The variable counts as soon as it is set, even to an empty value.
    return s.fake || std::getenv("BREVANT_FAKE_DEVICES");
}

DeviceList ReadDevices(State& s) {
    if (s.fake) return *s.fake;
    if (auto env = ListFromEnvironment(s)) return *env;
    return ReadRealDevices();
}

} // namespace

std::uint32_t Format16Bit(std::int32_t sampleRate, std::int32_t channels) {
    bool mono = channels == 1;
    switch (sampleRate) {
    case 11025: return mono ? WAVE_FORMAT_1M16 : WAVE_FORMAT_1S16;
    case 22050: return mono ? WAVE_FORMAT_2M16 : WAVE_FORMAT_2S16;
    case 44100: return mono ? WAVE_FORMAT_4M16 : WAVE_FORMAT_4S16;
    default: return 0;
    }
}

// A fake list refuses only an explicit index; -1 still opens the system's default through the real
// path.
StreamOpening OpenStream(const StreamRequest& request) {
    if (request.index != -1) {
        // A fake list's devices are nowhere; its default device is the system's own.
        std::lock_guard lock(S().mutex);
        if (FakeListSet(S())) return {};
    }
    bool noServer = false;
    StreamOpening opening = server::OpenStream(request, noServer);
    // When the server took the request, its answer is returned even if it failed; `noServer` alone
    // sends the request on to the cards.
    if (!noServer) return opening;
    return cards::OpenStream(request);
}

void PrepareInBackground() {
    {
        std::lock_guard lock(S().mutex);
        if (FakeListSet(S())) return;
    }
    try {
        // The reading's result is thrown away; the call is made for what it prepares in the server
        // layer. The detached thread never touches State.
        std::thread([] { server::ReadDevices(); }).detach();
    } catch (...) {
        // No thread to spare: the first stream connects instead.
    }
}

DeviceList Devices() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // The mutex stays held through a whole real reading, so concurrent callers wait for that probe
    // too.
    if (s.snapshotDepth > 0 && s.snapshot) return *s.snapshot;
    DeviceList list = ReadDevices(s);
    if (s.snapshotDepth > 0) s.snapshot = list;
    return list;
}

int DeviceCount(Direction d) { return static_cast<int>(Devices().Of(d).size()); }

std::optional<DeviceCaps> GetDeviceCaps(Direction d, int index) {
    DeviceList list = Devices();
    const auto& devices = list.Of(d);
    // A list whose default is -1 turns a request for -1 into nullopt.
    if (index == -1) index = d == Direction::Output ? list.defaultOutput : list.defaultInput;
    if (index < 0 || static_cast<std::size_t>(index) >= devices.size()) return std::nullopt;
    return devices[static_cast<std::size_t>(index)];
}

ScopedSnapshot::ScopedSnapshot() {
    std::lock_guard lock(S().mutex);
    ++S().snapshotDepth;
}

ScopedSnapshot::~ScopedSnapshot() {
    std::lock_guard lock(S().mutex);
    // Only the outermost guard drops the reading, so nested guards share one list.
    if (--S().snapshotDepth == 0) S().snapshot.reset();
}

void SetFakeDevices(std::optional<DeviceList> list) {
    std::lock_guard lock(S().mutex);
    S().fake = std::move(list);
    // Without this reset, a live snapshot would go on answering with the list that was just
    // replaced.
    S().snapshot.reset();
}

ScopedFakeDevices::ScopedFakeDevices(DeviceList list) {
    {
        std::lock_guard lock(S().mutex);
        previous_ = S().fake;
    }
    SetFakeDevices(std::move(list));
}

ScopedFakeDevices::~ScopedFakeDevices() { SetFakeDevices(std::move(previous_)); }

DeviceList ParseDeviceList(std::string_view text, std::vector<std::string>* problems,
                           bool semicolonSeparates) {
    DeviceList list;
    int lineNumber = 0;
    auto complain = [&](const std::string& what) {
        if (problems) problems->push_back("line " + std::to_string(lineNumber) + ": " + what);
    };
    while (!text.empty()) {
        std::size_t end = text.find_first_of(semicolonSeparates ? "\n;" : "\n");
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;

        std::string_view rest = line;
        std::string_view kind = NextWord(rest);
        std::vector<DeviceCaps>* target = nullptr;
        if (EqualsNoCase(kind, "out")) target = &list.outputs;
        else if (EqualsNoCase(kind, "in")) target = &list.inputs;
        if (!target) {
            complain("the kind must be \"out\" or \"in\"");
            continue;
        }
        auto formats = ReadNumber(NextWord(rest), 0xFFFFFFFFu);
        if (!formats) {
            complain("the format bits must be a number (decimal, or hexadecimal after 0x)");
            continue;
        }
        DeviceCaps caps;
        caps.formats = static_cast<std::uint32_t>(*formats);
        caps.channels = ChannelsOf(caps.formats);
        // Reading ahead through `peek` leaves the name whole when its first word is not a mid=
        // word; a bare "mid=" is not taken as one and stays in the name.
        std::string_view peek = rest;
        std::string_view word = NextWord(peek);
        if (word.size() > 4 && EqualsNoCase(word.substr(0, 4), "mid=")) {
            auto mid = ReadNumber(word.substr(4), 0xFFFF);
            if (!mid) {
                complain("mid= must be a number from 0 to 65535");
                continue;
            }
            caps.manufacturerId = static_cast<std::uint16_t>(*mid);
            rest = peek;
        }
        // The name may be empty, for example "out 4".
        caps.name = std::string(Trim(rest));
        // The cap is checked only after the line has parsed, so each line past the cap is reported
        // as one problem.
        if (target->size() >= kMaxDevicesPerKind) {
            complain("too many devices");
            continue;
        }
        target->push_back(std::move(caps));
    }
    list.defaultOutput = list.outputs.empty() ? -1 : 0;
    list.defaultInput = list.inputs.empty() ? -1 : 0;
    return list;
}

} // namespace platform::devices

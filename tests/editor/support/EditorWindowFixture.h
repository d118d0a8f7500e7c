// The editor window inside the real main window, offscreen, as the program starts it: the
// scripted message boxes and common dialogs, fake sound devices and a scratch registry, with
// WAV files written and read back through libsndfile. Each side's tests add their helpers in
// a small fixture of their own below.
#pragma once

#include "editor/audio/frmLumoEditTransform.h"
#include "editor/document/frmLumoEdit.h"
#include "editor/shell/ErrorReport.h"
#include "editor/shell/LumoEdit_FN.h"
#include "editor/shell/ShellFixture.h"
#include "editor/shell/frmGoodInputBox.h"
#include "editor/shell/frmMain.h"
#include "platform/audio/AudioFixtures.h"
#include "platform/audio/FakeAudioDevice.h"
#include "platform/audio/Transport.h"
#include "platform/base/MessageBox.h"
#include "platform/devices/Devices.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/Handlers.h"
#include "shared/helpers/TimeFormat.h"

#include <QApplication>
#include <QLocale>
#include <QMdiSubWindow>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editortest {

namespace audio = platform::audio;
using lumoedit::frmLumoEdit;
using lumoedit::frmLumoEditTransform;

// Writes a 16-bit WAV: sample(frame, channel) in -1..1.
inline void WriteWav(const std::string& path, double seconds, int channels,
                     const std::function<double(std::int64_t, int)>& sample, int rate = 44100) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * rate));
    std::vector<float> buf(static_cast<std::size_t>(4096 * channels));
    for (std::int64_t at = 0; at < frames; at += 4096) {
        const std::int64_t n = std::min<std::int64_t>(4096, frames - at);
        for (std::int64_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buf[static_cast<std::size_t>(i * channels + c)] = static_cast<float>(sample(at + i, c));
        sf_writef_float(f, buf.data(), n);
    }
    sf_close(f);
}

// A tone at half scale on every channel.
inline double Tone(std::int64_t frame, int) { return 0.5 * std::sin(frame * 2 * M_PI * 441.0 / 44100.0); }

struct Read {
    int rate = 0, channels = 0;
    std::vector<float> samples; // interleaved
    std::int64_t Frames() const { return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
    float At(std::int64_t frame, int c) const { return samples[static_cast<std::size_t>(frame * channels + c)]; }
};

inline Read ReadWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    Read r;
    if (!f) return r;
    r.rate = info.samplerate;
    r.channels = info.channels;
    r.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, r.samples.data(), info.frames);
    sf_close(f);
    return r;
}

// The cart chunk's post timers as libsndfile reads them: usage code and sample, in order.
inline std::vector<std::pair<std::string, std::int32_t>> PostTimers(const std::string& path) {
    using CartInfo = SF_CART_INFO_VAR(8192);
    std::vector<std::pair<std::string, std::int32_t>> timers;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return timers;
    auto cart = std::make_unique<CartInfo>();
    if (sf_command(f, SFC_GET_CART_INFO, cart.get(), sizeof(CartInfo)) == SF_TRUE)
        for (const auto& t : cart->post_timers) {
            const std::string usage(t.usage, strnlen(t.usage, sizeof t.usage));
            if (!usage.empty() && usage.find_first_not_of(std::string(" \0", 2)) != std::string::npos)
                timers.emplace_back(usage, t.value);
        }
    sf_close(f);
    return timers;
}

// The next input box: the text is typed, then OK (or Cancel) is pressed.
inline void InputAnswer(const std::string& text, bool ok = true) {
    platform::ui::Form::ScriptModal([text, ok](platform::ui::Form& f) {
        auto& b = dynamic_cast<lumoedit::frmGoodInputBox&>(f);
        b.Text1->SetText(text);
        if (ok) b.cmdOK_Click();
        else b.cmdCancel_Click();
    });
}

// The user's locale for the scope: QLocale's default, which the window reads for dates.
class ScopedUserLocale {
public:
    explicit ScopedUserLocale(const QLocale& locale) : old_(QLocale()) { QLocale::setDefault(locale); }
    ~ScopedUserLocale() { QLocale::setDefault(old_); }
    ScopedUserLocale(const ScopedUserLocale&) = delete;
    ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;

private:
    QLocale old_;
};

// The window as the program starts it; Start() brings up the main window with the editor.
// Its user reads British English, whatever the machine's locale.
class EditorWindowFixture : public ShellTest {
protected:
    ScopedUserLocale userLocale{QLocale(QLocale::English, QLocale::UnitedKingdom)};
    platform::ScopedScriptedMessageBoxes boxes;
    platform::ui::ScopedScriptedCommonDialogs dialogs;
    platform::devices::ScopedFakeDevices devices{platform::devices::ParseDeviceList(
        "out 0x0FFF Desk speakers;out 0x0FFF Studio monitors;in 0x0FFF Line in;in 0x0FFF Microphone")};
    std::shared_ptr<audio::FakeAudioDevice> card = std::make_shared<audio::FakeAudioDevice>();
    audio::ScopedDeviceFactory factory{
        [this](audio::DeviceDirection, int) -> std::shared_ptr<audio::AudioDevice> { return card; }};
    std::string oldLine = helpers::Utility().CommandLine();
    std::unique_ptr<lumoedit::frmMain> main;
    frmLumoEdit* editor = nullptr;
    std::vector<std::string> reported;

    void SetUp() override {
        ShellTest::SetUp();
        lumoedit::ReleaseApplicationObjects();
        lumoedit::SetProgramCommandLine("");
        helpers::Utility().SetCommandLine("");
        helpers::Utility().SetDebugLevel(0);
        platform::ui::Form::ClearModalScript();
        helpers::cTimeFormat::SetPauseHandler([](double) {});
        platform::ui::SetHandlerErrorReporter([this](std::exception_ptr e, const std::string& handler) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                reported.push_back(handler + ": " + x.what());
            }
        });
        lumoedit::InstallEditorWindow();
    }
    void TearDown() override {
        if (main) {
            if (editor) editor->bEdited_ = false;
            main->Unload();
            main.reset();
        }
        lumoedit::SetEditorWindowFactory({});
        platform::ui::SetHandlerErrorReporter({});
        helpers::cTimeFormat::SetPauseHandler({});
        platform::ui::Form::ClearModalScript();
        lumoedit::ReleaseApplicationObjects();
        helpers::Utility().SetCommandLine(oldLine);
        ShellTest::TearDown();
    }

    // Starts the program's main window, which loads and shows the editor window.
    void Start(const std::string& commandLine = "") {
        lumoedit::SetProgramCommandLine(commandLine);
        main = std::make_unique<lumoedit::frmMain>();
        main->Load();
        main->Move(0, 0, 24000, 15000);
        QApplication::processEvents();
        editor = dynamic_cast<frmLumoEdit*>(main->Editor());
        ASSERT_NE(editor, nullptr);
    }

    std::vector<std::string> Texts() {
        std::vector<std::string> t;
        for (const auto& m : boxes->Shown()) t.push_back(m.text);
        return t;
    }
    std::string LastText() { return boxes->Shown().empty() ? std::string() : boxes->Shown().back().text; }

    QMdiSubWindow* Frame() const { return qobject_cast<QMdiSubWindow*>(editor->parentWidget()); }
};

// The audio side's tests: the window started, its work files in the scratch folder, and
// files opened as the user opens them.
class AudioWindowTest : public EditorWindowFixture {
protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        lumoedit::AudioSettings().EditorTemporaryDirectory = dir / "work/";
        Start();
    }

    // Writes a tone file, with the markers set in its chunks when given, and opens it.
    std::string Open(double seconds, int channels = 2,
                     const std::function<double(std::int64_t, int)>& sample = Tone,
                     const std::function<void(rozuzezer::cHardDiskItem&)>& markers = {}, int rate = 44100) {
        const std::string path = dir / ("take" + std::to_string(++files_) + ".wav");
        WriteWav(path, seconds, channels, sample, rate);
        {
            rozuzezer::cHardDiskItem item;
            item.LoadFromWAVFile(path, 3);
            item.TotalLength = static_cast<float>(seconds);
            item.AudioEnd = static_cast<float>(seconds);
            if (markers) markers(item);
            EXPECT_TRUE(item.SaveToWAVFile(path, 3));
        }
        // Whatever the test did before is dropped, not offered for saving.
        editor->bEdited_ = false;
        EXPECT_TRUE(editor->OpenFile(path));
        EXPECT_TRUE(editor->AudioOpen());
        audiotest::BringIntoMemory(*editor->ctlEditor);
        editor->bEdited_ = false;
        editor->bAudioEdited = false;
        return path;
    }

    std::int64_t S(double seconds) const { return static_cast<std::int64_t>(std::llround(seconds * 44100)); }

    void Select(double from, double to) {
        auto& view = editor->ctlEditor->View();
        view.SetSelectionShown(true);
        view.SetSelectionStart(S(from));
        view.SetSelectionEnd(S(to));
        if (from == to) view.SetPosition(S(from));
    }

    // Peak of one channel over [from, to) seconds of the document.
    float Peak(int channel, double from, double to) {
        std::vector<float> buf(static_cast<std::size_t>(S(to) - S(from)));
        editor->ctlEditor->ReadSamples(channel, S(from), S(to) - S(from), buf.data());
        float peak = 0;
        for (float v : buf) peak = std::max(peak, std::fabs(v));
        return peak;
    }

    // The next transform dialog: the action fills it in, then OK is pressed.
    static void TransformAnswers(std::function<void(frmLumoEditTransform&)> fill, bool ok = true) {
        platform::ui::Form::ScriptModal([fill, ok](platform::ui::Form& f) {
            auto& d = dynamic_cast<frmLumoEditTransform&>(f);
            if (fill) fill(d);
            if (ok) d.cmdOK_Click();
            else d.cmdCancel_Click();
        });
    }
    static void InputAnswer(const std::string& text, bool ok = true) { editortest::InputAnswer(text, ok); }

private:
    int files_ = 0;
};

// The details side's tests: the window started, stereo tone files opened and saved through
// the document's own paths (OpenFile, SaveFile).
class DetailsTest : public EditorWindowFixture {
protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        Start();
    }

    // A stereo tone of that many seconds at 44.1 kHz.
    std::string ToneFile(const std::string& name, double seconds) {
        const std::string path = dir / name;
        audiotest::WriteToneWav(path, 2, static_cast<std::int64_t>(seconds * 44100), 44100);
        return path;
    }

    // The item's audio open for editing in the component, as the user opens a file.
    void OpenForEditing(const std::string& path) {
        ASSERT_TRUE(editor->OpenFile(path));
        ASSERT_TRUE(editor->AudioOpen());
        audiotest::BringIntoMemory(*editor->ctlEditor);
    }

    // Saves the item as the user does. True when it saved.
    bool Save(const std::string& path) {
        EXPECT_EQ(editor->cAudioInformation->AudioFileName, path);
        const bool saved = editor->SaveFile();
        EXPECT_TRUE(saved) << "the item was not saved to " << path;
        return saved;
    }

    std::int64_t Samples(double seconds) { return editor->ctlEditor->View().MsToSamples(seconds * 1000.0); }
    double Seconds(std::int64_t samples) { return editor->ctlEditor->View().SamplesToMs(samples) / 1000.0; }

    // Cursor (start == end) or selection, in seconds.
    void Select(double start, double end) {
        auto& view = editor->ctlEditor->View();
        view.SetSelectionStart(Samples(start));
        view.SetSelectionEnd(Samples(end));
        view.SetPosition(Samples(start));
    }

    static std::string T(double seconds) { return helpers::TimeFormat().SecondsToText(seconds, 1); }
};

} // namespace editortest

/*
 * Adapts the three Qt forms to the core's dialog interfaces and installs a factory for each. Each
 * factory runs ReadyToShow before anything else, so a refused call raises before any form is
 * constructed; only then is an adapter made, whose Owned member builds the form and unloads it
 * when the adapter is destroyed. Registration happens while this library initialises its statics,
 * through kRegistered, and RegisterSettingsDialogs can be called again to put the factories back.
 */
#include "rozuzezer/ui/QtSettingsDialogs.h"

#include "rozuzezer/ui/frmAudioLocations.h"
#include "rozuzezer/ui/frmAudioSettings.h"
#include "rozuzezer/ui/frmGlobalRozuzezerSettings.h"

#include "platform/base/Error.h"
#include "platform/ui/QtServices.h"

#include <QApplication>

#include <memory>
#include <string>

namespace rozuzezer::ui {

namespace {

// Each modal dialog is parented to whichever window is active when it is shown; with no active
// window this returns null.
QWidget* Owner() { return QApplication::activeWindow(); }

// Each adapter owns its form; destroying the adapter unloads the form, after the caller has
// read Cancelled.
template <typename Form>
struct Owned {
    // The form is built without a parent as the adapter is made, so in the factories it exists
    // only once ReadyToShow has passed.
    std::unique_ptr<Form> form{new Form(nullptr)};
    ~Owned() {
        // A form that was never loaded, or has already been unloaded, is left alone.
        if (form->IsLoaded()) form->Unload();
    }
};

class AudioSettingsDialog final : public IAudioSettingsDialog {
public:
    void SetSettings(cAudioSettings& settings) override { f_.form->SetSettings(&settings); }
    void ShowModal() override { f_.form->Show(platform::ui::Modal, Owner()); }
    bool Cancelled() const override { return f_.form->Cancelled; }

private:
    Owned<frmAudioSettings> f_;
};

class AudioLocationsDialog final : public IAudioLocationsDialog {
public:
    void SetVerudivur(cRozuzezer& wall) override { f_.form->SetVerudivur(&wall); }
    void ShowModal() override { f_.form->Show(platform::ui::Modal, Owner()); }
    bool Cancelled() const override { return f_.form->Cancelled; }

private:
    Owned<frmAudioLocations> f_;
};

class GlobalSettingsDialog final : public IGlobalRozuzezerSettingsDialog {
public:
    void SetVerudivur(cRozuzezer& wall) override { f_.form->SetVerudivur(&wall); }
    void ShowModal() override { f_.form->Show(platform::ui::Modal, Owner()); }

private:
    Owned<frmGlobalRozuzezerSettings> f_;
};

// Evaluated while the library initialises its statics, so the factories are in place before any
// Display call; the comma expression lets a void function initialise a constant.
const bool kRegistered = (RegisterSettingsDialogs(), true);

} // namespace

bool DialogsAvailable() { return platform::ui::QtWindowsAvailable(); }

// Refuses a dialog that cannot be shown from here; a dialog that can gets the Qt message
// boxes and file pickers, titled for the host, unless the host installed its own.
void ReadyToShow(const char* caption) {
    // qobject_cast yields null both when no application object exists and when it is only a
    // QCoreApplication, which cannot host widgets.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        platform::Raise(platform::err::InvalidCall, std::string(caption) +
                                                        " cannot be shown: the program runs no Qt application "
                                                        "(QApplication)");
    if (!DialogsAvailable())
        platform::Raise(platform::err::InvalidCall,
                        std::string(caption) + " cannot be shown from this thread: only from the thread of "
                                               "the program's Qt application");
    // Reached only after both checks pass, so a refused dialog leaves the host's services as they
    // were.
    platform::ui::UseQtServicesInHost();
}

void RegisterSettingsDialogs() {
    (void)kRegistered;
    SetAudioSettingsDialog([]() -> std::unique_ptr<IAudioSettingsDialog> {
        ReadyToShow("Audio Settings");
        return std::make_unique<AudioSettingsDialog>();
    });
    SetAudioLocationsDialog([]() -> std::unique_ptr<IAudioLocationsDialog> {
        ReadyToShow("Verudivur Locations");
        return std::make_unique<AudioLocationsDialog>();
    });
    SetGlobalRozuzezerSettingsDialog([]() -> std::unique_ptr<IGlobalRozuzezerSettingsDialog> {
        ReadyToShow("Global Verudivur Settings");
        return std::make_unique<GlobalSettingsDialog>();
    });
}

} // namespace rozuzezer::ui

/*
 * Runs the editor's options dialog over three tabs: recording and playback devices, the temporary
 * folder and an open-on-load preference; which audio formats users may load and save, with
 * per-format save options; and an optional forced format for new files. Form_Load copies the audio
 * settings, preferences and permissions into the controls. It keeps the forced format as a cloned
 * copy (forced_) and each save format's stored options text in saveOptions_, so the dialog edits
 * private copies. cmdOK_Click checks every entry, creates the temporary folder if the user agrees
 * and stores the profile, rolling it back and removing the folders it made when that fails. It
 * then stores the preference and the format permissions and unloads; Cancel and Form_Unload drop
 * the copies unstored.
 */
#include "editor/shell/frmOptions.h"

#include "editor/shell/ClientSize.h"
#include "rozuzezer/ui/AudioFormatChooser.h"
#include "editor/shell/LumoEdit_FN.h"
#include "editor/shell/frmAudioFormatOptions.h"
#include "platform/base/Error.h"
#include "platform/base/MessageBox.h"
#include "platform/devices/Devices.h"
#include "shared/helpers/FileHelper.h"

#include <QString>

#include <filesystem>

namespace lumoedit {

using namespace platform::ui;
using rozuzezer::ui::ChooseAudioFormat;
using platform::MsgBox;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// One row per format: the permission keys for loading and saving it, its caption in the lists, and
// the code stored between bars in the LoadFormats and SaveFormats permissions.
struct FormatRow {
    const char* load; // nullptr: a save-only format
    const char* save;
    const char* caption;
    const char* code;
};

// The row order is the order of both format lists; the IMA row appears only in the save list.
const FormatRow kFormats[] = {
    {"LOADMP2", "SAVEMP2", "MPEG 2 (*.mp2)", "MP2"},
    {"LOADMP3", "SAVEMP3", "MPEG 3 (*.mp3)", "MP3"},
    {"LOADOGG", "SAVEOGG", "Ogg Vorbis (*.ogg)", "OGG"},
    {"LOADPCM", "SAVEPCM", "Raw PCM (*.pcm)", "PCM"},
    {"LOADWMA", "SAVEWMA", "Windows Media (*.wma)", "WMA"},
    {nullptr, "SAVEIMA", "Windows IMA ADPCM WAV (*.WAV)", "IMA"},
    {"LOADWAV", "SAVEWAV", "Windows WAV (*.WAV)", "WAV"},
};

// Used when a permission has never been stored. Every code is enclosed in bars on both sides so
// that Holds matches whole codes.
constexpr const char* kLoadDefault = "|MP2|MP3|OGG|WAV|";
constexpr const char* kSaveDefault = "|MP2|MP3|OGG|IMA|WAV|";

// Looks for "|code|", so "MP2" never matches part of another code, and a list lacking its leading
// or trailing bar misses its first or last code.
bool Holds(const std::string& list, const char* code) { return list.find(std::string("|") + code + "|") != std::string::npos; }

// The format family a save key's options are chosen in; 0 for keys without options.
std::int32_t FamilyOfSaveKey(const std::string& key) {
    // Only these four save formats have options. PCM, IMA and WAV give 0, which keeps the Format
    // Options button disabled for them.
    if (key == "SAVEMP2") return helpers::cAudioFormat::afMPEG2;
    if (key == "SAVEMP3") return helpers::cAudioFormat::afMPEG3;
    if (key == "SAVEOGG") return helpers::cAudioFormat::afOggVorbis;
    if (key == "SAVEWMA") return helpers::cAudioFormat::afWindowsMedia;
    return 0;
}

void FillDevices(ComboBox* combo, platform::devices::Direction d) {
    combo->Clear();
    const int count = platform::devices::DeviceCount(d);
    // Device numbers start at -1 and each item carries its number plus one, so the device at index
    // 0 has item data 1. Stored card numbers are compared against these shifted values. A device
    // whose capabilities cannot be read is left out.
    for (int i = -1; i < count; ++i) {
        auto caps = platform::devices::GetDeviceCaps(d, i);
        if (!caps) continue;
        combo->AddItem(caps->name);
        combo->SetItemData(combo->NewIndex(), i + 1);
    }
}

// Selects the first item whose data equals value. With no match the selection is left as it was,
// and cmdOK_Click then asks for a device.
void SelectByItemData(ComboBox* combo, long value) {
    for (int i = 0; i < combo->ListCount(); ++i) {
        if (combo->ItemData(i) == value) {
            combo->SetListIndex(i);
            return;
        }
    }
}

// The comparison goes through Qt, so non-ASCII letters fold too.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

} // namespace

frmOptions::frmOptions(QWidget* owner) : Form("frmOptions", owner) {
    SetCaption("LumoEdit Options");
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    QWidget* c = Client();
    tbsOptions = new TabStrip(c, "tbsOptions");
    Move(tbsOptions, 120, 120, 9480, 4140);
    QWidget* general = tbsOptions->AddTab("General");
    QWidget* formats = tbsOptions->AddTab("File Formats");
    QWidget* advanced = tbsOptions->AddTab("Advanced Settings");

    // General
    fraAudioSettings = new Frame(general, "fraAudioSettings", "Audio Settings:");
    Move(fraAudioSettings, 120, 120, 9120, 1260);
    lblRecordDeviceDesc = new Label(fraAudioSettings, "lblRecordDeviceDesc", "Record using:");
    Move(lblRecordDeviceDesc, 240, 405, 1500, 285);
    comboRecordDevice = new ComboBox(fraAudioSettings, "comboRecordDevice");
    Move(comboRecordDevice, 1800, 360, 7080, 330);
    lblPlaybackDeviceDesc = new Label(fraAudioSettings, "lblPlaybackDeviceDesc", "Playback using:");
    Move(lblPlaybackDeviceDesc, 240, 825, 1500, 285);
    comboPlaybackDevice = new ComboBox(fraAudioSettings, "comboPlaybackDevice");
    Move(comboPlaybackDevice, 1800, 780, 7080, 330);

    fraTemporaryDirectory = new Frame(general, "fraTemporaryDirectory", "Temporary Directory:");
    Move(fraTemporaryDirectory, 120, 1500, 9120, 840);
    lblTempDirectoryDesc = new Label(fraTemporaryDirectory, "lblTempDirectoryDesc", "Directory:");
    Move(lblTempDirectoryDesc, 240, 405, 1500, 285);
    txtTemporaryPath = new TextBox(fraTemporaryDirectory, "txtTemporaryPath");
    Move(txtTemporaryPath, 1800, 360, 5820, 330);
    cmdBrowseTempPath = new CommandButton(fraTemporaryDirectory, "cmdBrowseTempPath", "Browse");
    Move(cmdBrowseTempPath, 7740, 338, 1140, 375);

    fraOptions = new Frame(general, "fraOptions", "Options:");
    Move(fraOptions, 120, 2460, 9120, 1200);
    listOptions = new uListSettings(fraOptions, "listOptions");
    Move(listOptions, 240, 330, 8640, 720);

    // File Formats
    fraLoadFormats = new Frame(formats, "fraLoadFormats", "Allow users to Load these formats:");
    Move(fraLoadFormats, 120, 120, 4500, 3540);
    listLoadFormats = new uListSettings(fraLoadFormats, "listLoadFormats");
    Move(listLoadFormats, 180, 330, 4140, 3030);
    Frame1 = new Frame(formats, "Frame1", "Allow Users to Save in these formats:");
    Move(Frame1, 4740, 120, 4500, 3540);
    listSaveFormats = new uListSettings(Frame1, "listSaveFormats");
    Move(listSaveFormats, 180, 330, 4140, 2550);
    cmdSaveFormatOptions = new CommandButton(Frame1, "cmdSaveFormatOptions", "Format Options");
    Move(cmdSaveFormatOptions, 2520, 2985, 1800, 375);
    // The button starts disabled; ticking a save format that has options enables it.
    SetEnabled(cmdSaveFormatOptions, false);

    // Advanced Settings
    chkForceAudioFormat = new CheckBox(advanced, "chkForceAudioFormat",
                                       "Only allow new audio files to be created in this format:");
    Move(chkForceAudioFormat, 240, 240, 8880, 300);
    fraAudioFormat = new Frame(advanced, "fraAudioFormat");
    Move(fraAudioFormat, 120, 660, 9120, 1020);
    lblAudioFormatDescription = new Label(fraAudioFormat, "lblAudioFormatDescription");
    Move(lblAudioFormatDescription, 240, 420, 7140, 285);
    cmdChangeAudioFormat = new CommandButton(fraAudioFormat, "cmdChangeAudioFormat", "Change");
    Move(cmdChangeAudioFormat, 7620, 375, 1260, 375);

    cmdOK = new CommandButton(c, "cmdOK", "OK");
    cmdOK->SetDefault(true);
    Move(cmdOK, 7005, 4380, 1215, 375);
    cmdCancel = new CommandButton(c, "cmdCancel", "Cancel");
    cmdCancel->SetCancel(true);
    Move(cmdCancel, 8385, 4380, 1215, 375);

    connect(cmdOK, &CommandButton::Click, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel, &CommandButton::Click, this, &frmOptions::cmdCancel_Click);
    connect(chkForceAudioFormat, &CheckBox::Click, this, &frmOptions::chkForceAudioFormat_Click);
    connect(cmdChangeAudioFormat, &CommandButton::Click, this, &frmOptions::cmdChangeAudioFormat_Click);
    connect(cmdBrowseTempPath, &CommandButton::Click, this, &frmOptions::cmdBrowseTempPath_Click);
    connect(cmdSaveFormatOptions, &CommandButton::Click, this, &frmOptions::cmdSaveFormatOptions_Click);
    // Ticking an item and clicking one both reach listSaveFormats_ItemCheck with the item's key
    // and tick state.
    connect(listSaveFormats, &uListSettings::ItemCheck, this, &frmOptions::listSaveFormats_ItemCheck);
    connect(listSaveFormats, &uListSettings::ItemClick, this, &frmOptions::listSaveFormats_ItemCheck);
    connect(listSaveFormats, &uListSettings::DblClick, this, &frmOptions::listSaveFormats_DblClick);
    connect(txtTemporaryPath, &TextBox::GotFocus, this, [this] { SelectAllOnFocusMove(txtTemporaryPath); });
    SetClientSize(this, 9720, 4875);
}

frmOptions::~frmOptions() = default;

void frmOptions::Form_Load() {
    // Cleared before FillFormats refills it, so nothing from an earlier showing survives.
    saveOptions_.clear();
    rozuzezer::cAudioSettings& settings = AudioSettings();
    listOptions->Clear();
    auto group = listOptions->AddGroup("PREFERENCES", "Preferences");
    listOptions->AddSetting(group, "OPENAUDIO", "Open the file for audio editing immediately",
                            Preferences().EditorOpenAudioOnLoad());
    // A clone: Change edits only forced_, and the stored settings take it over only in
    // cmdOK_Click.
    forced_ = settings.AudioFormat()->Clone();
    lblAudioFormatDescription->SetCaption(forced_->Description() + " ");
    // An AudioAllowOtherFormat of 0 means only the forced format is allowed, shown as a ticked
    // box. The click handler then runs directly so the format controls' enabled state matches the
    // box.
    chkForceAudioFormat->SetValue(settings.AudioAllowOtherFormat == 0 ? 1 : 0);
    chkForceAudioFormat_Click();

    {
        // One reading of the devices serves both lists. It ends before the selections, which only
        // compare item data.
        platform::devices::ScopedSnapshot snapshot;
        FillDevices(comboRecordDevice, platform::devices::Direction::Input);
        FillDevices(comboPlaybackDevice, platform::devices::Direction::Output);
    }
    // Example: a stored RecordingSoundCardNumber of 1 selects the device at index 0, because of
    // the plus one in FillDevices.
    SelectByItemData(comboRecordDevice, settings.RecordingSoundCardNumber);
    SelectByItemData(comboPlaybackDevice, settings.EditSoundCardNumber);
    txtTemporaryPath->SetText(settings.EditorTemporaryDirectory);
    FillFormats();
    tbsOptions->SetTab(0);
}

void frmOptions::FillFormats() {
    // Each list falls back to its default when no permission is stored.
    const std::string load = Permissions().GetPermission("LoadFormats", kLoadDefault);
    const std::string save = Permissions().GetPermission("SaveFormats", kSaveDefault);
    listLoadFormats->Clear();
    auto lg = listLoadFormats->AddGroup("LOADFORMATS", "Allow users to Load:");
    for (const auto& row : kFormats)
        if (row.load) listLoadFormats->AddSetting(lg, row.load, row.caption, Holds(load, row.code));
    listLoadFormats->expandAll();
    listSaveFormats->Clear();
    auto sg = listSaveFormats->AddGroup("SAVEFORMATS", "Allow users to Save:");
    for (const auto& row : kFormats) {
        listSaveFormats->AddSetting(sg, row.save, row.caption, Holds(save, row.code));
        // Every save format's options text is kept, ticked or not, keyed by its save key. An empty
        // text is shown to the options dialog as "ANY".
        saveOptions_[row.save] = Permissions().GetPermission(row.save, "");
    }
    listSaveFormats->expandAll();
    listOptions->expandAll();
}

void frmOptions::Form_Unload(int&) {
    // Dropping the copies discards any format or option change that OK did not store.
    forced_ = {};
    saveOptions_.clear();
}

void frmOptions::chkForceAudioFormat_Click() {
    // Value 1 is ticked; the forced-format controls are usable only then.
    const bool on = chkForceAudioFormat->Value() == 1;
    SetEnabled(fraAudioFormat, on);
    SetEnabled(lblAudioFormatDescription, on);
    SetEnabled(cmdChangeAudioFormat, on);
}

void frmOptions::cmdChangeAudioFormat_Click() {
    if (!forced_) return;
    // ChooseAudioFormat edits forced_ in place, and the description is refreshed from it whether
    // or not anything changed.
    ChooseAudioFormat(*forced_, 2, 32759, this);
    lblAudioFormatDescription->SetCaption(forced_->Description() + " ");
}

void frmOptions::cmdBrowseTempPath_Click() {
    std::string start = txtTemporaryPath->Text();
    // An empty box starts the browse from the TMP environment value. An empty result from the
    // browse leaves the box unchanged.
    if (start.empty()) start = helpers::FileHelper().EnvironmentValue("TMP");
    CommonDialog dialog;
    dialog.Owner = this;
    const std::string folder = dialog.BrowseForFolder("Directory to store Temporary files in:", start);
    if (!folder.empty()) txtTemporaryPath->SetText(folder);
}

void frmOptions::listSaveFormats_ItemCheck(const std::string& key, bool ticked) {
    // The button's tag remembers which save format the button acts on. Unticking any item disables
    // the button, even an item other than the tagged one.
    if (ticked) {
        SetEnabled(cmdSaveFormatOptions, FamilyOfSaveKey(key) != 0);
        SetTag(cmdSaveFormatOptions, key);
    } else {
        SetEnabled(cmdSaveFormatOptions, false);
    }
}

void frmOptions::listSaveFormats_DblClick() {
    // A double click opens the options only while the button is enabled, so formats without
    // options do nothing.
    if (Enabled(cmdSaveFormatOptions)) cmdSaveFormatOptions_Click();
}

void frmOptions::cmdSaveFormatOptions_Click() {
    // The options take their sample rate and channels from the forced format, so they are refused
    // while that format is not in force.
    if (chkForceAudioFormat->Value() != 1) {
        MsgBox("You must enable the 'Force Audio Files Format' option to use this feature", MsgButtons::OK,
               MsgIcon::Exclamation);
        return;
    }
    const std::string key = Tag(cmdSaveFormatOptions);
    auto it = saveOptions_.find(key);
    // Nothing happens when the tag names no known save key or there is no forced format.
    if (it == saveOptions_.end() || !forced_) return;
    auto format = platform::component::MakeRef<helpers::cAudioFormat>();
    format->SetFormatFamily(FamilyOfSaveKey(key));
    format->SetSamplesPerSec(forced_->SamplesPerSec());
    format->SetChannels(forced_->Channels());
    // A stored options text is loaded into the format, and an empty one is shown as "ANY". On the
    // way back "ANY" is stored as the empty text again, so the two forms round-trip: a format left
    // at ANY keeps saveOptions_[key] empty.
    if (!it->second.empty()) {
        format->SetAnyFormat("");
        format->SetFormatText(it->second);
    } else {
        format->SetAnyFormat("ANY");
    }
    frmAudioFormatOptions dialog(this);
    // When the dialog returns false the stored text stays unchanged. A new text is kept only in
    // saveOptions_ until OK writes it.
    if (!dialog.GetAudioFormat(format.get())) return;
    it->second = format->AnyFormat() == "ANY" ? std::string() : format->FormatText();
}

// Every check comes before anything is stored, the folder's creation last of them: a refused
// OK leaves the settings, and the disk, as they were.
void frmOptions::cmdOK_Click() {
    rozuzezer::cAudioSettings& settings = AudioSettings();
    std::string folder = TrimBlanks(txtTemporaryPath->Text());
    if (folder.empty()) {
        MsgBox("You must enter a Temporary Directory before you can continue", MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    // A machine without sound devices has nothing to choose from: its lists are empty and the
    // stored numbers stay as they are, so the other options can still be changed.
    if (comboRecordDevice->ListCount() > 0 && comboRecordDevice->ListIndex() < 0) {
        MsgBox("You must select a Sound Device to record from", MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    if (comboPlaybackDevice->ListCount() > 0 && comboPlaybackDevice->ListIndex() < 0) {
        MsgBox("You must select a Sound Device to play audio with", MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    // Each list is checked, so at least one load format and one save format must stay allowed.
    if (listLoadFormats->TickedItems().empty()) {
        MsgBox("You must select at least one Audio Format that users are allowed to Load", MsgButtons::OK,
               MsgIcon::Exclamation);
        return;
    }
    if (listSaveFormats->TickedItems().empty()) {
        MsgBox("You must select at least one Audio Format that users are allowed to Save", MsgButtons::OK,
               MsgIcon::Exclamation);
        return;
    }
    // The folders made here, deepest first: taken back when the options cannot be stored.
    std::vector<std::filesystem::path> made;
    if (!helpers::FileHelper().FolderExists(folder)) {
        const MsgResult r = MsgBox("Do you want the Temporary Directory to be created?\n\n"
                                   "Note: This directory must be created before you can continue",
                                   MsgButtons::YesNo, MsgIcon::Question);
        if (r != MsgResult::Yes) return;
        std::error_code ec;
        // The walk runs from the normalised absolute path up to the first folder that exists,
        // stopping at the root or on any error. A trailing separator yields an entry with an empty
        // filename, which is skipped so that each folder is counted once. Example: for /srv/a/b
        // when only /srv exists, made holds /srv/a/b, then /srv/a.
        for (std::filesystem::path p = std::filesystem::absolute(folder, ec).lexically_normal();
             !ec && p.has_relative_path() && !std::filesystem::exists(p, ec); p = p.parent_path())
            if (p.has_filename()) made.push_back(p);
        // Only a successful creation lets the settings be touched; on failure the dialog stays
        // open so another folder can be chosen.
        if (!helpers::FileHelper().CreateFolder(folder, true)) {
            MsgBox("The Temporary Directory \"" + folder + "\" could not be created. Please choose another directory.",
                   MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
    }

    // The profile as it was: put back when it cannot be stored, so the program goes on with
    // what is stored.
    const std::int16_t recordBefore = settings.RecordingSoundCardNumber, editBefore = settings.EditSoundCardNumber;
    const std::string folderBefore = settings.EditorTemporaryDirectory;
    const auto allowBefore = settings.AudioAllowOtherFormat;
    // Cloned, because CopyFrom below overwrites the settings' own format object.
    const helpers::AudioFormatRef formatBefore = settings.AudioFormat()->Clone();
    // Item data is the shifted device number from FillDevices; an empty device list leaves the
    // stored number alone.
    if (comboRecordDevice->ListIndex() >= 0)
        settings.RecordingSoundCardNumber = static_cast<std::int16_t>(comboRecordDevice->ItemData(comboRecordDevice->ListIndex()));
    if (comboPlaybackDevice->ListIndex() >= 0)
        settings.EditSoundCardNumber = static_cast<std::int16_t>(comboPlaybackDevice->ItemData(comboPlaybackDevice->ListIndex()));
    // The separator goes after the folder that was checked, not after blanks typed behind it.
    if (folder.back() != '/') folder += '/';
    // The box now shows the folder with its separator, as it is stored.
    txtTemporaryPath->SetText(folder);
    // Compared with the stored folder before it is replaced, letter case ignored, to decide
    // whether the restart notice is due after a successful store.
    const bool folderChanged = !SameIgnoringCase(settings.EditorTemporaryDirectory, folder);
    settings.EditorTemporaryDirectory = folder;
    // Ticked (only the forced format) stores 0 and unticked stores -1, matching Form_Load, which
    // ticks the box for 0.
    settings.AudioAllowOtherFormat = chkForceAudioFormat->Value() == 1 ? 0 : -1;
    if (forced_) settings.AudioFormat()->CopyFrom(*forced_);
    // Cleared so that any refusal recorded afterwards comes from this store.
    platform::ClearRefusal();
    if (!settings.SaveProfile("Profile1")) {
        // Every field changed above is put back, including the format that was copied from
        // forced_.
        settings.RecordingSoundCardNumber = recordBefore;
        settings.EditSoundCardNumber = editBefore;
        settings.EditorTemporaryDirectory = folderBefore;
        settings.AudioAllowOtherFormat = allowBefore;
        settings.AudioFormat()->CopyFrom(*formatBefore);
        // Only empty folders go: nothing another program put there meanwhile is lost.
        for (const std::filesystem::path& p : made) {
            std::error_code ec;
            if (std::filesystem::is_directory(p, ec)) std::filesystem::remove(p, ec);
        }
        MsgBox(platform::WithRefusal("The options could not be saved because the settings could not be written. "
                                     "Nothing has been changed."),
               MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    // The notice comes only once the profile has been stored.
    if (folderChanged)
        MsgBox("The new Temporary Directory will take effect next time you start LumoEdit", MsgButtons::OK,
               MsgIcon::Information);
    platform::ClearRefusal();
    Preferences().SetEditorOpenAudioOnLoad(listOptions->Setting("OPENAUDIO"));
    // The preference's refusal is captured now because the record is cleared again before the
    // permissions are stored.
    const platform::Refusal preference = platform::LastRefusal();

    // The format lists and their options are stored as one change, so every program of the
    // machine sees the old permissions or the new ones.
    std::vector<cDirectoryPrefPerms::PermissionChange> permissions;
    std::string load = "|";
    for (const auto& item : listLoadFormats->Items())
        if (item.ticked) load += item.key.substr(4) + "|";
    permissions.push_back({"LoadFormats", load, ""});
    std::string save = "|";
    for (const auto& item : listSaveFormats->Items()) {
        if (!item.ticked) continue;
        save += item.key.substr(4) + "|";
        // Only ticked save formats have their options written; an unticked format's stored options
        // stay as they were.
        permissions.push_back({item.key, saveOptions_[item.key], ""});
    }
    // SaveFormats goes last in the change, after the option texts of the formats it lists.
    permissions.push_back({"SaveFormats", save, ""});
    platform::ClearRefusal();
    Permissions().SetPermissions(permissions);
    // The profile is stored; what else could not be is said, so the user knows what holds.
    if (platform::LastRefusal().number == 0 && preference.number != 0)
        platform::NoteRefusal(preference.number, preference.description);
    // When both stores failed, only the permissions' refusal is in the record shown here. The
    // message does not stop the dialog from closing.
    if (platform::LastRefusal().number != 0)
        MsgBox(platform::WithRefusal("The other options could not all be saved."), MsgButtons::OK,
               MsgIcon::Exclamation);
    // The current user's contact permissions are stored whatever happened above, and then the
    // dialog unloads.
    cCurrentUser& user = BVDirectory().CurrentUser();
    BVDirectory().SaveContactPermissions(user.UserNumber(), user);
    Unload();
}

// Unloads without storing anything; Form_Unload discards forced_ and the option texts.
void frmOptions::cmdCancel_Click() { Unload(); }

} // namespace lumoedit

/*
 * Builds and runs the audio settings dialog. The constructor creates four tabs of controls,
 * SetSettings copies a cAudioSettings object into them, and cmdOK_Click checks the controls,
 * writes them back into that same object and saves its named profile. Device and special-player
 * choices live in assignments_, indexed by player number or by a k...Key constant. They are edited
 * through cboPlayer, a hidden combo box that grdPlayers_MouseUp lays over the clicked grid cell,
 * and the grid's zero-width third column carries each row's key back to the handlers. The grid
 * only becomes usable once the player count is locked with the Set button, and Written snapshots
 * the object so that a failed save can put every field back.
 */
#include "rozuzezer/ui/frmAudioSettings.h"

#include "platform/base/Error.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Numeric.h"
#include "platform/devices/Devices.h"
#include "platform/fs/Process.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/Handlers.h"
#include "platform/ui/Twips.h"
#include "rozuzezer/core/WaveDevices.h"
#include "rozuzezer/ui/AudioFormatChooser.h"
#include "rozuzezer/ui/DialogSupport.h"
#include "shared/helpers/FileHelper.h"
#include "shared/helpers/Utility.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

#include <algorithm>
#include <functional>

namespace rozuzezer::ui {

using namespace platform::ui;
using platform::MsgBox;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::devices::Direction;

namespace {

// Prefix of the warning shown by cmdSetNoPlayers_Click, which appends kMaxPlayers to it.
constexpr const char* kSetMessage = "You must enter a number of Players from 1 to ";

// Esc typed in the player list's open drop-down part hides the list. That part is a window of
// its own, which the dialog's key preview does not see, so the list watches it itself.
class EscapeInDropDown : public QObject {
public:
    // The filter is created with cboPlayer as its Qt parent, so it is deleted along with the combo
    // box. onEscape is run through RunHandler under the cboPlayer_KeyPress name.
    EscapeInDropDown(QObject* parent, std::function<void()> onEscape) : QObject(parent), onEscape_(std::move(onEscape)) {}

protected:
    // Returns true for an Esc key press so that the event stops here and the drop-down view does
    // not handle it as well. Every other event returns false and passes on untouched.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape) return false;
        RunHandler("cboPlayer_KeyPress", onEscape_);
        return true;
    }

private:
    std::function<void()> onEscape_;
};

// Caption for a hook, instant or preview assignment. Any negative value shows as unassigned, 0 as
// any player, and 99 or 255 as the last player; anything else shows its number, so 3 gives "Player
// 3".
std::string PlayerText(int p) {
    if (p < 0) return "< Unassigned >";
    if (p == 0) return "Any Player";
    if (p == 99 || p == 255) return "Last Player";
    return "Player " + std::to_string(p);
}

// Sound card s is device s - 1; 0 (and a card that fixes no device) the default device.
std::string DeviceName(Direction d, int s) {
    // A negative s also asks for -1 rather than s - 1. For example, s = 3 reads device 2, while s
    // = 0 and s = -5 both read -1.
    const auto caps = platform::devices::GetDeviceCaps(d, s >= 0 ? s - 1 : -1);
    // Caps that cannot be read give an empty name, so the grid cell is left blank instead of
    // failing.
    return caps ? caps->name : std::string();
}

// Everything OK writes, so a profile that could not be saved leaves the object as it was.
struct Written {
    // Each field mirrors one cAudioSettings member under a shorter name, copied with the same type
    // so that Restore puts back exactly what was read.
    VBool automatic;
    std::int32_t players, eject, alignment;
    std::int16_t general, duck, swept, group, advert, ducking, priority, first, last, instant, hook,
        preview, record, edit, legacy, buffers, idle, debug, allowOther, recordLocal, fade;
    // cards[i] holds the card of player i + 1 for every player up to MAXPLAYERS(), not only the
    // NumberPlayers in use. OK can write cards beyond the old count, and those must be restorable
    // too.
    std::vector<std::int16_t> cards;
    // The audio format is kept as its text and put back with SetFormatText, so the format object
    // itself is neither replaced nor shared.
    std::string editor, format;

    // Must be constructed before cmdOK_Click writes anything, because it reads the object's
    // current values.
    explicit Written(const cAudioSettings& s)
        : automatic(s.AutomaticPlayerAssignment), players(s.NumberPlayers),
          eject(s.OnlyAllowEjectStoppedCarts), alignment(s.PlayerDisplayAlignment),
          general(s.GeneralVolume), duck(s.DuckAudioVolume), swept(s.SweptAudioVolume),
          group(s.CartGroupVolume), advert(s.AdvertVolume), ducking(s.UsePlayerDucking),
          priority(s.AudioEditorPriority), first(s.FirstPlayer), last(s.LastPlayer),
          instant(s.InstantPlayerNumber), hook(s.HookPlayer), preview(s.PreviewPlayer),
          record(s.RecordingSoundCardNumber), edit(s.EditSoundCardNumber),
          legacy(s.UseLegacyFileCopyMode), buffers(s.LumoStreamUseLargeBuffers),
          idle(s.AudioEditorRunAtIdleSpeed), debug(s.LumoStreamDebugMode),
          allowOther(s.AudioAllowOtherFormat), recordLocal(s.AudioRecordLocal),
          fade(s.FadeFirePercent), editor(s.AudioEditor), format(s.AudioFormat()->FormatText()) {
        // Player numbers start at 1, so cards[0] is player 1.
        for (int i = 1; i <= s.MAXPLAYERS(); ++i)
            cards.push_back(s.PlayerSoundCardNumber(static_cast<std::int16_t>(i)));
    }

    // Writes every snapshot field back. Plain members are assigned, while the format and the
    // per-player cards go through their setters. ProfileName is not part of the snapshot and is
    // left as it is.
    void Restore(cAudioSettings& s) const {
        s.AutomaticPlayerAssignment = automatic;
        s.NumberPlayers = players;
        s.OnlyAllowEjectStoppedCarts = eject;
        s.PlayerDisplayAlignment = alignment;
        s.GeneralVolume = general;
        s.DuckAudioVolume = duck;
        s.SweptAudioVolume = swept;
        s.CartGroupVolume = group;
        s.AdvertVolume = advert;
        s.UsePlayerDucking = ducking;
        s.AudioEditorPriority = priority;
        s.FirstPlayer = first;
        s.LastPlayer = last;
        s.InstantPlayerNumber = instant;
        s.HookPlayer = hook;
        s.PreviewPlayer = preview;
        s.RecordingSoundCardNumber = record;
        s.EditSoundCardNumber = edit;
        s.UseLegacyFileCopyMode = legacy;
        s.LumoStreamUseLargeBuffers = buffers;
        s.AudioEditorRunAtIdleSpeed = idle;
        s.LumoStreamDebugMode = debug;
        s.AudioAllowOtherFormat = allowOther;
        s.AudioRecordLocal = recordLocal;
        s.FadeFirePercent = fade;
        s.AudioEditor = editor;
        s.AudioFormat()->SetFormatText(format);
        // i + 1 turns the vector index back into the player number the setter takes.
        for (std::size_t i = 0; i < cards.size(); ++i)
            s.SetPlayerSoundCardNumber(static_cast<std::int16_t>(i + 1), cards[i]);
    }
};

} // namespace

// Creates every control once. All positions and sizes given to Move are in twips, and the tab
// strip takes most of the client area, with OK and Cancel below it.
frmAudioSettings::frmAudioSettings(QWidget* owner) : Form("frmAudioSettings", owner) {
    SetCaption("Audio Settings");
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    // Key preview hands keys to Form_KeyPress before the focused control gets them, which is how
    // Esc either cancels the dialog or closes the player list.
    SetKeyPreview(true);
    QWidget* c = Client();
    tbsView = new TabStrip(c, "tbsView");
    Move(tbsView, 120, 120, 10560, 6480);
    // The order tabs are added in fixes their indexes (0 players, 1 playback, 2 rec/edit), which
    // refuse() in cmdOK_Click uses to show the tab with the bad value.
    BuildPlayersTab(tbsView->AddTab("Cart Players"));
    BuildPlaybackTab(tbsView->AddTab("Playback Settings"));
    BuildRecEditTab(tbsView->AddTab("Rec/Edit Settings"));
    BuildAdvancedTab(tbsView->AddTab("Advanced"));

    cmdOK = new CommandButton(c, "cmdOK", "OK");
    cmdOK->SetDefault(true);
    Move(cmdOK, 7980, 6720, 1215, 375);
    cmdCancel = new CommandButton(c, "cmdCancel", "Cancel");
    Move(cmdCancel, 9465, 6720, 1215, 375);
    On(cmdOK, &CommandButton::Click, this, &frmAudioSettings::cmdOK_Click, "cmdOK_Click");
    On(cmdCancel, &CommandButton::Click, this, &frmAudioSettings::cmdCancel_Click, "cmdCancel_Click");

    // Filled only after the tabs are built, because every box named here is created by a Build
    // method. Each entry is a box with its lowest and highest accepted value. The player-count box
    // is listed for its key and focus handling, but cmdOK_Click skips it when clamping.
    valueBoxes_ = {{txtGeneralVolume, 1, 100},   {txtDuckVolume, 0, 100},      {txtSweeperVol, 1, 100},
                   {txtCartVolume, 0, 100},      {txtCartGroupVolume, 0, 100}, {txtAdvertVolume, 0, 100},
                   {txtFadePercent, 0, 100},     {txtNumberCartPlayers, 1, kMaxPlayers}};
    // Gives each numeric box select-on-focus, digit-only key filtering and clamping when it loses
    // focus.
    for (const ValueBox& v : valueBoxes_) WireValueBox(v);
    // The editor path takes free text, so it gets only the select-all behaviour and no numeric
    // filter.
    OnCall(txtAudioEditor, &TextBox::GotFocus, this, [this] { SelectAllOnFocusMove(txtAudioEditor); }, "txtAudioEditor_GotFocus");
    SetClientSizeTwips(this, 10800, 7215);
}

frmAudioSettings::~frmAudioSettings() { DisconnectFromWindow(this); }

// Players tab: alignment and allocation choices, the count box with its Set/Change button, the
// players grid, and the hidden cboPlayer overlay.
void frmAudioSettings::BuildPlayersTab(QWidget* page) {
    fraPlayers = new Frame(page, "fraPlayers", "Cart Players and Sound devices:");
    Move(fraPlayers, 120, 120, 10260, 5760);
    lblPlayerDisplayAlignmentDesc = new Label(fraPlayers, "lblPlayerDisplayAlignmentDesc", "Player Display Alignment:");
    Move(lblPlayerDisplayAlignmentDesc, 240, 405, 4020, 285);
    comboPlayerDisplayAlignment = new ComboBox(fraPlayers, "comboPlayerDisplayAlignment");
    Move(comboPlayerDisplayAlignment, 4320, 360, 5700, 330);
    lblDeviceAllocationDesc = new Label(fraPlayers, "lblDeviceAllocationDesc", "Allocation of Sound Devices to Players:");
    Move(lblDeviceAllocationDesc, 240, 825, 4020, 285);
    cboPlayerAllocation = new ComboBox(fraPlayers, "cboPlayerAllocation");
    Move(cboPlayerAllocation, 4320, 780, 5700, 330);
    lblNumberCartPlayers = new Label(fraPlayers, "lblNumberCartPlayers",
                                     "Number of Cart Players to use (normally the same as the number of sound devices) :");
    lblNumberCartPlayers->setWordWrap(true);
    Move(lblNumberCartPlayers, 240, 1200, 7800, 480);
    txtNumberCartPlayers = new TextBox(fraPlayers, "txtNumberCartPlayers");
    Move(txtNumberCartPlayers, 8160, 1260, 600, 330);
    cmdSetNoPlayers = new CommandButton(fraPlayers, "cmdSetNoPlayers", "Set");
    Move(cmdSetNoPlayers, 8880, 1238, 1140, 375);
    grdPlayers = new Grid(fraPlayers, "grdPlayers");
    Move(grdPlayers, 240, 1800, 9780, 3780);
    {
        // Whole rows only, so the last one shown is never cut in half.
        const int row = grdPlayers->verticalHeader()->defaultSectionSize();
        const int frame = 2 * grdPlayers->frameWidth();
        // The height is cut down to a whole number of rows plus both borders. If 3780 twips come
        // to 252 pixels, with a 2-pixel frame and 20-pixel rows: (252 - 4) / 20 = 12 rows, and the
        // grid becomes 12 * 20 + 4 = 244 pixels. std::max keeps at least one row when a row is
        // taller than the space.
        const int rows = std::max(1, (TwipsToPixelsY(3780) - frame) / row);
        SetHeight(grdPlayers, PixelsToTwipsY(rows * row + frame));
    }
    cboPlayer = new ComboBox(fraPlayers, "cboPlayer");
    // Starts hidden and never becomes part of the grid; it is only moved on top of a cell when
    // needed.
    SetVisible(cboPlayer, false);
    // The filter goes on the popup's view rather than on the combo box itself, so an Esc typed
    // inside the open list still reaches HidePlayerList.
    cboPlayer->view()->installEventFilter(new EscapeInDropDown(cboPlayer, [this] { HidePlayerList(); }));

    On(cmdSetNoPlayers, &CommandButton::Click, this, &frmAudioSettings::cmdSetNoPlayers_Click, "cmdSetNoPlayers_Click");
    On(cboPlayerAllocation, &ComboBox::Click, this, &frmAudioSettings::cboPlayerAllocation_Click, "cboPlayerAllocation_Click");
    On(grdPlayers, &Grid::MouseUp, this, &frmAudioSettings::grdPlayers_MouseUp, "grdPlayers_MouseUp");
    // The selection is kept to the current cell (see grdPlayers_SelChange).
    On(grdPlayers, &Grid::SelChange, this, &frmAudioSettings::grdPlayers_SelChange, "grdPlayers_SelChange");
    // Scrolling moves the cells out from under the overlay, so the list is closed instead of being
    // left over the wrong row.
    On(grdPlayers, &Grid::Scroll, this, &frmAudioSettings::HidePlayerList, "HidePlayerList");
    On(cboPlayer, &ComboBox::Click, this, &frmAudioSettings::cboPlayer_Click, "cboPlayer_Click");
    // The list goes when the focus leaves it for another control of the dialog (its own
    // drop-down part is a window of its own and does not count).
    OnCall(
        qApp, &QApplication::focusChanged, this,
        [this](QWidget* old, QWidget* now) {
            // Focus moving to another top-level window, or to no widget at all (now is null then),
            // leaves the list open. Only a move to another control in this dialog closes it.
            if (old == cboPlayer && now && now->window() == window() && now != cboPlayer) HidePlayerList();
        },
        "cboPlayer_LostFocus");
}

// Playback tab. fraNormaVolumes and fraTesselCartVolumes occupy the same rectangle inside
// fraPlaybackVol, and SetLimitedMode shows one and hides the other.
void frmAudioSettings::BuildPlaybackTab(QWidget* page) {
    fraPlaybackOther = new Frame(page, "fraPlaybackOther", "Other Options:");
    Move(fraPlaybackOther, 120, 120, 10260, 780);
    lblAllowEjectCartsDesc = new Label(fraPlaybackOther, "lblAllowEjectCartsDesc", "When should Carts be allowed to be ejected:");
    Move(lblAllowEjectCartsDesc, 240, 375, 4440, 285);
    cboAllowEject = new ComboBox(fraPlaybackOther, "cboAllowEject");
    Move(cboAllowEject, 4680, 330, 5340, 330);

    framePlayoutOrder = new Frame(page, "framePlayoutOrder", "Cart Player Usage Order:");
    Move(framePlayoutOrder, 120, 1020, 10260, 780);
    lblFirstPlayerOrder = new Label(framePlayoutOrder, "lblFirstPlayerOrder", "Play carts starting with");
    Move(lblFirstPlayerOrder, 240, 375, 2400, 285);
    listFirstPlayerOrder = new ComboBox(framePlayoutOrder, "listFirstPlayerOrder");
    Move(listFirstPlayerOrder, 2700, 330, 2580, 330);
    lblLastPlayerOrder = new Label(framePlayoutOrder, "lblLastPlayerOrder", "and finishing with");
    Move(lblLastPlayerOrder, 5460, 375, 2040, 285);
    listLastPlayerOrder = new ComboBox(framePlayoutOrder, "listLastPlayerOrder");
    Move(listLastPlayerOrder, 7560, 330, 2460, 330);

    fraPlaybackVol = new Frame(page, "fraPlaybackVol", "Playback Volumes:");
    Move(fraPlaybackVol, 120, 1920, 10260, 3960);
    lblFadePercentDesc[0] = new Label(fraPlaybackVol, "lblFadePercentDesc(0)",
                                      "When segueing carts, fire the next when the current has faded to");
    Move(lblFadePercentDesc[0], 240, 405, 9780, 285);
    txtFadePercent = new TextBox(fraPlaybackVol, "txtFadePercent");
    Move(txtFadePercent, 240, 765, 600, 330);
    lblFadePercentDesc[1] = new Label(fraPlaybackVol, "lblFadePercentDesc(1)", "% of maximum volume.");
    Move(lblFadePercentDesc[1], 960, 810, 3600, 285);

    fraNormaVolumes = new Frame(fraPlaybackVol, "fraNormaVolumes", "Playback Volumes:");
    Move(fraNormaVolumes, 240, 1260, 9780, 2520);
    lblGeneralVOl = new Label(fraNormaVolumes, "lblGeneralVOl", "Play normal carts at:");
    Move(lblGeneralVOl, 240, 405, 2640, 285);
    txtGeneralVolume = new TextBox(fraNormaVolumes, "txtGeneralVolume");
    Move(txtGeneralVolume, 3000, 360, 600, 330);
    lblGeneralVolDesc = new Label(fraNormaVolumes, "lblGeneralVolDesc", "% of maximum volume");
    Move(lblGeneralVolDesc, 3720, 405, 3000, 285);
    lblSweeperVolDesc = new Label(fraNormaVolumes, "lblSweeperVolDesc", "When playing a sweeper:");
    Move(lblSweeperVolDesc, 240, 900, 4000, 285);
    optDucking = new OptionButton(fraNormaVolumes, "optDucking", "'Duck' the other cart to");
    Move(optDucking, 480, 1320, 2460, 300);
    txtDuckVolume = new TextBox(fraNormaVolumes, "txtDuckVolume");
    Move(txtDuckVolume, 3000, 1305, 600, 330);
    lblDuckVolumePerc = new Label(fraNormaVolumes, "lblDuckVolumePerc", "% of maximum volume");
    Move(lblDuckVolumePerc, 3720, 1350, 3000, 285);
    optSweeper = new OptionButton(fraNormaVolumes, "optSweeper", "Play the sweeper at");
    Move(optSweeper, 480, 1800, 2460, 300);
    txtSweeperVol = new TextBox(fraNormaVolumes, "txtSweeperVol");
    Move(txtSweeperVol, 3000, 1785, 600, 330);
    lblSweepVolumePerc = new Label(fraNormaVolumes, "lblSweepVolumePerc", "% of maximum volume");
    Move(lblSweepVolumePerc, 3720, 1830, 3000, 285);

    fraTesselCartVolumes = new Frame(fraPlaybackVol, "fraTesselCartVolumes", "Cart Volumes:");
    Move(fraTesselCartVolumes, 240, 1260, 9780, 2520);
    // Creates one label and text box pair through the reference parameters. The label sits 45
    // twips lower than its box, as the other label/box pairs on this tab do.
    auto row = [this](const char* label, const char* caption, const char* box, double top, Label*& l, TextBox*& t) {
        l = new Label(fraTesselCartVolumes, label, caption);
        Move(l, 240, top + 45, 6600, 285);
        t = new TextBox(fraTesselCartVolumes, box);
        Move(t, 6960, top, 600, 330);
    };
    row("lblCartVolume", "Percentage of maximimum Volume to play General Carts at:", "txtCartVolume", 360,
        lblCartVolume, txtCartVolume);
    row("lblCartGroupVolume", "Percentage of maximimum Volume to play Cart Groups at:", "txtCartGroupVolume", 840,
        lblCartGroupVolume, txtCartGroupVolume);
    row("lblAdvertVolume", "Percentage of maximimum Volume to play Adverts at:", "txtAdvertVolume", 1320,
        lblAdvertVolume, txtAdvertVolume);
    // Starts hidden, so the normal volume frame shows until SetLimitedMode(true) swaps them.
    SetVisible(fraTesselCartVolumes, false);

    // Both option buttons share one handler because it reads only optDucking and sets both boxes
    // from that.
    On(optDucking, &OptionButton::Click, this, &frmAudioSettings::optDucking_Click, "optDucking_Click");
    On(optSweeper, &OptionButton::Click, this, &frmAudioSettings::optDucking_Click, "optDucking_Click");
}

// Rec/edit tab. The editor path, its Choose button and the priority controls are switched together
// by chkAudioEditor_Click. The format label shows workingFormat_, which cmdSelectAudioFormat_Click
// edits.
void frmAudioSettings::BuildRecEditTab(QWidget* page) {
    chkAudioEditor = new CheckBox(page, "chkAudioEditor",
                                  "As well as LumoEdit(TM), also allow an External Audio Editor used to edit audio:");
    Move(chkAudioEditor, 240, 180, 10140, 300);
    fraEditAudioSettings = new Frame(page, "fraEditAudioSettings");
    Move(fraEditAudioSettings, 120, 540, 10260, 1860);
    txtAudioEditor = new TextBox(fraEditAudioSettings, "txtAudioEditor");
    Move(txtAudioEditor, 240, 300, 8460, 330);
    cmdSelectAudioEditor = new CommandButton(fraEditAudioSettings, "cmdSelectAudioEditor", "Choose");
    cmdSelectAudioEditor->setIcon(ThemeIcon("document-open"));
    Move(cmdSelectAudioEditor, 8820, 278, 1200, 375);
    lblEditingPriorityDesc = new Label(fraEditAudioSettings, "lblEditingPriorityDesc", "Priority:");
    Move(lblEditingPriorityDesc, 240, 915, 1000, 285);
    sldEditPriority = new Slider(fraEditAudioSettings, "sldEditPriority");
    sldEditPriority->setOrientation(Qt::Horizontal);
    // 0..20 is only the starting range; SetSettings widens it whenever the stored priority lies
    // outside.
    sldEditPriority->SetMin(0);
    sldEditPriority->SetMax(20);
    sldEditPriority->setTickPosition(QSlider::TicksBelow);
    sldEditPriority->setToolTip(Q("Adjusts how time is shared between this product and the Audio Editor during editing"));
    Move(sldEditPriority, 1320, 840, 8700, 420);
    lblEditPriorityDescProduct = new Label(fraEditAudioSettings, "lblEditPriorityDescProduct", "Brevant products run faster");
    Move(lblEditPriorityDescProduct, 1320, 1320, 3300, 285);
    lblEditPriorityDescEditor = new Label(fraEditAudioSettings, "lblEditPriorityDescEditor", "Editor runs faster");
    lblEditPriorityDescEditor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Move(lblEditPriorityDescEditor, 6720, 1320, 3300, 285);

    fraRecordSettings = new Frame(page, "fraRecordSettings", "Record Audio Settings:");
    Move(fraRecordSettings, 120, 2520, 10260, 2160);
    chkAllowDifferentFormat = new CheckBox(fraRecordSettings, "chkAllowDifferentFormat",
                                           "Also allow users to choose a different format to record audio with");
    Move(chkAllowDifferentFormat, 240, 360, 9780, 300);
    lblAudioFormatDesc = new Label(fraRecordSettings, "lblAudioFormatDesc", "New Audio will be recorded using the audio format:");
    Move(lblAudioFormatDesc, 240, 780, 7000, 285);
    lblAudioFormat = new Label(fraRecordSettings, "lblAudioFormat");
    // A copy of the label's own font, so only the weight changes and the family and size stay.
    QFont bold = lblAudioFormat->font();
    bold.setBold(true);
    lblAudioFormat->setFont(bold);
    Move(lblAudioFormat, 480, 1125, 8220, 285);
    cmdSelectAudioFormat = new CommandButton(fraRecordSettings, "cmdSelectAudioFormat", "Choose");
    cmdSelectAudioFormat->setIcon(ThemeIcon("audio-x-generic"));
    Move(cmdSelectAudioFormat, 8820, 1080, 1200, 375);
    chkRecordLocal = new CheckBox(fraRecordSettings, "chkRecordLocal",
                                  "Record files to the local disk, then transfer them to the network.");
    Move(chkRecordLocal, 240, 1620, 9780, 300);

    On(chkAudioEditor, &CheckBox::Click, this, &frmAudioSettings::chkAudioEditor_Click, "chkAudioEditor_Click");
    On(cmdSelectAudioEditor, &CommandButton::Click, this, &frmAudioSettings::cmdSelectAudioEditor_Click, "cmdSelectAudioEditor_Click");
    On(cmdSelectAudioFormat, &CommandButton::Click, this, &frmAudioSettings::cmdSelectAudioFormat_Click, "cmdSelectAudioFormat_Click");
}

// Advanced tab: the debug mode choice, the button that starts the tweak program, and a settings
// list of ticked options.
void frmAudioSettings::BuildAdvancedTab(QWidget* page) {
    lblDebugMode = new Label(page, "lblDebugMode", "Audio Debugging Mode:");
    Move(lblDebugMode, 240, 285, 2400, 285);
    comboDebug = new ComboBox(page, "comboDebug");
    Move(comboDebug, 2700, 240, 3300, 330);
    // Entry order matters. An entry's index is the debug mode number that SetSettings selects and
    // cmdOK_Click stores, so the first entry is 0.
    for (const char* e : {"Play Normally", "Use Basic Debugging", "Use Medium Debugging", "Use Full Debugging!"})
        comboDebug->AddItem(e);
    cmdLumoTweak = new CommandButton(page, "cmdLumoTweak",
                                     "Advanced LumoStream(TM) settings. Only change if directed to by Brevant.");
    cmdLumoTweak->setIcon(ThemeIcon("configure"));
    Move(cmdLumoTweak, 240, 720, 10140, 420);
    lblAdvancedSettingsWarningDesc = new Label(page, "lblAdvancedSettingsWarningDesc",
                                               "Changing the following settings could result in losing information from your "
                                               "Verudivur. You should consult Brevant Ltd. before continuing.");
    lblAdvancedSettingsWarningDesc->setWordWrap(true);
    Move(lblAdvancedSettingsWarningDesc, 240, 1320, 10140, 510);
    // SetSettings fills this list under string keys, and cmdOK_Click reads the ticks back by the
    // same keys.
    uAdvancedSettings = new uListSettings(page, "uAdvancedSettings");
    Move(uAdvancedSettings, 240, 1920, 10140, 3840);
    On(cmdLumoTweak, &CommandButton::Click, this, &frmAudioSettings::cmdLumoTweak_Click, "cmdLumoTweak_Click");
}

// v is captured by value, so each lambda keeps its own box and range independent of valueBoxes_.
void frmAudioSettings::WireValueBox(const ValueBox& v) {
    TextBox* box = v.box;
    OnCall(box, &TextBox::GotFocus, this, [box] { SelectAllOnFocusMove(box); }, "GotFocus");
    // The key arrives by reference, so whatever NumericKey returns replaces the key the box
    // receives.
    OnCall(box, &TextBox::KeyPress, this, [](int& key) { key = NumericKey(key); }, "KeyPress");
    OnLostFocusInside(
        box, this,
        [box, v] {
            // A locked box (the player count once Set) is left untouched. Otherwise the text is
            // replaced by the value clamped to lowest..highest, so 150 in a 0..100 box becomes
            // 100.
            if (!box->Locked()) box->SetText(std::to_string(ClampedValue(box->Text(), v.lowest, v.highest)));
        },
        "LostFocus");
}

// ---- load and set-up ---------------------------------------------------------------------

void frmAudioSettings::Form_Load() {
    // Runs when the form loads: clears Cancelled, opens the first tab, gives a fresh
    // workingFormat_, and leaves the grid and the order lists disabled until a player count is
    // set.
    Cancelled = false;
    tbsView->SetTab(0);
    workingFormat_ = platform::component::MakeRef<helpers::cAudioFormat>();
    comboPlayerDisplayAlignment->Clear();
    comboPlayerDisplayAlignment->AddItem("Align the players along the top edge of the window");
    // Item data holds the pda value, so SetSettings finds the stored alignment with
    // IndexOfItemData rather than by position.
    comboPlayerDisplayAlignment->SetItemData(comboPlayerDisplayAlignment->NewIndex(), pdaTop);
    comboPlayerDisplayAlignment->AddItem("Align the players along the bottom edge of the window");
    comboPlayerDisplayAlignment->SetItemData(comboPlayerDisplayAlignment->NewIndex(), pdaBottom);
    // Defaults to the entry just added (bottom) until SetSettings selects the stored alignment.
    comboPlayerDisplayAlignment->SetListIndex(comboPlayerDisplayAlignment->NewIndex());

    // Drawing is paused while the grid's shape changes and switched back on once the columns are
    // sized.
    grdPlayers->SetRedraw(false);
    grdPlayers->SetCols(3);
    grdPlayers->SetRows(1);
    // Only the header row exists here; FillPlayersGrid adds the data rows.
    grdPlayers->SetFixedRows(1);
    // Column 1 also leaves room for the scroll bar that a long list of players brings.
    const double width = Width(grdPlayers);
    const double scrollBar = PixelsToTwipsX(grdPlayers->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    grdPlayers->SetColWidth(0, width / 3);
    // Worked example: with the grid 9780 twips wide and a scroll bar of 255 twips, column 0 gets
    // 3260 and column 1 gets 9780 - 90 - 3260 - 255 = 6175 twips.
    grdPlayers->SetColWidth(1, width - 90 - width / 3 - scrollBar);
    // Column 2 is zero width. It holds each row's key for the click handlers and is never shown.
    grdPlayers->SetColWidth(2, 0);
    grdPlayers->SetRedraw(true);
    SetBackColor(grdPlayers, syscolour::ButtonFace);
    SetEnabled(grdPlayers, false);
    // The order lists open with the grid, once a number of players is set.
    for (QWidget* w : std::initializer_list<QWidget*>{framePlayoutOrder, lblFirstPlayerOrder, listFirstPlayerOrder,
                                                      lblLastPlayerOrder, listLastPlayerOrder})
        SetEnabled(w, false);
    SetScreenMousePointer(PointerDefault);
}

void frmAudioSettings::SetSettings(cAudioSettings* settings) {
    // Copies *settings into the controls. A null pointer leaves everything as it was, and the form
    // is loaded first if needed so the controls exist. The pointer itself is kept in settings_, so
    // OK writes into the caller's object.
    Cancelled = false;
    if (!settings) return;
    if (!IsLoaded()) Load();
    settings_ = settings;
    cAudioSettings& s = *settings;
    workingFormat_ = platform::component::MakeRef<helpers::cAudioFormat>();
    platform::devices::ScopedSnapshot devices; // one reading of the devices for the whole set-up

    // While the tag is "1", cboPlayerAllocation_Click returns at once, so clearing and selecting
    // here do not rebuild the grid. Setting "0" below turns the handler back on.
    SetTag(cboPlayerAllocation, "1");
    cboPlayerAllocation->Clear();
    cboPlayerAllocation->AddItem("Automatically assign suitable devices to players");
    // Item data 1 means automatic and 0 manual. SetPlayerRow and cmdOK_Click read the data, not
    // the index.
    cboPlayerAllocation->SetItemData(0, 1);
    cboPlayerAllocation->AddItem("Manually assign each player a suitable device");
    cboPlayerAllocation->SetItemData(1, 0);
    cboPlayerAllocation->SetListIndex(s.AutomaticPlayerAssignment ? 0 : 1);
    SetTag(cboPlayerAllocation, "0");

    // Clicking while the count is locked takes the Change branch, which unlocks the box, closes
    // the overlay and disables the grid.
    if (CountLocked()) cmdSetNoPlayers_Click(); // a second set-up starts from the open box
    // The length limit is the digit count of kMaxPlayers, so a two-digit maximum allows two
    // characters.
    txtNumberCartPlayers->SetMaxLength(static_cast<int>(std::to_string(kMaxPlayers).size()));
    txtNumberCartPlayers->SetText(std::to_string(s.NumberPlayers));

    // The working assignments hold players 1..94; a larger count (the field is public) is cut.
    assignments_.fill(0);
    // A negative count becomes 0, so no player cards are read. The upper bound keeps player slots
    // below kRecordKey's slot in the same array.
    const int players = std::clamp<std::int32_t>(s.NumberPlayers, 0, kRecordKey - 1);
    for (int i = 1; i <= players; ++i) assignments_[i] = s.PlayerSoundCardNumber(static_cast<std::int16_t>(i));
    // Each special row shares the array at its own k...Key index. Assignment() and the grid's
    // hidden key column use the same indexes.
    assignments_[kHookKey] = s.HookPlayer;
    assignments_[kInstantKey] = s.InstantPlayerNumber;
    assignments_[kPreviewKey] = s.PreviewPlayer;
    assignments_[kRecordKey] = s.RecordingSoundCardNumber;
    assignments_[kEditKey] = s.EditSoundCardNumber;
    FillPlayerOrderLists(players, s.FirstPlayer, s.LastPlayer);

    comboPlayerDisplayAlignment->SetListIndex(IndexOfItemData(comboPlayerDisplayAlignment, s.PlayerDisplayAlignment));

    txtSweeperVol->SetText(std::to_string(s.SweptAudioVolume));
    txtGeneralVolume->SetText(std::to_string(s.GeneralVolume));
    txtDuckVolume->SetText(std::to_string(s.DuckAudioVolume));
    txtCartGroupVolume->SetText(std::to_string(s.CartGroupVolume));
    // The cart volume box shows GeneralVolume because limited mode writes that box back into
    // GeneralVolume. The two boxes stand for one setting in the two modes.
    txtCartVolume->SetText(std::to_string(s.GeneralVolume));
    txtAdvertVolume->SetText(std::to_string(s.AdvertVolume));
    if (s.UsePlayerDucking != 0) optDucking->SetValue(true);
    else optSweeper->SetValue(true);
    // Called directly so the duck and sweeper boxes are enabled to match the restored choice,
    // whether or not setting the value raised a click.
    optDucking_Click();

    txtFadePercent->SetText(std::to_string(s.FadeFirePercent));

    cboAllowEject->Clear();
    // Item data holds the sop value stored in OnlyAllowEjectStoppedCarts.
    const std::pair<const char*, long> eject[] = {{"Allow Carts to be ejected at any time.", sopDisabled},
                                                  {"Only allow when paused or cued.", sopEnabled},
                                                  {"Use the user's Directory Preferences", sopFollowPreference}};
    for (const auto& [caption, item] : eject) {
        cboAllowEject->AddItem(caption);
        cboAllowEject->SetItemData(cboAllowEject->NewIndex(), item);
    }
    // The first entry is the fallback. A stored value that no entry carries (index below 0) leaves
    // "any time" selected.
    cboAllowEject->SetListIndex(0);
    const int ejectIndex = IndexOfItemData(cboAllowEject, s.OnlyAllowEjectStoppedCarts);
    if (ejectIndex >= 0) cboAllowEject->SetListIndex(ejectIndex);

    // An empty path means no external editor. The tick follows the path, and chkAudioEditor_Click
    // then enables or disables the editor controls to match.
    if (!s.AudioEditor.empty()) {
        txtAudioEditor->SetText(Trim(s.AudioEditor));
        chkAudioEditor->SetValue(1);
    } else {
        txtAudioEditor->SetText("");
        chkAudioEditor->SetValue(0);
    }
    chkAudioEditor_Click();

    // A stored priority outside the slider's travel stays as it is until the user moves it.
    sldEditPriority->SetMin(std::min<int>(0, s.AudioEditorPriority));
    sldEditPriority->SetMax(std::max<int>(20, s.AudioEditorPriority));
    // For example, a stored 25 gives a 0..25 slider and a stored -3 gives -3..20, so the value is
    // shown without being clamped.
    sldEditPriority->SetValue(s.AudioEditorPriority);

    // workingFormat_ is a separate object. Choose changes only it, and OK copies its text into the
    // settings, so Cancel drops a format choice.
    workingFormat_->SetFormatText(s.AudioFormat()->FormatText());
    lblAudioFormat->SetCaption(workingFormat_->Description() + " ");

    // Cleared first so a second call does not add the groups twice. The keys LEGACYCOPY,
    // LARGEBUFFERS and EDITORIDLE are what cmdOK_Click reads back.
    uAdvancedSettings->Clear();
    auto audio = uAdvancedSettings->AddGroup("AUDIO", "Audio Files:");
    uAdvancedSettings->AddSetting(audio, "LEGACYCOPY", "Use 'Legacy' mode to copy/move carts.", s.UseLegacyFileCopyMode != 0);
    auto stream = uAdvancedSettings->AddGroup("LSTREAM", "LumoStream:");
    uAdvancedSettings->AddSetting(stream, "LARGEBUFFERS", "Increase the size of the buffers that LumoStream(TM) uses",
                                  s.LumoStreamUseLargeBuffers != 0);
    auto editor = uAdvancedSettings->AddGroup("EDITOR", "External Editor:");
    uAdvancedSettings->AddSetting(editor, "EDITORIDLE", "Run the External Editor's process at 'Idle' priority",
                                  s.AudioEditorRunAtIdleSpeed != 0);
    uAdvancedSettings->expandAll();

    // The editor stores True as -1, which is no tick-box state: shown ticked, kept unless changed.
    storedAllowOther_ = s.AudioAllowOtherFormat;
    storedRecordLocal_ = s.AudioRecordLocal;
    // 0 and 2 show as themselves and any other value shows as 1: -1 shows 1, 2 shows 2, 5 shows 1.
    // The stored numbers go to the tick lambda in cmdOK_Click.
    chkAllowDifferentFormat->SetValue(s.AudioAllowOtherFormat == 0 ? 0 : (s.AudioAllowOtherFormat == 2 ? 2 : 1));
    chkRecordLocal->SetValue(s.AudioRecordLocal == 0 ? 0 : (s.AudioRecordLocal == 2 ? 2 : 1));

    // A stored mode outside the entries selects nothing, and cmdOK_Click then keeps the stored
    // value.
    comboDebug->SetListIndex(s.LumoStreamDebugMode >= 0 && s.LumoStreamDebugMode < comboDebug->ListCount()
                                 ? s.LumoStreamDebugMode
                                 : -1);

    // Only a count in 1..kMaxPlayers locks the box and fills the grid. The call above has already
    // unlocked the box, so this takes the Set branch. Any other count leaves the grid disabled
    // until the user sets one.
    if (s.NumberPlayers >= 1 && s.NumberPlayers <= kMaxPlayers) cmdSetNoPlayers_Click();
    // The button is enabled only when the program file exists with a non-zero size.
    // cmdLumoTweak_Click starts that same path.
    SetEnabled(cmdLumoTweak, helpers::FileHelper().FileSize(TweakPath()) > 0);
}

// The single path used by both the enabling check and the start of the tweak program.
std::string frmAudioSettings::TweakPath() const {
    return helpers::FileHelper().SpecialFolder(43) + "/Brevant Shared/LumoStream/LumoTweak.exe";
}

// Limited mode hides the duck and sweeper volumes, shows the three cart volume boxes in the same
// place, and disables the fade box. cmdOK_Click reads limitedMode_ to pick the boxes it stores and
// to ask for a restart.
void frmAudioSettings::SetLimitedMode(bool on) {
    limitedMode_ = on;
    SetEnabled(lblFadePercentDesc[0], !on);
    SetEnabled(lblFadePercentDesc[1], !on);
    SetEnabled(txtFadePercent, !on);
    SetBackColor(txtFadePercent, on ? syscolour::ButtonFace : syscolour::Window);
    SetVisible(fraNormaVolumes, !on);
    SetVisible(fraTesselCartVolumes, on);
}

// Keys outside 1..99 read as 0 instead of indexing the array.
std::int16_t frmAudioSettings::Assignment(int key) const {
    return key >= 1 && key <= 99 ? assignments_[static_cast<std::size_t>(key)] : 0;
}

// ---- the players grid --------------------------------------------------------------------

bool frmAudioSettings::CountLocked() const { return txtNumberCartPlayers->Locked(); }

// Entries "Player 1" .. "the last Cart Player"; first and last are player numbers (255 the
// last player, below 1 none).
void frmAudioSettings::FillPlayerOrderLists(int players, int first, int last) {
    // Clamped here as well, because the counts passed by RefillPlayerOrderLists and cmdOK_Click
    // have not been through SetSettings' clamp.
    players = std::clamp(players, 0, kRecordKey - 1);
    // One filling rule serves both lists, each paired with its own stored choice.
    for (auto [list, choice] : {std::pair{listFirstPlayerOrder, first}, std::pair{listLastPlayerOrder, last}}) {
        list->Clear();
        for (int i = 1; i <= players; ++i) list->AddItem(i == players ? "the last Cart Player" : "Player " + std::to_string(i));
        // Trace with players = 4: the entries are Player 1, Player 2, Player 3 and "the last Cart
        // Player". Choice 2 selects index 1, choice 255 or 7 selects index 3, and choice 0 selects
        // nothing.
        if (players < 1 || choice < 1) list->SetListIndex(-1);
        else if (choice == 255 || choice >= players) list->SetListIndex(players - 1);
        else list->SetListIndex(choice - 1);
    }
}

// The order lists follow a new count, keeping the user's choices where they fit. Lists not
// filled yet (the profile had no number of players) stand for the profile's first and last
// player, so a fresh profile keeps its 1 and 255.
void frmAudioSettings::RefillPlayerOrderLists(int players) {
    // Turns a list's state back into a player number: no selection gives 0, the last entry gives
    // 255, and any other entry gives index + 1. With 4 entries, index 1 gives 2 and index 3 gives
    // 255.
    auto choice = [](const ComboBox* list, int stored) {
        // An empty list carries no choice by the user yet, so the stored value stands in.
        if (list->ListCount() == 0) return stored;
        const int i = list->ListIndex();
        return i < 0 ? 0 : (i + 1 >= list->ListCount() ? 255 : i + 1);
    };
    // Without settings_ both stored values are 0, which FillPlayerOrderLists shows as nothing
    // selected.
    FillPlayerOrderLists(players, choice(listFirstPlayerOrder, settings_ ? settings_->FirstPlayer : 0),
                         choice(listLastPlayerOrder, settings_ ? settings_->LastPlayer : 0));
}

// Writes one grid row: its caption, the current choice and the key in the hidden column.
// FillPlayersGrid leaves column 1 current, so only the choice cell is coloured. Under automatic
// allocation that cell gets the button-face colour, which grdPlayers_MouseUp reads as "not
// editable". Uncoloured special-player rows stay editable either way.
void frmAudioSettings::SetPlayerRow(int row, const std::string& caption, const std::string& choice, int key,
                                    bool coloured) {
    grdPlayers->SetRow(row);
    if (coloured) {
        const int allocation = cboPlayerAllocation->ListIndex();
        // Read from item data, so an allocation list with no selection counts as manual.
        const bool automatic = allocation >= 0 && cboPlayerAllocation->ItemData(allocation) == 1;
        grdPlayers->SetCellBackColor(automatic ? syscolour::ButtonFace : syscolour::Window);
    }
    grdPlayers->SetTextMatrix(row, 0, caption);
    grdPlayers->SetTextMatrix(row, 1, choice);
    grdPlayers->SetTextMatrix(row, 2, std::to_string(key));
}

// Rebuilds the grid from the count box and assignments_: one row per player, then edit card,
// record card, hook, instant and preview. With n = 3: rows 1-3 are players, 4 edit, 5 record, 6
// hook, 7 instant, 8 preview, 9 rows in all with the header.
void frmAudioSettings::FillPlayersGrid() {
    // The overlay is hidden first because the cell it sits on is about to change.
    HidePlayerList();
    // One device reading is shared by every DeviceName call below.
    platform::devices::ScopedSnapshot devices;
    grdPlayers->SetRedraw(false);
    // The count is clamped to 0..kMaxPlayers, so an out-of-range count still builds a grid whose
    // rows fit n + 6.
    const int n = std::clamp(WholeValue(txtNumberCartPlayers->Text()), 0L, static_cast<long>(kMaxPlayers));
    grdPlayers->SetRows(1); // rows of an earlier build keep no colour
    grdPlayers->SetRows(n + 6);
    grdPlayers->SetTextMatrix(0, 0, "Used for");
    grdPlayers->SetTextMatrix(0, 1, "Sound device or player");
    // Column 1 stays current while the rows are written, so SetPlayerRow colours the choice cells.
    grdPlayers->SetCol(1);
    for (int i = 1; i <= n; ++i)
        SetPlayerRow(i, "Player " + std::to_string(i), DeviceName(Direction::Output, assignments_[i]), i, true);
    SetPlayerRow(n + 1, "Edit Soundcard", DeviceName(Direction::Output, assignments_[kEditKey]), kEditKey, true);
    // The record card is looked up among input devices; every other device row uses output
    // devices.
    SetPlayerRow(n + 2, "Record Soundcard", DeviceName(Direction::Input, assignments_[kRecordKey]), kRecordKey, true);
    SetPlayerRow(n + 3, "Hook Player", PlayerText(assignments_[kHookKey]), kHookKey, false);
    SetPlayerRow(n + 4, "Instant Cart Player", PlayerText(assignments_[kInstantKey]), kInstantKey, false);
    SetPlayerRow(n + 5, "Preview Player", PlayerText(assignments_[kPreviewKey]), kPreviewKey, false);
    // Returns the view and the current cell to the first data row.
    grdPlayers->SetTopRow(1);
    grdPlayers->SetRow(1);
    grdPlayers->SetCol(1);
    grdPlayers->SetRedraw(true);
}

void frmAudioSettings::cboPlayerAllocation_Click() {
    // Any tag other than "0" means SetSettings is refilling the list. A user's change rebuilds the
    // grid, which also recolours the device rows for the new mode.
    if (Tag(cboPlayerAllocation) != "0") return;
    FillPlayersGrid();
}

void frmAudioSettings::grdPlayers_MouseUp(int /*button*/, int /*shift*/, double x, double /*y*/) {
    // Opens cboPlayer over the clicked choice cell. Nothing happens for the caption column, a
    // click left of column 1, the header row, or a button-face (automatic) cell.
    if (grdPlayers->Col() == 0 || x < grdPlayers->ColWidth(0) || grdPlayers->Row() < 1 ||
        grdPlayers->CellBackColor() == syscolour::ButtonFace)
        return;
    // The key comes from the hidden column rather than the row number, because row numbers shift
    // with the player count.
    const long key = WholeValue(grdPlayers->TextMatrix(grdPlayers->Row(), 2));
    if (key < 1 || key > 99) return;

    // While the tag is "1", cboPlayer_Click ignores the clearing and selecting below; "0"
    // afterwards lets the user's pick through.
    SetTag(cboPlayer, "1");
    cboPlayer->Clear();
    {
        platform::devices::ScopedSnapshot devices;
        const Direction d = key == kRecordKey ? Direction::Input : Direction::Output;
        // Keys below kInstantKey list sound devices. The remaining keys list "Any Player" (data 0)
        // followed by players 1..n.
        if (key < kInstantKey) {
            const int count = platform::devices::DeviceCount(d);
            for (int i = 0; i < count; ++i) {
                const auto caps = platform::devices::GetDeviceCaps(d, i);
                cboPlayer->AddItem(caps ? caps->name : std::string());
                // Data is device index + 1, matching the s - 1 that DeviceName applies to stored
                // card numbers.
                cboPlayer->SetItemData(cboPlayer->NewIndex(), i + 1);
            }
        } else {
            cboPlayer->AddItem("Any Player");
            cboPlayer->SetItemData(cboPlayer->NewIndex(), 0);
            // The same clamp as FillPlayersGrid, so the list offers the same players the grid
            // shows.
            const long n = std::clamp(WholeValue(txtNumberCartPlayers->Text()), 0L, static_cast<long>(kMaxPlayers));
            for (int i = 1; i <= n; ++i) {
                cboPlayer->AddItem("Player " + std::to_string(i));
                cboPlayer->SetItemData(cboPlayer->NewIndex(), i);
            }
        }
    }
    // Selects the entry whose data equals the current assignment. A stored value that no entry
    // carries, such as -1, finds no entry to select.
    cboPlayer->SetListIndex(IndexOfItemData(cboPlayer, assignments_[static_cast<std::size_t>(key)]));
    SetTag(cboPlayer, "0");

    // Cell positions are relative to the grid, so the grid's own position is added. The combo box
    // keeps its own height.
    Move(cboPlayer, Left(grdPlayers) + grdPlayers->CellLeft(), Top(grdPlayers) + grdPlayers->CellTop(),
         grdPlayers->CellWidth(), Height(cboPlayer));
    SetVisible(cboPlayer, true);
    // Brought to the front so it is drawn over the grid cell.
    ZOrder(cboPlayer, 0);
    cboPlayer->setFocus(Qt::MouseFocusReason);
    // Dropped open at once, so one click on a cell both places the list and opens it.
    cboPlayer->showPopup();
}

// Keeps the selection to the single current cell, so dragging does not highlight a range.
void frmAudioSettings::grdPlayers_SelChange() {
    grdPlayers->SetRowSel(grdPlayers->Row());
    grdPlayers->SetColSel(grdPlayers->Col());
}

void frmAudioSettings::cboPlayer_Click() {
    // Stores the pick at the key of the grid's current row, which is still the row
    // grdPlayers_MouseUp opened the list on. Picks made while the tag is not "0", and an empty
    // selection, are ignored.
    if (Tag(cboPlayer) != "0" || cboPlayer->ListIndex() < 0) return;
    const long key = WholeValue(grdPlayers->TextMatrix(grdPlayers->Row(), 2));
    if (key < 1 || key > 99) return;
    // Item data is clamped into int16 range before narrowing, so an oversized value saturates
    // rather than wrapping.
    assignments_[static_cast<std::size_t>(key)] = static_cast<std::int16_t>(
        std::clamp<long>(cboPlayer->ItemData(cboPlayer->ListIndex()), INT16_MIN, INT16_MAX));
    // SetText writes the current cell, which is the choice cell in column 1.
    grdPlayers->SetText(cboPlayer->Text());
}

void frmAudioSettings::HidePlayerList() {
    // Returns at once while cboPlayer is not created yet or is already hidden, so each caller can
    // call this without checking first.
    if (!cboPlayer || !Visible(cboPlayer)) return;
    cboPlayer->hidePopup();
    // Focus is read before hiding. It is handed to the grid only if the list had it and the grid
    // is enabled.
    const bool focused = cboPlayer->hasFocus();
    SetVisible(cboPlayer, false);
    if (focused && grdPlayers->isEnabled()) grdPlayers->setFocus();
}

void frmAudioSettings::cmdSetNoPlayers_Click() {
    // Toggles between two states. Set checks the count and, if it is in range, locks it, refits
    // the order lists and enables the grid and order lists; the caption becomes Change. Change
    // unlocks and re-enables the count box and disables the grid, while the order lists stay
    // enabled with their entries.
    if (!CountLocked()) {
        const long n = WholeValue(txtNumberCartPlayers->Text());
        // A count of 0, a negative count or one above kMaxPlayers is refused with kSetMessage, and
        // nothing changes.
        if (n <= 0 || n > kMaxPlayers) {
            MsgBox(kSetMessage + std::to_string(kMaxPlayers), MsgButtons::OK, MsgIcon::Exclamation);
            return;
        }
        // Refilled before the grid so the lists show the new count while keeping the user's
        // earlier choices where they fit.
        RefillPlayerOrderLists(static_cast<int>(n));
        cmdSetNoPlayers->SetCaption("Change");
        // A locked box is also skipped by WireValueBox's clamp on losing focus.
        txtNumberCartPlayers->SetLocked(true);
        SetEnabled(txtNumberCartPlayers, false);
        SetBackColor(txtNumberCartPlayers, syscolour::ButtonFace);
        FillPlayersGrid();
        SetBackColor(grdPlayers, syscolour::Window);
        SetEnabled(grdPlayers, true);
        for (QWidget* w : std::initializer_list<QWidget*>{framePlayoutOrder, lblFirstPlayerOrder, listFirstPlayerOrder,
                                                          lblLastPlayerOrder, listLastPlayerOrder})
            SetEnabled(w, true);
        SetBackColor(listFirstPlayerOrder, syscolour::Window);
        SetBackColor(listLastPlayerOrder, syscolour::Window);
    } else {
        HidePlayerList();
        cmdSetNoPlayers->SetCaption("Set");
        txtNumberCartPlayers->SetLocked(false);
        SetEnabled(txtNumberCartPlayers, true);
        SetBackColor(txtNumberCartPlayers, syscolour::Window);
        SetBackColor(grdPlayers, syscolour::ButtonFace);
        SetEnabled(grdPlayers, false);
    }
}

// ---- OK, Cancel and the way out ----------------------------------------------------------

void frmAudioSettings::cmdOK_Click() {
    // Checks, writes every control into *settings_, saves the profile and hides the dialog. Each
    // refusal returns with the dialog still open, and nothing in the object is written before the
    // checks pass.
    if (!settings_) return;
    HidePlayerList();
    // Shows the tab holding the bad value, unless tab is negative, then warns. It returns void so
    // each check can be written as "return refuse(...)".
    auto refuse = [this](const std::string& text, int tab) {
        if (tab >= 0) tbsView->SetTab(tab);
        MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation);
    };
    const long players = WholeValue(txtNumberCartPlayers->Text());
    // Only the upper bound is checked here. A count of 0 or less is stored as typed and handled by
    // the n < 1 branch below.
    if (players > kMaxPlayers)
        return refuse("You cannot have more than " + std::to_string(kMaxPlayers) + " Players in Orvanta", 0);
    // Every box is brought into its range first, as leaving it would, so nothing below fails.
    for (const ValueBox& v : valueBoxes_)
        if (v.box != txtNumberCartPlayers) v.box->SetText(std::to_string(ClampedValue(v.box->Text(), v.lowest, v.highest)));
    // Narrows a box's whole number to int16. Every box read this way has been clamped to at most
    // 100 above.
    auto value = [](const TextBox* box) { return static_cast<std::int16_t>(WholeValue(box->Text())); };
    // The fade value must stay strictly below the active play volume: general 80 with fade 80 is
    // refused, and fade 79 passes. In limited mode the cart volume box is compared instead.
    if (value(txtFadePercent) >= value(limitedMode_ ? txtCartVolume : txtGeneralVolume))
        return refuse("Your 'Fire When Faded to' percentage cannot be lower than the 'Play normal carts at' percentage", 1);
    // The editor checks run only when the box is fully ticked (1). The path must then be non-blank
    // and name a file of non-zero size.
    if (chkAudioEditor->Value() == 1) {
        if (Trim(txtAudioEditor->Text()).empty()) return refuse("You must enter the filename of an Audio Editor", 2);
        if (!(helpers::FileHelper().FileSize(txtAudioEditor->Text()) > 0))
            return refuse("The Audio Editor you have specified cannot be found", 2);
    }
    // The name is read before any write, so the save and its message both use it.
    const std::string profile = settings_->ProfileName;

    cAudioSettings& s = *settings_;
    // Snapshot taken before the first write, so Restore can undo everything if the save fails.
    const Written before(s);
    SetMousePointer(PointerHourglass);
    // Only the boxes visible in the current mode are stored; the hidden ones leave the object's
    // values as they were.
    if (limitedMode_) {
        s.CartGroupVolume = value(txtCartGroupVolume);
        s.GeneralVolume = value(txtCartVolume);
        s.AdvertVolume = value(txtAdvertVolume);
    } else {
        s.DuckAudioVolume = value(txtDuckVolume);
        s.SweptAudioVolume = value(txtSweeperVol);
        s.GeneralVolume = value(txtGeneralVolume);
    }
    // True is stored as -1, as the other flags written below are.
    s.UsePlayerDucking = optDucking->Value() ? -1 : 0;
    s.AudioEditor = chkAudioEditor->Value() == 1 ? Trim(txtAudioEditor->Text()) : std::string();
    s.AudioEditorPriority = static_cast<std::int16_t>(sldEditPriority->Value());
    // Stored as typed even when 0 or below. n is the same count floored at 0 for the loops and
    // branches.
    s.NumberPlayers = static_cast<std::int32_t>(players);
    const int n = static_cast<int>(std::max(0L, players));
    // Only a warning, after which the save goes on. It shows when players are requested but the
    // count of suitable devices is 0.
    if (n > MultimediaAPI::CountSuitableWaveOutDevices(44100, 1) && MultimediaAPI::CountSuitableWaveOutDevices(44100, 1) == 0)
        MsgBox("Warning : There are no suitable sound devices installed!", MsgButtons::OK, MsgIcon::Exclamation);
    const int allocation = cboPlayerAllocation->ListIndex();
    // Item data 1 means automatic. With no selection the stored choice stays.
    if (allocation >= 0) s.AutomaticPlayerAssignment = cboPlayerAllocation->ItemData(allocation) != 0 ? vbTrue : vbFalse;
    // Only manual allocation writes the per-player cards, for players 1..n below kRecordKey.
    // Automatic allocation leaves them untouched.
    if (!s.AutomaticPlayerAssignment)
        for (int i = 1; i <= std::min(n, kRecordKey - 1); ++i)
            s.SetPlayerSoundCardNumber(static_cast<std::int16_t>(i), assignments_[static_cast<std::size_t>(i)]);
    // With no players, the order and the instant, edit and record entries are reset (first 0, last
    // 255). Hook and preview keep their stored values.
    if (n < 1) {
        s.FirstPlayer = 0;
        s.LastPlayer = 255;
        s.InstantPlayerNumber = 0;
        s.EditSoundCardNumber = 0;
        s.RecordingSoundCardNumber = 0;
    } else {
        // Special players are clamped to 0..n. With 4 players, instant 7 becomes 4 and an
        // unassigned -1 becomes 0.
        auto player = [n](std::int16_t p) { return static_cast<std::int16_t>(std::clamp<int>(p, 0, n)); };
        s.InstantPlayerNumber = player(assignments_[kInstantKey]);
        s.HookPlayer = player(assignments_[kHookKey]);
        s.PreviewPlayer = player(assignments_[kPreviewKey]);
        s.RecordingSoundCardNumber = assignments_[kRecordKey];
        s.EditSoundCardNumber = assignments_[kEditKey];
        // A number typed but never set has lists of another count: they follow it first, as
        // "Set" would have made them. No entry chosen gives 0.
        if (listFirstPlayerOrder->ListCount() != n) RefillPlayerOrderLists(n);
        // Index + 1 is the player, so no selection gives 0. With 2 or more players, picking the
        // last entry (number n) stores 255; with one player the only entry stays 1.
        int first = listFirstPlayerOrder->ListIndex() + 1;
        if (n >= 2 && first >= n) first = 255;
        s.FirstPlayer = static_cast<std::int16_t>(std::max(first, 0));
        const int lastIndex = listLastPlayerOrder->ListIndex();
        // The last entry always maps to 255, and so does any number of n or more. With n = 4,
        // index 2 gives 3, index 3 gives 255 and no selection gives 0.
        int last = lastIndex + 1 >= listLastPlayerOrder->ListCount() ? 255 : lastIndex + 1;
        if (last >= n) last = 255;
        s.LastPlayer = static_cast<std::int16_t>(std::max(last, 0));
    }
    const int alignment = comboPlayerDisplayAlignment->ListIndex();
    // Item data holds the pda value; with no selection the stored alignment stays.
    if (alignment >= 0) s.PlayerDisplayAlignment = static_cast<std::int32_t>(comboPlayerDisplayAlignment->ItemData(alignment));
    // Ticks are read back by the keys SetSettings gave them and stored as -1 or 0.
    s.UseLegacyFileCopyMode = uAdvancedSettings->Setting("LEGACYCOPY") ? -1 : 0;
    s.LumoStreamUseLargeBuffers = uAdvancedSettings->Setting("LARGEBUFFERS") ? -1 : 0;
    s.AudioEditorRunAtIdleSpeed = uAdvancedSettings->Setting("EDITORIDLE") ? -1 : 0;
    // No selection (the stored mode was out of range) keeps the stored mode.
    if (comboDebug->ListIndex() >= 0) s.LumoStreamDebugMode = static_cast<std::int16_t>(comboDebug->ListIndex());
    s.AudioFormat()->SetFormatText(workingFormat_->FormatText());
    // Keeps the stored number while the box still shows the state it was loaded with. A stored -1
    // shows 1, and an untouched box writes -1 back; a box changed to 0 writes 0.
    auto tick = [](const CheckBox* box, int stored) {
        const int shown = stored == 0 ? 0 : (stored == 2 ? 2 : 1);
        return static_cast<std::int16_t>(box->Value() == shown ? stored : box->Value());
    };
    s.AudioAllowOtherFormat = tick(chkAllowDifferentFormat, storedAllowOther_);
    s.AudioRecordLocal = tick(chkRecordLocal, storedRecordLocal_);
    // Stored in both modes. In limited mode the box is disabled, so it still holds the loaded
    // value.
    s.FadeFirePercent = value(txtFadePercent);
    const int eject = cboAllowEject->ListIndex();
    // Stored only when an entry is selected.
    if (eject >= 0) s.OnlyAllowEjectStoppedCarts = static_cast<std::int32_t>(cboAllowEject->ItemData(eject));

    // A profile without a name stores nothing: the host keeps the values on the object and
    // saves them itself.
    platform::ClearRefusal();
    const bool saved = s.SaveProfile(profile);
    SetMousePointer(PointerDefault);
    // A failed save of a named profile puts every written field back and keeps the dialog open.
    // With an empty name the result is ignored and the dialog closes.
    if (!saved && !profile.empty()) {
        before.Restore(s);
        return refuse(platform::WithRefusal("The audio settings could not be saved in the settings profile '" +
                                            profile + "'."),
                      -1);
    }
    // In limited mode the restart notice follows a save that worked.
    if (limitedMode_)
        MsgBox("You will have to restart " + platform::ApplicationTitle() + " for these changes to take effect",
               MsgButtons::OK, MsgIcon::Information);
    // The dialog is hidden, not unloaded, so the caller can still read Cancelled, which
    // Form_Unload resets.
    SetTag(this, "");
    Hide();
}

void frmAudioSettings::cmdCancel_Click() {
    // Nothing is written: the object keeps its values, and Cancelled tells the caller the dialog
    // was dismissed.
    HidePlayerList();
    Cancelled = true;
    SetTag(this, "");
    Hide();
}

void frmAudioSettings::Form_QueryUnload(int& Cancel, int UnloadMode) {
    // Closing from the window's control menu is turned into Cancel: the unload is stopped and the
    // dialog is only hidden. Other unload modes go ahead.
    if (UnloadMode == FormControlMenu) {
        Cancel = 1;
        cmdCancel_Click();
    }
}

void frmAudioSettings::Form_Unload(int& /*Cancel*/) {
    // Dropping the pointer makes a later OK without a new SetSettings return at once.
    Cancelled = false;
    settings_ = nullptr;
}

void frmAudioSettings::Form_KeyPress(int& KeyAscii) {
    // Esc (27) is swallowed by setting the key to 0, so no control acts on it as well.
    if (KeyAscii != 27) return;
    KeyAscii = 0;
    // With the player list open Esc closes only the list.
    if (Visible(cboPlayer)) HidePlayerList();
    else cmdCancel_Click();
}

// ---- the other controls ------------------------------------------------------------------

void frmAudioSettings::chkAudioEditor_Click() {
    // Only the fully ticked state (1) enables the editor controls; a value of 2 counts as off.
    const bool on = chkAudioEditor->Value() == 1;
    SetEnabled(txtAudioEditor, on);
    SetBackColor(txtAudioEditor, on ? syscolour::Window : syscolour::ButtonFace);
    for (QWidget* w : std::initializer_list<QWidget*>{cmdSelectAudioEditor, lblEditingPriorityDesc,
                                                      lblEditPriorityDescProduct, lblEditPriorityDescEditor,
                                                      sldEditPriority})
        SetEnabled(w, on);
}

void frmAudioSettings::cmdSelectAudioEditor_Click() {
    // Opens a file dialog seeded with the current path and its folder; a chosen file replaces the
    // text of the path box.
    CommonDialog dialog;
    dialog.Owner = this;
    dialog.Filter = "Programs|*.EXE;*.COM;*.BAT;*.PIF|All Files (*.*)|*.*";
    // Programs here carry no extension: the dialog opens on all files, and no ".EXE" is
    // added to the chosen name (which would name a file that is not there).
    dialog.FilterIndex = 2;
    dialog.DialogTitle = "Select External Audio Editor Program";
    dialog.Flags = 4096;
    dialog.CancelError = true;
    dialog.FileName = Trim(txtAudioEditor->Text());
    dialog.InitDir = helpers::FileHelper().FolderPart(txtAudioEditor->Text());
    try {
        dialog.ShowOpen();
    } catch (const platform::RuntimeError& e) {
        // With CancelError set, Cancel raises an error. Error numbers from
        // platform::err::Cancelled upward are treated as a cancel and leave the box unchanged; any
        // other error is rethrown to the caller.
        if (e.Number() >= platform::err::Cancelled) return;
        throw;
    }
    txtAudioEditor->SetText(Trim(dialog.FileName));
}

void frmAudioSettings::cmdSelectAudioFormat_Click() {
    // Changes only workingFormat_. The settings object gets its text on OK, so Cancel discards the
    // choice.
    ChooseAudioFormat(*workingFormat_, 2, 29, this);
    lblAudioFormat->SetCaption(workingFormat_->Description() + " ");
}

void frmAudioSettings::cmdLumoTweak_Click() {
    // Starts the program at TweakPath() with no arguments. A negative result is reported, and
    // nothing in the dialog changes.
    if (platform::fs::StartProgram(TweakPath(), {}) < 0)
        MsgBox("The LumoStream(TM) settings program could not be started.", MsgButtons::OK, MsgIcon::Exclamation);
}

void frmAudioSettings::optDucking_Click() {
    // Enables either the duck volume box or the sweeper volume box, never both, depending on
    // optDucking. Both option buttons and SetSettings call it.
    const bool duck = optDucking->Value();
    SetEnabled(lblDuckVolumePerc, duck);
    SetEnabled(txtDuckVolume, duck);
    SetBackColor(txtDuckVolume, duck ? syscolour::Window : syscolour::ButtonFace);
    SetEnabled(lblSweepVolumePerc, !duck);
    SetEnabled(txtSweeperVol, !duck);
    SetBackColor(txtSweeperVol, duck ? syscolour::ButtonFace : syscolour::Window);
}

} // namespace rozuzezer::ui

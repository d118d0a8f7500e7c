// The editor window's controls: what each one is, where it sits at its design size (in
// twips), its caption and tooltip, and the toolbars' keys. The layout that follows the
// window's size is Form_Resize (frmLumoEdit_Layout.cpp).
#include "editor/document/frmLumoEdit.h"

#include "editor/document/Pictures.h"
#include "editor/shell/frmMain.h"
#include "platform/audio/WaveformView.h"
#include "platform/ui/Handlers.h"
#include "platform/ui/Twips.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace lumoedit {

using namespace platform::ui;

namespace {

// Design sizes the layout reads but does not set.
constexpr double kToolbarHeight = 570;
// Height of the cart-details tab strip. The audio toolbar goes below the main toolbar and this
// strip with a 60-twip gap: 570 + 3660 + 60 = 4290.
constexpr double kDetailsHeight = 3660;
// Height of the audio toolbar. The audio area starts below it with another 60-twip gap: 4290 + 510
// + 60 = 4860, the `top` that BuildAudioArea computes.
constexpr double kAudioToolbarHeight = 510;
// Height of the transport row. BuildTransport centres its square buttons in it, so they sit (600 -
// 420) / 2 = 90 twips from its top.
constexpr double kControlsHeight = 600;
// Height of the status bar. It is created at 0,0 here and sized only in height; the layout places
// it.
constexpr double kStatusHeight = 345;
// Narrow enough that the descriptions beside it keep room at the first-start size (800 x 600),
// wide enough for the longest line of its tabs.
constexpr double kTimingWidth = 5520;
// Width of each level meter. The editor runs from 60 to 14160, the left meter starts 60 later at
// 14220, and the right meter starts at 14220 + 300 + 60 = 14580, ending at 14880.
constexpr double kMeterWidth = 300;
// The transport bar, the position and the length display fit side by side at 800 pixels.
constexpr double kButton = 420; // transport and zoom buttons are square
// Width of the position panel. Its time label is 2100 - 120 = 1980 twips wide, which leaves 60
// twips on each side.
constexpr double kPositionWidth = 2100;
// Width of the length panel. The panel sits at 15000 - 2430 - 60 = 12510. Its value labels start
// at 930 and are 2430 - 1020 = 1410 wide, so they stop 90 twips short of its right edge.
constexpr double kLengthWidth = 2430;

// Builds any control whose constructor takes (parent, name) and places it in twips through Move.
// Controls that need a caption, tip or length limit go through the helpers below.
template <typename T>
T* Make(QWidget* parent, const std::string& name, double left, double top, double width, double height) {
    T* c = new T(parent, name);
    Move(c, left, top, width, height);
    return c;
}

// Labels default to 255 twips high. Callers pass a top 30 twips below their box's top, so the
// caption lines up with the box's text.
Label* MakeLabel(QWidget* parent, const std::string& name, const std::string& caption, double left, double top,
                 double width, double height = 255) {
    auto* l = new Label(parent, name, caption);
    Move(l, left, top, width, height);
    return l;
}

// The tooltip is set only when one is given; the transport buttons pass theirs while the Copy
// buttons pass none. Qt::TabFocus lets the button take focus by tabbing but not by clicking, so a
// click leaves the focus in the box or editor where it was.
CommandButton* MakeButton(QWidget* parent, const std::string& name, const std::string& caption, double left,
                          double top, double width, double height, const std::string& tip = {}) {
    auto* b = new CommandButton(parent, name, caption);
    Move(b, left, top, width, height);
    if (!tip.empty()) b->setToolTip(Q(tip));
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Text boxes are 315 twips high unless told otherwise. maxLength goes straight to SetMaxLength,
// and callers pass 50, 64, 32, 3 or 2 where they need a limit.
TextBox* MakeText(QWidget* parent, const std::string& name, double left, double top, double width, int maxLength = 0,
                  double height = 315) {
    auto* t = new TextBox(parent, name);
    Move(t, left, top, width, height);
    t->SetMaxLength(maxLength);
    return t;
}

// Every marker and loop time box shares this fixed 1380 x 315 size. The Set buttons beside them
// are therefore placed at the same offsets in each row.
MaskedTextBox* MakeTime(QWidget* parent, const std::string& name, double left, double top) {
    auto* m = new MaskedTextBox(parent, name);
    Move(m, left, top, 1380, 315);
    return m;
}

// What a sub window of the main window adds around the editor: measured once it holds the
// shown window, else the frame the style draws (none while maximised: the main window's menu
// bar takes the sub window's buttons).
QSize SubWindowFrame(const QMdiSubWindow* sub, const QWidget* window) {
    // Once both the sub window and the editor are shown, the frame is their real size difference.
    // For example, a sub window of 816 x 628 pixels around an editor of 800 x 600 gives 16 x 28.
    if (sub && window->isVisible() && sub->isVisible()) return sub->size() - window->size();
    // This check comes after the measured case, so a shown, maximised sub window still returns its
    // measured difference. Only one that is not yet shown gets the empty size.
    if (sub && sub->isMaximized()) return {};
    // With no sub window yet, the editor's own style supplies the metrics. The null `sub` is
    // passed on as the metric's widget.
    const QStyle* style = sub ? sub->style() : window->style();
    QStyleOptionTitleBar title;
    // These flags describe a titled window with a system menu. The title-bar height asked for
    // below is therefore the one a normal sub window would get.
    title.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    const int bar = style->pixelMetric(QStyle::PM_TitleBarHeight, &title, sub);
    // The border counts on both sides horizontally, but vertically only the title bar plus one
    // border is added. For example, border 4 and bar 22 give 8 x 26 pixels.
    return {2 * border, bar + border};
}

} // namespace

// Key preview is turned on and the caption starts empty. All controls are built before the window
// takes its design size of 15000 x 11000 twips, which every position in this file is laid out
// against.
frmLumoEdit::frmLumoEdit(frmMain& main) : Form("frmLumoEdit"), main_(main) {
    SetCaption("");
    SetKeyPreview(true);
    BuildControls();
    Move(0, 0, 15000, 11000);
}

// loadingInputBlock_ may still be null here; deleting a null pointer does nothing.
frmLumoEdit::~frmLumoEdit() {
    // The player and the component stop before their controls go.
    if (LumoPlayer1) LumoPlayer1->Stop();
    // The details' input filter reads the window's flags: it goes while they still exist.
    delete loadingInputBlock_;
}

// The order matters. The image lists are filled before any toolbar, tab or button asks them for a
// picture. Handlers are connected last, once every control they name exists.
void frmLumoEdit::BuildControls() {
    QWidget* c = Client();
    // The size limits are kept in twips. MinWidthLimit and MinHeightLimit read back the 8355 x
    // 6000 minimum set here.
    HWndGrab1 = new HWndGrab(this, "HWndGrab1");
    HWndGrab1->SetMinWidth(8355);
    HWndGrab1->SetMinHeight(6000);
    HWndGrab1->SetMaxWidth(90000);
    HWndGrab1->SetMaxHeight(90000);
    HWndGrab1->SetLimitSize(true);

    // Its tick goes to tmrUpdateHDSpace_Timer, which ConnectHandlers wires up.
    tmrUpdateHDSpace = new Timer(this, "tmrUpdateHDSpace", 30000);

    BuildPictures();
    BuildToolbars();
    BuildDetailsTabs();
    BuildAudioArea();
    BuildTransport();

    StatusBar1 = Make<StatusBar>(c, "StatusBar1", 0, 0, 15000, kStatusHeight);
    StatusBar1->AddPanel("status", "");
    StatusBar1->AddPanel("audioformat", "", 4800);
    StatusBar1->AddPanel("copyright", "", 5400);

    // This notice is made as large as the whole client area below the transport row (15000 x
    // 10000) and starts hidden.
    pnlAudioEditorRunning = new Panel(c, "pnlAudioEditorRunning",
                                      "The audio is open in the outside audio editor. Close it there to continue.");
    Move(pnlAudioEditorRunning, 0, 0, 15000, 10000);
    // Opaque: the notice hides the controls under it instead of being drawn over them; and
    // readable while the window it covers is disabled.
    pnlAudioEditorRunning->setAutoFillBackground(true);
    // The active text colour is copied into the disabled group. The notice's text therefore keeps
    // its normal colour when the window under it is disabled.
    QPalette notice = pnlAudioEditorRunning->palette();
    notice.setColor(QPalette::Disabled, QPalette::WindowText, notice.color(QPalette::Active, QPalette::WindowText));
    pnlAudioEditorRunning->setPalette(notice);
    pnlAudioEditorRunning->setVisible(false);

    // Starts hidden and is one toolbar high, matching the toolbar's "cartnumber" button, which is
    // also hidden below.
    pnlCartNumber = new Panel(c, "pnlCartNumber", "");
    Move(pnlCartNumber, 0, 0, 1500, kToolbarHeight);
    pnlCartNumber->setVisible(false);

    // The player is created after every control, just before the handlers. The transport pump in
    // ConnectHandlers still checks it for null on each tick.
    LumoPlayer1 = std::make_unique<platform::audio::LumoPlayer>();
    ConnectHandlers();
}

// There are two image lists. The toolbar list serves the toolbars and some transport and timing
// buttons. The picture list serves the window's own buttons and the uncover image.
void frmLumoEdit::BuildPictures() {
    imgListToolbar = new ImageList(this, "imgListToolbar");
    imgListPictures = new ImageList(this, "imgListPictures");
    FillToolbarImages(*imgListToolbar);
    FillWindowPictures(*imgListPictures);
}

// Both toolbars are filled from key tables in order, so a key's position in its table is its
// position on the toolbar.
void frmLumoEdit::BuildToolbars() {
    QWidget* c = Client();
    toolMain = Make<Toolbar>(c, "toolMain", 0, 0, 15000, kToolbarHeight);
    toolMain->SetImageList(imgListToolbar);
    // A null tip marks a separator. An empty image string marks a button that gets no picture.
    struct Key {
        const char* key;
        const char* tip;
        const char* image;
    };
    // Separators carry keys of their own ("…sep"), so the modes show and hide them with their
    // buttons.
    const Key mainKeys[] = {
        {"cartnumber", "Cart number", ""},
        {"cartnumbersep", nullptr, nullptr},
        {"new", "New Audio", "new"},
        {"opensep", nullptr, nullptr},
        {"open", "Open a file for editing", "open"},
        {"save", "Save", "disk"},
        {"saveas", "Save As...", "saveas"},
        {"editsep", nullptr, nullptr},
        {"edit", "Edit the Audio with an external editor.", "edit"},
        {"deletesep", nullptr, nullptr},
        {"delete", "Delete this entire cart permanently.", "delete"},
        {"linksep", nullptr, nullptr},
        {"link", "Link this Cart to a WAV file", "link"},
        {"import", "Import an Audio file or a Transport file", "diskdown"},
        {"exporttransport", "Export all Information to a File", "diskup"},
        {"descriptionssep", nullptr, nullptr},
        {"descriptions", "Display the Cart Descriptions", "descriptions"},
    };
    // Separators and buttons are added in table order. The separators' own keys let code show or
    // hide them like buttons.
    for (const Key& k : mainKeys) {
        if (!k.tip) {
            toolMain->AddSeparator(k.key);
            continue;
        }
        toolMain->AddButton(k.key, k.tip);
        // Only "cartnumber" has an empty image. It is skipped here and hidden just below, which
        // leaves only its tooltip.
        if (*k.image) toolMain->SetButtonImage(k.key, k.image);
    }
    toolMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolMain->SetButtonVisible("cartnumber", false);
    // Drop-down items are keyed within their parent button. The "exporttransport" menu reuses its
    // button's key for its first item.
    toolMain->AddButtonMenu("link", "linktofile", "Select the File to Link To");
    toolMain->AddButtonMenu("link", "linkstop", "Stop Linking to the current File");
    toolMain->AddButtonMenu("exporttransport", "exporttransport", "Export to a Transport File");
    toolMain->AddButtonMenu("exporttransport", "exportaudio", "Export to an Audio File");
    toolMain->SetButtonValue("descriptions", false);
    // These three main buttons get the tag "edit", the same tag most of the audio toolbar's
    // buttons get at the end of this method.
    for (const char* k : {"save", "delete", "exporttransport"}) SetTag(toolMain->Button(k), "edit");

    // The audio toolbar starts at 570 + 3660 + 60 = 4290 twips, under the details strip.
    toolAudioEditor = Make<Toolbar>(c, "toolAudioEditor", 0, kToolbarHeight + kDetailsHeight + 60, 15000,
                                    kAudioToolbarHeight);
    toolAudioEditor->SetImageList(imgListToolbar);
    // "delete" here is a second button with the same key as one on toolMain. Every lookup goes
    // through its own toolbar object.
    const Key audioKeys[] = {
        {"undo", "Un-do the last action", "undo"},
        {"redo", "Re-do the last action", "redo"},
        {"cut", "Cut selection to LumoEdit Clip area", "cut"},
        {"copy", "Copy Selection to LumoEdit Clip area", "copy"},
        {"exportsectiontowav", "Export the Section to a WAV File", "exportsection"},
        {"exportsectiontohditem", "Export the Section to another Cart", "exportsectionhditem"},
        {"paste", "Paste from LumoEdit Clip area", "paste"},
        {"delete", "Delete the highlighted section", "deletesection"},
        {"erase", "Erases the selection leaving silence", "erase"},
        {"stereo", "Edit both channels", "stereo"},
        {"editsep", nullptr, nullptr},
        {"silence", "Insert silent audio (replaces any selected audio)", "silence"},
        {"deletesilence", "Remove silences from the selection", "deletesilence"},
        {"reverse", "Reverses the Section", "reverse"},
        {"timestretch", "Time Stretch the audio", "timestretch"},
        {"volumesep", nullptr, nullptr},
        {"amplify", "Change the volume of the section", "amplify"},
        {"normalise", "Normalise the Selection to a set volume ", "normalise"},
        {"fadein", "Fade in the selection", "fadein"},
        {"fadeout", "Fade out the selection", "fadeout"},
    };
    for (const Key& k : audioKeys) {
        if (!k.tip) {
            toolAudioEditor->AddSeparator(k.key);
            continue;
        }
        toolAudioEditor->AddButton(k.key, k.tip);
        // Every non-separator entry in audioKeys names an image, so no empty check is made here,
        // unlike the main toolbar's loop.
        toolAudioEditor->SetButtonImage(k.key, k.image);
    }
    toolAudioEditor->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolAudioEditor->AddButtonMenu("copy", "copy", "Copy to LumoEdit Clip Area");
    toolAudioEditor->AddButtonMenu("copy", "copytoclipboard", "Copy to Windows Clipboard");
    // The item captioned "-" sits between the copy items and the export-to-cart item.
    toolAudioEditor->AddButtonMenu("copy", "copytocartsep", "-");
    toolAudioEditor->AddButtonMenu("copy", "copytocart", "Export selection to another Cart");
    toolAudioEditor->AddButtonMenu("paste", "paste", "Paste from the LumoEdit Clip area");
    toolAudioEditor->AddButtonMenu("paste", "pastemix", "Mix Paste From the Clip Area");
    toolAudioEditor->AddButtonMenu("paste", "pastecart", "Insert another entire cart ");
    toolAudioEditor->AddButtonMenu("paste", "mixpastecart", "Mix another entire cart");
    toolAudioEditor->AddButtonMenu("paste", "pastefromclipboard", "Paste from the Windows Clipboard");
    toolAudioEditor->AddButtonMenu("paste", "insertfile", "Insert Another File");
    toolAudioEditor->AddButtonMenu("paste", "mixinsertfile", "Mix Insert From File");
    toolAudioEditor->AddButtonMenu("stereo", "leftchannel", "Only edit the left channel");
    toolAudioEditor->AddButtonMenu("stereo", "rightchannel", "Only edit the right channel");
    // This list tags 15 of the 18 audio buttons with "edit". exportsectiontowav,
    // exportsectiontohditem and stereo are left untagged.
    for (const char* k : {"undo", "redo", "cut", "copy", "paste", "delete", "erase", "silence", "deletesilence",
                          "reverse", "timestretch", "amplify", "normalise", "fadein", "fadeout"})
        SetTag(toolAudioEditor->Button(k), "edit");
}

// The strip spans 60 to 14940 just under the main toolbar. The four tab pages are returned as
// plain widgets, and every page's controls are parented to them.
void frmLumoEdit::BuildDetailsTabs() {
    QWidget* c = Client();
    tbsCartDetails = Make<TabStrip>(c, "tbsCartDetails", 60, kToolbarHeight, 14880, kDetailsHeight);
    QWidget* general = tbsCartDetails->AddTab("General");
    QWidget* notes = tbsCartDetails->AddTab("Notes");
    QWidget* copyright = tbsCartDetails->AddTab("Copyright");
    QWidget* other = tbsCartDetails->AddTab("Other");

    // "General": the descriptions at the left, the timing panel at the right.
    fraGeneralInfo = Make<Frame>(general, "fraGeneralInfo", 60, 30, 14760, 3150);
    // Each box starts where its label ends; the labels are wide enough that their captions
    // stop short of the box.
    const char* descCaptions[] = {"", "Title:", "Artist:", "Description:"};
    // Slot 0 of descCaptions and of both arrays is not used; rows 1 to 3 go at tops 120, 495 and
    // 870. Each box starts at 1260, which is 90 + 1170, where its label ends.
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        const double top = 120 + (i - 1) * 375;
        lblDescriptionDesc[i] = MakeLabel(fraGeneralInfo, "lblDescriptionDesc(" + n + ")", descCaptions[i], 90,
                                          top + 30, 1170);
        // Title, artist and description each accept at most 50 characters.
        txtDescription[i] = MakeText(fraGeneralInfo, "txtDescription(" + n + ")", 1260, top, 6000, 50);
    }
    // The category row sits at 1245, below the third description row (870 + 375). Its label is
    // again 30 twips lower than the box.
    lblCategoryDesc = MakeLabel(fraGeneralInfo, "lblCategoryDesc", "Category:", 90, 1275, 1170);
    comboCategory = Make<ComboBox>(fraGeneralInfo, "comboCategory", 1260, 1245, 2400, 330);
    lblOutCueDesc = MakeLabel(fraGeneralInfo, "lblOutCueDesc", "Out Cue:", 3720, 1275, 840);
    txtOutCue = MakeText(fraGeneralInfo, "txtOutCue", 4620, 1245, 2220, 64);

    // The frame's size here is only a starting size. Its width and height are reset from the
    // end-type buttons' measured size further down.
    fraEndType = Make<Frame>(fraGeneralInfo, "fraEndType", 90, 1620, 5880, 900);
    fraEndType->SetCaption("End Type:");
    struct End {
        OptionButton** button;
        const char* name;
        const char* caption;
        const char* picture;
    };
    const End ends[] = {
        {&optAudioEndNotSpecified, "optAudioEndNotSpecified", "&Not Spec.", "endnotspecified"},
        {&optAudioEnds, "optAudioEnds", "&Ends", "endends"},
        {&optAudioFades, "optAudioFades", "F&ades", "endfades"},
        {&optAudioSustain, "optAudioSustain", "&Sustain", "endsustain"},
        {&optAudioSlowFade, "optAudioSlowFade", "S&low Fade", "endslowfade"},
    };
    // Graphical buttons of one size, the widest caption's, side by side.
    QSize face;
    // `face` grows to the largest width and the largest height among the five buttons' size hints.
    // It may take each from a different button.
    for (const End& e : ends) {
        *e.button = new OptionButton(fraEndType, e.name, e.caption);
        (*e.button)->SetButtonStyle(OptionButton::Graphical);
        SetButtonPicture(*e.button, *imgListPictures, e.picture);
        face = face.expandedTo((*e.button)->sizeHint());
    }
    double left = 90;
    // The buttons start at 90 and step by face width + 60. For example, a face 900 twips wide puts
    // them at 90, 1050, 2010, 2970 and 3930.
    for (const End& e : ends) {
        Move(*e.button, left, 240, PixelsToTwipsX(face.width()), PixelsToTwipsY(face.height()));
        left += PixelsToTwipsX(face.width()) + 60;
    }
    // After the loop, `left` is 60 twips past the last button. Adding 30 leaves a 90-twip right
    // margin, matching the 90-twip left one.
    SetWidth(fraEndType, left + 30);
    // The height is the 240-twip top offset plus the button height plus a 60-twip bottom margin.
    SetHeight(fraEndType, 240 + PixelsToTwipsY(face.height()) + 60);
    // The colour row follows the frame's measured bottom. It moves with however tall the end-type
    // buttons turned out.
    const double colours = Top(fraEndType) + Height(fraEndType) + 30;
    optAudioSustain->setToolTip(QStringLiteral("'Tail out' or 'Sustain End'"));

    // The check box sits 90 twips lower than its frame, so its caption lines up with the colour
    // buttons inside.
    chkCustomColours = Make<CheckBox>(fraGeneralInfo, "chkCustomColours", 120, colours + 90, 1860, 300);
    chkCustomColours->SetCaption("Custom Colours:");
    fraCustomColours = Make<Frame>(fraGeneralInfo, "fraCustomColours", 1980, colours, 1140, 480);
    // The two 480-wide buttons sit at 60 and 600 in a 1140-wide frame. That leaves 60 twips at
    // each side and 60 between them.
    cmdChangeBackgroundColour = MakeButton(fraCustomColours, "cmdChangeBackgroundColour", "", 60, 60, 480, 390,
                                           "Set the background colour");
    SetButtonPicture(cmdChangeBackgroundColour, *imgListPictures, "backcolour");
    cmdChangeForegroundColour = MakeButton(fraCustomColours, "cmdChangeForegroundColour", "", 600, 60, 480, 390,
                                           "Set the text colour");
    SetButtonPicture(cmdChangeForegroundColour, *imgListPictures, "textcolour");
    // Usable only while "Custom Colours:" is ticked, which it is not at first.
    for (QWidget* w : std::initializer_list<QWidget*>{fraCustomColours, cmdChangeBackgroundColour, cmdChangeForegroundColour})
        w->setEnabled(false);
    // This label shares the colour row, to the right of the colour frame, and starts hidden.
    lblLinkedFileDesc = MakeLabel(fraGeneralInfo, "lblLinkedFileDesc", "", 3240, colours + 120, 3960);
    lblLinkedFileDesc->setVisible(false);

    // The timing panel's left edge is 14760 - 5520 - 60 = 9180, so it ends 60 twips inside the
    // frame's right edge.
    pnlTiming = Make<Panel>(fraGeneralInfo, "pnlTiming", 14760 - kTimingWidth - 60, 90, kTimingWidth, 3000);
    pnlTiming->SetBevelOuter(0);
    tbsTiming = Make<TabStrip>(pnlTiming, "tbsTiming", 0, 0, kTimingWidth, 3000);
    // BuildTiming adds its tabs to tbsTiming, so it must run after the strip above is made. Its
    // argument is not used.
    BuildTiming(nullptr);

    // "Notes": the studio and DAB notes at the left, the web fields at the right.
    // The columns stand as far from the tab's left edge as the right one from its right edge.
    lblNotesDesc = MakeLabel(notes, "lblNotesDesc", "Studio Notes for the Presenter:", 90, 60, 7000);
    txtNotes = Make<TextArea>(notes, "txtNotes", 90, 330, 7140, 1260);
    lblDABDesc = MakeLabel(notes, "lblDABDesc", "DAB Notes - to be transmitted to compatible DAB receivers:", 90,
                           1680, 7000);
    txtDAB = Make<TextArea>(notes, "txtDAB", 90, 1950, 7140, 1140);
    // This box sits hidden at txtNotes's origin and takes no part in the visible layout.
    rtxtNotesProcessor = Make<RichTextBox>(notes, "rtxtNotesProcessor", 90, 330, 600, 300);
    rtxtNotesProcessor->setVisible(false);
    lblWebTextDisplay = MakeLabel(notes, "lblWebTextDisplay", "Information to Display on the Web:", 7350, 60, 3600);
    txtWebNotes = Make<TextArea>(notes, "txtWebNotes", 7350, 330, 7140, 1260);
    lblArtistWebPage = MakeLabel(notes, "lblArtistWebPage", "Artist/Performer Web page:", 7350, 1680, 7000);
    txtArtistWebLink = MakeText(notes, "txtArtistWebLink", 7350, 1950, 7140);
    lblOnlineStoreReference = MakeLabel(notes, "lblOnlineStoreReference", "Online store Reference:", 7350, 2370, 7000);
    txtOnlineStoreRef = MakeText(notes, "txtOnlineStoreRef", 7350, 2640, 7140);

    // "Copyright": the music-reporting fields.
    picCopyright1 = Make<PictureBox>(copyright, "picCopyright1", 90, 60, 10260, 3030);
    picCopyright1->SetBorderStyle(0);
    picCopyright2 = Make<PictureBox>(copyright, "picCopyright2", 10470, 60, 4200, 3030);
    picCopyright2->SetBorderStyle(0);
    // A null `copy` means the row has no Copy button. Its box then widens to take the button's
    // place.
    struct Field {
        Label** label;
        const char* labelName;
        const char* caption;
        TextBox** box;
        const char* boxName;
        CommandButton** copy;
        const char* copyName;
    };
    const Field left1[] = {
        {&lblProductTitleDesc, "lblProductTitleDesc", "Product Title:", &txtProductTitle, "txtProductTitle",
         &cmdCopyProductTitle, "cmdCopyProductTitle"},
        {&lblMusicTitleDesc, "lblMusicTitleDesc", "Music Title:", &txtMusicTitle, "txtMusicTitle", &cmdCopyMusicTitle,
         "cmdCopyMusicTitle"},
        {&lblComposerDesc, "lblComposerDesc", "Composer/Arr:", &txtComposer, "txtComposer", nullptr, nullptr},
        {&lblPublisherDesc, "lblPublisherDesc", "Publisher", &txtPublisher, "txtPublisher", nullptr, nullptr},
        {&lblPerformerDesc, "lblPerformerDesc", "Performer:", &txtPerformer, "txtPerformer", &cmdCopyPerformer,
         "cmdCopyPerformer"},
        {&lblRecordLabelDesc, "lblRecordLabelDesc", "Record Label:", &txtRecordLabel, "txtRecordLabel", nullptr,
         nullptr},
        {&lblRecordNumberDesc, "lblRecordNumberDesc", "Record(ing) No:", &txtRecordNumber, "txtRecordNumber", nullptr,
         nullptr},
        // With the boxes its panel's resize stretches, so it ends where they end.
        {&lblRightsManagementRefDesc, "lblRightsManagementRefDesc", "Rights Manage Ref:", &txtRightsManagementRef,
         "txtRightsManagementRef", nullptr, nullptr},
    };
    double top = 0;
    // Rows step by 375 twips. A box with a Copy button runs from 1860 to 9390, and the button
    // fills 9450 to 10260. A box without one runs 1860 + 8400 = 10260. Either way the row ends at
    // the column's width.
    for (const Field& f : left1) {
        *f.label = MakeLabel(picCopyright1, f.labelName, f.caption, 0, top + 30, 1800);
        *f.box = MakeText(picCopyright1, f.boxName, 1860, top, f.copy ? 7530 : 8400);
        if (f.copy) *f.copy = MakeButton(picCopyright1, f.copyName, "Copy", 9450, top, 810, 315);
        top += 375;
    }
    const Field right1[] = {
        {&lblMusicDurationDesc, "lblMusicDurationDesc", "Music Duration:", &txtMusicDuration, "txtMusicDuration",
         nullptr, nullptr},
        {&lblTotalDurationDesc, "lblTotalDurationDesc", "Total Duration:", &txtTotalDuration, "txtTotalDuration",
         &cmdCopyTotalDuration, "cmdCopyTotalDuration"},
    };
    top = 375;
    lblCopyrightCodeDesc = MakeLabel(picCopyright2, "lblCopyrightCodeDesc", "Copyright Code:", 0, 30, 1560);
    listCopyrightCode = Make<ComboBox>(picCopyright2, "listCopyrightCode", 1620, 0, 2580, 330);
    for (const Field& f : right1) {
        *f.label = MakeLabel(picCopyright2, f.labelName, f.caption, 0, top + 30, 1560);
        *f.box = MakeText(picCopyright2, f.boxName, 1620, top, f.copy ? 1710 : 2580);
        if (f.copy) *f.copy = MakeButton(picCopyright2, f.copyName, "Copy", 3390, top, 810, 315);
        top += 375;
    }

    // "Other": the pictures and last plays of cart mode, the file's own details.
    pnlPictureDesc = new Panel(other, "pnlPictureDesc",
                               "These pictures will be displayed on the RozuzEzer alongside any notes that have been "
                               "entered, and can also be displayed on your website:");
    Move(pnlPictureDesc, 60, 60, 2400, 3000);
    pnlPictureDesc->findChild<QLabel*>(QStringLiteral("caption"))->setWordWrap(true);
    pnlImage = Make<Panel>(other, "pnlImage", 2520, 60, 3600, 3000);
    imgPicture = Make<PictureBox>(pnlImage, "imgPicture", 60, 60, 3480, 2220);
    // This starting caption stays until other code sets the picture position.
    lblPictureReferenceDesc = MakeLabel(pnlImage, "lblPictureReferenceDesc", "1 of 10", 60, 2340, 3480);
    lblPictureReferenceDesc->setAlignment(Qt::AlignCenter);
    struct PicButton {
        CommandButton** b;
        const char* name;
        const char* picture;
        const char* tip;
    };
    const PicButton picButtons[] = {
        {&cmdPreviousPicture, "cmdPreviousPicture", "previous", "Show the previous picture"},
        {&cmdNextPicture, "cmdNextPicture", "next", "Show the next picture"},
        {&cmdMovePicUp, "cmdMovePicUp", "up", "Move this picture up"},
        {&cmdMovePicDown, "cmdMovePicDown", "down", "Move this picture down"},
        {&cmdClearPic, "cmdClearPic", "clear", "Delete this picture"},
        {&cmdImportPicture, "cmdImportPicture", "import", "Add pictures from files"},
    };
    // The six picture buttons are 540 wide, stepping 585, at 60, 645, 1230, 1815, 2400 and 2985.
    // The last ends at 3525, inside the 3600-wide panel.
    left = 60;
    for (const PicButton& p : picButtons) {
        *p.b = MakeButton(pnlImage, p.name, "", left, 2610, 540, 330, p.tip);
        SetButtonPicture(*p.b, *imgListPictures, p.picture);
        left += 585;
    }
    // The frame starts at 6180 = 2520 + 3600 + 60, just right of the picture panel.
    fraLastPlayInformation = Make<Frame>(other, "fraLastPlayInformation", 6180, 60, 8580, 3000);
    fraLastPlayInformation->SetCaption("Last Play Information:");
    listLastPlays = Make<ListBox>(fraLastPlayInformation, "listLastPlays", 120, 270, 8340, 1620);
    cmdEraseLastPlays = MakeButton(fraLastPlayInformation, "cmdEraseLastPlays", "Erase this Last Play Information", 120,
                                   1950, 8340, 375);
    pnlEraseLastPlayInfoDesc = new Panel(fraLastPlayInformation, "pnlEraseLastPlayInfoDesc",
                                         "Erasing the Last Play Information does not affect the Cart Play Logs, only the "
                                         "brief summary information displayed above.");
    Move(pnlEraseLastPlayInfoDesc, 120, 2400, 8340, 480);
    pnlEraseLastPlayInfoDesc->SetBevelOuter(0);
    pnlEraseLastPlayInfoDesc->findChild<QLabel*>(QStringLiteral("caption"))->setWordWrap(true);

    // This frame covers the same corner of the "Other" tab as the picture and last-play controls.
    // This method leaves both sets visible.
    fraStandaloneDetails = Make<Frame>(other, "fraStandaloneDetails", 60, 60, 14760, 1620);
    fraStandaloneDetails->SetCaption("File Details:");
    lblClientDesc = MakeLabel(fraStandaloneDetails, "lblClientDesc", "Client:", 120, 330, 1260);
    txtClient = MakeText(fraStandaloneDetails, "txtClient", 1440, 300, 13260, 64);
    lblOriginatorDesc = MakeLabel(fraStandaloneDetails, "lblOriginatorDesc", "Originator:", 120, 735, 1260);
    txtOriginator = MakeText(fraStandaloneDetails, "txtOriginator", 1440, 705, 6000, 32);
    // The date value is created before its caption label. They sit at 11400 and 10020
    // respectively, and the caption's 1320 width ends 60 twips before the value.
    lblOriginationDate = MakeLabel(fraStandaloneDetails, "lblOriginationDate", "", 11400, 735, 3300);
    lblOriginationDateDesc = MakeLabel(fraStandaloneDetails, "lblOriginationDateDesc", "Originated:", 10020, 735, 1320);
    lblSchedulerIDDesc = MakeLabel(fraStandaloneDetails, "lblSchedulerIDDesc", "Scheduler ID:", 120, 1140, 1260);
    txtSchedulerID = MakeText(fraStandaloneDetails, "txtSchedulerID", 1440, 1110, 13260, 64);
}

// All three timing tabs go on tbsTiming. The third hosts two overlapping frames, the hardware
// lines and the air window, at the same position.
void frmLumoEdit::BuildTiming(QWidget*) {
    QWidget* times = tbsTiming->AddTab("Times");
    QWidget* looping = tbsTiming->AddTab("Looping");
    QWidget* third = tbsTiming->AddTab("Hardware");

    struct Row {
        Label** label;
        const char* labelName;
        const char* caption;
        MaskedTextBox** box;
        const char* boxName;
        CommandButton** set;
        const char* setName;
        const char* setCaption;
    };
    // The '&' in the first three captions and Set buttons marks their access keys. The hook rows
    // have none.
    const Row rows[] = {
        {&lblIntroStartDesc, "lblIntroStartDesc", "Intro &Start:", &mtxtIntroStart, "mtxtIntroStart", &cmdSetIntroStart,
         "cmdSetIntroStart", "Set (&/)"},
        {&lblIntroEndDesc, "lblIntroEndDesc", "&Intro End:", &mtxtIntroEnd, "mtxtIntroEnd", &cmdSetIntroEnd,
         "cmdSetIntroEnd", "Set (&*)"},
        {&lblExtroDesc, "lblExtroDesc", "E&xtro:", &mtxtExtro, "mtxtExtro", &cmdSetExtro, "cmdSetExtro", "Set (&-)"},
        {&lblHookStartDesc, "lblHookStartDesc", "Hook Start:", &mtxtHookStart, "mtxtHookStart", &cmdSetHookStart,
         "cmdSetHookStart", "Set"},
        {&lblHookEndDesc, "lblHookEndDesc", "Hook End:", &mtxtHookEnd, "mtxtHookEnd", &cmdSetHookEnd, "cmdSetHookEnd",
         "Set"},
    };
    // Rows start at 90 and step 435: 90, 525, 960, 1395, 1830. Each Set button is 15 twips higher
    // and 30 taller than its box, so it stands evenly around it.
    double top = 90;
    for (const Row& r : rows) {
        *r.label = MakeLabel(times, r.labelName, r.caption, 120, top + 30, 1260);
        *r.box = MakeTime(times, r.boxName, 1440, top);
        *r.set = MakeButton(times, r.setName, r.setCaption, 2880, top - 15, 1020, 345);
        top += 435;
    }
    // The marker labels name their boxes: the access key moves to the box.
    lblIntroStartDesc->setBuddy(mtxtIntroStart);
    lblIntroEndDesc->setBuddy(mtxtIntroEnd);
    lblExtroDesc->setBuddy(mtxtExtro);
    // Its top is 90 + 3 * 435 - 15 = 1380 and it is 780 tall, ending at 2160. It spans both hook
    // rows, whose boxes run from 1395 to 2145.
    cmdPlayHook = MakeButton(times, "cmdPlayHook", "", 3960, 90 + 3 * 435 - 15, 480, 780, "Play the Hook");
    // This picture comes from the toolbar list, not the window-picture list.
    SetButtonPicture(cmdPlayHook, *imgListToolbar, "hook");

    chkLoop = Make<CheckBox>(looping, "chkLoop", 60, 60, 4500, 300);
    chkLoop->SetCaption("Loop a section of this audio");
    // The frame is 5520 - 180 = 5340 wide, leaving room for the tab's borders.
    fraLooping = Make<Frame>(looping, "fraLooping", 60, 360, kTimingWidth - 180, 1620);
    lblLoopStartDesc = MakeLabel(fraLooping, "lblLoopStartDesc", "Start:", 120, 300, 720);
    mtxtLoopStart = MakeTime(fraLooping, "mtxtLoopStart", 840, 270);
    cmdSetLoopStart = MakeButton(fraLooping, "cmdSetLoopStart", "Set", 2280, 255, 900, 345);
    lblLoopEndDesc = MakeLabel(fraLooping, "lblLoopEndDesc", "End:", 120, 735, 720);
    mtxtLoopEnd = MakeTime(fraLooping, "mtxtLoopEnd", 840, 705);
    cmdSetLoopEnd = MakeButton(fraLooping, "cmdSetLoopEnd", "Set", 2280, 690, 900, 345);
    // At 780 twips tall from 255 it spans both loop rows, whose boxes run from 270 to 1020.
    cmdPlayLoop = MakeButton(fraLooping, "cmdPlayLoop", "", 3300, 255, 480, 780, "Play the Looping Section");
    SetButtonPicture(cmdPlayLoop, *imgListToolbar, "loop");
    chkMaxLoop = Make<CheckBox>(fraLooping, "chkMaxLoop", 120, 1170, 1260, 300);
    chkMaxLoop->SetCaption("Play Loop");
    chkMaxLoop->setToolTip(QStringLiteral("Turning this off causes the Loop to play forever."));
    // The loop count box accepts at most three characters. Its "times." label follows it at 2100.
    txtMaxLoop = MakeText(fraLooping, "txtMaxLoop", 1440, 1155, 600, 3);
    lblLoopCount = MakeLabel(fraLooping, "lblLoopCount", "times.", 2100, 1185, 900);
    // Below the frame, so that its long caption has the tab's whole width.
    chkLoopJump = Make<CheckBox>(looping, "chkLoopJump", 60, 2070, kTimingWidth - 180, 300);
    chkLoopJump->SetCaption("Jump to Loop End when user terminates the loop early.");

    // The hardware lines a playout system fires at the markers (cart mode).
    fraHardware = Make<Frame>(third, "fraHardware", 60, 30, kTimingWidth - 180, 2520);
    struct Line {
        ComboBox** line;
        const char* lineName;
        ComboBox** type;
        const char* typeName;
        const char* caption;
    };
    // Each row's caption label is named after its line box plus "Desc" and is not kept in a
    // member.
    const Line lines[] = {
        {&comboIntroStartHWLine, "comboIntroStartHWLine", &comboIntroStartHWType, "comboIntroStartHWType", "Intro Start:"},
        {&comboIntroEndHWLine, "comboIntroEndHWLine", &comboIntroEndHWType, "comboIntroEndHWType", "Intro End:"},
        {&comboExtroHWLine, "comboExtroHWLine", &comboExtroHWType, "comboExtroHWType", "Extro:"},
        {&comboHookStartHWLine, "comboHookStartHWLine", &comboHookStartHWType, "comboHookStartHWType", "Hook Start:"},
        {&comboHookEndHWLine, "comboHookEndHWLine", &comboHookEndHWType, "comboHookEndHWType", "Hook End:"},
    };
    // Rows at 150, 600, 1050, 1500 and 1950. The last box ends at 2280, inside the 2520-high
    // frame.
    top = 150;
    for (const Line& l : lines) {
        auto* label = new Label(fraHardware, std::string(l.lineName) + "Desc", l.caption);
        Move(label, 120, top + 30, 1260, 255);
        *l.line = Make<ComboBox>(fraHardware, l.lineName, 1440, top, 2160, 330);
        *l.type = Make<ComboBox>(fraHardware, l.typeName, 3660, top, 1620, 330);
        top += 450;
    }

    // File mode's third tab: the air window.
    fraOtherTiming = Make<Frame>(third, "fraOtherTiming", 60, 30, kTimingWidth - 180, 2520);
    struct Air {
        CheckBox** check;
        const char* checkName;
        const char* caption;
        Frame** frame;
        const char* frameName;
        TextBox** date;
        const char* dateName;
        TextBox** hour;
        const char* hourName;
        TextBox** minutes;
        const char* minutesName;
        Label** day;
        const char* dayName;
    };
    const Air airs[] = {
        {&chkAirStart, "chkAirStart", "Do not play before:", &fraAirStart, "fraAirStart", &txtAirStartDate,
         "txtAirStartDate", &txtAirStartHour, "txtAirStartHour", &txtAirStartMinutes, "txtAirStartMinutes",
         &lblAirStartDay, "lblAirStartDay"},
        {&chkAirEnd, "chkAirEnd", "Do not play After:", &fraAirEnd, "fraAirEnd", &txtAirEndDate, "txtAirEndDate",
         &txtAirEndHour, "txtAirEndHour", &txtAirEndMinutes, "txtAirEndMinutes", &lblAirEndDay, "lblAirEndDay"},
    };
    // The two groups start at 120 and 1290. Each group's frame sits 300 below its check box, so
    // the second frame runs from 1590 to 2310.
    top = 120;
    for (const Air& a : airs) {
        *a.check = Make<CheckBox>(fraOtherTiming, a.checkName, 120, top, 3000, 300);
        (*a.check)->SetCaption(a.caption);
        *a.frame = Make<Frame>(fraOtherTiming, a.frameName, 120, top + 300, kTimingWidth - 420, 720);
        *a.date = MakeText(*a.frame, a.dateName, 90, 240, 2100);
        *a.hour = MakeText(*a.frame, a.hourName, 2250, 240, 450, 2);
        // The colon between hour and minutes is not kept in a member. Its name is the hour box's
        // name plus "Sep".
        auto* colon = new Label(*a.frame, std::string(a.hourName) + "Sep", ":");
        Move(colon, 2700, 270, 180, 255);
        colon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        *a.minutes = MakeText(*a.frame, a.minutesName, 2880, 240, 450, 2);
        *a.day = MakeLabel(*a.frame, a.dayName, "", 3450, 270, 1560);
        top += 1170;
    }
}

// The audio area starts at 570 + 3660 + 60 + 510 + 60 = 4860 twips, under the audio toolbar.
void frmLumoEdit::BuildAudioArea() {
    QWidget* c = Client();
    const double top = kToolbarHeight + kDetailsHeight + 60 + kAudioToolbarHeight + 60;
    ctlEditor = new platform::audio::AudioEditorControl(c, "ctlEditor");
    Move(ctlEditor, 60, top, 14100, 4800);
    // LevelMeter is built with its parent only, so its object name is set separately for lookups
    // by name.
    nctLeftVol = new platform::audio::LevelMeter(c);
    nctLeftVol->setObjectName(QStringLiteral("nctLeftVol"));
    Move(nctLeftVol, 14220, top, kMeterWidth, 4800);
    nctRightVol = new platform::audio::LevelMeter(c);
    nctRightVol->setObjectName(QStringLiteral("nctRightVol"));
    Move(nctRightVol, 14580, top, kMeterWidth, 4800);

    // The cover has exactly the editor's rectangle and is created after it, so it is stacked above
    // the editor.
    pnlAudioEditorCover = Make<Panel>(c, "pnlAudioEditorCover", 60, top, 14100, 4800);
    pnlAudioEditorCover->SetBevelOuter(1);
    // The 960-wide image is centred: 6570 + 480 = 7050, half of the cover's 14100 width.
    imgUncoverAudio = Make<PictureBox>(pnlAudioEditorCover, "imgUncoverAudio", 6570, 1200, 960, 960);
    imgUncoverAudio->SetBorderStyle(0);
    // The picture is taken from the icon as a 64 x 64 pixmap.
    imgUncoverAudio->SetPicture(imgListPictures->Picture("uncover").pixmap(64, 64));
    imgUncoverAudio->setCursor(Qt::PointingHandCursor);
    lblUncoverAudio = MakeLabel(pnlAudioEditorCover, "lblUncoverAudio", "Click here to open the file for Audio Editing",
                                60, 2220, 13980, 360);
    lblUncoverAudio->setAlignment(Qt::AlignCenter);
    lblUncoverAudio->setCursor(Qt::PointingHandCursor);
    // The play progress runs from 0 to 100000, which gives it finer steps than a percentage.
    prgPlayProgress = Make<ProgressBar>(pnlAudioEditorCover, "prgPlayProgress", 120, 4440, 13860, 240);
    prgPlayProgress->SetMax(100000);
    pnlAudioPart = Make<Panel>(pnlAudioEditorCover, "pnlAudioPart", 6000, 3960, 2400, 360);
    pnlAudioPart->SetBevelOuter(0);
    lblAudioPart = MakeLabel(pnlAudioPart, "lblAudioPart", "", 60, 30, 2280, 300);
    lblAudioPart->setAlignment(Qt::AlignCenter);

    // The progress panel is flush with the editor's right edge (9000 + 5100 = 14100), 30 twips
    // below its top, and starts hidden.
    pnlProgress = Make<Panel>(c, "pnlProgress", 9000, top + 30, 5100, 690);
    lblProgressDesc = MakeLabel(pnlProgress, "lblProgressDesc", " ", 120, 60, 4860);
    prgProgress = Make<ProgressBar>(pnlProgress, "prgProgress", 120, 360, 4860, 240);
    pnlProgress->setVisible(false);

    // The selection panel also ends at 14100. Its bottom is at top + 4760, 40 twips above the
    // editor's bottom.
    pnlSelection = Make<Panel>(c, "pnlSelection", 11400, top + 4400, 2700, 360);
    lblSelectionDesc = MakeLabel(pnlSelection, "lblSelectionDesc", "Sel:", 90, 45, 540);
    lblSelectionLength = MakeLabel(pnlSelection, "lblSelectionLength", "00:00:00.00", 660, 45, 1980);
    pnlSelection->setVisible(false);
}

// The transport bar's width is not fixed ahead of time. It grows with each button group and is
// written back at the end, and the position panel is placed from it.
void frmLumoEdit::BuildTransport() {
    QWidget* c = Client();
    // The 8040 width and the 10000 top are starting values. The width is replaced below, and the
    // layout moves the row.
    picControls = Make<PictureBox>(c, "picControls", 60, 10000, 8040, kControlsHeight);
    picControls->SetBorderStyle(0);
    struct B {
        CommandButton** b;
        const char* name;
        const char* picture;
        const char* tip;
    };
    const B transport[] = {
        {&cmdRewind, "cmdRewind", "rewind", "Scroll to the beginning of the file."},
        {&cmdPlay, "cmdPlay", "play", "Start the playback"},
        {&cmdPause, "cmdPause", "pause", "Pause/resume the current playback"},
        {&cmdStop, "cmdStop", "stop", "Stops the playback"},
        {&cmdRecord, "cmdRecord", "recorddark", "Start Recording"},
        {&cmdFastForward, "cmdFastForward", "fastforward", "Scroll to the end of the file."},
    };
    double left = 0;
    // The buttons sit (600 - 420) / 2 = 90 twips down in the 600-high row.
    const double top = (kControlsHeight - kButton) / 2;
    for (const B& t : transport) {
        *t.b = MakeButton(picControls, t.name, "", left, top, kButton, kButton, t.tip);
        // The picture list is checked first and the toolbar list is the fallback. This assumes
        // every name in this table is in one of the two lists.
        const bool own = imgListPictures->Has(t.picture); // the scroll buttons have no toolbar key
        SetButtonPicture(*t.b, own ? *imgListPictures : *imgListToolbar, t.picture);
        // Each button takes 420 + 15 twips, so the six transport buttons end with `left` at 2610.
        left += kButton + 15;
    }
    // The extra 105 plus the 15 already added gives 120 twips between button groups.
    left += 105;
    // These entries have no member pointer. The three option buttons are stored into the
    // optPlayMode array by index instead.
    const B modes[] = {
        {nullptr, "optPlayMode(0)", "playarrow", "Play Normally"},
        {nullptr, "optPlayMode(1)", "loop", "Change to Loop Play Mode"},
        {nullptr, "optPlayMode(2)", "playend", "Play normally, but ignore the end of selection marker"},
    };
    for (int i = 0; i < 3; ++i) {
        auto* o = Make<OptionButton>(picControls, modes[i].name, left, top, kButton, kButton);
        o->SetButtonStyle(OptionButton::Graphical);
        o->setToolTip(Q(modes[i].tip));
        SetButtonPicture(o, *imgListToolbar, modes[i].picture);
        optPlayMode[static_cast<std::size_t>(i)] = o;
        left += kButton + 15;
    }
    // Normal play is the mode selected at start.
    optPlayMode[0]->SetValue(true);
    left += 105;
    const B zooms[] = {
        {&cmdZoomFull, "cmdZoomFull", "zoomfull", "Show the entire audio file"},
        {&cmdZoomIn, "cmdZoomIn", "zoomin", "Zoom-In"},
        {&cmdZoomOut, "cmdZoomOut", "zoomout", "Zoom-Out"},
        {&cmdZoomSelection, "cmdZoomSelection", "zoomselection", "Zoom To show the entire Selection"},
        {&cmdZoomSelectionStart, "cmdZoomSelectionStart", "zoomselectionstart", "Zoom in to Start of Selection"},
        {&cmdZoomSelectionEnd, "cmdZoomSelectionEnd", "zoomselectionend", "Zoom-in to End of Selection"},
    };
    for (const B& z : zooms) {
        *z.b = MakeButton(picControls, z.name, "", left, top, kButton, kButton, z.tip);
        SetButtonPicture(*z.b, *imgListPictures, z.picture);
        left += kButton + 15;
    }
    // The bar width ends as 2610 + 105 + 1305 + 105 + 2610 = 6735, including the last 15-twip gap.
    // The position panel therefore starts at 6855 and ends at 8955.
    SetWidth(picControls, left);

    pnlAudioPosition = Make<Panel>(c, "pnlAudioPosition", left + 120, 10000, kPositionWidth, kControlsHeight);
    pnlAudioPosition->SetBevelOuter(1);
    SetBackColor(pnlAudioPosition, 0x000000); // the position's part colours read on black
    lblPosition = MakeLabel(pnlAudioPosition, "lblPosition", "00:00:00.00", 60, 90, kPositionWidth - 120, 420);
    lblPosition->setAlignment(Qt::AlignCenter);
    // The position text is drawn half again larger and bold; for example, a 10 pt font becomes 15
    // pt.
    QFont big = lblPosition->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    lblPosition->setFont(big);

    // The length over the recording time left, so the panel stays narrow.
    pnlLength = Make<Panel>(c, "pnlLength", 15000 - kLengthWidth - 60, 10000, kLengthWidth, kControlsHeight);
    pnlLength->SetBevelOuter(1);
    // Both caption labels are 810 wide at 90. The values start 30 twips after them at 930, and the
    // two lines are at 30 and 300.
    lblLengthDesc = MakeLabel(pnlLength, "lblLengthDesc", "Length:", 90, 30, 810);
    lblLength = MakeLabel(pnlLength, "lblLength", "00:00:00.00", 930, 30, kLengthWidth - 1020);
    lblSpaceRemainDesc = MakeLabel(pnlLength, "lblSpaceRemainDesc", "Space:", 90, 300, 810);
    lblSpaceRemain = MakeLabel(pnlLength, "lblSpaceRemain", "00:00:00.00", 930, 300, kLengthWidth - 1020);
    lblSpaceRemain->setToolTip(QStringLiteral("Recording time left on the audio file's drive"));
    lblLength->setToolTip(QStringLiteral("Length of the audio"));
}

// The timer and the player pump are connected here. The document, audio and details handlers
// follow in that order.
void frmLumoEdit::ConnectHandlers() {
    On(tmrUpdateHDSpace, &Timer::Tick, this, &frmLumoEdit::tmrUpdateHDSpace_Timer, "tmrUpdateHDSpace_Timer");
    // The player raises its position, level and end events from its own timer.
    platform::audio::StartTransportTimer(this, [this] {
        // The pump runs under the handler name "LumoPlayer1". The null check makes a tick do
        // nothing when there is no player.
        RunHandler("LumoPlayer1", [this] {
            if (LumoPlayer1) LumoPlayer1->Pump();
        });
    });
    ConnectDocumentHandlers();
    ConnectAudioHandlers();
    ConnectDetailsHandlers();
}

// ---- the window interface --------------------------------------------------------------------

QMdiSubWindow* frmLumoEdit::SubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

// The editor is added to the main window's area only when it has no sub window yet. Adding makes
// the sub window its parent, so SubWindow() is set and later calls skip this. Without an area it
// shows as its own window.
void frmLumoEdit::Show() {
    if (!SubWindow() && main_.MdiArea()) {
        QMdiSubWindow* sub = main_.MdiArea()->addSubWindow(this);
        sub->setObjectName(QStringLiteral("frmLumoEditFrame"));
        // The sub window's icon is the toolbar's "disk" image, the same one the Save button uses.
        sub->setWindowIcon(imgListToolbar->Picture("disk"));
    }
    Form::Show();
    // The layout runs after showing, so it works from the size the window actually has.
    Form_Resize();
}

// The state is set on the sub window when there is one, since it holds the frame. Any value other
// than Minimized or Maximized restores the normal state.
void frmLumoEdit::SetWindowState(int state) {
    QWidget* w = SubWindow() ? static_cast<QWidget*>(SubWindow()) : static_cast<QWidget*>(this);
    w->setWindowState(state == Minimized   ? Qt::WindowMinimized
                      : state == Maximized ? Qt::WindowMaximized
                                           : Qt::WindowNoState);
}

// Minimised is tested first, so a state flagged both minimised and maximised reports Minimized.
int frmLumoEdit::EditorWindowState() const {
    const QWidget* w = SubWindow() ? static_cast<const QWidget*>(SubWindow()) : static_cast<const QWidget*>(this);
    if (w->windowState() & Qt::WindowMinimized) return Minimized;
    if (w->windowState() & Qt::WindowMaximized) return Maximized;
    return Normal;
}

// These return the limits set on HWndGrab1 in BuildControls, 8355 x 6000 twips.
double frmLumoEdit::MinWidthLimit() const { return HWndGrab1->MinWidth(); }
double frmLumoEdit::MinHeightLimit() const { return HWndGrab1->MinHeight(); }
// The outer size is the inner one and the frame of the sub window around it, so the two
// differ by that frame even before the window is laid out (the main window builds its own
// minimum from the difference as it loads).
double frmLumoEdit::OuterWidth() const { return InnerWidth() + PixelsToTwipsX(SubWindowFrame(SubWindow(), this).width()); }
// The inner size is the client scale size, without any sub-window frame.
double frmLumoEdit::InnerWidth() const { return ScaleWidth(); }
// The pixel frame is converted with the vertical factor. For example, 26 pixels of title bar and
// border are added in twips to the inner height.
double frmLumoEdit::OuterHeight() const {
    return InnerHeight() + PixelsToTwipsY(SubWindowFrame(SubWindow(), this).height());
}
double frmLumoEdit::InnerHeight() const { return ScaleHeight(); }

// HasDocument is tested first, so Length is asked only when there is a document. An open document
// with no audio gives false.
bool frmLumoEdit::DocumentHasAudio() { return ctlEditor->HasDocument() && ctlEditor->Length() > 0; }
bool frmLumoEdit::CanUndo() { return ctlEditor->CanUndo(); }
bool frmLumoEdit::CanRedo() { return ctlEditor->CanRedo(); }
// The answer comes from the audio toolbar only; toolMain's "delete" key is not consulted.
bool frmLumoEdit::AudioButtonEnabled(const std::string& ButtonKey) { return toolAudioEditor->ButtonEnabled(ButtonKey); }
// A missing menu item gives a null action, which counts as not enabled.
bool frmLumoEdit::PasteMixEnabled() {
    QAction* a = toolAudioEditor->ButtonMenu("paste", "pastemix");
    return a && a->isEnabled();
}

// Panels are searched from index 1 and the first key that matches wins. An unknown key gives 0.
int frmLumoEdit::StatusPanel(const std::string& key) const {
    for (int i = 1; i <= StatusBar1->PanelCount(); ++i)
        if (StatusBar1->PanelKey(i) == key) return i;
    return 0;
}

// The key is looked up again on every call, not cached.
std::string frmLumoEdit::StatusPanelText(const std::string& key) const { return StatusBar1->PanelText(StatusPanel(key)); }

// Writes go through the same key lookup, so a wrong key reaches SetPanelText as index 0.
void frmLumoEdit::SetStatusPanelText(const std::string& key, const std::string& text) {
    StatusBar1->SetPanelText(StatusPanel(key), text);
}

// Registers a factory that makes a new frmLumoEdit, tied to the main window it is given, on each
// call.
void InstallEditorWindow() {
    SetEditorWindowFactory([](frmMain& main) -> std::unique_ptr<iEditorWindow> {
        return std::make_unique<frmLumoEdit>(main);
    });
}

} // namespace lumoedit

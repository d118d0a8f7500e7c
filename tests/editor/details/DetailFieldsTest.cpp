// The detail fields: what each box stores, the text the file cannot hold, limits, end types,
// colours, the two lists, the Copy buttons, the copyright panel's layout, hardware lines,
// input while loading, pictures and last plays.
#include "editor/support/EditorWindowFixture.h"

#include "platform/base/Codepage.h"
#include "platform/base/DateTime.h"
#include "support/FocusSelection.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QTest>

using namespace lumoedit;
using editortest::DetailsTest;
using Item = rozuzezer::cHardDiskItem;
using platform::ui::TextArea;
using platform::ui::TextBox;

namespace {

// Pairs a box's object name with a function that reads, from the item, the field that box writes,
// so one table drives the storing, tag, paste and save tests alike.
struct Box {
    const char* name;
    // Reads the stored value from the item, not the box; captureless lambdas convert to this plain
    // function pointer.
    std::string (*field)(const Item&);
    bool tag; // kept in the cart's tag text
};

// Each name must match a widget's objectName, since the tests find boxes with findChild. The save
// test keeps a vector in this order and reads it back by index, so the order is shared.
const Box kTextBoxes[] = {
    {"txtDescription_1", [](const Item& i) { return i.ItemTitle; }, false},
    {"txtDescription_2", [](const Item& i) { return i.ArtistName(1); }, false},
    {"txtDescription_3", [](const Item& i) { return i.Description(1); }, false},
    {"txtOutCue", [](const Item& i) { return i.OutCue; }, false},
    {"txtClient", [](const Item& i) { return i.Client; }, false},
    {"txtOriginator", [](const Item& i) { return i.Originator; }, false},
    {"txtSchedulerID", [](const Item& i) { return i.SchedulerReference; }, false},
    {"txtProductTitle", [](const Item& i) { return i.CopyrightProductTitle; }, true},
    {"txtMusicTitle", [](const Item& i) { return i.CopyrightMusicTitle; }, true},
    {"txtComposer", [](const Item& i) { return i.CopyrightComposer; }, true},
    {"txtPublisher", [](const Item& i) { return i.CopyrightPublisher; }, true},
    {"txtRecordNumber", [](const Item& i) { return i.CopyrightRecordNumber; }, true},
    {"txtPerformer", [](const Item& i) { return i.CopyrightPerformer; }, true},
    {"txtRecordLabel", [](const Item& i) { return i.CopyrightRecordLabel; }, true},
    {"txtRightsManagementRef", [](const Item& i) { return i.RightsManagementReference; }, true},
    {"txtArtistWebLink", [](const Item& i) { return i.ArtistURL; }, false},
    {"txtOnlineStoreRef", [](const Item& i) { return i.OnlineStoreReference; }, true},
    {"txtWebNotes", [](const Item& i) { return i.WebNotes; }, true},
    {"txtDAB", [](const Item& i) { return i.DABNotes; }, true},
    {"txtNotes", [](const Item& i) { return i.Notes; }, true},
};

// Picks the write by the widget's class; a widget that is neither a TextBox nor a TextArea is left
// as it was.
void Write(QWidget* w, const std::string& text) {
    if (auto* t = qobject_cast<TextBox*>(w)) t->SetText(text);
    else if (auto* a = qobject_cast<TextArea*>(w)) a->SetText(text);
}

// Any other widget reads as an empty string.
std::string Read(QWidget* w) {
    if (auto* t = qobject_cast<TextBox*>(w)) return t->Text();
    if (auto* a = qobject_cast<TextArea*>(w)) return a->Text();
    return {};
}

// A TextArea counts as multi-line, and its stored text may keep line breaks and tabs that
// single-line boxes drop.
bool MultiLine(QWidget* w) { return qobject_cast<TextArea*>(w) != nullptr; }

} // namespace

// The flag is cleared before each box, so each box proves on its own that it marks the edit. The
// item gets the text trimmed at both ends while the box keeps the spaces typed.
TEST_F(DetailsTest, EveryBoxStoresItsTrimmedTextAndMarksTheEdit) {
    // The checks after the loading block expect every listed field to be empty after this.
    editor->ClearDetails(2);
    for (const Box& b : kTextBoxes) {
        SCOPED_TRACE(b.name);
        auto* w = editor->findChild<QWidget*>(b.name);
        ASSERT_NE(w, nullptr);
        editor->bEdited_ = false;
        Write(w, "  Drive time  ");
        EXPECT_EQ(b.field(*editor->cAudioInformation), "Drive time");
        EXPECT_EQ(Read(w), "  Drive time  ") << "the box keeps what was typed";
        EXPECT_TRUE(editor->bEdited());
    }
    // While the window fills its controls nothing is stored.
    editor->ClearDetails(2);
    {
        // The flag is set only for this block; writes made while it is set must leave both the
        // item and the edit flag untouched.
        platform::ui::ScopedFlag loading(editor->bLoadingInfo);
        for (const Box& b : kTextBoxes) Write(editor->findChild<QWidget*>(b.name), "filled");
    }
    for (const Box& b : kTextBoxes) EXPECT_EQ(b.field(*editor->cAudioInformation), "") << b.name;
    EXPECT_FALSE(editor->bEdited());
}

// In tag fields "<" and ">" are dropped from both the box and the item, and the slash stays:
// "a<NOTES>b</NOTES>c" loses its four brackets and becomes "aNOTESb/NOTESc".
TEST_F(DetailsTest, TagFieldsLoseAngleBracketsHoweverTheTextArrives) {
    editor->ClearDetails(2);
    for (const Box& b : kTextBoxes) {
        if (!b.tag) continue;
        SCOPED_TRACE(b.name);
        auto* w = editor->findChild<QWidget*>(b.name);
        Write(w, "a<NOTES>b</NOTES>c");
        EXPECT_EQ(Read(w), "aNOTESb/NOTESc");
        EXPECT_EQ(b.field(*editor->cAudioInformation), "aNOTESb/NOTESc");
    }
    // Typed: refused at the key, as before. Pasted: removed from the pasted text.
    editor->txtDAB->SetText("");
    editor->txtDAB->setFocus();
    // keyClicks sends each character as a key press, so the two brackets are refused one by one
    // and "x<y>z" ends as "xyz".
    QTest::keyClicks(editor->txtDAB, "x<y>z");
    EXPECT_EQ(editor->txtDAB->Text(), "xyz");
    QApplication::clipboard()->setText("<DLS>pasted</DLS>");
    editor->txtComposer->SetText("");
    editor->txtComposer->setFocus();
    // Ctrl+V pastes the clipboard text; the brackets are taken out of it, and the item's composer
    // gets the same text as the box.
    QTest::keyClick(editor->txtComposer, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->txtComposer->Text(), "DLSpasted/DLS");
    EXPECT_EQ(editor->cAudioInformation->CopyrightComposer, "DLSpasted/DLS");
    // A field that is not a tag keeps them.
    editor->txtDescription[1]->SetText("<Jingle>");
    EXPECT_EQ(editor->cAudioInformation->ItemTitle, "<Jingle>");
}

TEST_F(DetailsTest, LengthLimitsHoldForTypingAndPasting) {
    editor->ClearDetails(2);
    editor->chkLoop->SetValue(1); // the loop count box is usable only then
    struct Limit {
        TextBox* box;
        int most;
    };
    // Each box's maximum length is checked, then filled by pasting 40 characters more than it
    // allows. For txtMaxLoop, 43 sevens paste as "777". A further '8' typed at full length adds
    // nothing.
    for (const Limit& l : {Limit{editor->txtDescription[1], 50}, Limit{editor->txtDescription[2], 50},
                           Limit{editor->txtDescription[3], 50}, Limit{editor->txtOutCue, 64},
                           Limit{editor->txtClient, 64}, Limit{editor->txtOriginator, 32},
                           Limit{editor->txtSchedulerID, 64}, Limit{editor->txtMaxLoop, 3},
                           Limit{editor->txtArtistWebLink, 1024}}) {
        SCOPED_TRACE(l.box->objectName().toStdString());
        EXPECT_EQ(l.box->MaxLength(), l.most);
        l.box->SetText("");
        l.box->setFocus();
        QApplication::clipboard()->setText(QString(l.most + 40, QLatin1Char('7')));
        QTest::keyClick(l.box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(l.box->Text().size(), static_cast<std::size_t>(l.most));
        QTest::keyClick(l.box, '8');
        EXPECT_EQ(l.box->Text().size(), static_cast<std::size_t>(l.most));
    }
}

// A click or Tab into a box selects its text, so what is typed replaces it; the focus coming
// back with the window (another program or a dialog was active), from the menu bar or from a
// closed menu leaves the caret where the user left it. The notes boxes never select.
TEST_F(DetailsTest, BoxesSelectTheirTextOnlyForAFocusMoveInsideTheWindow) {
    // The ticks make the loop-count and air-date boxes that depend on them usable, so focus can
    // reach each box named below.
    editor->ClearDetails(2);
    editor->chkLoop->SetValue(1);
    editor->chkMaxLoop->SetValue(1);
    editor->chkAirStart->SetValue(1);
    editor->chkAirEnd->SetValue(1);
    const char* selecting[] = {
        "txtDescription_1", "txtDescription_2", "txtDescription_3", "txtOutCue", "txtClient", "txtOriginator",
        "txtSchedulerID", "txtProductTitle", "txtMusicTitle", "txtComposer", "txtPublisher", "txtRecordNumber",
        "txtPerformer", "txtRecordLabel", "txtRightsManagementRef", "txtMusicDuration", "txtTotalDuration",
        "txtArtistWebLink", "txtOnlineStoreRef", "txtWebNotes", "txtMaxLoop", "txtAirStartDate",
        "txtAirStartHour", "txtAirStartMinutes", "txtAirEndDate", "txtAirEndHour", "txtAirEndMinutes",
        "mtxtIntroStart", "mtxtIntroEnd", "mtxtExtro", "mtxtHookStart", "mtxtHookEnd", "mtxtLoopStart",
        "mtxtLoopEnd"};
    for (const char* name : selecting) {
        SCOPED_TRACE(name);
        QWidget* box = editor->findChild<QWidget*>(name);
        ASSERT_TRUE(box);
        // A box with fewer than two characters gets "1234", so there is text whose selection can
        // be checked.
        if (Read(box).size() < 2) Write(box, "1234");
        // An empty string means the check found nothing wrong; any other text is printed in the
        // failure.
        EXPECT_EQ(testsupport::FocusSelectionFault(box), "");
    }
    for (const char* name : {"txtNotes", "txtDAB"}) {
        SCOPED_TRACE(name);
        QWidget* box = editor->findChild<QWidget*>(name);
        Write(box, "1234");
        // The two notes boxes are held to the opposite rule: focus coming in leaves the caret and
        // selects nothing.
        EXPECT_EQ(testsupport::FocusKeepsCaretFault(box), "");
    }
    // gtest evaluates the streamed message only when the check fails, so front() runs only when
    // reported holds something.
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// Only the leading number of the text is read, and the result is held between 0 and 3.6e7. "12.5s"
// gives 12.5; "abc" and "" give 0. "1e39" is past the float range and "1e400" past the double
// range, yet both give the top. "-5" and "-1e400" give 0.
TEST_F(DetailsTest, DurationsReadTheLeadingNumberAndStayWithinTheirRange) {
    editor->ClearDetails(2);
    struct Case {
        const char* text;
        float seconds;
    };
    for (const Case& c : {Case{"12.5s", 12.5f}, Case{"abc", 0}, Case{"", 0}, Case{"183", 183},
                          Case{"1e39", 3.6e7f}, Case{"1e400", 3.6e7f}, Case{"-5", 0}, Case{"-1e400", 0}}) {
        SCOPED_TRACE(c.text);
        editor->txtMusicDuration->SetText(c.text);
        editor->txtTotalDuration->SetText(c.text);
        EXPECT_EQ(editor->cAudioInformation->CopyrightMusicDuration, c.seconds);
        EXPECT_EQ(editor->cAudioInformation->CopyrightTotalDuration, c.seconds);
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(DetailsTest, PastedTextOfEveryKindIsCleanedAndWhatIsSavedReadsBack) {
    // A tone file is written so that the item can be loaded from it and saved back into it.
    const std::string path = ToneFile("bad.wav", 1);
    editor->ClearDetails(2);
    editor->cAudioInformation->LoadFromWAVFile(path, 3);
    // 100,000 characters: Hebrew, a combining accent, tabs, line breaks, NULs and brackets.
    std::string piece = "Shalom \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D e\xCC\x81t\xC3\xA9\t<x>\r\nline";
    // The NUL is added on its own because a string built from a literal stops at the first NUL.
    piece += std::string(1, '\0');
    std::string big;
    while (big.size() < 100000) big += piece;
    // Every box is filled before any is checked, so each check sees the final state of all fields.
    for (const Box& b : kTextBoxes) Write(editor->findChild<QWidget*>(b.name), big);
    for (const Box& b : kTextBoxes) {
        SCOPED_TRACE(b.name);
        auto* w = editor->findChild<QWidget*>(b.name);
        const std::string stored = b.field(*editor->cAudioInformation);
        // Every field loses NULs and carriage returns; single-line boxes also lose line feeds and
        // tabs, and tag fields lose angle brackets.
        EXPECT_EQ(stored.find('\0'), std::string::npos);
        EXPECT_EQ(stored.find('\r'), std::string::npos);
        if (!MultiLine(w)) {
            EXPECT_EQ(stored.find('\n'), std::string::npos);
            EXPECT_EQ(stored.find('\t'), std::string::npos);
        }
        if (b.tag) {
            EXPECT_EQ(stored.find_first_of("<>"), std::string::npos);
        }
        EXPECT_EQ(Read(w).find('\0'), std::string::npos) << "the box shows what is stored";
    }
    // Kept in kTextBoxes order, so before[i] belongs to kTextBoxes[i] in the check after reading
    // back.
    std::vector<std::string> before;
    for (const Box& b : kTextBoxes) before.push_back(b.field(*editor->cAudioInformation));
    ASSERT_TRUE(editor->cAudioInformation->SaveToWAVFile(path, 3));
    Item after;
    ASSERT_TRUE(after.LoadFromWAVFile(path, 3));
    for (std::size_t i = 0; i < std::size(kTextBoxes); ++i) {
        const Box& b = kTextBoxes[i];
        SCOPED_TRACE(b.name);
        // The file's texts are Windows-1252: what it cannot hold reads back as "?". The
        // reader trims the fixed fields.
        std::string expected = platform::AnsiToUtf8(platform::Utf8ToAnsi(before[i]));
        // Only the fields that are not tags lose trailing spaces on reading, and only spaces: tabs
        // and leading spaces stay.
        if (!b.tag) {
            while (!expected.empty() && expected.back() == ' ') expected.pop_back();
        }
        EXPECT_EQ(b.field(after), expected);
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// Each button stores its code (1, 2, 4, 8, or 0 for not specified) and marks the edit. While
// loading, the code is still stored but the edit is not marked, so Fades leaves EndType at 2 with
// the flag clear.
TEST_F(DetailsTest, EndTypeButtonsStoreTheirCodeEvenWhileLoading) {
    editor->ClearDetails(2);
    struct Case {
        platform::ui::OptionButton* button;
        std::int32_t code;
    };
    for (const Case& c : {Case{editor->optAudioEnds, 1}, Case{editor->optAudioFades, 2}, Case{editor->optAudioSustain, 4},
                          Case{editor->optAudioSlowFade, 8}, Case{editor->optAudioEndNotSpecified, 0}}) {
        editor->bEdited_ = false;
        c.button->SetValue(true);
        EXPECT_EQ(editor->cAudioInformation->EndType, c.code);
        EXPECT_TRUE(editor->bEdited());
    }
    editor->bEdited_ = false;
    {
        platform::ui::ScopedFlag loading(editor->bLoadingInfo);
        editor->optAudioFades->SetValue(true);
    }
    EXPECT_EQ(editor->cAudioInformation->EndType, 2);
    EXPECT_FALSE(editor->bEdited());
}

TEST_F(DetailsTest, CustomColoursFromTheColourDialog) {
    editor->ClearDetails(2);
    auto& item = *editor->cAudioInformation;
    // Ticking the box enables the colour buttons; unticking it disables them again.
    editor->chkCustomColours->SetValue(1);
    EXPECT_TRUE(editor->cmdChangeBackgroundColour->isEnabled());
    // A colour from one of the dialog's custom slots.
    dialogs->AnswerColour(0x00336699);
    editor->cmdChangeBackgroundColour_Click();
    ASSERT_FALSE(dialogs->colourRequests.empty());
    EXPECT_EQ(dialogs->colourRequests.back().colour, platform::ui::syscolour::ButtonFace)
        << "preselected: the box's colour, the new item's own";
    // The chosen colour goes to the item and to all three description boxes, indexes 1 to 3.
    EXPECT_EQ(item.BackColour, 0x00336699);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(platform::ui::BackColor(editor->txtDescription[i]), 0x00336699u);
    dialogs->AnswerColour(0x00FFFFFF);
    editor->cmdChangeForegroundColour_Click();
    EXPECT_EQ(item.TextColour, 0x00FFFFFF);
    EXPECT_EQ(platform::ui::ForeColor(editor->txtDescription[3]), 0x00FFFFFFu);

    // Cancel changes nothing and marks nothing.
    editor->bEdited_ = false;
    // With no answer scripted the dialog acts as cancelled. The item keeps 0x00336699 and the edit
    // stays unmarked.
    editor->cmdChangeBackgroundColour_Click(); // nothing scripted: cancelled
    EXPECT_EQ(item.BackColour, 0x00336699);
    EXPECT_FALSE(editor->bEdited());
    EXPECT_TRUE(reported.empty());

    // Unticking shows the system colours; the item keeps its own.
    editor->chkCustomColours->SetValue(0);
    // The boxes go back to the system window colours while the item keeps its own, so ticking
    // again can show it.
    EXPECT_EQ(platform::ui::BackColor(editor->txtDescription[1]), platform::ui::syscolour::Window);
    EXPECT_EQ(platform::ui::ForeColor(editor->txtDescription[1]), platform::ui::syscolour::WindowText);
    EXPECT_FALSE(editor->cmdChangeForegroundColour->isEnabled());
    EXPECT_EQ(item.BackColour, 0x00336699);

    // Saved and read back as the colour tags.
    const std::string path = ToneFile("colours.wav", 1);
    ASSERT_TRUE(item.SaveToWAVFile(path, 3));
    Item after;
    ASSERT_TRUE(after.LoadFromWAVFile(path, 3));
    EXPECT_EQ(after.BackColour, 0x00336699);
    EXPECT_EQ(after.TextColour, 0x00FFFFFF);
}

TEST_F(DetailsTest, CategoryAndCopyrightCodeStoreTheirCodes) {
    editor->ClearDetails(2);
    auto& item = *editor->cAudioInformation;
    // Selects the first entry whose text begins with the name: rfind(name, 0) == 0 tests for a
    // prefix. If none matches, the test fails with the name.
    auto choose = [&](platform::ui::ComboBox* list, const std::string& name) {
        for (int i = 0; i < list->ListCount(); ++i)
            if (list->List(i).rfind(name, 0) == 0) {
                list->SetListIndex(i);
                return;
            }
        FAIL() << name;
    };
    struct Case {
        const char* row;
        const char* code;
    };
    for (const Case& c : {Case{"Beds", "BED"}, Case{"Spots", "SPOT"}, Case{"Sound Effects", "SND"},
                          Case{"Temporary", "TMP"}, Case{"<Any>", "ALL"}}) {
        choose(editor->comboCategory, c.row);
        EXPECT_EQ(item.Category, c.code) << c.row;
    }
    // In these cases the stored code is the row's first character, so "<Not Specified>" stores
    // "<".
    for (const Case& c : {Case{"C - Commercial", "C"}, Case{"S - Station Ident", "S"}, Case{"<Not Specified>", "<"}}) {
        choose(editor->listCopyrightCode, c.row);
        EXPECT_EQ(item.CopyrightCode, c.code) << c.row;
    }
    editor->bEdited_ = false;
    {
        // While loading, a new selection is not stored. The item keeps the last codes chosen
        // above, "ALL" and "<", and the edit stays unmarked.
        platform::ui::ScopedFlag loading(editor->bLoadingInfo);
        choose(editor->comboCategory, "Music");
        choose(editor->listCopyrightCode, "D - Disc");
    }
    EXPECT_EQ(item.Category, "ALL");
    EXPECT_EQ(item.CopyrightCode, "<");
    EXPECT_FALSE(editor->bEdited());
}

// The list draws each category's name, not its codes, and drops down no wider than the names
// need; each entry's text is still the whole row, which choosing and showing an item read.
TEST_F(DetailsTest, TheCategoryListShowsTheNamesAndKeepsTheRows) {
    auto* list = editor->comboCategory;
    int widest = 0;
    for (int i = 0; i < list->ListCount(); ++i) {
        // itemText is what the list draws; List(i) is the whole row, with the name, the padding
        // and the codes after "|".
        const QString shown = list->itemText(i);
        const std::string row = list->List(i);
        SCOPED_TRACE(row.substr(0, row.find(' ')));
        EXPECT_FALSE(shown.contains('|'));
        EXPECT_EQ(shown.trimmed(), shown);
        EXPECT_EQ(row.rfind(shown.toStdString(), 0), 0u) << "the name begins the row";
        EXPECT_NE(row.find('|'), std::string::npos) << "the codes stay in the row";
        // The name ends at the first double space. Rows pad the name with spaces before the codes,
        // as the Jingles row shows with its 1000 spaces.
        const std::string name = row.substr(0, row.find("  "));
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(QString::fromStdString(name)));
    }
    EXPECT_EQ(list->itemText(9), "Jingles");
    EXPECT_EQ(list->List(9), "Jingles" + std::string(1000, ' ') + "|JIN|JING");
    list->showPopup();
    QApplication::processEvents();
    const QWidget* popup = list->view()->window();
    EXPECT_TRUE(popup->isVisible());
    // The popup may be as wide as the list itself or as the widest name plus an 80-pixel margin,
    // whichever is larger.
    EXPECT_LE(popup->width(), std::max(list->width(), widest + 80));
    list->hidePopup();

    // Choosing by the row's text, and the text read back, are the whole row.
    list->SetText(list->List(9));
    EXPECT_EQ(list->ListIndex(), 9);
    EXPECT_EQ(list->Text(), list->List(9));
    EXPECT_EQ(editor->cAudioInformation->Category, "JIN");
    editor->bEdited_ = false;
}

TEST_F(DetailsTest, CopyButtonsFillTheCopyrightBoxes) {
    editor->ClearDetails(2);
    // The Copy buttons take the title trimmed, so "  Morning Theme " copies as "Morning Theme"
    // into the box and into the item.
    editor->txtDescription[1]->SetText("  Morning Theme ");
    editor->cmdCopyProductTitle->click();
    editor->cmdCopyMusicTitle->click();
    EXPECT_EQ(editor->txtProductTitle->Text(), "Morning Theme");
    EXPECT_EQ(editor->cAudioInformation->CopyrightMusicTitle, "Morning Theme");

    struct Case {
        const char* artist;
        const char* description;
        const char* performer;
    };
    // Artist and description are trimmed, then joined with " / " when both hold text; one alone is
    // used as it is. When both are blank, as with " " and "", the performer box keeps "unchanged".
    for (const Case& c : {Case{"The Band", "Live", "The Band / Live"}, Case{"", " Live ", "Live"},
                          Case{"The Band", "", "The Band"}, Case{" ", "", "unchanged"}}) {
        editor->txtPerformer->SetText("unchanged");
        editor->txtDescription[2]->SetText(c.artist);
        editor->txtDescription[3]->SetText(c.description);
        editor->cmdCopyPerformer->click();
        EXPECT_EQ(editor->txtPerformer->Text(), c.performer);
        EXPECT_EQ(editor->cAudioInformation->CopyrightPerformer, c.performer);
    }
    // The length is cut, not rounded: 183.7 becomes "183" and 183.0.
    editor->cAudioInformation->TotalLength = 183.7f;
    editor->cmdCopyTotalDuration->click();
    EXPECT_EQ(editor->txtTotalDuration->Text(), "183");
    EXPECT_EQ(editor->cAudioInformation->CopyrightTotalDuration, 183.0f);
}

TEST_F(DetailsTest, TheCopyrightPanelPutsTheCopyButtonsAgainstItsRightEdge) {
    using platform::ui::Left;
    using platform::ui::SetWidth;
    using platform::ui::Width;
    editor->tbsCartDetails->SetTab(2);
    QApplication::processEvents();
    auto* panel = editor->picCopyright1;
    // At 3999 the resize moves nothing, so the button and the box keep the places measured here.
    SetWidth(panel, 3999);
    const double left = Left(editor->cmdCopyPerformer), width = Width(editor->txtPerformer);
    editor->picCopyright1_Resize();
    EXPECT_EQ(Left(editor->cmdCopyPerformer), left);
    EXPECT_EQ(Width(editor->txtPerformer), width);
    for (double w : {4005.0, 9000.0}) {
        SetWidth(panel, w);
        editor->picCopyright1_Resize();
        // The panel's width is read after the resize, and the right edges below are measured
        // against it.
        const double inner = Width(panel);
        for (auto [button, box] : {std::pair{editor->cmdCopyProductTitle, editor->txtProductTitle},
                                   std::pair{editor->cmdCopyMusicTitle, editor->txtMusicTitle},
                                   std::pair{editor->cmdCopyPerformer, editor->txtPerformer}}) {
            // Each Copy button ends within 15 of the panel's right edge, and its box ends 60
            // before the button.
            EXPECT_NEAR(Left(button) + Width(button), inner, 15) << w;
            EXPECT_NEAR(Left(box) + Width(box) + 60, Left(button), 15) << w;
        }
        // Boxes without a Copy button reach the right edge themselves.
        for (auto* box : {editor->txtComposer, editor->txtPublisher, editor->txtRecordNumber, editor->txtRecordLabel,
                          editor->txtRightsManagementRef})
            EXPECT_NEAR(Left(box) + Width(box), inner, 15) << w;
    }
}

TEST_F(DetailsTest, EscInTheTitleBoxClosesTheWindowAfterTheSaveQuestion) {
    editor->txtDescription[1]->SetText("Changed");
    ASSERT_TRUE(editor->bEdited());
    // Cancel answers the save question, so the first Esc leaves the window loaded; No then closes
    // it without saving.
    boxes->Answer(platform::MsgResult::Cancel);
    editor->txtDescription[1]->setFocus();
    QTest::keyClick(editor->txtDescription[1], Qt::Key_Escape);
    EXPECT_TRUE(editor->IsLoaded()) << "Cancel keeps it open";
    ASSERT_FALSE(Texts().empty());
    EXPECT_NE(Texts().back().find("Do you want to save the changes"), std::string::npos);
    boxes->Answer(platform::MsgResult::No);
    QTest::keyClick(editor->txtDescription[1], Qt::Key_Escape);
    EXPECT_FALSE(editor->IsLoaded());
}

TEST_F(DetailsTest, HardwareLinesOfferOnlyNoLineAndMarkTheEdit) {
    using platform::ui::ComboBox;
    // Each hardware line list is paired with its action-type list.
    const std::pair<ComboBox*, ComboBox*> pairs[] = {
        {editor->comboIntroStartHWLine, editor->comboIntroStartHWType},
        {editor->comboIntroEndHWLine, editor->comboIntroEndHWType},
        {editor->comboExtroHWLine, editor->comboExtroHWType},
        {editor->comboHookStartHWLine, editor->comboHookStartHWType},
        {editor->comboHookEndHWLine, editor->comboHookEndHWType}};
    for (const auto& [line, type] : pairs) {
        // Each line list holds the single entry "<N/A>", already selected. Each type list has four
        // entries, the first selected, and is disabled with the ButtonFace background.
        ASSERT_EQ(line->ListCount(), 1);
        EXPECT_EQ(line->List(0), "<N/A>");
        EXPECT_EQ(line->ListIndex(), 0);
        ASSERT_EQ(type->ListCount(), 4);
        EXPECT_EQ(type->List(3), "Pulse");
        EXPECT_EQ(type->ListIndex(), 0);
        EXPECT_FALSE(type->isEnabled());
        EXPECT_EQ(platform::ui::BackColor(type), platform::ui::syscolour::ButtonFace);
        // A digit goes through the filter and the type-ahead and marks the edit; a letter is
        // swallowed by the filter.
        editor->bEdited_ = false;
        line->setFocus();
        QTest::keyClick(line, 'a');
        EXPECT_FALSE(editor->bEdited());
        // '1' marks the edit, yet the selection stays at 0 because there is no other entry, and
        // the type list stays disabled.
        QTest::keyClick(line, '1');
        EXPECT_TRUE(editor->bEdited());
        EXPECT_EQ(line->ListIndex(), 0);
        EXPECT_FALSE(type->isEnabled());
    }
    // No stored value names a line, and no line has a name: the module's stand-ins for a
    // source of hardware lines leave the action type as it was.
    for (const std::int16_t value : {std::int16_t{0}, std::int16_t{5}, std::int16_t{-1}, std::int16_t{32767}}) {
        std::int32_t action = 3;
        EXPECT_FALSE(DecodeHardwareLine(value, 0, action)) << value;
        EXPECT_EQ(action, 3);
    }
    std::int32_t lineNumber = 101;
    EXPECT_EQ(GetHardwareLineName(lineNumber).Name, "");
    // An item's stored value shows as no line whatever it is; the value stays in the item.
    editor->cAudioInformation->ExtroHW = 5;
    // The stored 5 shows as "<N/A>" with the first action type, "Clear", while the item keeps 5.
    editor->SelectComboByItemData(5, editor->comboExtroHWLine, editor->comboExtroHWType);
    EXPECT_EQ(editor->comboExtroHWLine->Text(), "<N/A>");
    EXPECT_EQ(editor->comboExtroHWType->Text(), "Clear");
    EXPECT_EQ(editor->cAudioInformation->ExtroHW, 5);
    editor->bEdited_ = false;
    // Emitting the signal directly reaches the handler even though the type list is disabled, and
    // the handler marks the edit.
    emit editor->comboHookEndHWType->Click();
    EXPECT_TRUE(editor->bEdited());
}

TEST_F(DetailsTest, InputWhileTheWindowLoadsIsNotLetIn) {
    editor->ClearDetails(2);
    {
        platform::ui::ScopedFlag loading(editor->bLoadingInfo);
        // Keystrokes are refused while the flag is set, whether or not the box has focus; txtNotes
        // gets its keys without focus.
        editor->txtClient->setFocus();
        QTest::keyClicks(editor->txtClient, "typed while loading");
        QTest::keyClicks(editor->txtNotes, "notes");
    }
    EXPECT_EQ(editor->txtClient->Text(), "") << "nothing shows that would not be stored";
    EXPECT_EQ(editor->txtNotes->Text(), "");
    // After the block the flag is clear again, and typing is stored.
    QTest::keyClicks(editor->txtClient, "after");
    EXPECT_EQ(editor->cAudioInformation->Client, "after");
}

TEST_F(DetailsTest, PicturesAndLastPlaysStayHiddenAndNeedAnItemHost) {
    editor->ClearDetails(2);
    // isVisibleTo checks visibility relative to the window, so the result does not depend on the
    // window being shown.
    EXPECT_FALSE(editor->pnlImage->isVisibleTo(editor));
    EXPECT_FALSE(editor->pnlPictureDesc->isVisibleTo(editor));
    EXPECT_FALSE(editor->fraLastPlayInformation->isVisibleTo(editor));
    EXPECT_EQ(editor->listLastPlays->ListCount(), 0);
    EXPECT_FALSE(editor->cmdEraseLastPlays->isEnabled());
    // Built with their texts all the same, for a host-driven cart mode.
    EXPECT_EQ(editor->cmdEraseLastPlays->Caption(), "Erase this Last Play Information");
    EXPECT_EQ(editor->pnlEraseLastPlayInfoDesc->Caption(),
              "Erasing the Last Play Information does not affect the Cart Play Logs, only the brief summary "
              "information displayed above.");

    auto& item = *editor->cAudioInformation;
    item.SetLastPlay(1, platform::DateSerial(2026, 3, 4) + 0.5);
    item.SetLastPlayLocation(1, 3);
    item.SetLastPlay(2, platform::DateSerial(2026, 3, 5));
    // Two last plays are set: the first at location 3, the second with location 0.
    item.SetLastPlayLocation(2, 0); // no location: not listed
    // Showing the item names each play's location through the item host; without one no
    // location has a name, so nothing is listed and nothing can be erased.
    editor->DisplayDetails(2);
    EXPECT_EQ(editor->listLastPlays->ListCount(), 0);
    EXPECT_FALSE(editor->cmdEraseLastPlays->isEnabled());

    // Without a host every action changes nothing.
    const auto shown = boxes->Shown().size();
    // Each handler is called through a pointer to member on the editor.
    for (void (frmLumoEdit::*action)() : {&frmLumoEdit::cmdClearPic_Click, &frmLumoEdit::cmdImportPicture_Click,
                                          &frmLumoEdit::cmdMovePicUp_Click, &frmLumoEdit::cmdMovePicDown_Click,
                                          &frmLumoEdit::cmdPreviousPicture_Click, &frmLumoEdit::cmdNextPicture_Click,
                                          &frmLumoEdit::cmdEraseLastPlays_Click, &frmLumoEdit::DisplayPictureInfo})
        (editor->*action)();
    EXPECT_EQ(boxes->Shown().size(), shown);
    EXPECT_EQ(item.LastPlayLocation(1), 3);
    EXPECT_TRUE(dialogs->fileRequests.empty());
}

// Letters the file's code page (Windows-1252) cannot hold: the save names the fields that hold
// them before the file changes; No (the default) leaves the file and the window as they were;
// Yes saves "?" in their place, and the window then shows what the file holds. Through Save
// and through Save As.
TEST_F(DetailsTest, LettersTheFileCannotHoldAreNamedAndTheWindowShowsWhatWasSaved) {
    const std::string polish = "radio \xC5\x82\xC3\xB3" "d\xC5\xBA";                   // "radio łódź"
    const std::string cyrillic = "\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE news"; // "Радио news"
    const std::string western = "Caf\xC3\xA9 \xE2\x82\xAC" "5";                      // "Café €5", all held
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "Save As" : "Save");
        // Save As writes to a new target in the test directory; Save writes back to the file that
        // was opened.
        const std::string path = ToneFile(saveAs ? "source.wav" : "letters.wav", 1);
        const std::string target = saveAs ? std::string(dir / "letters as.wav") : path;
        OpenForEditing(path);
        // Earlier messages are cleared, so the count below holds only the save question.
        boxes->Clear();
        editor->txtDescription[1]->SetText(polish);
        editor->txtDescription[2]->SetText(western);
        editor->txtNotes->SetText(cyrillic);
        // The file's bytes are kept to show that declining leaves them unchanged.
        const std::string before = testsupport::ReadFile(path);

        auto save = [&] { return saveAs ? editor->SaveAsFile(target, false) : editor->SaveFile(); };
        boxes->Answer(platform::MsgResult::No);
        EXPECT_FALSE(save());
        ASSERT_EQ(boxes->Shown().size(), 1u);
        const platform::MessageRequest asked = boxes->Shown().back();
        // Only the title and notes are named; the artist text is held by Windows-1252 and is not
        // mentioned.
        EXPECT_EQ(asked.text.rfind("Title and Studio Notes for the Presenter hold letters the file cannot hold", 0), 0u)
            << asked.text;
        EXPECT_NE(asked.text.find("Windows-1252"), std::string::npos);
        EXPECT_EQ(asked.defaultButton, 2) << "No is the default";
        EXPECT_EQ(testsupport::ReadFile(path), before) << "declined: the file is as it was";
        // With Save As, declining does not create the target file.
        EXPECT_FALSE(saveAs && std::filesystem::exists(target));
        EXPECT_EQ(editor->txtDescription[1]->Text(), polish);
        EXPECT_EQ(editor->txtNotes->Text(), cyrillic);
        EXPECT_TRUE(editor->bEdited());

        boxes->Answer(platform::MsgResult::Yes);
        ASSERT_TRUE(save());
        // Each letter the code page lacks becomes one "?", whatever its UTF-8 length; ó is held
        // and stays.
        const std::string heldPolish = "radio ?\xC3\xB3" "d?", heldCyrillic = "????? news";
        EXPECT_EQ(editor->txtDescription[1]->Text(), heldPolish) << "the window shows what the file holds";
        EXPECT_EQ(editor->txtDescription[2]->Text(), western);
        EXPECT_EQ(editor->txtNotes->Text(), heldCyrillic);
        EXPECT_EQ(editor->cAudioInformation->ItemTitle, heldPolish);
        // Saving clears the edit mark.
        EXPECT_FALSE(editor->bEdited());
        // libsndfile reads the title's bytes; our reader what the window shows.
        {
            using CartInfo = SF_CART_INFO_VAR(8192);
            SF_INFO info{};
            SNDFILE* f = sf_open(target.c_str(), SFM_READ, &info);
            ASSERT_NE(f, nullptr);
            auto cart = std::make_unique<CartInfo>();
            ASSERT_EQ(sf_command(f, SFC_GET_CART_INFO, cart.get(), sizeof(CartInfo)), SF_TRUE);
            sf_close(f);
            // The title field is fixed-width and may lack a NUL, so strnlen bounds it. ó is one
            // byte in the file, so the ten raw bytes match eleven bytes of UTF-8 in the window.
            EXPECT_EQ(std::string(cart->title, strnlen(cart->title, sizeof cart->title)).substr(0, 10),
                      "radio ?\xF3" "d?");
        }
        Item back;
        ASSERT_TRUE(back.LoadFromWAVFile(target, 3));
        // Our reader gives back exactly what the window shows after the save.
        EXPECT_EQ(back.ItemTitle, editor->txtDescription[1]->Text());
        EXPECT_EQ(back.ArtistName(1), western);
        EXPECT_EQ(back.Notes, editor->txtNotes->Text());

        // Nothing left to ask.
        editor->txtDescription[3]->SetText("plain");
        const std::size_t shown = boxes->Shown().size();
        ASSERT_TRUE(editor->SaveFile());
        EXPECT_EQ(boxes->Shown().size(), shown);
        EXPECT_TRUE(reported.empty()) << reported.front();
    }
}

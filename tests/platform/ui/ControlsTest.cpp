/*
 * Exercises the platform's form controls as a Qt application sees them. Each test builds controls
 * under one fixture window, writes their properties from code or drives them with simulated keys
 * and mouse events, then reads back values, palettes, geometry and handler counts. Handlers are
 * lambdas on the controls' signals that count their calls, so a count shows whether a handler ran
 * for a write. The fixture pins the twips-per-pixel scale before each test so that pixel
 * expectations are exact. Controls parented to the window are deleted with it when the fixture's
 * unique_ptr releases it.
 */
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Twips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextCursor>
#include <QWindow>

#include <memory>
#include <utility>

using namespace platform::ui;

namespace {

// SetUp fixes 15 twips per pixel so twip geometry maps to known pixels, and TearDown passes 0
// before the next test. The window is the parent of the controls each test creates with new, so Qt
// deletes them with it.
struct ControlsTest : ::testing::Test {
    void SetUp() override { OverrideTwipsPerPixel(15); }
    void TearDown() override { OverrideTwipsPerPixel(0); }
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

// Writes are repeated where possible, and each counter may rise only on the first of them, so a
// control must compare with its current state before running its handler.
TEST_F(ControlsTest, WritesRunHandlersOnlyOnRealChanges) {
    auto* txt = new TextBox(window.get(), "txtNotes");
    auto* chk = new CheckBox(window.get(), "chkLoop");
    auto* opt1 = new OptionButton(window.get(), "optA(0)");
    auto* opt2 = new OptionButton(window.get(), "optA(1)");
    auto* combo = new ComboBox(window.get(), "comboList");
    auto* list = new ListBox(window.get(), "listLastPlays");
    auto* lbl = new Label(window.get(), "TLength");
    int t = 0, c = 0, o1 = 0, o2 = 0, cb = 0, l = 0, lb = 0;
    QObject::connect(txt, &TextBox::Change, [&] { ++t; });
    QObject::connect(chk, &CheckBox::Click, [&] { ++c; });
    QObject::connect(opt1, &OptionButton::Click, [&] { ++o1; });
    QObject::connect(opt2, &OptionButton::Click, [&] { ++o2; });
    QObject::connect(combo, &ComboBox::Click, [&] { ++cb; });
    QObject::connect(list, &ListBox::Click, [&] { ++l; });
    QObject::connect(lbl, &Label::Change, [&] { ++lb; });

    std::string seen;
    // A second handler on the same signal records Text() when the signal fires, which shows the
    // new text is already in place while SetText is still running.
    QObject::connect(txt, &TextBox::Change, [&] { seen = txt->Text(); });
    txt->SetText("abc");
    EXPECT_EQ(seen, "abc") << "the handler runs before the write returns";
    txt->SetText("abc");
    EXPECT_EQ(t, 1);

    chk->SetValue(1);
    chk->SetValue(1);
    // 1, then 1 again, then 0: two real changes, so c ends at 2.
    chk->SetValue(0);
    EXPECT_EQ(c, 2);

    // opt1 turning on counts 1; repeating opt2's write adds nothing, so each counter ends at 1.
    opt1->SetValue(true);
    opt2->SetValue(true); // turns opt1 off: only the button turned on runs its handler
    opt2->SetValue(true);
    EXPECT_EQ(o1, 1);
    EXPECT_EQ(o2, 1);
    opt2->SetValue(false);
    EXPECT_FALSE(opt1->Value());
    EXPECT_FALSE(opt2->Value()) << "False leaves the group with no choice";
    // Turning opt1 on again is a real change, so its handler runs a second time.
    opt1->SetValue(true);
    EXPECT_EQ(o1, 2);

    combo->AddItem("one");
    combo->AddItem("two");
    EXPECT_EQ(combo->ListIndex(), -1) << "adding entries chooses none";
    EXPECT_EQ(cb, 0);
    // SetListIndex(1) runs Click once and the repeat nothing; SetText on this list-style box
    // chooses the matching entry "one", index 0, which is a real change and brings cb to 2.
    combo->SetListIndex(1);
    combo->SetListIndex(1);
    combo->SetText("one");
    EXPECT_EQ(combo->ListIndex(), 0);
    EXPECT_EQ(cb, 2);

    list->AddItem("a");
    list->AddItem("b");
    EXPECT_EQ(l, 0);
    list->SetListIndex(1);
    list->SetListIndex(1);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(list->Text(), "b");

    // The DropDownCombo style takes typed text: choosing an entry runs only Click, while writing
    // new text runs Change, once for two identical writes.
    auto* typed = new ComboBox(window.get(), "comboCombo", ComboBox::DropDownCombo);
    int typedChanges = 0, typedClicks = 0;
    QObject::connect(typed, &ComboBox::Change, [&] { ++typedChanges; });
    QObject::connect(typed, &ComboBox::Click, [&] { ++typedClicks; });
    typed->AddItem("Preset 1");
    typed->AddItem("Preset 2");
    typed->SetListIndex(1);
    EXPECT_EQ(typed->Text(), "Preset 2");
    EXPECT_EQ(typedClicks, 1);
    EXPECT_EQ(typedChanges, 0) << "choosing an entry is no typed change";
    typed->SetText("My preset");
    typed->SetText("My preset");
    EXPECT_EQ(typed->Text(), "My preset");
    EXPECT_EQ(typedChanges, 1);

    // Writing the same caption twice runs Change once.
    lbl->SetCaption("10");
    lbl->SetCaption("10");
    EXPECT_EQ(lbl->Caption(), "10");
    EXPECT_EQ(lb, 1);
}

TEST_F(ControlsTest, PropertiesReadBackAsSet) {
    auto* txt = new TextBox(window.get(), "txtDescription(1)");
    // A name with a parenthesised index becomes an object name of '_' plus the index, so findChild
    // finds the control under that form; ObjectName applies the same rule and leaves plain names
    // unchanged.
    EXPECT_EQ(txt->objectName(), "txtDescription_1");
    EXPECT_EQ(window->findChild<TextBox*>("txtDescription_1"), txt);
    EXPECT_EQ(ObjectName("mnuMRUAudio(10)"), "mnuMRUAudio_10");
    EXPECT_EQ(ObjectName("cmdOK"), "cmdOK");

    // Colours: system colours read back as set and draw with the palette.
    EXPECT_EQ(BackColor(txt), syscolour::Window);
    EXPECT_EQ(ForeColor(txt), syscolour::WindowText);
    auto* cmd = new CommandButton(window.get(), "cmdOK", "OK");
    EXPECT_EQ(BackColor(cmd), syscolour::ButtonFace);
    EXPECT_EQ(ForeColor(cmd), syscolour::ButtonText);
    SetBackColor(txt, 0x0000FF);
    EXPECT_EQ(BackColor(txt), 0x0000FFu);
    // OleColour keeps red in the low byte, so 0x0000FF draws as QColor(255, 0, 0) in the Base role
    // that a text box fills.
    EXPECT_EQ(txt->palette().color(QPalette::Base), QColor(255, 0, 0));
    SetBackColor(txt, syscolour::ButtonFace);
    EXPECT_EQ(BackColor(txt), syscolour::ButtonFace);
    // A system colour reads back as its syscolour constant, not as an RGB value, and ButtonFace
    // paints with the application palette's Button colour.
    EXPECT_EQ(txt->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    SetForeColor(txt, 0x00FF00);
    EXPECT_EQ(ForeColor(txt), 0x00FF00u);
    // ToQColor and FromQColor are inverses on an RGB value.
    EXPECT_EQ(FromQColor(ToQColor(0x123456)), 0x123456u);

    SetTag(txt, "C:/audio/a.wav");
    EXPECT_EQ(Tag(txt), "C:/audio/a.wav");

    // Geometry in twips: exact, including values that are no whole number of pixels.
    Move(txt, 127, 60, 4000.5, 285);
    EXPECT_EQ(Left(txt), 127);
    EXPECT_EQ(Top(txt), 60);
    EXPECT_EQ(Width(txt), 4000.5);
    EXPECT_EQ(Height(txt), 285);
    // At 15 twips per pixel the stored twips round to the nearest pixel: 127/15 = 8.47 gives 8,
    // 60/15 = 4, 4000.5/15 = 266.7 gives 267, and 285/15 = 19. Left and Width above still return
    // the exact twips.
    EXPECT_EQ(txt->geometry(), QRect(8, 4, 267, 19));
    SetWidth(txt, 1500);
    EXPECT_EQ(Width(txt), 1500);
    EXPECT_EQ(Left(txt), 127);
    txt->move(20, 4); // moved by other means: reads its pixels
    // After a move by other means Left comes from the pixels: 20 × 15 = 300 twips, and Top's 4 px
    // gives 60 again.
    EXPECT_EQ(Left(txt), 300);
    EXPECT_EQ(Top(txt), 60);

    // Visible and Enabled are the control's own flags, whatever its container does.
    EXPECT_TRUE(Visible(txt));
    SetVisible(txt, false);
    EXPECT_FALSE(Visible(txt));
    SetVisible(txt, true);
    window->setEnabled(false);
    // The container is disabled, yet txt's own flag still reads true, so Enabled reports the
    // control's flag rather than Qt's enabled state, which follows the parent.
    EXPECT_TRUE(Enabled(txt));
    SetEnabled(txt, false);
    EXPECT_FALSE(Enabled(txt));
    window->setEnabled(true);
    // Re-enabling the container does not restore the flag that SetEnabled cleared.
    EXPECT_FALSE(Enabled(txt));

    txt->SetLocked(true);
    EXPECT_TRUE(txt->Locked());

    // Z-order: 0 to the front, 1 to the back.
    auto* a = new Label(window.get(), "a");
    auto* b = new Label(window.get(), "b");
    ZOrder(a, 0);
    EXPECT_GT(ZIndex(a), ZIndex(b));
    // Sending a to the back makes ZIndex report 0, the bottom of the sibling stack.
    ZOrder(a, 1);
    EXPECT_EQ(ZIndex(a), 0);

    auto* combo = new ComboBox(window.get(), "comboPlaybackDevice");
    combo->AddItem("Default");
    // NewIndex gives the index of the entry just added, so each ItemData value lands on its own
    // entry.
    combo->SetItemData(combo->NewIndex(), 0);
    combo->AddItem("Card 1");
    combo->SetItemData(combo->NewIndex(), 7);
    EXPECT_EQ(combo->ItemData(1), 7);
    EXPECT_EQ(combo->ItemData(0), 0);
    combo->SetLocked(true);
    window->show();
    combo->show();
    combo->SetListIndex(0);
    // With entry 0 chosen, an accepted Down key would move to entry 1, so ListIndex staying at 0
    // shows that the lock refused the key.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->ListIndex(), 0) << "a locked box refuses the user's choice";
    combo->SetListIndex(1);
    EXPECT_EQ(combo->ListIndex(), 1) << "but code still chooses";
    combo->SetLocked(false);
    QTest::keyClick(combo, Qt::Key_Up);
    // Once unlocked, Up from entry 1 reaches entry 0 again.
    EXPECT_EQ(combo->ListIndex(), 0);
    auto* list = new ListBox(window.get(), "listMulti", 1);
    list->AddItem("x");
    // ItemData holds negative numbers too.
    list->SetItemData(0, -5);
    EXPECT_EQ(list->ItemData(0), -5);
}

// A back colour paints what the control itself fills; a container's never reaches the boxes
// and tick boxes inside it, and a disabled control is drawn disabled whatever its colours.
TEST_F(ControlsTest, AColourStaysOnItsControlAndDisabledLooksDisabled) {
    // app is the application palette, the reference for every system-colour check below.
    const QPalette& app = QApplication::palette();
    auto* frame = new Frame(window.get(), "fraDetails");
    auto* txt = new TextBox(frame, "txtOutCue");
    auto* chk = new CheckBox(frame, "chkLoopJump", "Jump");
    // Both a system colour and a fixed red are tried. The frame's Window role takes the colour,
    // while the text box and tick box inside it keep the application's Active Base.
    for (OleColour back : {syscolour::ButtonFace, OleColour{0x0000FF}}) {
        SetBackColor(frame, back);
        EXPECT_EQ(BackColor(frame), back);
        EXPECT_EQ(frame->palette().color(QPalette::Window), ToQColor(back));
        EXPECT_EQ(txt->palette().color(QPalette::Active, QPalette::Base), app.color(QPalette::Active, QPalette::Base));
        EXPECT_EQ(chk->palette().color(QPalette::Active, QPalette::Base), app.color(QPalette::Active, QPalette::Base));
    }
    // System colours per colour group: a window-coloured box is white while enabled and the
    // style's disabled field once disabled.
    SetBackColor(txt, syscolour::Window);
    SetForeColor(txt, syscolour::WindowText);
    // All three colour groups are compared, so the Disabled group of a box with system colours
    // follows the style's disabled colours instead of repeating the active ones.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(txt->palette().color(g, QPalette::Base), app.color(g, QPalette::Base)) << g;
        EXPECT_EQ(txt->palette().color(g, QPalette::Text), app.color(g, QPalette::Text)) << g;
    }
    // A colour of the control's own: the text keeps the style's disabled grey.
    SetForeColor(txt, 0x602000);
    EXPECT_EQ(ForeColor(txt), 0x602000u);
    EXPECT_EQ(txt->palette().color(QPalette::Active, QPalette::Text), ToQColor(0x602000));
    // Only the active text takes the control's own colour; the Disabled group's Text stays the
    // application's, so the disabled box still reads as disabled.
    EXPECT_EQ(txt->palette().color(QPalette::Disabled, QPalette::Text), app.color(QPalette::Disabled, QPalette::Text));
    // An own back colour, unlike an own text colour, is kept in the Disabled group as well.
    SetBackColor(txt, 0xD0F0FF);
    EXPECT_EQ(txt->palette().color(QPalette::Disabled, QPalette::Base), ToQColor(0xD0F0FF)) << "the field keeps it";
}

// A graphical option button is a face with its picture over its caption, held down while on;
// the whole face takes the click, and the group stays exclusive.
TEST_F(ControlsTest, GraphicalOptionButtonsAreFacesHeldDownWhileOn) {
    auto* a = new OptionButton(window.get(), "optEnd(0)", "&Not Spec.");
    auto* b = new OptionButton(window.get(), "optEnd(1)", "S&low Fade");
    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    // Both buttons get the Graphical style and the same 16×16 picture, so the size and look checks
    // below depend only on the style.
    for (OptionButton* o : {a, b}) {
        o->SetButtonStyle(OptionButton::Graphical);
        o->setIcon(QIcon(picture));
        o->setIconSize(QSize(16, 16));
    }
    EXPECT_EQ(a->ButtonStyle(), OptionButton::Graphical);
    const QSize hint = b->sizeHint();
    // The size hint must fit the caption's width plus 8 px, and the picture stacked above one line
    // of text plus 8 px: height ≥ 16 + font height + 8.
    EXPECT_GE(hint.width(), b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width() + 8);
    EXPECT_GE(hint.height(), 16 + b->fontMetrics().height() + 8);
    // 1200×660 twips is 80×44 px at 15 twips per pixel; b starts at 1260 twips, 84 px, so the two
    // faces do not overlap.
    Move(a, 0, 0, 1200, 660);
    Move(b, 1260, 0, 1200, 660);
    window->resize(300, 100);
    window->show();
    int clicks = 0;
    QObject::connect(b, &OptionButton::Click, [&] { ++clicks; });
    // A corner of the face, far from where a round indicator would be.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() - 3, b->height() - 3));
    // The click 3 px in from b's bottom-right corner turns b on with one Click, so the whole face
    // takes the click.
    EXPECT_TRUE(b->Value());
    EXPECT_EQ(clicks, 1);
    // b's pressed-down look is captured while it is on, for comparison after a turns it off.
    const QImage down = b->grab().toImage();
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(a->width() - 3, 3));
    // Clicking a turns b off, which keeps the group exclusive.
    EXPECT_TRUE(a->Value());
    EXPECT_FALSE(b->Value());
    EXPECT_NE(b->grab().toImage(), down) << "up looks other than down";
}

// An entry may show another text than its own: the list draws the shown one, and List, Text
// and SetText keep the entry's text.
TEST_F(ControlsTest, AListEntryShowsItsShownTextAndKeepsItsOwn) {
    auto* combo = new ComboBox(window.get(), "comboCategory");
    // Entries carry text with '|'-separated parts. A shown text replaces what the list draws, as
    // itemText reports, while List returns the entry's own text.
    combo->AddItem("<Any>   |ALL");
    combo->AddItem("Beds   |BED|BEDS");
    combo->SetShownText(1, "Beds");
    // Index 5 lies past the two entries; the checks below only need entries 0 and 1 to stay as
    // they were.
    combo->SetShownText(5, "nothing there");
    EXPECT_EQ(combo->itemText(1), "Beds");
    EXPECT_EQ(combo->List(1), "Beds   |BED|BEDS");
    EXPECT_EQ(combo->List(0), "<Any>   |ALL");
    combo->SetText("beds   |bed|beds"); // as the platform's list: without regard to case
    // The case-blind match chooses entry 1, and Text then returns the entry's own spelling, not
    // the one written.
    EXPECT_EQ(combo->ListIndex(), 1);
    EXPECT_EQ(combo->Text(), "Beds   |BED|BEDS");
    combo->SetShownText(1, "Beds and music");
    EXPECT_EQ(combo->List(1), "Beds   |BED|BEDS") << "shown twice, the entry's text stays";
    combo->SetText("<Any>   |ALL");
    EXPECT_EQ(combo->ListIndex(), 0);
}

// Written from code, a box too narrow for its text shows how the text begins; typed into, it
// keeps the cursor where the typing left it.
TEST_F(ControlsTest, ABoxWrittenFromCodeShowsTheStartOfItsText) {
    auto* txt = new TextBox(window.get(), "txtOutCue");
    // 900 twips is 60 px at the fixture's scale, too narrow for the text written next.
    Move(txt, 0, 0, 900, 315);
    txt->SetText("...your morning station, the best mix");
    // After a write from code the cursor sits at 0, which keeps the start of the text in view.
    EXPECT_EQ(txt->cursorPosition(), 0);
    window->show();
    txt->setFocus();
    // Key_End and the typed '!' go through normal editing, so the cursor follows the typing to the
    // end instead of returning to 0.
    QTest::keyClick(txt, Qt::Key_End);
    QTest::keyClicks(txt, "!");
    EXPECT_EQ(txt->Text(), "...your morning station, the best mix!");
    EXPECT_EQ(txt->cursorPosition(), static_cast<int>(txt->text().size()));
}

// A click into a box that selects its text on focus leaves the whole text selected once the
// click is over: whatever the box does with the press and the release, a move between them,
// and whether the program ran in between. A key typed at once replaces the text; the next click
// into the box, which has the keys now, places the caret.
TEST_F(ControlsTest, AClickIntoABoxSelectsItsWholeTextOnceTheClickIsOver) {
    window->resize(500, 300);
    // from holds the focus between cases, so every click below moves focus into the box under
    // test.
    auto* from = new TextBox(window.get(), "txtFrom", "elsewhere");
    Move(from, 0, 0, 3000, 315);
    auto* line = new TextBox(window.get(), "txtOnlineStoreRef");
    Move(line, 0, 600, 6000, 315);
    auto* area = new TextArea(window.get(), "txtWebNotes");
    Move(area, 0, 1200, 6000, 1500);
    auto* combo = new ComboBox(window.get(), "comboCombo", ComboBox::DropDownCombo);
    Move(combo, 0, 3000, 6000, 315);
    QObject::connect(line, &TextBox::GotFocus, [line] { SelectAllOnFocusMove(line); });
    QObject::connect(area, &TextArea::GotFocus, [area] { SelectAllOnFocusMove(area); });
    QObject::connect(combo, &ComboBox::GotFocus, [combo] { SelectAllOnFocusMove(combo); });
    window->show();
    window->activateWindow();
    // ASSERT stops the test if the window never becomes active, because the focus checks below
    // depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWindow* screen = window->windowHandle();

    const QString lineText = QStringLiteral("ABC-123-XYZ"),
                  areaText = QStringLiteral("Tour dates\nTickets at the door");
    const QString comboText = QStringLiteral("cddb.example.org");
    // reset rewrites all three boxes before each case, so every case starts from the same text.
    // The texts are plain ASCII, so the std::string byte count used below equals the character
    // count.
    auto reset = [&] {
        line->SetText(lineText.toStdString());
        area->SetText(areaText.toStdString());
        combo->SetText(comboText.toStdString());
    };
    // A point on the box's text, `step` characters in, in the window.
    auto onText = [&](QWidget* box, int step) {
        // For the multi-line box the point is the centre of the caret rectangle at character 3 +
        // step. For a line box or the combo's editor it is 8 + 12 × step px from the left, halfway
        // down, so step 0 lands at 8 px and step 2 at 32 px.
        if (box == area) {
            QTextCursor c = area->textCursor();
            c.setPosition(3 + step);
            return area->viewport()->mapTo(window.get(), area->cursorRect(c).center());
        }
        QWidget* edit = box == combo ? combo->lineEdit() : box;
        return edit->mapTo(window.get(), QPoint(8 + 12 * step, edit->height() / 2));
    };
    // selection returns (start, length); with nothing selected the start is the cursor position
    // and the length is 0, so the final check needs only .second.
    auto selection = [&](QWidget* box) {
        if (box == area) return std::pair(area->SelStart(), area->SelLength());
        QLineEdit* edit = box == combo ? combo->lineEdit() : static_cast<QLineEdit*>(box);
        return std::pair(edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition(),
                         static_cast<int>(edit->selectedText().size()));
    };
    auto text = [&](QWidget* box) {
        return (box == area    ? area->toPlainText()
                : box == combo ? combo->currentText()
                               : line->text())
            .toStdString();
    };

    // Between names what happens between press and release: nothing, one round of event
    // processing, or a 1 px move with the button held.
    enum Between { Nothing, ProgramRuns, MouseMoves };
    struct Case {
        const char* what;
        QWidget* box;
        Between between;
        bool keyAtOnce;
    } cases[] = {
        {"line box", line, Nothing, false},
        {"line box, the program running", line, ProgramRuns, false},
        {"line box, a move", line, MouseMoves, false},
        {"line box, a key at once", line, Nothing, true},
        {"multi-line box", area, Nothing, false},
        {"multi-line box, the program running", area, ProgramRuns, false},
        {"multi-line box, a move", area, MouseMoves, false},
        {"multi-line box, a key at once", area, ProgramRuns, true},
        {"combo box", combo, Nothing, false},
        {"combo box, the program running", combo, ProgramRuns, false},
        {"combo box, a key at once", combo, ProgramRuns, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // TabFocusReason gives from the focus without a mouse, and processEvents delivers the
        // focus change before the press.
        from->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QPoint at = onText(c.box, 0);
        QTest::mousePress(screen, Qt::LeftButton, {}, at);
        // The press alone must move the focus into the box, so GotFocus has already run before the
        // release.
        ASSERT_TRUE(c.box->hasFocus());
        if (c.between == ProgramRuns) QApplication::processEvents();
        if (c.between == MouseMoves) QTest::mouseMove(screen, at + QPoint(1, 0));
        // With a move, the release lands 1 px right of the press, where the move left the pointer.
        QTest::mouseRelease(screen, Qt::LeftButton, {},
                            at + QPoint(c.between == MouseMoves ? 1 : 0, 0));
        // A key typed right after the release, with no event processing, must replace the whole
        // text, so the selection is already in place when the release returns. Processing events
        // afterwards must not select the lone 'q'.
        if (c.keyAtOnce) {
            QTest::keyClick(screen, 'q');
            EXPECT_EQ(text(c.box), "q");
            QApplication::processEvents();
            EXPECT_EQ(text(c.box), "q") << "nothing selects after the key";
            continue;
        }
        QApplication::processEvents();
        // After the click and the pending events, the selection spans the whole text from 0.
        EXPECT_EQ(selection(c.box), std::pair(0, static_cast<int>(text(c.box).size())));

        // A second click, 2 steps into the text, reaches a box that already has the focus and must
        // leave nothing selected.
        QTest::mouseClick(screen, Qt::LeftButton, {}, onText(c.box, 2));
        QApplication::processEvents();
        EXPECT_EQ(selection(c.box).second, 0)
            << "a click into the box that has the keys places the caret";
    }
}

TEST_F(ControlsTest, MaxLengthLimitsTypingOnly) {
    window->show();
    auto* txt = new TextBox(window.get(), "Text1");
    txt->show();
    txt->SetText("longer than five");
    // A limit set after the text is written does not cut that text.
    txt->SetMaxLength(5);
    EXPECT_EQ(txt->Text(), "longer than five") << "text already there stays in full";
    txt->SetText("");
    // Typed keys stop at the limit: "abcdefgh" typed into an empty box leaves "abcde".
    QTest::keyClicks(txt, "abcdefgh");
    EXPECT_EQ(txt->Text(), "abcde");
    // 0 removes the limit, so "fg" is added at the cursor, which the typing left at the end.
    txt->SetMaxLength(0);
    QTest::keyClicks(txt, "fg");
    EXPECT_EQ(txt->Text(), "abcdefg");

    txt->SetSelStart(2);
    txt->SetSelLength(3);
    EXPECT_EQ(txt->SelText(), "cde");
    EXPECT_EQ(txt->SelStart(), 2);
    EXPECT_EQ(txt->SelLength(), 3);

    auto* area = new TextArea(window.get(), "txtNotes");
    area->show();
    int changes = 0;
    QObject::connect(area, &TextArea::Change, [&] { ++changes; });
    // The multi-line box has the same limit: under 3, "wxyz" accepts three keys, each a Change,
    // and refuses 'z'. Writing the same "wxy" from code is no change, so the count stays 3.
    area->SetMaxLength(3);
    QTest::keyClicks(area, "wxyz");
    EXPECT_EQ(area->Text(), "wxy");
    area->SetText("wxy");
    EXPECT_EQ(changes, 3);
}

TEST_F(ControlsTest, TextBoxKeyEventsCanConsumeOrChange) {
    window->show();
    auto* txt = new TextBox(window.get(), "txtSchedulerID");
    txt->show();
    // The handler gets the character by reference: setting it to 0 drops the key, and any other
    // value is inserted in its place, so "axb" yields "Ab".
    QObject::connect(txt, &TextBox::KeyPress, [](int& k) {
        if (k == 'x') k = 0;            // refused
        else if (k == 'a') k = 'A';     // changed
    });
    QTest::keyClicks(txt, "axb");
    EXPECT_EQ(txt->Text(), "Ab");

    // KeyDown speaks the form's virtual-key codes and shift mask.
    std::vector<std::pair<int, int>> downs;
    // KeyDown gets the virtual-key code by reference and the shift mask by value; setting the code
    // to 0 consumes the key before the box acts on it.
    QObject::connect(txt, &TextBox::KeyDown, [&](int& code, int shift) {
        downs.emplace_back(code, shift);
        if (code == vk::Delete) code = 0; // consumed
    });
    // With the cursor at 0, an unconsumed Delete would remove the 'A'.
    txt->SetSelStart(0);
    QTest::keyClick(txt, Qt::Key_Delete);
    EXPECT_EQ(txt->Text(), "Ab");
    QTest::keyClick(txt, Qt::Key_Return);
    // QTest presses Shift and Control before Period, so three KeyDowns arrive, each with the mask
    // of the modifiers down at that point, including the one just pressed.
    QTest::keyClick(txt, Qt::Key_Period, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(downs, (std::vector<std::pair<int, int>>{
                         {vk::Delete, 0}, {vk::Return, 0}, {vk::Shift, ShiftMask}, // the modifiers come first
                         {vk::Control, ShiftMask | CtrlMask}, {vk::OemPeriod, ShiftMask | CtrlMask}}));
}

TEST_F(ControlsTest, TimerRunsOnlyWhileEnabledWithInterval) {
    // The timer has no parent and lives on the stack until the test ends. With interval 0 it gives
    // no ticks in 30 ms.
    Timer t(nullptr, "tmrunload", 0);
    int ticks = 0;
    QObject::connect(&t, &Timer::Tick, [&] { ++ticks; });
    QTest::qWait(30);
    EXPECT_EQ(ticks, 0);
    // A 5 ms interval gives no ticks either while the timer is disabled.
    t.SetInterval(5);
    t.SetEnabled(false);
    QTest::qWait(30);
    EXPECT_EQ(ticks, 0);
    t.SetEnabled(true);
    // Enabled again, the loop waits in 10 ms steps for up to 2 s for the first tick instead of
    // relying on one fixed delay.
    for (int i = 0; i < 200 && ticks == 0; ++i) QTest::qWait(10);
    EXPECT_GT(ticks, 0);
    t.SetEnabled(false);
    EXPECT_FALSE(t.Enabled());
    // Disabling the timer keeps its interval.
    EXPECT_EQ(t.Interval(), 5);
}

} // namespace

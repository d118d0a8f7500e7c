// The program itself, run on a real X server by ScreenTest, with a script that acts once the
// main window shows: it reads where the windows and bars are, drives the mouse and keys
// through the X server (xdotool), and writes what it saw to a report, one fact a line.
//
//   screen_agent <report> edit|keys|return|menus|air|select|outside|restart|unmaximise|restorebutton|
//                dialogs|accesskeys
//                [program arguments...]
//   screen_agent <report> move <left> <top> [program arguments...]
//   screen_agent other
//
//   edit     maximises the main window with the window manager's key, then clicks the
//            waveform, drags a selection, presses Ctrl+X, End, Home and "." there
//   keys     presses Esc in the Open and Save As dialogs, the colour dialog, the open Category
//            list and the copy key's menu, then Ctrl+Tab and Ctrl+Shift+Tab in the title box
//   return   clicks the title box, types a title, moves the caret, activates another window
//            and then the program's again, reports the box, and types one more character
//   menus    types into the artist box, a marker box, the options dialog's folder box and the
//            transform dialog's normalise box, hands the keys to the menu bar, a menu, a pop-up
//            menu or another program and back between the keys, and reports each box's text as
//            it goes
//   air      types part of an hour in the air window, leaves the program for another and comes
//            back, types on, then moves to the minute box and leaves that inside the window
//   select   clicks into the Notes tab's one-line and multi-line web boxes in turn, twenty times,
//            and reports which clicks selected the whole text; then types a number the
//            transform dialog's OK refuses, presses Enter there and in the message, and types on
//   restart  reports the window's place and size and the number of screens, then closes it
//            from the window manager
//   unmaximise  un-maximises a window that started maximised with the window manager's key,
//            reports its place and size, then closes it as restart does
//   outside  presses Insert in the waveform to run the outside editor (OUTSIDE_LOG and
//            OUTSIDE_RELEASE name its log and the file that lets it end), tries the window
//            manager's close while it runs, reports what stayed, then closes the program
//   restorebutton  clicks the middle of the three window buttons at the right end of the menu
//            bar (the editor's restore button) twice, and reports after each click how the
//            editor window is laid out against the size it shows; then twice more with the
//            details shown and the keys in the title box, and reports where the keys went
//   other    another program: a plain window that prints its X window id and runs until ended
//   dialogs  opens every dialog of the program and of the library over the main window (started
//            maximised), and reports each one's client size and whether its buttons lie inside
//   accesskeys  with the details shown, types each top menu's Alt+letter in the title box and
//            reports which menu opened, then closes it with Esc
//   move     moves the window with the window manager to the place given (its frame's top
//            left, in pixels), reports where it went, then closes it as restart does
#include "editor/app/Program.h"
#include "editor/audio/frmLumoEditTransform.h"
#include "editor/document/frmLumoEdit.h"
#include "editor/shell/frmMain.h"
#include "editor/shell/frmAudioFormatOptions.h"
#include "editor/shell/frmOptions.h"
#include "rozuzezer/core/cAudioSettings.h"
#include "rozuzezer/core/cRozuzezer.h"
#include "rozuzezer/ui/AudioFormatChooser.h"
#include "rozuzezer/ui/frmAudioLocations.h"
#include "rozuzezer/ui/frmAudioSettings.h"
#include "rozuzezer/ui/frmGlobalRozuzezerSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::ofstream g_report;

void Say(const std::string& line) { g_report << line << '\n' << std::flush; }

void SayRect(const std::string& name, const QRect& r) {
    Say(name + " " + std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) + " " +
        std::to_string(r.height()));
}

// Lets the program run until the condition holds; false after the time ran out.
bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Until the condition has held for a while (a window manager configures a window in steps).
bool WaitSteady(const std::function<QRect()>& value, int steadyMs, int milliseconds) {
    QElapsedTimer clock, steady;
    clock.start();
    steady.start();
    QRect last = value();
    return WaitFor(
        [&] {
            const QRect now = value();
            if (now != last) {
                last = now;
                steady.restart();
            }
            return steady.elapsed() >= steadyMs;
        },
        milliseconds);
}

// One xdotool command through the X server, the program running meanwhile.
bool Xdo(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(5000)) return false;
    const bool done = WaitFor([&] { return p.state() == QProcess::NotRunning; }, 10000);
    if (!done) p.kill();
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QRect Global(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

bool Framed(const QWidget* w) { return w->frameGeometry() != w->geometry(); }

QString Num(int v) { return QString::number(v); }

// A key for the window manager to act on the window: typed once the window is active, since a
// busy window manager may still be handing the focus over when the activation returns.
void KeyToWindow(QWidget* window, const char* key) {
    Xdo({"windowactivate", "--sync", Num(static_cast<int>(window->winId()))});
    WaitFor([&] { return window->isActiveWindow(); }, 5000);
    Xdo({"key", "--clearmodifiers", key});
}

void Close(QWidget* main) {
    // As a user closes it: the window manager's close key on the active window.
    KeyToWindow(main, "alt+F4");
}

void Restart(lumoedit::frmMain& main, const QPoint* moveTo = nullptr) {
    if (!WaitFor([&] { return main.isVisible() && Framed(&main); }, 10000)) Say("error the window was never framed");
    WaitSteady([&] { return main.frameGeometry(); }, 300, 5000);
    if (moveTo) {
        // The window manager takes a move request as the place of the window inside its frame:
        // ask for that, and again by what the last request missed by.
        QPoint ask = *moveTo + (main.geometry().topLeft() - main.frameGeometry().topLeft());
        for (int i = 0; i < 3 && main.frameGeometry().topLeft() != *moveTo; ++i) {
            const QRect before = main.frameGeometry();
            Xdo({"windowmove", Num(static_cast<int>(main.winId())), Num(ask.x()), Num(ask.y())});
            WaitFor([&] { return main.frameGeometry() != before; }, 3000);
            WaitSteady([&] { return main.frameGeometry(); }, 300, 5000);
            ask += *moveTo - main.frameGeometry().topLeft();
        }
    }
    SayRect("frame", main.frameGeometry());
    SayRect("client", main.geometry());
    Say("screens " + std::to_string(QGuiApplication::screens().size()));
    Close(&main);
}

void Edit(lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor) {
    if (!WaitFor([&] { return main.isVisible() && Framed(&main) && editor.AudioOpen(); }, 10000))
        Say("error the window was never framed, or the file never opened");
    WaitSteady([&] { return main.frameGeometry(); }, 300, 5000);
    SayRect("screen", main.screen()->geometry());
    SayRect("normal", main.frameGeometry());

    // Maximise is no toggle: a key the window manager missed may be typed again.
    bool maximised = false;
    for (int i = 0; i < 3 && !maximised; ++i) {
        KeyToWindow(&main, "super+Up");
        maximised = WaitFor([&] { return main.isMaximized(); }, 5000);
    }
    if (!maximised) Say("error the window manager did not maximise it");
    WaitSteady([&] { return main.frameGeometry(); }, 300, 5000);
    QCoreApplication::processEvents();
    // Inside its frame: a window manager may draw a maximised window's border off the screen.
    SayRect("maximised", main.geometry());
    SayRect("viewport", Global(main.MdiArea()->viewport()));
    SayRect("picControls", Global(editor.picControls));
    SayRect("StatusBar1", Global(editor.StatusBar1));

    auto& view = editor.ctlEditor->View();
    auto& wave = editor.ctlEditor->Waveform();
    const QRect w = Global(&wave);
    const int y = w.y() + w.height() / 2;
    const std::string title = editor.txtDescription[1]->Text();
    Say("title-before " + title);
    Xdo({"mousemove", "--sync", Num(w.x() + w.width() / 8), Num(y), "click", "1"});
    WaitFor([&] { return QApplication::focusWidget() == &wave; }, 3000);
    Say("focus " + (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                : std::string("none")));

    const std::int64_t before = view.Length();
    Xdo({"mousemove", "--sync", Num(w.x() + w.width() / 4), Num(y), "mousedown", "1", "mousemove", "--sync",
         Num(w.x() + w.width() / 2), Num(y), "mouseup", "1"});
    WaitFor([&] { return editor.AudioSelected(); }, 3000);
    const std::int64_t selected = view.SelectionEnd() - view.SelectionStart();
    Say("selected " + std::to_string(selected));
    Xdo({"key", "--clearmodifiers", "ctrl+x"});
    WaitFor([&] { return view.Length() < before; }, 5000);
    Say("length " + std::to_string(before) + " " + std::to_string(view.Length()));

    Xdo({"key", "--clearmodifiers", "End"});
    WaitFor([&] { return view.Position() == view.Length(); }, 3000);
    Say("end " + std::to_string(view.Position()));
    Xdo({"key", "--clearmodifiers", "Home", "period"});
    WaitFor([&] { return view.Position() > 0; }, 3000);
    Say("jog " + std::to_string(view.Position()) + " " + std::to_string(view.MsToSamples(1000)));
    Say("title-after " + editor.txtDescription[1]->Text());

    // Nothing to save: the window closes without its question.
    editor.ClearEdits();
    Close(&main);
}

// Opens a window through the X server (`open`: an xdotool command), presses Esc in it once it
// shows, and reports whether it showed, whether Esc closed it, and whether the program still
// runs with the item unedited. A window that runs its own event loop (a dialog, a menu) opens
// inside `open`: the Esc goes from a timer inside that loop.
void EscapeFrom(const std::string& name, lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor,
                const QStringList& open, const std::function<QWidget*()>& window) {
    bool shown = false, closed = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = window();
        if (!w || !w->isVisible()) return;
        poll.stop();
        shown = true;
        WaitSteady([&] { return w->frameGeometry(); }, 200, 3000);
        Xdo({"key", "--clearmodifiers", "Escape"});
        closed = WaitFor([&] { QWidget* now = window(); return !now || !now->isVisible(); }, 5000);
    });
    poll.start();
    Xdo(open);
    WaitFor([&] { return shown && closed; }, 10000);
    poll.stop();
    // An Esc that reached the editor unloads it, and the main window follows half a second later.
    WaitFor([&] { return !main.IsLoaded(); }, 1500);
    const bool running = main.IsLoaded() && editor.IsLoaded() && !QApplication::activeModalWidget();
    Say("escape " + name + " " + (shown ? "shown" : "never-shown") + " " + (closed ? "closed" : "still-open") + " " +
        (running ? "running" : "ended") + " " + (editor.bEdited() ? "edited" : "unedited"));
}

QStringList ClickAt(const QPoint& p) { return {"mousemove", "--sync", Num(p.x()), Num(p.y()), "click", "1"}; }

QPoint Middle(const QWidget* w) { return w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2)); }

// Once the file is open in the framed window: the details shown and the window active.
void ReadyWithDetails(lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor) {
    if (!WaitFor([&] { return main.isVisible() && Framed(&main) && editor.AudioOpen(); }, 10000))
        Say("error the window was never framed, or the file never opened");
    WaitSteady([&] { return main.frameGeometry(); }, 300, 5000);
    editor.SetDisplayDescriptions(true);
    QCoreApplication::processEvents();
    Xdo({"windowactivate", "--sync", Num(static_cast<int>(main.winId()))});
    WaitFor([&] { return main.isActiveWindow(); }, 3000);
}

void Keys(lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor) {
    ReadyWithDetails(main, editor);
    Say("title-before " + editor.txtDescription[1]->Text());

    auto modal = [] { return QApplication::activeModalWidget(); };
    auto popup = [] { return QApplication::activePopupWidget(); };
    EscapeFrom("open", main, editor, {"key", "--clearmodifiers", "ctrl+o"}, modal);
    EscapeFrom("saveas", main, editor, {"key", "--clearmodifiers", "alt+f", "a"}, modal);
    // The colour buttons work once custom colours are ticked (an edit, put aside here so that
    // an Esc reaching the editor would close the program).
    Xdo(ClickAt(Middle(editor.chkCustomColours)));
    WaitFor([&] { return editor.chkCustomColours->Value() == 1; }, 3000);
    editor.ClearEdits();
    EscapeFrom("colour", main, editor, ClickAt(Middle(editor.cmdChangeBackgroundColour)), modal);
    EscapeFrom("category", main, editor, ClickAt(Middle(editor.comboCategory)), popup);
    // The arrows of the audio toolbar's keys open their menus (copy needs a selection).
    Xdo({"key", "--clearmodifiers", "ctrl+a"});
    WaitFor([&] { return editor.toolAudioEditor->ButtonEnabled("copy"); }, 3000);
    for (const char* key : {"copy", "stereo"}) {
        auto* button = editor.toolAudioEditor->widgetForAction(editor.toolAudioEditor->Button(key));
        const QPoint arrow = button ? button->mapToGlobal(QPoint(button->width() - 4, button->height() / 2)) : QPoint();
        EscapeFrom(std::string("menu-") + key, main, editor, ClickAt(arrow), popup);
    }

    // Ctrl+Tab and Ctrl+Shift+Tab from the title box step through the details tabs.
    Xdo(ClickAt(Middle(editor.txtDescription[1])));
    WaitFor([&] { return QApplication::focusWidget() == editor.txtDescription[1]; }, 3000);
    std::string tabs = "tabs";
    for (const char* key : {"ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "ctrl+shift+Tab", "ctrl+shift+Tab",
                            "ctrl+shift+Tab", "ctrl+shift+Tab"}) {
        const int before = editor.tbsCartDetails->Tab();
        Xdo({"key", "--clearmodifiers", key});
        WaitFor([&] { return editor.tbsCartDetails->Tab() != before; }, 2000);
        tabs += " " + std::to_string(editor.tbsCartDetails->Tab());
    }
    Say(tabs);
    Say("title-after " + editor.txtDescription[1]->Text());

    editor.ClearEdits();
    Close(&main);
}

// Text typed in the title box, the caret inside it, stays as the user left it while another
// window is active and when the program's window comes back; the next key goes in at the caret.
void Return(lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor) {
    ReadyWithDetails(main, editor);
    auto* title = editor.txtDescription[1];
    auto box = [&](const std::string& when) {
        QCoreApplication::processEvents();
        Say(when + "-text " + title->Text());
        Say(when + "-caret " + std::to_string(title->SelStart()));
        Say(when + "-selected " + title->SelText());
    };

    Xdo(ClickAt(Middle(title)));
    WaitFor([&] { return QApplication::focusWidget() == title && title->SelLength() > 0; }, 3000);
    box("clicked");
    Xdo({"type", "--delay", "20", "Morning News"});
    WaitFor([&] { return title->Text() == "Morning News"; }, 3000);
    Xdo({"key", "--clearmodifiers", "Left", "Left", "Left", "Left", "Left"});
    WaitFor([&] { return title->SelStart() == 7; }, 3000);
    box("typed");

    QWidget other; // another program's window
    other.setWindowTitle(QStringLiteral("Running order"));
    other.resize(300, 200);
    other.show();
    WaitFor([&] { return Framed(&other); }, 5000);
    Xdo({"windowactivate", "--sync", Num(static_cast<int>(other.winId()))});
    WaitFor([&] { return other.isActiveWindow() && !main.isActiveWindow(); }, 3000);
    Say(std::string("away ") + (main.isActiveWindow() ? "still-active" : "inactive"));
    Xdo({"windowactivate", "--sync", Num(static_cast<int>(main.winId()))});
    WaitFor([&] { return main.isActiveWindow() && QApplication::focusWidget() == title; }, 3000);
    QThread::msleep(100);
    box("back");
    Xdo({"type", ","});
    WaitFor([&] { return title->Text() != "Morning News"; }, 3000);
    box("next");

    editor.ClearEdits();
    Close(&main);
}

// Another program's window (screen_agent other), to hand the keys to and take them back from.
class OtherProgram {
public:
    explicit OtherProgram(const char* self) {
        p_.start(QString::fromLocal8Bit(self), {QStringLiteral("other")});
        WaitFor([&] { return p_.canReadLine() || p_.state() == QProcess::NotRunning; }, 10000);
        id_ = QString::fromLatin1(p_.readLine()).trimmed();
    }
    ~OtherProgram() {
        p_.kill();
        p_.waitForFinished(3000);
    }
    // Activates the other program's window; false when it never took the keys from `ours`.
    bool Activate(QWidget* ours) {
        if (id_.isEmpty()) return false;
        Xdo({"windowactivate", "--sync", id_});
        return WaitFor([&] { return !ours->isActiveWindow(); }, 3000);
    }

private:
    QProcess p_;
    QString id_;
};

std::string g_self; // this program, to start another copy as the other program

std::string BoxText(const QWidget* box) {
    if (auto* e = qobject_cast<const QLineEdit*>(box)) return e->displayText().toStdString();
    return {};
}

// Types `keys` (xdotool type) and waits for the box's text to change.
void TypeInto(const QWidget* box, const char* keys) {
    const std::string before = BoxText(box);
    Xdo({"type", "--delay", "20", QString::fromLatin1(keys)});
    WaitFor([&] { return BoxText(box) != before; }, 3000);
}

bool FocusOn(const QWidget* box, int milliseconds = 3000) {
    return WaitFor([&] { return QApplication::focusWidget() == box; }, milliseconds);
}

// Ways the keys leave a box and come back to it without the user moving the focus.
enum class Away { Alt, Menu, PopupMenu, OtherProgram };

const char* AwayName(Away a) {
    switch (a) {
    case Away::Alt: return "alt";
    case Away::Menu: return "menu";
    case Away::PopupMenu: return "popup";
    case Away::OtherProgram: return "other";
    }
    return "";
}

bool MenuBarHasKeys() { return qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr; }
bool MenuOpen() { return QApplication::activePopupWidget() != nullptr; }

// Types `key` until `taken` holds (a busy window manager may swallow a key), at most three times.
bool KeyUntil(const char* key, const std::function<bool()>& taken) {
    for (int i = 0; i < 3; ++i) {
        Xdo({"key", "--clearmodifiers", key});
        if (WaitFor(taken, 2000)) return true;
    }
    return false;
}

// Hands the keys away from the box and back; false, and an error said, when they never left
// or never came back. Esc goes only to what is open: in the artist box it would close the
// window.
bool AwayAndBack(Away a, QWidget* box, OtherProgram& other) {
    bool left = false;
    switch (a) {
    case Away::Alt:
        if (box->window()->findChildren<QMenuBar*>().isEmpty()) {
            // No menu bar (a dialog): Alt goes nowhere, and the box keeps the keys.
            Xdo({"key", "--clearmodifiers", "alt"});
            left = true;
            break;
        }
        left = KeyUntil("alt", MenuBarHasKeys);
        if (left) KeyUntil("Escape", [] { return !MenuBarHasKeys(); });
        break;
    case Away::Menu:
        left = KeyUntil("alt+f", MenuOpen);
        if (left) KeyUntil("Escape", [] { return !MenuOpen(); });
        // The menu closed; the menu bar keeps the keys until a second Esc.
        if (WaitFor(MenuBarHasKeys, 500)) KeyUntil("Escape", [] { return !MenuBarHasKeys(); });
        break;
    case Away::PopupMenu: {
        // Beside where the box was clicked: a move to where the pointer already is may never
        // reach the program, nor then the click.
        const QPoint middle = box->mapToGlobal(QPoint(box->width() / 2 + 5, box->height() / 2));
        Xdo({"mousemove", "--sync", Num(middle.x()), Num(middle.y()), "click", "3"});
        left = WaitFor(MenuOpen, 3000);
        if (left) KeyUntil("Escape", [] { return !MenuOpen(); });
        break;
    }
    case Away::OtherProgram:
        left = other.Activate(box->window());
        Xdo({"windowactivate", "--sync", Num(static_cast<int>(box->window()->winId()))});
        break;
    }
    const bool back = FocusOn(box) && WaitFor([box] { return box->window()->isActiveWindow(); }, 3000);
    QThread::msleep(50);
    QCoreApplication::processEvents();
    if (!left) Say(std::string("error the keys never left for ") + AwayName(a));
    if (!back) Say(std::string("error the keys never came back from ") + AwayName(a));
    return left && back;
}

// Clicks the box, types `first`, then hands the keys away and back before each of `next`
// keys; reports the text after each step as "<name>-typed" and "<name>-<away>".
void TypeAcross(const std::string& name, QWidget* box, const char* first, const std::vector<std::pair<Away, const char*>>& steps,
                OtherProgram& other) {
    const QPoint middle = box->mapToGlobal(QPoint(box->width() / 2, box->height() / 2));
    Xdo({"mousemove", "--sync", Num(middle.x()), Num(middle.y()), "click", "1"});
    if (!FocusOn(box)) Say("error the click never gave " + name + " the keys");
    QThread::msleep(50);
    QCoreApplication::processEvents();
    TypeInto(box, first);
    Say(name + "-typed " + BoxText(box));
    for (const auto& [away, key] : steps) {
        if (!AwayAndBack(away, box, other)) continue;
        TypeInto(box, key);
        Say(name + "-" + AwayName(away) + " " + BoxText(box));
    }
}

// Runs `act` on the modal dialog of type D that `open` shows, once it is framed and has the
// keys (the dialog runs its own loop: `act` goes from a timer inside it); false when none showed.
template <class D>
bool InModal(const std::function<void()>& open, const std::function<void(D&)>& act) {
    bool shown = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = dynamic_cast<D*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        poll.stop();
        shown = true;
        WaitSteady([&] { return d->frameGeometry(); }, 200, 3000);
        WaitFor([&] { return d->isActiveWindow(); }, 3000);
        act(*d);
    });
    poll.start();
    open();
    poll.stop();
    return shown;
}

void Menus(lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor) {
    ReadyWithDetails(main, editor);
    OtherProgram other(g_self.c_str());
    editor.tbsCartDetails->SetTab(0);
    editor.tbsTiming->SetTab(0);
    QCoreApplication::processEvents();
    const std::vector<std::pair<Away, const char*>> inWindow{
        {Away::Alt, "W"}, {Away::Menu, "X"}, {Away::PopupMenu, "Y"}, {Away::OtherProgram, "Z"}};
    TypeAcross("detail", editor.txtDescription[2], "Hello", inWindow, other);
    TypeAcross("marker", editor.mtxtIntroEnd, "1", {{Away::Alt, "2"}, {Away::Menu, "3"}, {Away::PopupMenu, "4"}, {Away::OtherProgram, "5"}},
               other);
    editor.ClearEdits();

    if (!InModal<lumoedit::frmOptions>([&] { main.Menu("mnuOptions")->trigger(); }, [&](lumoedit::frmOptions& options) {
            options.tbsOptions->SetTab(0);
            WaitFor([&] { return options.txtTemporaryPath->isVisible(); }, 3000);
            TypeAcross("dialog", options.txtTemporaryPath, "abc",
                       {{Away::Alt, "d"}, {Away::PopupMenu, "e"}, {Away::OtherProgram, "f"}}, other);
            emit options.cmdCancel->Click();
        }))
        Say("error the options dialog never showed");
    editor.ClearEdits();

    // A number beyond its range stays as typed while a pop-up menu or another program has the
    // keys; Tab to the next control clamps it.
    if (!InModal<lumoedit::frmLumoEditTransform>(
            [&] { editor.ProcessAudioButton("normalise"); },
            [&](lumoedit::frmLumoEditTransform& d) {
                QWidget* box = d.txtNormaliseLevel;
                // It may have the keys already, so the click only places the caret.
                d.txtNormaliseLevel->SetText("");
                TypeAcross("transform", d.txtNormaliseLevel, "150", {{Away::PopupMenu, "0"}, {Away::OtherProgram, "0"}},
                           other);
                if (!KeyUntil("Tab", [box] { return !box->hasFocus(); })) Say("error Tab never left the box");
                QCoreApplication::processEvents();
                Say("transform-left " + d.txtNormaliseLevel->Text());
                emit d.cmdCancel->Click();
            }))
        Say("error the transform dialog never showed");
    editor.ClearEdits();
    Close(&main);
}

// Lets the program run for a while.
void Run(int milliseconds) {
    WaitFor([] { return false; }, milliseconds);
}

// Clicks into the Notes tab's online store box and web box in turn, twenty times each, and
// reports how many of those clicks left the whole text selected, then types a key in the web
// box. In the transform dialog, Enter refuses a silence threshold of 99; Enter closes the
// message, and the report says what the box holds then and after the next key.
void Select(lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor) {
    ReadyWithDetails(main, editor);
    editor.tbsCartDetails->SetTab(1);
    auto* line = editor.txtOnlineStoreRef;
    auto* area = editor.txtWebNotes;
    if (!WaitFor([&] { return area->isVisible(); }, 3000)) Say("error the Notes tab never showed");
    line->SetText("ABC-123-XYZ");
    area->SetText("Tour dates\nTickets at the door");
    Run(100);
    auto allSelected = [](QWidget* box) {
        if (auto* e = qobject_cast<QLineEdit*>(box)) return e->selectedText() == e->text();
        auto* a = qobject_cast<QPlainTextEdit*>(box);
        return a && a->textCursor().selectedText().size() == a->toPlainText().size();
    };
    // Every other click holds the button a moment, as a hand does, the program running meanwhile.
    auto click = [](const QPoint& at, bool held) {
        if (!held) return Xdo(ClickAt(at));
        const bool down = Xdo({"mousemove", "--sync", Num(at.x()), Num(at.y()), "mousedown", "1"});
        Run(80);
        return Xdo({"mouseup", "1"}) && down;
    };
    int lineSelected = 0, areaSelected = 0;
    for (int i = 0; i < 20; ++i) {
        click(Middle(line), i % 2 == 1);
        if (!FocusOn(line)) Say("error a click never gave the online store box the keys");
        Run(100); // the click is over once its release went through
        lineSelected += allSelected(line);
        // On the text, a few characters in: a press inside a selection is one the release undoes.
        QTextCursor c = area->textCursor();
        c.setPosition(3 + i % 5);
        click(area->viewport()->mapToGlobal(area->cursorRect(c).center()), i % 2 == 1);
        if (!FocusOn(area)) Say("error a click never gave the web box the keys");
        Run(100);
        areaSelected += allSelected(area);
    }
    Say("notes-line-selected " + std::to_string(lineSelected));
    Say("notes-area-selected " + std::to_string(areaSelected));
    const QString before = area->toPlainText();
    Xdo({"type", "q"});
    WaitFor([&] { return area->toPlainText() != before; }, 3000);
    Say("notes-area-next " + area->toPlainText().toStdString());
    editor.ClearEdits();

    if (!InModal<lumoedit::frmLumoEditTransform>(
            [&] { editor.ProcessAudioButton("deletesilence"); },
            [&](lumoedit::frmLumoEditTransform& d) {
                QWidget* box = d.txtSilenceThreshold;
                // It may have the keys already, so the click only places the caret.
                d.txtSilenceThreshold->SetText("");
                Xdo(ClickAt(Middle(box)));
                if (!FocusOn(box)) Say("error the click never gave the threshold box the keys");
                Run(100);
                TypeInto(box, "99");
                Say("refused-typed " + BoxText(box));
                // The message box runs its own loop: Enter reaches it from a timer in that loop.
                std::string message;
                QTimer poll;
                poll.setInterval(20);
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    QPointer<QMessageBox> m =
                        qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (!m || !m->isVisible() || !m->isActiveWindow()) return;
                    poll.stop();
                    message = m->text().toStdString();
                    KeyUntil("Return", [&] { return !m || !m->isVisible(); });
                });
                poll.start();
                Xdo({"key", "--clearmodifiers", "Return"});
                if (!WaitFor(
                        [&] {
                            return !message.empty() && d.isActiveWindow() &&
                                   QApplication::focusWidget() == box;
                        },
                        10000))
                    Say("error the keys never came back to the threshold box");
                poll.stop();
                Run(100);
                Say("refused-message " + message);
                Say("refused-back " + BoxText(box));
                TypeInto(box, "5");
                Say("refused-next " + BoxText(box));
                emit d.cmdCancel->Click();
            }))
        Say("error the transform dialog never showed");
    editor.ClearEdits();
    Close(&main);
}

// Part of an hour typed in the air window stays as typed while another program has the keys;
// moving on inside the window still puts a box's time in its two-digit form.
void Air(lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor) {
    ReadyWithDetails(main, editor);
    OtherProgram other(g_self.c_str());
    editor.tbsTiming->SetTab(2);
    WaitFor([&] { return editor.chkAirStart->isVisible(); }, 3000);
    Xdo(ClickAt(Middle(editor.chkAirStart)));
    if (!WaitFor([&] { return editor.chkAirStart->Value() == 1; }, 3000)) Say("error the click never ticked the limit");
    auto* hour = editor.txtAirStartHour;
    auto* minutes = editor.txtAirStartMinutes;
    Xdo(ClickAt(Middle(hour)));
    if (!FocusOn(hour)) Say("error the click never gave the hour box the keys");
    QThread::msleep(50);
    QCoreApplication::processEvents();
    TypeInto(hour, "1");
    Say("hour-typed " + hour->Text());
    if (!other.Activate(&main)) Say("error the other program never took the keys");
    QThread::msleep(100);
    QCoreApplication::processEvents();
    Say("hour-away " + hour->Text());
    Xdo({"windowactivate", "--sync", Num(static_cast<int>(main.winId()))});
    if (!FocusOn(hour) || !main.isActiveWindow()) Say("error the keys never came back to the hour box");
    QThread::msleep(50);
    QCoreApplication::processEvents();
    Say("hour-back " + hour->Text());
    TypeInto(hour, "5");
    Say("hour-next " + hour->Text());

    // Inside the window the boxes are tidied as they are left.
    Xdo(ClickAt(Middle(minutes)));
    if (!FocusOn(minutes)) Say("error the click never gave the minute box the keys");
    QThread::msleep(50);
    QCoreApplication::processEvents();
    TypeInto(minutes, "7");
    Xdo(ClickAt(Middle(hour)));
    FocusOn(hour);
    QCoreApplication::processEvents();
    Say("hour-left " + hour->Text());
    Say("minutes-left " + minutes->Text());
    editor.ClearEdits();
    Close(&main);
}

// One Insert in the waveform runs the outside editor (a script that logs its run and waits
// for a release file). While it runs, the window manager's close is tried; then the script is
// released. Any message box that shows is reported and answered No. The key's handler waits in
// its own loop: what happens meanwhile runs from a timer inside it.
void Outside(lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor) {
    ReadyWithDetails(main, editor);
    const char* logVar = std::getenv("OUTSIDE_LOG");
    const char* releaseVar = std::getenv("OUTSIDE_RELEASE");
    const std::string log = logVar ? logVar : "", release = releaseVar ? releaseVar : "";
    const std::string file = editor.cAudioInformation->AudioFileName;
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto& wave = editor.ctlEditor->Waveform();
    Xdo(ClickAt(Middle(&wave)));
    if (!FocusOn(&wave)) Say("error the click never gave the waveform the keys");
    Run(100);

    QTimer questions;
    questions.setInterval(50);
    QObject::connect(&questions, &QTimer::timeout, [] {
        auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!m || !m->isVisible()) return;
        Say("question " + m->text().toStdString());
        m->done(QMessageBox::No);
    });
    questions.start();
    bool tried = false;
    QTimer during;
    during.setInterval(50);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (tried || !editor.pnlAudioEditorRunning->isVisible() || read(log).find("run ") == std::string::npos) return;
        tried = true;
        during.stop();
        const std::string bytes = read(file);
        const pid_t pid = static_cast<pid_t>(std::atoi(read(log).substr(4).c_str()));
        Close(&main);
        Run(1500);
        Say(std::string("during-loaded ") + (main.IsLoaded() && editor.IsLoaded() ? "yes" : "no"));
        Say(std::string("during-unchanged ") + (read(file) == bytes ? "yes" : "no"));
        Say(std::string("during-running ") + (pid > 0 && ::kill(pid, 0) == 0 ? "yes" : "no"));
        std::ofstream(release) << "go\n";
    });
    during.start();
    Xdo({"key", "--clearmodifiers", "Insert"});
    if (!WaitFor([&] { return tried && !editor.pnlAudioEditorRunning->isVisible(); }, 20000))
        Say("error the outside editor never ran, or never ended");
    during.stop();
    Run(1500); // a question after the run would show by now
    questions.stop();
    Say(std::string("edited-after ") + (editor.bEdited() ? "yes" : "no"));
    Close(&main);
}

// The editor's restore button, in the menu bar while the editor is maximised inside the main
// window: clicked twice, each time the editor is reported once it is steady — whether it is
// maximised, its size, and where its right-hand and bottom controls and the waveform stand.
void RestoreButton(lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor) {
    if (!WaitFor([&] { return main.isVisible() && Framed(&main) && editor.AudioOpen(); }, 10000))
        Say("error the window was never framed, or the file never opened");
    WaitSteady([&] { return main.frameGeometry(); }, 300, 5000);
    // Clicks 3 and 4 with the details shown and the keys in the title box, nothing selected:
    // where the keys are after each.
    auto* title = editor.txtDescription[1];
    for (int click = 1; click <= 4; ++click) {
        const std::string round = "click" + std::to_string(click) + "-";
        if (click == 3) {
            editor.SetDisplayDescriptions(true);
            QCoreApplication::processEvents();
            WaitFor([&] { return title->isVisible(); }, 3000);
        }
        if (click >= 3) {
            Xdo(ClickAt(Middle(title)));
            FocusOn(title);
            Xdo({"key", "--clearmodifiers", "End"});
            WaitFor([&] { return title->SelLength() == 0; }, 3000);
        }
        if (click >= 3) {
            Say(round + "before " + (QApplication::focusWidget() == title ? "title" : "elsewhere"));
            Say(round + "before-selected " + title->SelText());
        }
        // The three buttons are drawn side by side by one widget: the middle one is its middle.
        auto corner = [&] {
            QWidget* c = main.menuBar()->cornerWidget(Qt::TopRightCorner);
            return c && c->isVisible() ? c : nullptr;
        };
        if (!WaitFor([&] { return corner() != nullptr; }, 5000)) {
            Say("error " + round + "no window buttons in the menu bar");
            break;
        }
        Xdo(ClickAt(Middle(corner())));
        QWidget* frame = editor.parentWidget();
        WaitSteady([&] { return QRect(Global(&editor).topLeft(), editor.size()); }, 500, 5000);
        QCoreApplication::processEvents();
        Say(round + "maximised " + std::to_string(frame && frame->isMaximized() ? 1 : 0));
        SayRect(round + "editor", Global(&editor));
        SayRect(round + "viewport", Global(main.MdiArea()->viewport()));
        SayRect(round + "nctRightVol", Global(editor.nctRightVol));
        SayRect(round + "pnlLength", Global(editor.pnlLength));
        SayRect(round + "picControls", Global(editor.picControls));
        SayRect(round + "waveform", Global(&editor.ctlEditor->Waveform()));
        QWidget* keys = QApplication::focusWidget();
        auto* line = qobject_cast<QLineEdit*>(keys);
        if (click < 3) continue;
        Say(round + "focus " + (keys == title ? std::string("title") : keys ? keys->objectName().toStdString() : std::string("none")));
        Say(round + "selected " + (line ? line->selectedText().toStdString() : std::string()));
    }
    Close(&main);
}

// A window stored maximised: un-maximised with the window manager's key, it takes the place
// and size it was stored with.
void Unmaximise(lumoedit::frmMain& main) {
    if (!WaitFor([&] { return main.isVisible() && Framed(&main) && main.isMaximized(); }, 10000))
        Say("error the window never showed maximised");
    WaitSteady([&] { return main.frameGeometry(); }, 300, 5000);
    // Un-maximise is no toggle either: a key the window manager missed may be typed again.
    for (int i = 0; i < 3 && main.isMaximized(); ++i) {
        KeyToWindow(&main, "super+Down");
        WaitFor([&] { return !main.isMaximized(); }, 5000);
    }
    if (main.isMaximized()) Say("error the window manager did not un-maximise it");
    WaitSteady([&] { return main.frameGeometry(); }, 500, 5000);
    SayRect("frame", main.frameGeometry());
    SayRect("client", main.geometry());
    Close(&main);
}

// Opens a dialog (`open` returns once it is closed), waits until the window manager has
// framed it and it stands still, and reports its client size and whether every button lies
// wholly inside its client area: "dialog <name> <width> <height> whole|cut <button>...".
void DialogWhole(const std::string& name, const std::function<void()>& open) {
    bool seen = false;
    QElapsedTimer visible;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Say("dialog " + name + " message " + box->text().toStdString());
            box->done(QMessageBox::Cancel);
            return;
        }
        auto* form = dynamic_cast<platform::ui::Form*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible()) return;
        // Qt may not learn of a frame put around the window early on: a while after it shows,
        // the window stands as it will.
        if (!visible.isValid()) visible.start();
        if (!Framed(form) && visible.elapsed() < 3000) return;
        poll.stop();
        seen = true;
        WaitSteady([&] { return QRect(form->frameGeometry().topLeft(), form->Client()->size()); }, 500, 5000);
        QWidget* client = form->Client();
        std::string cut;
        for (auto* b : form->findChildren<QPushButton*>()) {
            if (b->window() != form || !b->isVisibleTo(form)) continue;
            const QRect r(b->mapTo(client, QPoint(0, 0)), b->size());
            if (!client->rect().contains(r)) cut += " " + b->objectName().toStdString();
        }
        Say("dialog " + name + " " + std::to_string(client->width()) + " " + std::to_string(client->height()) + " " +
            (cut.empty() ? "whole" : "cut" + cut));
        form->Hide();
    });
    poll.start();
    open();
    WaitFor([&] { return seen; }, 10000);
    poll.stop();
    if (!seen) Say("dialog " + name + " never-shown");
    for (int i = 0; i < 5 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->hide();
}

// Opens one of the library's dialogs of a wall, owned by `owner`.
template <typename Dialog>
std::function<void()> WallDialog(QWidget* owner) {
    return [owner] {
        auto wall = platform::component::MakeRef<rozuzezer::cRozuzezer>();
        Dialog dialog;
        dialog.SetVerudivur(wall.get());
        dialog.Show(platform::ui::Modal, owner);
        dialog.Unload();
    };
}

// Every dialog of the program, and the library's own, opened over the main window after it
// started maximised.
void Dialogs(lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor) {
    if (!WaitFor([&] { return main.isVisible() && Framed(&main) && main.isMaximized() && editor.AudioOpen(); }, 10000))
        Say("error the window never showed maximised with the file open");
    WaitSteady([&] { return main.frameGeometry(); }, 300, 5000);
    auto menu = [&](const char* item) { return [&main, item] { main.Menu(item)->trigger(); }; };
    DialogWhole("options", menu("mnuOptions"));
    DialogWhole("about", menu("mnuAbout"));
    main.Menu("mnuSelectAll")->trigger();
    DialogWhole("normalise", menu("mnuNormalise"));
    DialogWhole("timestretch", menu("mnuTimeStretch"));
    DialogWhole("silence", menu("mnuInsertSilence"));
    DialogWhole("formatchooser", [&] {
        auto format = platform::component::MakeRef<helpers::cAudioFormat>();
        format->SetPCM(44100, 2, 16);
        rozuzezer::ui::ChooseAudioFormat(*format, 2, 0x7FF7, &editor);
    });
    DialogWhole("formatoptions", [&] {
        auto format = platform::component::MakeRef<helpers::cAudioFormat>();
        format->SetAnyFormat("ANY");
        lumoedit::frmAudioFormatOptions dialog(&main);
        dialog.GetAudioFormat(format.get());
    });
    // The library's dialogs, owned as a playout program owns them: by its active window.
    DialogWhole("audiosettings", [&] {
        auto settings = platform::component::MakeRef<rozuzezer::cAudioSettings>();
        rozuzezer::ui::frmAudioSettings dialog;
        dialog.SetSettings(settings.get());
        dialog.Show(platform::ui::Modal, &main);
        dialog.Unload();
    });
    DialogWhole("audiolocations", WallDialog<rozuzezer::ui::frmAudioLocations>(&main));
    DialogWhole("globalsettings", WallDialog<rozuzezer::ui::frmGlobalRozuzezerSettings>(&main));
    editor.ClearEdits();
    Close(&main);
}

// With the details shown and the keys in the title box, each top menu's Alt+letter opens that
// menu ("menu <letter> <menu's name>"), and Esc closes it and nothing more: the keys are back in
// the title box ("after-<letter> running title").
void AccessKeys(lumoedit::frmMain& main, lumoedit::frmLumoEdit& editor) {
    ReadyWithDetails(main, editor);
    WaitSteady([&] { return Global(editor.txtDescription[1]); }, 300, 3000);
    Xdo(ClickAt(Middle(editor.txtDescription[1])));
    if (!FocusOn(editor.txtDescription[1])) Say("error the click never gave the title box the keys");
    for (QAction* a : main.menuBar()->actions()) {
        const QString text = a->text();
        const auto amp = text.indexOf(u'&');
        if (!a->isVisible() || amp < 0 || amp + 1 >= text.size()) continue;
        const QString letter = text.mid(amp + 1, 1).toLower();
        // Typed once: two owners of a key take turns, so a second press would hide the clash.
        QMenu* opened = nullptr;
        Xdo({"key", "--clearmodifiers", "alt+" + letter});
        WaitFor([&] {
            opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return opened != nullptr;
        }, 3000);
        Say("menu " + letter.toStdString() + " " + (opened ? opened->objectName().toStdString() : std::string("none")));
        if (opened) KeyUntil("Escape", [] { return !MenuOpen(); });
        if (WaitFor(MenuBarHasKeys, 300)) KeyUntil("Escape", [] { return !MenuBarHasKeys(); });
        Say(std::string("after-") + letter.toStdString() + " " + (main.IsLoaded() && editor.IsLoaded() ? "running" : "ended") +
            " " + (QApplication::focusWidget() == editor.txtDescription[1] ? std::string("title")
                 : QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none")));
    }
    Say("end-types " + editor.optAudioEnds->text().toStdString() + "|" + editor.optAudioFades->text().toStdString());
    editor.ClearEdits();
    Close(&main);
}

} // namespace

int main(int argc, char** argv) {
    lumoedit::OpenMissingStandardDescriptors();
    if (argc == 2 && std::string(argv[1]) == "other") {
        QApplication app(argc, argv);
        QWidget window;
        window.setWindowTitle(QStringLiteral("Running order"));
        window.resize(300, 200);
        window.move(900, 400);
        window.show();
        std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
        return app.exec();
    }
    if (argc < 3) return 2;
    g_self = argv[0];
    g_report.open(argv[1]);
    const std::string scenario = argv[2];
    int first = 3;
    QPoint moveTo;
    if (scenario == "move") {
        if (argc < 5) return 2;
        moveTo = QPoint(std::atoi(argv[3]), std::atoi(argv[4]));
        first = 5;
    }
    std::vector<char*> args{argv[0]};
    for (int i = first; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    int n = static_cast<int>(args.size()) - 1;
    const int result = lumoedit::RunLumoEdit(n, args.data(), [scenario, moveTo] {
        auto* main = lumoedit::MainWindow();
        auto* editor = main ? dynamic_cast<lumoedit::frmLumoEdit*>(main->Editor()) : nullptr;
        if (!main || !editor) {
            Say("error no main window");
            QCoreApplication::exit(3);
            return;
        }
        if (scenario == "edit") Edit(*main, *editor);
        else if (scenario == "keys") Keys(*main, *editor);
        else if (scenario == "return") Return(*main, *editor);
        else if (scenario == "menus") Menus(*main, *editor);
        else if (scenario == "air") Air(*main, *editor);
        else if (scenario == "select")
            Select(*main, *editor);
        else if (scenario == "outside") Outside(*main, *editor);
        else if (scenario == "unmaximise") Unmaximise(*main);
        else if (scenario == "restorebutton") RestoreButton(*main, *editor);
        else if (scenario == "dialogs") Dialogs(*main, *editor);
        else if (scenario == "accesskeys") AccessKeys(*main, *editor);
        else if (scenario == "move") Restart(*main, &moveTo);
        else Restart(*main);
        // The close ends the program; one that did not close is ended here, and says so.
        if (!WaitFor([main] { return !main->IsLoaded(); }, 8000)) {
            const QWidget* modal = QApplication::activeModalWidget();
            Say("error the window did not close" +
                (modal ? " (a window \"" + modal->windowTitle().toStdString() + "\" is open)" : std::string()));
            QCoreApplication::exit(4);
        }
    });
    Say("exit " + std::to_string(result));
    return result;
}

// A Qt host of the library that knows only its C interface: it makes its QApplication, opens
// one of the library's dialogs with bvr_invoke, and meanwhile acts on the screen as a user
// would, through the X server (xdotool): clicks, typed text and keys. What it saw goes to a
// report, one fact a line. Run by HostDialogsTest under Xvfb with openbox.
//
//   dialog_host <report> global|audio|locations <folder>
//
//   global     the store's DisplaySettings on a wall in <folder>/wall: OK, "No" at the
//              question, OK again, "Yes", and Enter at the message that it was written
//   audio      DisplaySettings of a fresh profile "Host" naming a missing editor: OK is refused,
//              "Choose" picks <folder>/editor.sh in the file picker, OK saves
//   locations  DisplayAudioLocations twice on a wall whose eleven locations are
//              <folder>/stored: first a location OK refuses, then Esc; then row 1 from the
//              folder picker (<folder>/browsed) and OK
#include "rozuzezer/capi/bvrozuzezer2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

std::ofstream g_report;

void Say(const std::string& line) { g_report << line << '\n' << std::flush; }

// ---- the library, through its C interface alone ----------------------------------------

bvr_object* Create(const char* progId) {
    bvr_object* o = nullptr;
    if (bvr_create_object(progId, &o) != 0) Say(std::string("error cannot create ") + progId);
    return o;
}

void PutText(bvr_object* o, const char* member, const std::string& text) {
    bvr_variant v;
    bvr_variant_init(&v);
    bvr_variant_set_text(&v, text.c_str());
    if (bvr_invoke(o, member, BVR_PUT, &v, 1, nullptr) != 0) Say(std::string("error cannot set ") + member);
    bvr_variant_clear(&v);
}

void PutNumber(bvr_object* o, const char* member, std::int32_t n) {
    bvr_variant v;
    bvr_variant_init(&v);
    bvr_variant_set_int32(&v, n);
    if (bvr_invoke(o, member, BVR_PUT, &v, 1, nullptr) != 0) Say(std::string("error cannot set ") + member);
}

void PutLocation(bvr_object* wall, int index, const std::string& folder) {
    bvr_variant v[2];
    bvr_variant_init(&v[0]);
    bvr_variant_init(&v[1]);
    bvr_variant_set_int16(&v[0], static_cast<std::int16_t>(index));
    bvr_variant_set_text(&v[1], folder.c_str());
    if (bvr_invoke(wall, "AudioLocation", BVR_PUT, v, 2, nullptr) != 0) Say("error cannot set a location");
    bvr_variant_clear(&v[1]);
}

// A member's value as text ("" when it cannot be read).
std::string Text(bvr_object* o, const char* member, int index = 0) {
    bvr_variant arg, result;
    bvr_variant_init(&arg);
    bvr_variant_set_int16(&arg, static_cast<std::int16_t>(index));
    if (bvr_invoke(o, member, BVR_GET, &arg, index ? 1 : 0, &result) != 0) return {};
    std::string text;
    if (bvr_variant_convert(&result, BVR_TEXT) == 0) text.assign(result.value.text.data, result.value.text.length);
    bvr_variant_clear(&result);
    return text;
}

// Calls a Display method; reports "<name> <status> <True|False>".
void Display(bvr_object* o, const char* member, const std::string& name) {
    bvr_variant result;
    const int rc = bvr_invoke(o, member, BVR_METHOD, nullptr, 0, &result);
    Say(name + " " + std::to_string(rc) + " " + (rc == 0 && result.value.boolean ? "True" : "False"));
    if (rc != 0) Say("error " + name + ": " + bvr_last_error_description());
    bvr_variant_clear(&result);
}

// ---- the user -----------------------------------------------------------------------------

// One xdotool command, not waited for: the program runs on meanwhile, and a box it opens
// runs its own event loop.
void Xdo(const QStringList& args) {
    if (!QProcess::startDetached(QStringLiteral("xdotool"), args)) Say("error xdotool did not start");
}

QString Id(QWidget* w) { return QString::number(static_cast<qulonglong>(w->window()->winId())); }

void Key(QWidget* w, const char* key) { Xdo({"windowactivate", "--sync", Id(w), "key", "--clearmodifiers", key}); }

// The pointer's move is not waited for: a move to where it already is never reports done. The
// X server takes the move before the click all the same.
void ClickOn(QWidget* w) {
    const QPoint c = w->mapToGlobal(w->rect().center());
    Xdo({"windowactivate", "--sync", Id(w), "mousemove", QString::number(c.x()), QString::number(c.y()),
         "click", "1"});
}

// Replaces a box's text as a user does: click into it, select everything, type.
void TypeInto(QWidget* box, const std::string& text) {
    const QPoint c = box->mapToGlobal(box->rect().center());
    Xdo({"windowactivate", "--sync", Id(box), "mousemove", QString::number(c.x()), QString::number(c.y()),
         "click", "1", "key", "--clearmodifiers", "ctrl+a", "type", "--delay", "5", QString::fromStdString(text)});
}

QWidget* Modal() { return QApplication::activeModalWidget(); }

// The shown dialog with this caption, once it is the active window.
QWidget* Dialog(const char* caption) {
    QWidget* m = Modal();
    return m && m->windowTitle() == QLatin1String(caption) && m->isActiveWindow() ? m : nullptr;
}

template <typename T = QWidget>
T* Child(const char* dialog, const char* name) {
    QWidget* d = Dialog(dialog);
    return d ? d->findChild<T*>(QLatin1String(name)) : nullptr;
}

// The message box shown now whose text holds `part`; its title goes to the report.
QMessageBox* Box(const char* part) {
    auto* box = qobject_cast<QMessageBox*>(Modal());
    if (!box || !box->isActiveWindow() || !box->text().contains(QLatin1String(part))) return nullptr;
    return box;
}

QFileDialog* Picker() {
    auto* p = qobject_cast<QFileDialog*>(Modal());
    return p && p->isActiveWindow() ? p : nullptr;
}

std::string PickerText() {
    QFileDialog* p = Picker();
    auto* edit = p ? p->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    return edit ? edit->text().toStdString() : std::string();
}

// Steps run in order, each once what it waits for is on the screen.
struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
};

std::deque<Step> g_steps;

void Run(std::deque<Step> steps) {
    g_steps = std::move(steps);
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock] {
        if (g_steps.empty()) {
            timer->stop();
            return;
        }
        if (clock->elapsed() > 45000) {
            Say("error stuck waiting for: " + g_steps.front().what);
            g_report.close();
            std::_Exit(3);
        }
        if (!g_steps.front().ready()) return;
        Step s = std::move(g_steps.front());
        g_steps.pop_front();
        clock->restart();
        s.act();
    });
    timer->start(50);
}

void SayBox(const std::string& name, QMessageBox* box) { Say("box " + name + " " + box->windowTitle().toStdString()); }

// ---- the scenarios --------------------------------------------------------------------------

void Global(const std::string& folder) {
    const std::string wall = folder + "/wall";
    bvr_object* o = Create("BVRozuzezer2.cRozuzezer");
    PutLocation(o, 1, wall);
    PutNumber(o, "NumberCarts", 5000);
    constexpr const char* kCaption = "Global Verudivur Settings";
    Run({
        {"the dialog", [] { return Child(kCaption, "cmdOK") != nullptr; }, [] { ClickOn(Child(kCaption, "cmdOK")); }},
        {"the question", [] { return Box("Are you sure") != nullptr; },
         [] {
             SayBox("question", Box("Are you sure"));
             Key(Box("Are you sure"), "n");
         }},
        {"the dialog after No", [] { return Child(kCaption, "cmdOK") != nullptr; },
         [wall] {
             Say(std::string("written-after-no ") + (std::filesystem::exists(wall + "/Zozuver.ini") ? "yes" : "no"));
             ClickOn(Child(kCaption, "cmdOK"));
         }},
        {"the question again", [] { return Box("Are you sure") != nullptr; },
         [] { Key(Box("Are you sure"), "y"); }},
        {"the message", [] { return Box("have been updated") != nullptr; },
         [] {
             SayBox("written", Box("have been updated"));
             Key(Box("have been updated"), "Return");
         }},
    });
    Display(o, "DisplaySettings", "global");
    bvr_release(o);
}

void Audio(const std::string& folder) {
    static const std::string editor = folder + "/editor.sh";
    bvr_object* o = Create("BVRozuzezer2.cAudioSettings");
    bvr_variant name;
    bvr_variant_init(&name);
    bvr_variant_set_text(&name, "Host");
    bvr_invoke(o, "LoadProfile", BVR_METHOD, &name, 1, nullptr);
    bvr_variant_clear(&name);
    PutText(o, "AudioEditor", folder + "/missing-editor");
    constexpr const char* kCaption = "Audio Settings";
    Run({
        {"the dialog", [] { return Child(kCaption, "cmdOK") != nullptr; }, [] { ClickOn(Child(kCaption, "cmdOK")); }},
        {"the refusal", [] { return Box("cannot be found") != nullptr; },
         [] {
             SayBox("refusal", Box("cannot be found"));
             Key(Box("cannot be found"), "Return");
         }},
        {"the editor's Choose button", [] {
             auto* b = Child(kCaption, "cmdSelectAudioEditor");
             return b && b->isVisible();
         },
         [] { ClickOn(Child(kCaption, "cmdSelectAudioEditor")); }},
        {"the file picker", [] { return Picker() != nullptr; },
         [] {
             Say("picker " + Picker()->windowTitle().toStdString());
             TypeInto(Picker()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), editor);
         }},
        {"the typed file", [] { return PickerText() == editor; }, [] { Key(Picker(), "Return"); }},
        {"the chosen editor", [] {
             auto* box = Child<QLineEdit>(kCaption, "txtAudioEditor");
             return box && box->text().toStdString() == editor;
         },
         [] { ClickOn(Child(kCaption, "cmdOK")); }},
    });
    Display(o, "DisplaySettings", "audio");
    Say("players " + Text(o, "FirstPlayer") + " " + Text(o, "LastPlayer"));
    bvr_release(o);
    bvr_object* reread = Create("BVRozuzezer2.cAudioSettings");
    bvr_variant again;
    bvr_variant_init(&again);
    bvr_variant_set_text(&again, "Host");
    bvr_invoke(reread, "LoadProfile", BVR_METHOD, &again, 1, nullptr);
    bvr_variant_clear(&again);
    Say("stored-editor " + Text(reread, "AudioEditor"));
    Say("stored-players " + Text(reread, "FirstPlayer") + " " + Text(reread, "LastPlayer"));
    bvr_release(reread);
}

void Locations(const std::string& folder) {
    static const std::string creatable = folder + "/new/one", unusable = folder + "/plainfile/two",
                             browsed = folder + "/browsed";
    bvr_object* o = Create("BVRozuzezer2.cRozuzezer");
    for (int i = 1; i <= 11; ++i) PutLocation(o, i, folder + "/stored");
    constexpr const char* kCaption = "Verudivur Locations:";
    auto rowText = [](const char* row) {
        auto* box = Child<QLineEdit>(kCaption, row);
        return box ? box->text().toStdString() : std::string();
    };
    Run({
        {"the dialog", [] { return Child(kCaption, "chkUseOneCartLocation") != nullptr; },
         [] { ClickOn(Child(kCaption, "chkUseOneCartLocation")); }},
        {"row 2 open", [] {
             auto* row = Child(kCaption, "txtCartLocations_2");
             return row && row->isEnabled();
         },
         [] { TypeInto(Child(kCaption, "txtCartLocations_1"), creatable); }},
        {"row 1 typed", [rowText] { return rowText("txtCartLocations_1") == creatable; },
         [] { TypeInto(Child(kCaption, "txtCartLocations_2"), unusable); }},
        {"row 2 typed", [rowText] { return rowText("txtCartLocations_2") == unusable; },
         [] { ClickOn(Child(kCaption, "cmdOK")); }},
        {"the refusal", [] { return Box("could not be created") != nullptr; },
         [] {
             SayBox("refusal", Box("could not be created"));
             Key(Box("could not be created"), "Return");
         }},
        {"the dialog after the refusal", [] { return Child(kCaption, "cmdCancel") != nullptr; },
         [] { Key(Dialog(kCaption), "Escape"); }},
    });
    Display(o, "DisplayAudioLocations", "refused");
    Say("after-refusal " + Text(o, "AudioLocation", 1) + " " + Text(o, "AudioLocation", 2));
    Say(std::string("made-after-refusal ") + (std::filesystem::exists(folder + "/new") ? "yes" : "no"));

    Run({
        {"the dialog", [] { return Child(kCaption, "cmdChangeCartLocation_1") != nullptr; },
         [] { ClickOn(Child(kCaption, "cmdChangeCartLocation_1")); }},
        {"the folder picker", [] { return Picker() != nullptr; },
         [] {
             Say("picker " + Picker()->windowTitle().toStdString());
             TypeInto(Picker()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), browsed);
         }},
        {"the typed folder", [] { return PickerText() == browsed; }, [] { Key(Picker(), "Return"); }},
        {"the chosen folder", [rowText] { return rowText("txtCartLocations_1") == browsed; },
         [] { ClickOn(Child(kCaption, "cmdOK")); }},
    });
    Display(o, "DisplayAudioLocations", "browsed");
    Say("after-browse " + Text(o, "AudioLocation", 1) + " " + Text(o, "AudioLocation", 11));
    bvr_release(o);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: dialog_host <report> global|audio|locations <folder>\n");
        return 2;
    }
    g_report.open(argv[1]);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Playout Host"));
    const std::string scenario = argv[2], folder = argv[3];
    if (scenario == "global") Global(folder);
    else if (scenario == "audio") Audio(folder);
    else if (scenario == "locations") Locations(folder);
    else Say("error unknown scenario " + scenario);
    Say("done");
    return 0;
}

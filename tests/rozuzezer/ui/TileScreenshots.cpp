// Renders a wall of item tiles to PNG files for review: tile_screenshots <folder>.
// Runs on a real display (scripts/screenshots.sh starts one under Xvfb).
#include "rozuzezer/core/Enums.h"
#include "rozuzezer/ui/uHardDiskItem.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

using namespace rozuzezer;
using namespace rozuzezer::ui;
using platform::component::MakeRef;
using platform::component::Ref;

namespace {

// Runs queued layout and paint events for ten rounds, about 150 ms in all, before a grab. No event
// loop is ever started with exec.
void Settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(15);
    }
}

// Writes folder/name.png from the widget's own rendering. The path goes to stdout on success and a
// message to stderr on failure; the program goes on either way.
void Save(QWidget* w, const QString& folder, const char* name) {
    Settle();
    const QString path = folder + "/" + name + ".png";
    if (!w->grab().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// One tile's item: up to four description lines, the extro in seconds, an end type from Enums and
// two colours. canPlay sets the tile's play state, not the item's.
struct Sample {
    const char* reference;
    // A null line becomes an empty description in Make, as in the empty slot whose lines are all
    // null.
    const char* lines[4];
    float extro;
    std::int32_t ending;
    std::uint32_t back; // the item's colour; 0x8000000F is "none"
    std::uint32_t text;
    const char* notes;
    bool canPlay;
};

// The twelve samples fill the 4 x 3 wall in order. main also uses the first four for the skinny
// wall and cycles through them for the long one.
const Sample kSamples[] = {
    {"00123",
     {"Morning Jingle", "Station ID", "Sung, 10 seconds", ""},
     9.6f,
     cheEnd,
     0x8000000F,
     0x80000012,
     "",
     true},
    {"SWP-0042",
     {"Traffic & Travel", "Sweeper into news", "", ""},
     4.2f,
     cheFades,
     0x80FFFF,
     0x000000,
     "Use before the half-hour traffic bulletin",
     true},
    {"AD 7731",
     {"Harbour Furniture", "Spring Sale \xE2\x80\x94 30 seconds", "Copy B", ""},
     29.8f,
     cheSustain,
     0xC0FFC0,
     0x004000,
     "",
     true},
    {"M 19804",
     {"Ode to the Evening Tide (Extended Club Remix featuring the Harbour Strings)",
      "The Lighthouse Keepers", "Album: Shorelines", ""},
     383.f,
     cheFades,
     0xFFE0C0,
     0x602000,
     "Radio edit available as M 19805",
     true},
    {"ID-07", {"Top of the Hour", "News Sting", "", ""}, 6.f, cheEnd, 0x4040C0, 0xFFFFFF, "", true},
    {"BED 12",
     {"Weather Bed", "Instrumental loop", "", ""},
     62.f,
     cheSustain,
     0x8000000F,
     0x80000012,
     "",
     false},
    {"PROMO 3",
     {"Saturday Night Live", "Promo \xE2\x80\x93 Voice: Anna", "Ends 12 Mar", ""},
     21.4f,
     cheNonSpecific,
     0xFFC0FF,
     0x400040,
     "",
     true},
    {"CART 0815",
     {"Caf\xC3\xA9 M\xC3\xBCller", "Lunch offers", "", ""},
     14.9f,
     cheSlowFade,
     0xA0E0FF,
     0x003060,
     "Client: Caf\xC3\xA9 M\xC3\xBCller",
     true},
    {"SFX 220",
     {"Applause", "Studio audience, long", "", ""},
     11.f,
     cheFades,
     0xE0E0E0,
     0x202020,
     "",
     true},
    {"V 1",
     {"Breaking News", "Urgent bed", "", ""},
     180.f,
     cheEnd,
     0x2020A0,
     0xFFFFFF,
     "Only for breaking news",
     true},
    {"", {}, 0, 0, 0, 0, "", false}, // an empty slot: no item
    {"LINER 9",
     {"Request Line", "Call 0800 123 456", "Liner, dry", ""},
     3.5f,
     cheEnd,
     0xC0E0C0,
     0x204020,
     "",
     false},
};

// Builds an item whose total length and audio end sit one second past the extro, so an extro of
// 9.6 gives 10.6. Description indices start at 1, so lines[0] becomes description 1.
Ref<cHardDiskItem> Make(const Sample& s) {
    auto item = MakeRef<cHardDiskItem>();
    item->Reference = s.reference;
    for (std::int16_t i = 0; i < 4; ++i)
        item->SetDescription(i + 1, s.lines[i] ? s.lines[i] : "");
    item->TotalLength = s.extro + 1.f;
    item->AudioEnd = s.extro + 1.f;
    item->SetExtro(s.extro);
    item->EndType = s.ending;
    item->BackColour = static_cast<std::int32_t>(s.back);
    item->TextColour = static_cast<std::int32_t>(s.text);
    item->Notes = s.notes;
    return item;
}

} // namespace

int main(int argc, char** argv) {
    // The application must exist before any widget is made. The folder defaults to the current
    // directory, and mkpath also makes any missing parents.
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);

    // A 4 x 3 wall of normal tiles, as a playout host lays them out.
    QWidget wall;
    wall.setObjectName("TileWall");
    // The style sheet is scoped by object name, so the dark background colours the wall and not
    // the tiles inside it.
    wall.setStyleSheet("QWidget#TileWall { background: #2b2f36; }");
    auto* grid = new QGridLayout(&wall);
    grid->setSpacing(4);
    grid->setContentsMargins(6, 6, 6, 6);
    int n = 0;
    for (const Sample& s : kSamples) {
        auto* tile = new uHardDiskItem(&wall, "uHardDiskItem" + std::to_string(n + 1));
        tile->setFixedSize(220, 110);
        // The empty sample leaves its tile without an item, though every tile still gets the edit
        // and play settings.
        if (*s.reference) tile->SetHardDiskItem(Make(s));
        tile->SetCanEdit(true);
        tile->SetCanPlay(s.canPlay);
        // Two tiles use the tile's own colour overrides: n 9 gets its own back colour, and n 5 a
        // time-panel colour.
        if (n == 9) tile->SetBackColor(0xE0D0B0);
        if (n == 5) tile->SetTimeBackColor(0x402000);
        // n / 4 and n % 4 place the tiles row by row, so n 9 goes to row 2, column 1.
        grid->addWidget(tile, n / 4, n % 4);
        ++n;
    }
    wall.show();
    Save(&wall, folder, "tile_wall");

    // Skinny tiles: one line each, with different buttons shown.
    QWidget skinny;
    skinny.setObjectName("SkinnyWall");
    skinny.setStyleSheet("QWidget#SkinnyWall { background: #2b2f36; }");
    auto* column = new QVBoxLayout(&skinny);
    column->setSpacing(3);
    column->setContentsMargins(6, 6, 6, 6);
    for (int i = 0; i < 4; ++i) {
        auto* tile = new uHardDiskItem(&skinny, "uHardDiskItemSkinny" + std::to_string(i + 1));
        tile->setFixedWidth(420);
        tile->SetSkinnyMode(true);
        tile->SetHardDiskItem(Make(kSamples[i]));
        tile->SetCanEdit(true);
        tile->SetCanPlay(true);
        // The four skinny tiles cover each mix of the two buttons: tile 0 shows neither, 1 edit, 2
        // delete and 3 both.
        tile->SetDisplayEditInSkinny(i % 2 == 1);
        tile->SetDisplayDeleteinSkinny(i >= 2);
        column->addWidget(tile);
    }
    skinny.show();
    Save(&skinny, folder, "tile_skinny");

    // A skinny wall of long items at the default 60-pixel time panel: every time is whole,
    // the wider ones running left of the panel.
    QWidget longWall;
    longWall.setObjectName("SkinnyLongWall");
    longWall.setStyleSheet("QWidget#SkinnyLongWall { background: #2b2f36; }");
    auto* longColumn = new QVBoxLayout(&longWall);
    longColumn->setSpacing(3);
    longColumn->setContentsMargins(6, 6, 6, 6);
    // The lengths run from seconds up to ten hours, with 35999.9 set just under 36000. The first
    // title holds a tab.
    const std::pair<const char*, float> longItems[] = {
        {"Breakfast Show Intro\tBed", 9.6f},         {"Phone-in: Harbour Redevelopment", 895.f},
        {"Documentary: The Last Lighthouse", 3595.f}, {"Concert: Harbour Strings Live", 7195.f},
        {"Overnight Sustainer Loop", 36000.f},         {"Election Night Results Bed", 35999.9f},
    };
    int k = 0;
    for (const auto& [title, seconds] : longItems) {
        Sample sample = kSamples[static_cast<std::size_t>(k) % 4];
        sample.lines[0] = title;
        sample.extro = seconds;
        // ++k runs after the sample was picked with the old k, so the names go from Long1 to
        // Long6.
        auto* tile = new uHardDiskItem(&longWall, "uHardDiskItemLong" + std::to_string(++k));
        tile->setFixedWidth(300);
        tile->SetSkinnyMode(true);
        tile->SetHardDiskItem(Make(sample));
        tile->SetCanPlay(true);
        longColumn->addWidget(tile);
    }
    longWall.show();
    Save(&longWall, folder, "tile_skinny_long");
    // The program ends after the grabs without running an event loop. The walls and their child
    // tiles are destroyed with main's stack frame.
    return 0;
}

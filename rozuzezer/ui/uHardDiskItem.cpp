/*
 * Draws one item tile and turns the user's input on it into signals for the host. The tile has a
 * framed caption panel and a time panel, which show an item's descriptions, extro time, reference
 * and ending picture, and small image buttons that raise signals or open the Info and Times menus.
 * Property setters check and store their value, then call LayoutTile when redraw is on; LayoutTile
 * enforces the size rules, places the buttons, repaints and refreshes the buttons. Each paint
 * works out the geometry again in ComputeLayout and draws through DrawContents, which keeps fitted
 * texts in fits_ and records what it printed in drawn_. Handlers that emit signals check a
 * QPointer afterwards, because the host may delete the tile from inside one.
 */
#include "rozuzezer/ui/uHardDiskItem.h"

#include "platform/base/Error.h"
#include "platform/base/Numeric.h"
#include "platform/ui/Handlers.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Twips.h"
#include "rozuzezer/core/Enums.h"
#include "rozuzezer/ui/TilePictures.h"
#include "shared/helpers/TimeFormat.h"

#include <QAction>
#include <QCursor>
#include <QDragEnterEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace rozuzezer::ui {

using platform::component::Ref;
using platform::component::Variant;
using platform::ui::RunHandler;
using platform::ui::OleColour;
using platform::ui::PopupMenu;
using platform::ui::Q;

namespace {

constexpr OleColour kDefaultBackColor = 0xFFC0C0;
constexpr OleColour kDefaultTimeColor = 0xFFFFFF;
constexpr OleColour kDefaultTimeBackColor = 0;
constexpr OleColour kItemDefaultBack = 0x8000000F;
constexpr OleColour kItemGreyBack = 0xC0C0C0;
constexpr int kButtonPitch = 18;
constexpr int kSkinnyCaptionX = 44;
constexpr double kWhole = 1e9; // a width every text fits into whole
const std::string kDragPrefix = "!BVHardDiskItem Reference=";

// Clamps to half the int range, so that adding two clamped values, as QRect does for left plus
// width, cannot overflow int.
int Clamp32(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// Layout arithmetic is done in 64 bits and clamped only here, so a tile too small for its borders
// gets small or negative rectangles instead of a wrapped-around int.
QRect Rect(std::int64_t l, std::int64_t t, std::int64_t w, std::int64_t h) {
    return QRect(Clamp32(l), Clamp32(t), Clamp32(w), Clamp32(h));
}

// Rounds half to even before clamping, so 12.5 gives 12 and 13.5 gives 14.
int RoundInt(double v) {
    return Clamp32(static_cast<std::int64_t>(platform::RoundHalfEven(v)));
}

// Draws a 6-pixel border: the four 6×6 corner tiles go at the rectangle's corners and the edges
// fill the space between them. When the width or height is 12 or less, the edge loops do not run
// and only the corners are drawn, overlapping as they must.
void DrawFrame(QPainter& p, const FrameTiles& tiles, const QRect& r) {
    const int L = r.left(), T = r.top(), W = r.width(), H = r.height();
    p.drawPixmap(L, T, tiles.topLeft);
    p.drawPixmap(L + W - 6, T, tiles.topRight);
    p.drawPixmap(L, T + H - 6, tiles.bottomLeft);
    p.drawPixmap(L + W - 6, T + H - 6, tiles.bottomRight);
    // Edges tile from their start in 6-pixel pieces, the last cut where the corner begins:
    // block copies from the runs of tiles. (A tiled fill of a long edge is handed to Qt's
    // thread pool, whose threads a busy machine is slow to wake.)
    for (int done = 0; done < W - 12; done += kFrameRun) {
        // Each piece is a whole run, or what is left before the far corner, so the last piece of
        // an edge never reaches into the corner tile.
        const int w = std::min(kFrameRun, W - 12 - done);
        p.drawPixmap(QRect(L + 6 + done, T, w, 6), tiles.topRun, QRect(0, 0, w, 6));
        p.drawPixmap(QRect(L + 6 + done, T + H - 6, w, 6), tiles.bottomRun, QRect(0, 0, w, 6));
    }
    for (int done = 0; done < H - 12; done += kFrameRun) {
        const int h = std::min(kFrameRun, H - 12 - done);
        p.drawPixmap(QRect(L, T + 6 + done, 6, h), tiles.leftRun, QRect(0, 0, 6, h));
        p.drawPixmap(QRect(L + W - 6, T + 6 + done, 6, h), tiles.rightRun, QRect(0, 0, 6, h));
    }
}

// Falls back when c is not a colour that IsOleColour accepts, so an item's stored colour can never
// reach ToQColor unchecked.
QColor Colour(OleColour c, OleColour fallback) {
    return platform::ui::ToQColor(platform::ui::IsOleColour(c) ? c : fallback);
}

// Item texts are reduced to one line before drawing, because every panel prints each text on a
// single line.
QString ItemText(const std::string& s) {
    return platform::ui::OneLine(Q(s));
}

std::string TimeText(double seconds, std::int32_t style) {
    return helpers::TimeFormat().SecondsToText(seconds, style);
}

// The code a menu entry raises; 0 for an entry without one.
template <std::size_t N>
std::int32_t EntryCode(const QAction* entry,
                       const std::pair<const char*, std::int32_t> (&codes)[N]) {
    // A linear match on the action's object name, which is the name given to AddEntry when the
    // menu was built.
    for (const auto& [name, code] : codes)
        if (entry->objectName() == QLatin1String(name)) return code;
    return 0;
}

// Setters call this before changing any member, so a rejected colour leaves the tile's state as it
// was.
void CheckColour(OleColour c) {
    if (!platform::ui::IsOleColour(c)) platform::Raise(platform::err::InvalidPropertyValue);
}

} // namespace

// ---- the image buttons ---------------------------------------------------------------------

TileImageButton::TileImageButton(uHardDiskItem* tile, const std::string& codeName,
                                 const QString& toolTip)
    : QWidget(tile), tile_(tile) {
    platform::ui::SetName(this, codeName);
    setToolTip(toolTip);
    // With kButtonPitch at 18, fixed 16-pixel buttons leave a 2-pixel gap between neighbours.
    setFixedSize(16, 16);
    setCursor(Qt::PointingHandCursor);
    // A press on a disabled button goes nowhere, not to the tile beneath it.
    setAttribute(Qt::WA_NoMousePropagation);
}

void TileImageButton::SetPicture(const std::string& key) {
    // RefreshButtons sets every picture on each call, so an unchanged key does not schedule a
    // repaint.
    if (key == key_) return;
    key_ = key;
    update();
}

void TileImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, ButtonPicture(key_));
}

void TileImageButton::mousePressEvent(QMouseEvent* e) {
    // The tile decides what a press means by comparing this button with its own button members.
    tile_->ButtonPressed(this, e);
}

void TileImageButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // QWidget's default double-click handler calls mousePressEvent. Accepting the event here means
    // the second press of a quick double press neither repeats ButtonPressed nor raises anything
    // on the tile.
    e->accept();
}

// ---- the tile --------------------------------------------------------------------------------

uHardDiskItem::uHardDiskItem(QWidget* parent, const std::string& name)
    : platform::ui::UserControl(parent, name), mainFont_(platform::ui::StdFont::New()),
      timeFont_(platform::ui::StdFont::New()) {
    // The buttons must exist before InitProperties and RefreshButtons run below, because both
    // dereference them.
    imgInfo_ = new TileImageButton(this, "imgInfo", QStringLiteral("Display more information"));
    imgTimes_ = new TileImageButton(this, "imgTimes", QStringLiteral("Display Timing Information"));
    imgEdit_ = new TileImageButton(this, "imgEdit", QStringLiteral("Edit"));
    imgPlay_ = new TileImageButton(this, "imgPlay", QStringLiteral("Play"));
    imgDelete_ = new TileImageButton(this, "imgDelete", QStringLiteral("Remove"));
    // Remove starts hidden. It becomes visible only in skinny mode with deleteInSkinny_ set.
    imgDelete_->hide();

    // The object names given here are the ones EntryCode matches. The entry captions are replaced
    // with live values before each popup, except the RDS entry and the separators.
    mnuInfo_ = new PopupMenu(this, "mnuInfo");
    mnuInfo_->AddEntry("mnuInfoNotes", "Notes:");
    mnuInfo_->AddEntry("mnuInfoWeb", "Web:");
    mnuInfo_->AddEntry("mnuInfoDab", "DAB:");
    mnuInfo_->AddEntry("mnuInfoRDS", "RDS:");
    mnuInfo_->AddSeparatorEntry("mnuInfoURLSep");
    mnuInfo_->AddEntry("mnuInfoURL", "URL:");
    mnuTimes_ = new PopupMenu(this, "mnuTimes");
    mnuTimes_->AddEntry("mnuTimesIntroStart", "Intro Start:");
    mnuTimes_->AddEntry("mnuTimesIntroEnd", "Intro End:");
    mnuTimes_->AddSeparatorEntry("mnuTimesExtroSep");
    mnuTimes_->AddEntry("mnuTimesExtro", "Extro:");
    mnuTimes_->AddSeparatorEntry("mnuTimesLengthSep");
    mnuTimes_->AddEntry("mnuTimesLength", "Length:");
    mnuTimes_->AddSeparatorEntry("mnuTimesHookSep");
    mnuTimes_->AddEntry("mnuTimesHookStart", "Hook Start:");
    mnuTimes_->AddEntry("mnuTimesHookEnd", "Hook End:");

    // Without mouse tracking, mouseMoveEvent would arrive only while a button is held, and no
    // MouseMove would be raised on hover.
    setMouseTracking(true);
    setAcceptDrops(true);
    // Every paint covers the whole surface, so nothing beneath the tile need be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Sets every default and refreshes the buttons. A full layout follows only once redraw_ is on,
    // for example through UserControl_Show.
    InitProperties();
    RefreshButtons();
}

uHardDiskItem::~uHardDiskItem() = default;

// ---- properties ------------------------------------------------------------------------------

void uHardDiskItem::LayOutIfRedraw() {
    if (redraw_) LayoutTile();
}

void uHardDiskItem::SetBackColor(OleColour c) {
    CheckColour(c);
    SetBackColorValue(c);
    LayOutIfRedraw();
}

void uHardDiskItem::SetTimeColor(OleColour c) {
    CheckColour(c);
    timeColor_ = c;
    LayOutIfRedraw();
}

void uHardDiskItem::SetTimeBackColor(OleColour c) {
    CheckColour(c);
    timeBackColor_ = c;
    LayOutIfRedraw();
}

// The item may be null, and every drawing and input path checks for that. With redraw off, the
// display and buttons catch up only at the next SetRedraw(true), through LayoutTile.
void uHardDiskItem::SetHardDiskItem(ItemRef item) {
    item_ = std::move(item);
    if (!redraw_) return;
    UpdateDisplay();
    RefreshButtons();
}

void uHardDiskItem::SetMainFont(FontRef f) {
    // A null font is rejected. A valid one takes effect at the next paint, because this setter
    // neither lays out nor repaints.
    if (!f) platform::Raise(platform::err::ObjectRequired);
    mainFont_ = std::move(f);
}

void uHardDiskItem::SetTimeFont(FontRef f) {
    if (!f) platform::Raise(platform::err::ObjectRequired);
    timeFont_ = std::move(f);
}

void uHardDiskItem::SetSkinnyMode(bool on) {
    skinny_ = on;
    LayOutIfRedraw();
}

// Buttons are refreshed even with redraw off, so the enabled state and pictures of Edit and Remove
// follow at once.
void uHardDiskItem::SetCanEdit(bool on) {
    canEdit_ = on;
    RefreshButtons();
}

void uHardDiskItem::SetCanPlay(bool on) {
    canPlay_ = on;
    RefreshButtons();
}

// The four skinny-button flags re-apply the current mode, so that button visibility and the
// caption and time widths are laid out again when redraw is on.
void uHardDiskItem::SetDisplayEditInSkinny(bool on) {
    editInSkinny_ = on;
    SetSkinnyMode(skinny_);
}

void uHardDiskItem::SetDisplayDeleteinSkinny(bool on) {
    deleteInSkinny_ = on;
    SetSkinnyMode(skinny_);
}

void uHardDiskItem::SetDisplayPlayInSkinny(bool on) {
    playInSkinny_ = on;
    SetSkinnyMode(skinny_);
}

void uHardDiskItem::SetDisplayInfoInSkinny(bool on) {
    infoInSkinny_ = on;
    SetSkinnyMode(skinny_);
}

void uHardDiskItem::SetDisplayEnding(bool on) {
    displayEnding_ = on;
    LayOutIfRedraw();
}

void uHardDiskItem::SetDisplayCaptionBevel(bool on) {
    captionBevel_ = on;
    LayOutIfRedraw();
}

void uHardDiskItem::SetDisplayItemBackColour(bool on) {
    itemBackColour_ = on;
    LayOutIfRedraw();
}

// The allowed range is 0 to kMaxBorderWidth. A value outside it raises and keeps the old width.
void uHardDiskItem::SetBorderWidth(std::int16_t pixels) {
    if (pixels < 0 || pixels > kMaxBorderWidth)
        platform::Raise(platform::err::InvalidPropertyValue);
    borderWidth_ = pixels;
    LayOutIfRedraw();
}

// Takes an int32 but accepts only the int16 range, since the value is saved and read back as
// int16. Zero makes StartItemDrag offer no data of its own.
void uHardDiskItem::SetOLEDragMode(std::int32_t mode) {
    if (mode < INT16_MIN || mode > INT16_MAX) platform::Raise(platform::err::Overflow);
    dragMode_ = mode;
}

// The allowed range is 0 to kMaxSkinnyTimePanelWidth. A value outside it raises and keeps the old
// width.
void uHardDiskItem::SetSkinnyTimePanelWidth(std::int16_t pixels) {
    if (pixels < 0 || pixels > kMaxSkinnyTimePanelWidth)
        platform::Raise(platform::err::InvalidPropertyValue);
    skinnyTimeWidth_ = pixels;
    LayOutIfRedraw();
}

// Turning redraw on lays the tile out at once. Turning it off only stops the setters from laying
// it out.
void uHardDiskItem::SetRedraw(bool on) {
    redraw_ = on;
    if (on) LayoutTile();
}

void uHardDiskItem::UpdateDisplay() {
    // Schedules a repaint and nothing more: the layout and the buttons are left as they are.
    update();
}

// ---- persistence -----------------------------------------------------------------------------

void uHardDiskItem::InitProperties() {
    // These defaults match the ones ReadProperties falls back to and the ones WriteProperties
    // passes as defaults, so changing one means changing all three. The fonts are not reset here.
    skinnyTimeWidth_ = 60;
    skinny_ = false;
    displayEnding_ = captionBevel_ = itemBackColour_ = true;
    timeColor_ = kDefaultTimeColor;
    timeBackColor_ = kDefaultTimeBackColor;
    SetBackColorValue(kDefaultBackColor);
    borderWidth_ = 6;
    dragMode_ = 0;
    editInSkinny_ = false;
    infoInSkinny_ = playInSkinny_ = true;
    deleteInSkinny_ = false;
    canEdit_ = canPlay_ = false;
    RefreshButtons();
    LayOutIfRedraw();
}

// Reads each property on its own. One that fails takes its default, and its name is added to the
// list of bad names. After the last read, the buttons are refreshed, the tile is laid out, and
// then a single error naming every failed property is raised.
void uHardDiskItem::ReadProperties(const platform::ui::PropertyBag& bag) {
    std::string bad;
    int firstError = 0;
    auto read = [&](const char* name, const Variant& def, auto store) {
        try {
            store(bag.ReadProperty(name, def));
        } catch (const platform::RuntimeError& e) {
            // For a font, the default is the current font object, so an unreadable font entry
            // keeps the font the tile already had.
            store(def);
            // The first error number is kept, except that a TypeMismatch replaces it. For example,
            // if BorderWidth reads as 99 and MainFont holds something other than a font, both keep
            // their defaults, bad becomes "BorderWidth, MainFont", and the raised number is
            // TypeMismatch.
            if (!firstError || e.Number() == platform::err::TypeMismatch) firstError = e.Number();
            bad += bad.empty() ? name : std::string(", ") + name;
        }
    };
    auto flag = [&](const char* name, bool def, bool& member) {
        read(name, Variant::Boolean(def), [&](const Variant& v) { member = v.ToBool(); });
    };
    auto colour = [&](const char* name, OleColour def, auto set) {
        read(name, Variant(static_cast<std::int32_t>(def)), [&](const Variant& v) {
            const auto c = static_cast<OleColour>(v.ToInt32());
            CheckColour(c);
            set(c);
        });
    };
    auto font = [&](const char* name, FontRef& member) {
        read(name, Variant(Ref<platform::component::Object>(member)), [&](const Variant& v) {
            // Any stored object that is not a StdFont, including a null one, raises TypeMismatch
            // and goes down the default path.
            auto* f = dynamic_cast<platform::ui::StdFont*>(v.ToObject().get());
            if (!f) platform::Raise(platform::err::TypeMismatch);
            member = FontRef(f);
        });
    };
    read("OLEDragMode", Variant(std::int16_t{0}),
         [&](const Variant& v) { dragMode_ = v.ToInt16(); });
    read("BorderWidth", Variant(std::int16_t{6}), [&](const Variant& v) {
        const std::int16_t w = v.ToInt16();
        // The same range check as SetBorderWidth, so a saved value outside it cannot get past the
        // setter's rule.
        if (w < 0 || w > kMaxBorderWidth) platform::Raise(platform::err::InvalidPropertyValue);
        borderWidth_ = w;
    });
    flag("DisplayEditInSkinny", false, editInSkinny_);
    flag("DisplayInfoInSkinny", true, infoInSkinny_);
    flag("DisplayPlayInSkinny", true, playInSkinny_);
    flag("DisplayDeleteInSkinny", false, deleteInSkinny_);
    read("SkinnyTimePanelWidth", Variant(std::int16_t{60}), [&](const Variant& v) {
        const std::int16_t w = v.ToInt16();
        if (w < 0 || w > kMaxSkinnyTimePanelWidth)
            platform::Raise(platform::err::InvalidPropertyValue);
        skinnyTimeWidth_ = w;
    });
    font("MainFont", mainFont_);
    font("TimeFont", timeFont_);
    flag("CanEdit", false, canEdit_);
    flag("CanPlay", false, canPlay_);
    // Saved colours pass through CheckColour exactly as they do in the setters.
    colour("BackColor", kDefaultBackColor, [&](OleColour c) { SetBackColorValue(c); });
    colour("TimeColor", kDefaultTimeColor, [&](OleColour c) { timeColor_ = c; });
    colour("TimeBackColor", kDefaultTimeBackColor, [&](OleColour c) { timeBackColor_ = c; });
    flag("DisplayEnding", true, displayEnding_);
    flag("DisplayCaptionBevel", true, captionBevel_);
    flag("DisplayItemBackColour", true, itemBackColour_);
    flag("SkinnyMode", false, skinny_);
    // The layout happens before the error is raised, so the tile is usable even when some saved
    // properties were rejected.
    RefreshButtons();
    LayOutIfRedraw();
    if (firstError)
        platform::Raise(firstError, "These saved properties of the item tile could not be read and "
                                    "keep their defaults: " +
                                        bad);
}

void uHardDiskItem::WriteProperties(platform::ui::PropertyBag& bag) const {
    // Every write is tried on its own, and a failing value is skipped without stopping the others.
    auto write = [&](const char* name, const Variant& v, const Variant& def) {
        try {
            bag.WriteProperty(name, v, def);
        } catch (...) {
            // One value that cannot be written does not stop the others.
        }
    };
    auto flag = [&](const char* name, bool v, bool def) {
        write(name, Variant::Boolean(v), Variant::Boolean(def));
    };
    auto colour = [&](const char* name, OleColour v, OleColour def) {
        write(name, Variant(static_cast<std::int32_t>(v)), Variant(static_cast<std::int32_t>(def)));
    };
    auto font = [&](const char* name, const FontRef& f) {
        // The default a font is compared against is a fresh StdFont::New(), the same font the
        // constructor starts with.
        write(name, Variant(Ref<platform::component::Object>(f)),
              Variant(Ref<platform::component::Object>(platform::ui::StdFont::New())));
    };
    flag("SkinnyMode", skinny_, false);
    flag("CanEdit", canEdit_, false);
    flag("CanPlay", canPlay_, false);
    font("MainFont", mainFont_);
    font("TimeFont", timeFont_);
    colour("BackColor", BackColorValue(), kDefaultBackColor);
    colour("TimeColor", timeColor_, kDefaultTimeColor);
    colour("TimeBackColor", timeBackColor_, kDefaultTimeBackColor);
    // The narrowing cast cannot lose anything, because SetOLEDragMode and ReadProperties both keep
    // dragMode_ within int16.
    write("OLEDragMode", Variant(static_cast<std::int16_t>(dragMode_)), Variant(std::int16_t{0}));
    write("BorderWidth", Variant(borderWidth_), Variant(std::int16_t{6}));
    flag("DisplayEnding", displayEnding_, true);
    flag("DisplayCaptionBevel", captionBevel_, true);
    flag("DisplayItemBackColour", itemBackColour_, true);
    flag("DisplayEditInSkinny", editInSkinny_, false);
    flag("DisplayInfoInSkinny", infoInSkinny_, true);
    flag("DisplayPlayInSkinny", playInSkinny_, true);
    flag("DisplayDeleteInSkinny", deleteInSkinny_, false);
    write("SkinnyTimePanelWidth", Variant(skinnyTimeWidth_), Variant(std::int16_t{60}));
}

// ---- layout and drawing ----------------------------------------------------------------------

namespace {

int SkinnyHeight(std::int16_t borderWidth) {
    // The border is converted with the horizontal twips per pixel but the total with the vertical
    // one. At 15 twips per pixel and a border of 6: 2·6·15 + 300 = 480 twips, which is 32 pixels.
    const double twips =
        platform::RoundHalfEven(2.0 * borderWidth * platform::ui::TwipsPerPixelX() + 300);
    return platform::ui::TwipsToPixelsY(twips);
}

// The fewest whole pixels that span at least `twips`. Where a pixel is not a whole number of
// twips the nearest pixel can fall short, and a size rule asking for it would never be met.
int AtLeastPixels(double twips, double twipsPerPixel) {
    // The tiny subtraction stops floating error from rounding an exact quotient up. At 15 twips
    // per pixel, 2010 twips gives 134 pixels; at 12 twips per pixel, 2010/12 = 167.5 gives 168 and
    // 1260/12 gives exactly 105.
    return static_cast<int>(std::ceil(twips / twipsPerPixel - 1e-9));
}

constexpr double kNormalWidthTwips = 2010, kNormalHeightTwips = 1260;

} // namespace

QSize uHardDiskItem::minimumSizeHint() const {
    // A skinny tile has no minimum width but one fixed height, which depends on its border.
    if (skinny_) return QSize(0, SkinnyHeight(borderWidth_));
    return QSize(AtLeastPixels(kNormalWidthTwips, platform::ui::TwipsPerPixelX()),
                 AtLeastPixels(kNormalHeightTwips, platform::ui::TwipsPerPixelY()));
}

QSize uHardDiskItem::sizeHint() const {
    // A skinny tile prefers a width of 4000 twips; a normal one prefers its minimum size.
    if (skinny_) return QSize(platform::ui::TwipsToPixelsX(4000), SkinnyHeight(borderWidth_));
    return minimumSizeHint();
}

void uHardDiskItem::LayoutTile() {
    // Qt layouts keep a skinny tile at its one height.
    const QSizePolicy::Policy vertical = skinny_ ? QSizePolicy::Fixed : QSizePolicy::Preferred;
    if (sizePolicy().verticalPolicy() != vertical) {
        setSizePolicy(sizePolicy().horizontalPolicy(), vertical);
        updateGeometry();
    }
    // The rules are met in whole pixels. A resize that took effect lays the tile out again
    // from its resize event; one the host's limits refused goes on with the size there is.
    auto resized = [this](int w, int h) {
        const QSize before = size();
        resize(w, h);
        return size() != before;
    };
    if (skinny_) {
        const int px = SkinnyHeight(borderWidth_);
        // When the resize takes effect, the resize event runs the layout again, so stopping here
        // avoids doing the same work twice. The second pass finds the height already correct and
        // goes on.
        if (height() != px && resized(width(), px)) return;
    } else {
        const int minWidth = AtLeastPixels(kNormalWidthTwips, platform::ui::TwipsPerPixelX());
        const int minHeight = AtLeastPixels(kNormalHeightTwips, platform::ui::TwipsPerPixelY());
        // Width is fixed first. If it changed, the pass from the resize event corrects the height.
        if (width() < minWidth && resized(minWidth, height())) return;
        if (height() < minHeight && resized(width(), minHeight)) return;
    }
    // Buttons are placed, then the tile is repainted, then enabled state and pictures are
    // refreshed for the current mode and item.
    PlaceButtons();
    update();
    UpdateDisplay();
    RefreshButtons();
}

// Works out the frames from the current size on each call, so paints never use stale geometry. In
// skinny mode, W=400, a border of 6, Info and Play shown and a time width of 60 give x = 396 − 36
// = 360 and timeLeft = 298, so the caption frame is (6, 6, 291, H−12) and the time frame is (298,
// 6, 60, H−12).
uHardDiskItem::Layout uHardDiskItem::ComputeLayout() const {
    const std::int64_t W = width(), H = height(), BW = borderWidth_, inset = panelInset_;
    Layout l;
    if (skinny_) {
        std::int64_t x = W - 4;
        // This must count the same flags as PlaceButtons, so that the time panel ends 2 pixels
        // left of the first visible button.
        for (bool shown : {deleteInSkinny_, playInSkinny_, editInSkinny_, infoInSkinny_})
            if (shown) x -= kButtonPitch;
        const std::int64_t timeLeft = x - 2 - skinnyTimeWidth_;
        const std::int64_t CH = H - 2 * BW;
        l.captionFrame = Rect(BW, BW, timeLeft - BW - 1, CH);
        l.timeFrame = Rect(timeLeft, BW, skinnyTimeWidth_, CH);
    } else {
        // A normal tile keeps a column of 17 + BW pixels on the right for the buttons and a
        // 20-pixel time strip at the bottom. At 134×84 with a border of 6, the caption frame is
        // (6, 6, 99, 52) and the time frame is (6, 58, 99, 20).
        l.captionFrame = Rect(BW, BW, W - 3 * BW - 17, H - 2 * BW - 20);
        l.timeFrame = Rect(BW, H - BW - 20, W - 3 * BW - 17, 20);
    }
    // Insets a frame to its text area: 3 + inset from the left and top, and 6 + 2·inset + 1 off
    // the width and height. With an inset of 2, a 99×52 frame at (6, 6) becomes (11, 11, 88, 41).
    auto shrink = [&](const QRect& r) {
        return Rect(std::int64_t{r.left()} + 3 + inset, std::int64_t{r.top()} + 3 + inset,
                    std::int64_t{r.width()} - (6 + 2 * inset + 1),
                    std::int64_t{r.height()} - (6 + 2 * inset + 1));
    };
    l.caption = shrink(l.captionFrame);
    l.time = shrink(l.timeFrame);
    return l;
}

void uHardDiskItem::PlaceButtons() {
    const int W = width(), BW = borderWidth_;
    if (skinny_) {
        // Buttons are placed right to left in the order Delete, Play, Edit, Info. A hidden button
        // is moved to the previous visible one's place, where it is out of sight. In skinny mode
        // Times is neither moved nor shown. At W=400 with Play and Info shown, Play goes to 378
        // and Info to 360, the x that ComputeLayout counted.
        int x = W - 4;
        const int y = BW + 2;
        for (auto [button, shown] :
             {std::pair{imgDelete_, deleteInSkinny_}, std::pair{imgPlay_, playInSkinny_},
              std::pair{imgEdit_, editInSkinny_}, std::pair{imgInfo_, infoInSkinny_}}) {
            if (shown) x -= kButtonPitch;
            button->move(x, y);
        }
    } else {
        // In a normal tile the column starts 21 pixels from the right edge and one pixel below the
        // border, with Info, Times, Edit and Play going down at 18-pixel steps.
        const int x = W - 6 - 15, y = BW + 1;
        imgInfo_->move(x, y);
        imgTimes_->move(x, y + kButtonPitch);
        imgEdit_->move(x, y + 2 * kButtonPitch);
        imgPlay_->move(x, y + 3 * kButtonPitch);
    }
}

void uHardDiskItem::RefreshButtons() {
    // ComputeLayout and DrawContents both read panelInset_, so it has to be set before either of
    // them runs. The constructor guarantees this by calling RefreshButtons before any layout.
    panelInset_ = 2;
    if (skinny_) {
        imgTimes_->setVisible(false);
        imgEdit_->setVisible(editInSkinny_);
        imgInfo_->setVisible(infoInSkinny_);
        imgPlay_->setVisible(playInSkinny_);
        imgDelete_->setVisible(deleteInSkinny_);
    } else {
        imgPlay_->setVisible(true);
        imgEdit_->setVisible(true);
        imgTimes_->setVisible(true);
        imgInfo_->setVisible(true);
        // Remove has no place in the button column: left where the skinny layout put it, it
        // would stand over Info and take Info's clicks.
        imgDelete_->setVisible(false);
    }
    // Without an item, every button is disabled and shows its disabled picture. Edit and Remove
    // also need canEdit_, and Play needs canPlay_.
    const bool hasItem = static_cast<bool>(item_);
    const bool editable = canEdit_ && hasItem;
    imgEdit_->setEnabled(editable);
    imgEdit_->SetPicture(editable ? "edit" : "editdis");
    imgDelete_->setEnabled(editable);
    imgDelete_->SetPicture(editable ? "delete" : "deletedis");
    imgInfo_->setEnabled(hasItem);
    // Info shows a grey picture, but stays enabled, when Notes, WebNotes, DABNotes and URL are all
    // empty.
    if (!hasItem)
        imgInfo_->SetPicture("infodis");
    else if (item_->Notes.empty() && item_->WebNotes.empty() && item_->DABNotes.empty() &&
             item_->URL.empty())
        imgInfo_->SetPicture("infogrey");
    else
        imgInfo_->SetPicture("info");
    const bool playable = canPlay_ && hasItem;
    imgPlay_->setEnabled(playable);
    imgPlay_->SetPicture(playable ? "play" : "playdis");
    imgTimes_->setEnabled(hasItem);
    imgTimes_->SetPicture(hasItem ? "clock" : "clockdis");
}

void uHardDiskItem::paintEvent(QPaintEvent*) {
    // The fill covers the whole widget, which WA_OpaquePaintEvent relies on. The caption frame is
    // drawn only when the bevel is on; the time frame is always drawn.
    RunHandler("drawing the item tile", [&] {
        QPainter p(this);
        p.fillRect(rect(), platform::ui::ToQColor(BackColorValue()));
        DrawFrame(p, OuterFrameTiles(), rect());
        const Layout l = ComputeLayout();
        if (captionBevel_) DrawFrame(p, InnerFrameTiles(), l.captionFrame);
        DrawFrame(p, InnerFrameTiles(), l.timeFrame);
        DrawContents(p, l);
    });
}

uHardDiskItem::Fitted uHardDiskItem::Fit(const QFont& font, const QFontMetricsF& metrics,
                                         const QString& text, double width) const {
    // The cache is checked with the cheapest comparisons first: width, then text length, then
    // font, then the full text.
    for (const FitEntry& e : fits_)
        if (e.width == width && e.text.size() == text.size() && e.font == font && e.text == text)
            return e.fitted;
    constexpr std::size_t kKept = 8; // every text of one tile's paint
    // Keeps at most 8 entries and drops the oldest first. fits_ is mutable, because a const paint
    // fills it.
    if (fits_.size() >= kKept) fits_.erase(fits_.begin());
    Fitted f;
    f.text = platform::ui::FitTextToWidth(metrics, text, width);
    // An empty fitted text has an advance of 0, which right-alignment and centring rely on.
    f.advance = f.text.isEmpty() ? 0 : metrics.horizontalAdvance(f.text);
    fits_.push_back({text, width, font, f});
    return f;
}

void uHardDiskItem::Print(QPainter& p, const QFontMetricsF& fm, double x, double y,
                          const QString& text) const {
    if (text.isEmpty()) return;
    // y is the top of the line. The text is drawn on the baseline, one ascent further down.
    const QPointF origin(x, y + fm.ascent());
    p.drawText(origin, text);
    const QRectF allowed = p.hasClipping() ? p.clipBoundingRect() : QRectF(rect());
    // Records each printed text with its font, its origin and the part of the widget it may show
    // in: the clip bounds, or the whole widget when there is no clip. Empty texts are neither
    // drawn nor recorded.
    drawn_.push_back({text, p.font(), origin, allowed & QRectF(rect())});
}

void uHardDiskItem::DrawContents(QPainter& p, const Layout& l) const {
    // Cleared on every paint, so drawn_ lists only the texts of the latest paint.
    drawn_.clear();
    const int inset = panelInset_;
    OleColour captionColour = BackColorValue();
    const cHardDiskItem* item = item_.get();
    // The item's own back colour replaces the tile's only when the option is on, TotalLength is
    // not negative, the colour is neither of the two excluded values, and IsOleColour accepts it.
    if (item && itemBackColour_ && item->TotalLength >= 0) {
        const auto back = static_cast<OleColour>(item->BackColour);
        if (back != kItemDefaultBack && back != kItemGreyBack && platform::ui::IsOleColour(back))
            captionColour = back;
    }
    // The fills grow the text areas back out by the inset. With an inset of 2, each fill starts 3
    // pixels inside its frame.
    const QRect captionFill = l.caption.adjusted(-inset, -inset, inset, inset);
    const QRect timeFill = l.time.adjusted(-inset, -inset, inset, inset);
    if (captionFill.width() > 0 && captionFill.height() > 0)
        p.fillRect(captionFill, platform::ui::ToQColor(captionColour));
    if (timeFill.width() > 0 && timeFill.height() > 0)
        p.fillRect(timeFill, platform::ui::ToQColor(timeBackColor_));
    // Without an item, only the two empty coloured panels are drawn.
    if (!item) return;

    const QFont mainFont = mainFont_->ToQFont();
    const QFont timeFont = timeFont_->ToQFont();
    const QFontMetricsF mainFm(mainFont, this);
    const QFontMetricsF timeFm(timeFont, this);
    const QColor textColour =
        Colour(static_cast<OleColour>(item->TextColour), platform::ui::syscolour::ButtonText);
    // The time is printed whole, never cut to its panel: a time missing its leading digits
    // reads as another valid time. One wider than the panel runs left of it, over the panel's
    // colour carried along under it, so that every digit stays legible.
    const auto PrintTime = [&](const QRect& panel, int x, double y, const QString& time) {
        p.setClipping(false);
        // A time too wide for its panel gets a background strip from inset pixels left of its
        // start up to the panel's left edge. With the panel at 298 and the time at 280, the strip
        // covers 278 to 297.
        if (x < panel.left() && panel.height() > 0)
            p.fillRect(QRect(QPoint(x - inset, panel.top()), QPoint(panel.left() - 1, panel.bottom())),
                       platform::ui::ToQColor(timeBackColor_));
        p.setFont(timeFont);
        p.setPen(Colour(timeColor_, kDefaultTimeColor));
        Print(p, timeFm, x, y, time);
    };
    const double CL = l.caption.left(), CT = l.caption.top(), CW = l.caption.width();
    const double TL = l.time.left(), TT = l.time.top(), TW = l.time.width();

    p.save();
    if (skinny_) {
        // Joins Description 1 with every non-empty description from 2 to 4, separated by commas:
        // "A", "", "C", "" gives "A, C".
        QString caption = ItemText(item->Description(1));
        for (std::int16_t i = 2; i <= 4; ++i) {
            const std::string d = item->Description(i);
            if (!d.empty()) caption += QStringLiteral(", ") + ItemText(d);
        }
        // The caption at a fixed 44 pixels from the control's left, then the time, then the
        // reference at the caption area's left, drawn over the caption's start. Texts are
        // fitted to their widths; the clip only keeps a tall font inside the caption's frame
        // (a descender may touch the bevel rather than be cut off).
        p.setClipRect(l.captionFrame);
        p.setFont(mainFont);
        p.setPen(textColour);
        Print(p, mainFm, kSkinnyCaptionX, CT - 1,
              Fit(mainFont, mainFm, caption, CW - kSkinnyCaptionX).text);
        const QString time = Q(TimeText(item->Extro(), helpers::cTimeFormat::tfShortTile));
        // Right-aligns the unfitted time, leaving 10 pixels for the ending picture only when it is
        // shown. With TL 303, TW 49, an advance of 30 and an inset of 2, the time starts at 303 +
        // 49 − 30 − 2 − 10 = 310.
        const int timeX = RoundInt(TL + TW - Fit(timeFont, timeFm, time, kWhole).advance - inset -
                                   (displayEnding_ ? 10 : 0));
        // The reference is fitted into the space from the caption's left to the time, in the time
        // font.
        const QString reference = Fit(timeFont, timeFm, ItemText(item->Reference), timeX - CL).text;
        PrintTime(timeFill, timeX, TT - 1, time);
        // PrintTime turned clipping off, so the caption clip is set again before the reference is
        // drawn.
        p.setClipRect(l.captionFrame);
        p.setPen(QColor(Qt::black));
        Print(p, timeFm, CL, CT - 1, reference);
    } else {
        p.setClipRect(l.captionFrame);
        p.setFont(mainFont);
        p.setPen(textColour);
        double y = CT;
        for (std::int16_t i = 1; i <= 3; ++i) {
            const Fitted line = Fit(mainFont, mainFm, ItemText(item->Description(i)), CW);
            // Each of the three lines is centred: a 40-pixel line in an 88-pixel area starts 24
            // pixels in. y moves down one line height even when a description is empty.
            Print(p, mainFm, CL + (CW - line.advance) / 2, y, line.text);
            y += mainFm.height();
        }
        double extro = platform::RoundHalfEven(item->Extro());
        // The negated test also catches NaN, so a negative or undefined extro is shown as zero.
        if (!(extro >= 0)) extro = 0;
        const QString time = Q(TimeText(extro, helpers::cTimeFormat::tfShortWhole));
        const int timeX = RoundInt(TL + TW - Fit(timeFont, timeFm, time, kWhole).advance - inset - 10);
        PrintTime(timeFill, timeX, TT - 2, time);
        // The reference is drawn in white, clipped to the time frame and fitted between the
        // panel's left and the time.
        p.setClipRect(l.timeFrame);
        p.setPen(QColor(Qt::white));
        Print(p, timeFm, TL, TT - 2, Fit(timeFont, timeFm, ItemText(item->Reference), timeX - TL).text);
    }
    p.restore();

    if (displayEnding_) {
        const char* key = nullptr;
        // Only these three ending types have a picture. Any other type draws nothing in the 10
        // pixels kept for it.
        switch (item->EndType) {
        case cheEnd:
            key = "end";
            break;
        case cheFades:
            key = "fade";
            break;
        case cheSustain:
            key = "sustain";
            break;
        default:
            break;
        }
        if (key) p.drawPixmap(QPointF(TL + TW - 10, TT - 1), EndingPicture(key));
    }
}

void uHardDiskItem::UserControl_Show() {
    // Turning redraw on when the tile is shown gives it its first full layout.
    RunHandler("showing the item tile", [&] { SetRedraw(true); });
}

void uHardDiskItem::resizeEvent(QResizeEvent* e) {
    // Buttons are placed on every resize, but a full layout happens only with redraw on. A resize
    // made by LayoutTile comes back here, and the second pass finds the size rules already met.
    QWidget::resizeEvent(e);
    RunHandler("laying out the item tile", [&] {
        PlaceButtons();
        if (redraw_) LayoutTile();
    });
}

// ---- mouse, buttons and menus ----------------------------------------------------------------

void uHardDiskItem::ButtonPressed(TileImageButton* button, QMouseEvent* e) {
    RunHandler("handling a press on the item tile", [&] {
        // Without an item, a press on a button raises nothing at all, not even MouseDown.
        if (!item_) return;
        QPointer<uHardDiskItem> self(this);
        std::int16_t b = platform::ui::MouseButtonCode(e->button());
        std::int16_t shift = platform::ui::ShiftCode(e->modifiers());
        // The position is in the button's own coordinates, not the tile's, since the event came to
        // the button.
        float x = XToTwips(e->position().x()), y = YToTwips(e->position().y());
        emit MouseDown(b, shift, x, y);
        // A MouseDown handler may have deleted the tile. In that case no member may be touched.
        if (!self) return;
        if (button == imgDelete_)
            emit DeleteClicked();
        else if (button == imgEdit_)
            emit EditClicked();
        else if (button == imgPlay_)
            emit PlayClicked();
        else if (button == imgInfo_)
            ShowInfoMenu();
        else if (button == imgTimes_)
            ShowTimesMenu();
    });
}

void uHardDiskItem::ShowInfoMenu() {
    QPointer<uHardDiskItem> self(this);
    // InfoClicked is raised with hditPrePopup before the menu is built, and again with the chosen
    // entry's code after a choice.
    std::int32_t code = hditPrePopup;
    emit InfoClicked(code);
    // The host may have deleted the tile or cleared its item meanwhile.
    if (!self || !item_) return;
    // Holds its own reference to the item, so the captions are filled from one item even if the
    // host changes item_.
    const ItemRef item = item_;
    // Notes are cut to their first 40 characters. The URL is shown whole.
    mnuInfo_->SetCaption("mnuInfoNotes", "Notes: " + platform::ui::LeftCharacters(item->Notes, 40));
    mnuInfo_->SetCaption("mnuInfoWeb", "Web: " + platform::ui::LeftCharacters(item->WebNotes, 40));
    mnuInfo_->SetCaption("mnuInfoDab", "DAB: " + platform::ui::LeftCharacters(item->DABNotes, 40));
    mnuInfo_->SetCaption("mnuInfoURL", "URL: " + item->URL);
    QAction* chosen =
        mnuInfo_->Popup(this, QPoint(imgInfo_->x() + imgInfo_->width(), imgInfo_->y()));
    // Closing the menu without a choice, or losing the tile while it was open, raises nothing
    // more.
    if (!self || !chosen) return;
    static const std::pair<const char*, std::int32_t> codes[] = {{"mnuInfoNotes", hditNotes},
                                                                 {"mnuInfoWeb", hditWEB},
                                                                 {"mnuInfoDab", hditDAB},
                                                                 {"mnuInfoRDS", hditRDS},
                                                                 {"mnuInfoURL", hditURL}};
    // An entry missing from the table yields 0. A code equal to hditPrePopup raises nothing
    // further.
    code = EntryCode(chosen, codes);
    if (code == hditPrePopup) return;
    emit InfoClicked(code);
}

void uHardDiskItem::ShowTimesMenu() {
    QPointer<uHardDiskItem> self(this);
    // Follows the same sequence as the Info menu: a pre-popup TimeClicked, captions filled from
    // the current item, then TimeClicked with the chosen entry's code.
    std::int32_t code = hdttPrePopup;
    emit TimeClicked(code);
    if (!self || !item_) return;
    const ItemRef item = item_;
    auto caption = [&](const char* entry, const char* label, double seconds) {
        mnuTimes_->SetCaption(entry, std::string(label) +
                                         TimeText(seconds, helpers::cTimeFormat::tfShortTenths));
    };
    caption("mnuTimesIntroStart", "Intro Start: ", item->IntroStart());
    caption("mnuTimesIntroEnd", "Intro End: ", item->IntroEnd());
    caption("mnuTimesHookStart", "Hook Start: ", item->HookStart);
    caption("mnuTimesHookEnd", "Hook End: ", item->HookEnd);
    caption("mnuTimesExtro", "Extro: ", item->Extro());
    caption("mnuTimesLength", "Length: ", item->AudioLength());
    QAction* chosen =
        mnuTimes_->Popup(this, QPoint(imgTimes_->x() + imgTimes_->width(), imgTimes_->y()));
    if (!self || !chosen) return;
    static const std::pair<const char*, std::int32_t> codes[] = {
        {"mnuTimesIntroStart", hdttIntroStart}, {"mnuTimesIntroEnd", hdttIntroEnd},
        {"mnuTimesExtro", hdttExtro},           {"mnuTimesLength", hdttLength},
        {"mnuTimesHookStart", hdttHookStart},   {"mnuTimesHookEnd", hdttHookEnd}};
    code = EntryCode(chosen, codes);
    if (code == hdttPrePopup) return;
    emit TimeClicked(code);
}

void uHardDiskItem::mousePressEvent(QMouseEvent* e) {
    RunHandler("handling a press on the item tile", [&] {
        if (e->button() == Qt::LeftButton) {
            // Only a left press is recorded, since the recorded position is the drag start that
            // mouseMoveEvent measures from.
            pressX_ = e->position().x();
            pressY_ = e->position().y();
        }
        std::int16_t b = platform::ui::MouseButtonCode(e->button());
        std::int16_t shift = platform::ui::ShiftCode(e->modifiers());
        float x = XToTwips(e->position().x()), y = YToTwips(e->position().y());
        emit MouseDown(b, shift, x, y);
    });
}

void uHardDiskItem::mouseReleaseEvent(QMouseEvent* e) {
    RunHandler("handling a click on the item tile", [&] {
        QPointer<uHardDiskItem> self(this);
        const bool left = e->button() == Qt::LeftButton;
        // Clearing to 0 ends the drag watch; a value above 0 marks a left press still held.
        if (left) pressX_ = pressY_ = 0;
        std::int16_t b = platform::ui::MouseButtonCode(e->button());
        std::int16_t shift = platform::ui::ShiftCode(e->modifiers());
        float x = XToTwips(e->position().x()), y = YToTwips(e->position().y());
        // Worked out before MouseUp, whose handler may delete the tile.
        const bool inside = rect().contains(e->position().toPoint());
        emit MouseUp(b, shift, x, y);
        if (!self) return;
        // The release that ends a double-click raises no second Click.
        if (left && std::exchange(skipClick_, false)) return;
        // A Click needs a left release inside the tile. Releasing after dragging out of the tile
        // raises MouseUp but no Click.
        if (left && inside) emit Click();
    });
}

void uHardDiskItem::mouseDoubleClickEvent(QMouseEvent* e) {
    RunHandler("handling a double-click on the item tile", [&] {
        if (e->button() != Qt::LeftButton) return;
        // Overriding this handler means the second press raises no MouseDown. The order is press,
        // release (Click), double-click (DblClick), then release without a Click.
        skipClick_ = true;
        emit DblClick();
    });
}

void uHardDiskItem::mouseMoveEvent(QMouseEvent* e) {
    RunHandler("handling the mouse over the item tile", [&] {
        QPointer<uHardDiskItem> self(this);
        const QPointF pos = e->position();
        if ((e->buttons() & Qt::LeftButton) && pressX_ > 0) {
            // Moves within 5 pixels of the press raise nothing, not even MouseMove.
            if (platform::ui::IsNear(pressX_, pressY_, pos.x(), pos.y(), 5)) return;
            // Only items whose TotalLength is not negative can be dragged.
            if (item_ && item_->TotalLength >= 0) StartItemDrag();
            if (!self) return;
        }
        // MouseMove reports every button held, not just the one that changed.
        std::int16_t b = platform::ui::MouseButtonsCode(e->buttons());
        std::int16_t shift = platform::ui::ShiftCode(e->modifiers());
        float x = XToTwips(pos.x()), y = YToTwips(pos.y());
        emit MouseMove(b, shift, x, y);
    });
}

// ---- drag and drop ---------------------------------------------------------------------------

void uHardDiskItem::StartItemDrag() {
    QPointer<uHardDiskItem> self(this);
    try {
        platform::ui::DataObject dragData;
        std::int32_t allowed = platform::ui::dropEffectCopy; // what the platform offers
        dragData.Clear();
        // Data is offered, with copy and move allowed, only when there is an item and a nonzero
        // drag mode; otherwise the data stays empty and only copy is allowed. A reference ABC123
        // becomes the prefix followed by "ABC123" in quotes.
        if (item_ && dragMode_ != 0) {
            // The reference as it stands, quotes included: receivers know the format as it is.
            allowed = platform::ui::dropEffectCopy | platform::ui::dropEffectMove;
            dragData.SetData(kDragPrefix + '"' + item_->Reference + '"', platform::ui::cfText);
        }
        // The host may change the data and the allowed effects here. A drag starts only if data is
        // left and some effect is allowed; otherwise OLECompleteDrag reports no effect.
        emit OLEStartDrag(dragData, allowed);
        if (!self) return;
        std::int32_t effect = platform::ui::dropEffectNone;
        if (!dragData.Empty() && allowed != 0)
            effect = platform::ui::StartDrag(this, dragData, allowed);
        if (!self) return;
        emit OLECompleteDrag(effect);
    } catch (...) {
        // A drag that fails to start is no error for the user.
    }
}

namespace {

// Picks one action when several are set, in the order copy, move, link: copy|move gives
// CopyAction.
Qt::DropAction ActionFor(std::int32_t effect) {
    if (effect & platform::ui::dropEffectCopy) return Qt::CopyAction;
    if (effect & platform::ui::dropEffectMove) return Qt::MoveAction;
    if (effect & platform::ui::dropEffectLink) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

} // namespace

void uHardDiskItem::dragEnterEvent(QDragEnterEvent* e) {
    // Enter and move share one handler, told apart by the event type (state 0 for enter, 2 for
    // over).
    dragMoveEvent(e);
}

void uHardDiskItem::dragMoveEvent(QDragMoveEvent* e) {
    e->ignore();
    // The tile takes no drops itself: only a host that answers OLEDragOver can.
    if (!isSignalConnected(QMetaMethod::fromSignal(&uHardDiskItem::OLEDragOver))) return;
    RunHandler("handling a drag over the item tile", [&] {
        QPointer<uHardDiskItem> self(this);
        platform::ui::DataObject dragData = platform::ui::DataObject::FromMimeData(e->mimeData());
        // The effect starts as everything Qt offers, and the host may narrow it. The result is
        // masked with the offer, so only an offered action is ever accepted.
        const std::int32_t offered = platform::ui::EffectsOf(e->possibleActions());
        std::int32_t effect = offered;
        std::int16_t b = platform::ui::MouseButtonsCode(e->buttons());
        std::int16_t shift = platform::ui::ShiftCode(e->modifiers());
        // Drag positions are passed in pixels, not converted to twips as the mouse events are.
        float x = static_cast<float>(e->position().x()), y = static_cast<float>(e->position().y());
        std::int16_t state = e->type() == QEvent::DragEnter ? 0 : 2;
        emit OLEDragOver(dragData, effect, b, shift, x, y, state);
        if (!self) return;
        const Qt::DropAction action = ActionFor(effect & offered);
        if (action == Qt::IgnoreAction) return;
        e->setDropAction(action);
        e->accept();
    });
}

void uHardDiskItem::dragLeaveEvent(QDragLeaveEvent*) {
    RunHandler("handling a drag leaving the item tile", [&] {
        // A leave carries no data, no effect and no buttons, with state 1. The position comes from
        // the cursor, because the leave event has none.
        platform::ui::DataObject dragData;
        std::int32_t effect = platform::ui::dropEffectNone;
        std::int16_t b = 0, shift = 0, state = 1;
        const QPointF pos = mapFromGlobal(QCursor::pos());
        float x = static_cast<float>(pos.x()), y = static_cast<float>(pos.y());
        emit OLEDragOver(dragData, effect, b, shift, x, y, state);
    });
}

void uHardDiskItem::dropEvent(QDropEvent* e) {
    // The drop is refused unless the host's effect, masked by Qt's offer, leaves an action.
    e->ignore();
    RunHandler("handling a drop on the item tile", [&] {
        QPointer<uHardDiskItem> self(this);
        platform::ui::DataObject dragData = platform::ui::DataObject::FromMimeData(e->mimeData());
        const std::int32_t offered = platform::ui::EffectsOf(e->possibleActions());
        // The effect starts as the action Qt proposes, and the host may change it.
        std::int32_t effect = platform::ui::EffectsOf(e->dropAction());
        std::int16_t b = platform::ui::MouseButtonsCode(e->buttons());
        std::int16_t shift = platform::ui::ShiftCode(e->modifiers());
        float x = static_cast<float>(e->position().x()), y = static_cast<float>(e->position().y());
        emit OLEDragDrop(dragData, effect, b, shift, x, y);
        if (!self) return;
        const Qt::DropAction action = ActionFor(effect & offered);
        if (action == Qt::IgnoreAction) return;
        e->setDropAction(action);
        e->accept();
    });
}

} // namespace rozuzezer::ui

/*
 * Implements the helpers declared in UserControl.h. StdFont is copied field by field, compared
 * field by field, and turned into a QFont that is rebuilt only when one of its fields has changed
 * since the last build. FitTextToWidth cuts text at grapheme boundaries using a bounded binary
 * search. The remaining functions flatten line breaks, test the distance between two points, and
 * map Qt mouse and modifier states to bit masks. UserControl keeps its back colour, converts
 * pixels to twips and runs a one-time show hook.
 */
#include "platform/ui/UserControl.h"

#include "platform/ui/Twips.h"

#include <QFontDatabase>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::ui {

using platform::component::MakeRef;
using platform::component::Ref;

Ref<StdFont> StdFont::New() {
    return MakeRef<StdFont>();
}

// Copies all seven public fields but not cache_, so the clone builds its own QFont the first time
// it draws.
Ref<StdFont> StdFont::Clone() const {
    Ref<StdFont> f = New();
    f->Name = Name;
    f->Size = Size;
    f->Weight = Weight;
    f->Charset = Charset;
    f->Italic = Italic;
    f->Underline = Underline;
    f->Strikethrough = Strikethrough;
    return f;
}

// Compares the same seven fields that Clone copies; the cache plays no part.
bool StdFont::SameAs(const StdFont& o) const {
    return Name == o.Name && Size == o.Size && Weight == o.Weight && Charset == o.Charset &&
           Italic == o.Italic && Underline == o.Underline && Strikethrough == o.Strikethrough;
}

// A snapshot of the fields from when `font` was built. The fields are public and can change
// without notice, so ToQFont compares each of them against this snapshot before reusing `font`.
struct StdFont::Cache {
    std::string name;
    double size;
    std::int16_t weight, charset;
    bool italic, underline, strikethrough;
    QFont font;
};

QFont StdFont::ToQFont() const {
    if (cache_ && cache_->name == Name && cache_->size == Size && cache_->weight == Weight &&
        cache_->charset == Charset && cache_->italic == Italic && cache_->underline == Underline &&
        cache_->strikethrough == Strikethrough)
        return cache_->font;
    QFont f(Q(Name));
    f.setStyleHint(QFont::SansSerif);
    // Falls back to the system's general font when the named family, for example one not
    // installed, is missing.
    if (!QFontDatabase::hasFamily(f.family()))
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // A NaN, infinite, zero, negative or 1000-and-above size draws at 8.25. For example, Size 0
    // gives 8.25 and Size 12 stays 12.
    f.setPointSizeF(std::isfinite(Size) && Size > 0 && Size < 1000 ? Size : 8.25);
    // Clamped into 1..1000, so a Weight of -5 becomes 1 and 1200 becomes 1000.
    f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(Weight, 1, 1000)));
    f.setItalic(Italic);
    f.setUnderline(Underline);
    f.setStrikeOut(Strikethrough);
    // Replaces the cache with a fresh object rather than editing the old one.
    cache_ = std::make_shared<Cache>(
        Cache{Name, Size, Weight, Charset, Italic, Underline, Strikethrough, f});
    return f;
}

bool IsOleColour(std::uint32_t c) {
    // Any value whose top byte is zero counts as a plain BGR colour.
    if ((c & 0xFF000000u) == 0) return true;
    // Otherwise the value must be exactly 0x800000nn with nn no more than 0x18. So 0x80000005
    // passes, while 0x80000019 and 0x80000105 fail.
    return (c & 0xFFFFFF00u) == 0x80000000u && (c & 0xFFu) <= 0x18u;
}

QString FitTextToWidth(const QFontMetricsF& metrics, const QString& text, double width) {
    if (text.isEmpty() || !(width >= 0)) return {};
    // Character ends, at most as many as could fit if each were a pixel wide (and a margin
    // for zero-width marks), so a very long text costs no more than a short one.
    const auto cap = static_cast<std::size_t>(std::min(width, 100000.0)) + 64;
    // The finder reads only as much of the text as those characters can span (a long
    // text's tail is never looked at); an end where that piece stops may lie inside a
    // character and does not count.
    const qsizetype span = std::min<qsizetype>(text.size(), static_cast<qsizetype>(cap) * 8);
    const QString piece = text.left(span);
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
    while (ends.size() < cap) {
        const qsizetype next = finder.toNextBoundary();
        // toNextBoundary returns -1 once no boundary is left.
        if (next <= 0) break;
        if (next == span && span < text.size()) break;
        ends.push_back(next);
    }
    if (ends.empty()) return {};
    auto fits = [&](std::size_t i) {
        return metrics.horizontalAdvance(text.left(ends[i])) <= width;
    };
    // If the last collected end fits, that prefix is returned. When the cap stopped collection
    // early, this can be shorter than the text.
    if (fits(ends.size() - 1)) return text.left(ends.back());
    // The first grapheme alone is too wide, so nothing fits.
    if (!fits(0)) return {};
    std::size_t lo = 0, hi = ends.size() - 1; // fits(lo), !fits(hi)
    // Each probe measures a prefix from the start of the text. For example, with 10 ends where
    // ends 0..6 fit: lo=0, hi=9 → mid 4 fits → mid 6 fits → mid 7 fails, hi=7 → result ends[6].
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return text.left(ends[lo]);
}

QString OneLine(const QString& text) {
    // Fast path: text with no CR, LF or tab is returned unchanged, without copying character by
    // character.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\t')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            out += QLatin1Char(' ');
            // Swallows the LF of a CR LF pair, so "a\r\nb" becomes "a b" rather than "a  b".
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\t')) {
            // A tab would print as a gap of several blanks.
            out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

bool IsNear(double x1, double y1, double x2, double y2, double tolerance) {
    // Euclidean distance, with the tolerance itself counted as near.
    return std::hypot(x2 - x1, y2 - y1) <= tolerance;
}

// Only left, right and middle map to codes; any other button gives 0.
std::int16_t MouseButtonCode(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// Buttons held together are ORed, so left plus middle gives 5.
std::int16_t MouseButtonsCode(Qt::MouseButtons b) {
    std::int16_t code = 0;
    if (b & Qt::LeftButton) code |= 1;
    if (b & Qt::RightButton) code |= 2;
    if (b & Qt::MiddleButton) code |= 4;
    return code;
}

// Shift plus Alt gives 5; Meta and other modifiers are ignored.
std::int16_t ShiftCode(Qt::KeyboardModifiers m) {
    std::int16_t code = 0;
    if (m & Qt::ShiftModifier) code |= 1;
    if (m & Qt::ControlModifier) code |= 2;
    if (m & Qt::AltModifier) code |= 4;
    return code;
}

UserControl::UserControl(QWidget* parent, const std::string& name) : QWidget(parent) {
    if (!name.empty()) SetName(this, name);
    // Qt does not clear the background before painting, so paint code must fill the whole surface
    // each time.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void UserControl::SetBackColorValue(OleColour c) {
    // Stores the value as given, so BackColorValue returns it even when the widget shows a system
    // colour.
    back_ = c;
    SetBackColor(this, c);
}

float UserControl::XToTwips(double xPixels) {
    // Multiplies by the current twips-per-pixel factor and narrows the result to float.
    return static_cast<float>(xPixels * TwipsPerPixelX());
}

float UserControl::YToTwips(double yPixels) {
    return static_cast<float>(yPixels * TwipsPerPixelY());
}

void UserControl::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // showEvent runs on every show. The flag makes the hook run only on the first one, after the
    // base handling.
    if (shownOnce_) return;
    shownOnce_ = true;
    UserControl_Show();
}

} // namespace platform::ui

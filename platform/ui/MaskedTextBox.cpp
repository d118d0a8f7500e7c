/*
 * Turns a mask of # 9 ? A & C places and backslash-escaped literals into a Qt input mask plus a
 * list of places, and keeps the two in step whenever the mask or the prompt changes. Rebuild fills
 * places_ and the Qt mask. SetText checks a text against places_ through Fits, swaps prompts for
 * blanks and hands it to Qt, and ClipText reads the typed places back. Change is raised from Qt's
 * textChanged only when the shown text really differs from last_. Focus events record their reason
 * so that a LostFocus handler can ask where the focus went.
 */
#include "platform/ui/MaskedTextBox.h"

#include "platform/base/Error.h"

#include <QFocusEvent>
#include <QShowEvent>

#include <algorithm>

namespace platform::ui {

MaskedTextBox::MaskedTextBox(QWidget* parent, const std::string& name, const std::string& mask, char prompt)
    : QLineEdit(parent), mask_(mask), prompt_(prompt) {
    SetName(this, name);
    Rebuild();
    // last_ starts as the shown text, so a textChanged that leaves the shown text as it was raises
    // no Change.
    last_ = displayText();
    connect(this, &QLineEdit::textChanged, this, [this] {
        QString now = displayText();
        // Qt can signal textChanged while the displayed text, prompts included, stays the same;
        // those signals pass without a Change.
        if (now == last_) return;
        last_ = now;
        emit Change();
    });
}

void MaskedTextBox::SetMask(const std::string& mask) {
    mask_ = mask;
    Rebuild();
}

void MaskedTextBox::SetPromptChar(char c) {
    prompt_ = c;
    Rebuild();
}

// Walks the mask once, making one place per character after escapes. A backslash takes the next
// character as a literal, so \# gives one literal place '#' and the Qt mask \#. A lone backslash
// at the end falls through to the literal branch and is escaped for Qt.
void MaskedTextBox::Rebuild() {
    places_.clear();
    QString qt;
    for (std::size_t i = 0; i < mask_.size(); ++i) {
        char c = mask_[i];
        if (c == '\\' && i + 1 < mask_.size()) {
            c = mask_[++i];
            places_.push_back({true, c});
            qt += QLatin1Char('\\');
            qt += QLatin1Char(c);
            continue;
        }
        const char* qtPlace = nullptr;
        switch (c) {
        case '#': qtPlace = "0"; break; // a digit; untyped places stay as prompts
        // '9' and '#' both become Qt's optional digit, so neither place has to be typed.
        case '9': qtPlace = "0"; break;
        case '?': qtPlace = "a"; break;
        case 'A': qtPlace = "n"; break;
        // & and C both become Qt's any-character place, and Fits checks nothing more for them.
        case '&': case 'C': qtPlace = "x"; break;
        default: break;
        }
        if (qtPlace) {
            places_.push_back({false, c});
            qt += QLatin1String(qtPlace);
        } else {
            places_.push_back({true, c});
            // Characters that mean something to Qt's masks are escaped to stay literals.
            if (QStringLiteral("AaNnXx90DdHhBb#><!;[]{}\\").contains(QLatin1Char(c))) qt += QLatin1Char('\\');
            qt += QLatin1Char(c);
        }
    }
    // The empty mask has no places and turns Qt's mask off, so the box takes free text and SetText
    // and MaxLength see an empty places_.
    if (places_.empty()) {
        setInputMask(QString());
        return;
    }
    // The prompt follows ';' as Qt's blank character, so untyped places show it: "##:##" with '_'
    // becomes "00:00;_".
    setInputMask(qt + QLatin1Char(';') + QLatin1Char(prompt_));
}

std::string MaskedTextBox::Text() const { return S(displayText()); }

// A text fits only with exactly one character per place. Literals must match, and a prompt passes
// in any placeholder. # and 9 need a digit, ? a letter, A a letter or digit, and & and C take
// anything. "01:2_" fits "##:##"; "01-2_" fails on the literal.
bool MaskedTextBox::Fits(const QString& t) const {
    if (t.size() != static_cast<qsizetype>(places_.size())) return false;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        QChar c = t.at(static_cast<qsizetype>(i));
        const Place& p = places_[i];
        if (p.literal) {
            if (c != QLatin1Char(p.ch)) return false;
            continue;
        }
        if (c == QLatin1Char(prompt_)) continue;
        switch (p.ch) {
        // isDigit alone passes other scripts' digits; the >127 test keeps only 0 to 9.
        case '#': case '9': if (!c.isDigit() || c.unicode() > 127) return false; break;
        case '?': if (!c.isLetter()) return false; break;
        case 'A': if (!c.isLetterOrNumber()) return false; break;
        default: break;
        }
    }
    return true;
}

void MaskedTextBox::SetText(const std::string& t) {
    QString q = Q(t);
    // Without a mask the text goes in as it is, and an equal text is not written again.
    if (places_.empty()) {
        if (q != text()) setText(q);
        return;
    }
    // The empty text stands for nothing typed: every literal with prompts between, "__:__" for
    // "##:##".
    if (q.isEmpty()) {
        for (const Place& p : places_) q += QLatin1Char(p.literal ? p.ch : prompt_);
    }
    if (!Fits(q)) Raise(err::InvalidPropertyValue);
    // An equal text is not written, so no Change follows.
    if (q == displayText()) return;
    // Qt's mask takes the placeholders' characters; a prompt stands for a blank place.
    QString input;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        QChar c = q.at(static_cast<qsizetype>(i));
        input += (!places_[i].literal && c == QLatin1Char(prompt_)) ? QChar(QLatin1Char(' ')) : c;
    }
    setText(input);
}

// Keeps only typed placeholders of the shown text: "01:2_" gives "012". With no mask places_ is
// empty and so is the result.
std::string MaskedTextBox::ClipText() const {
    QString shown = displayText();
    std::string out;
    for (std::size_t i = 0; i < places_.size() && static_cast<qsizetype>(i) < shown.size(); ++i) {
        QChar c = shown.at(static_cast<qsizetype>(i));
        if (!places_[i].literal && c != QLatin1Char(prompt_)) out += S(QString(c));
    }
    return out;
}

// With a selection the start is its left end; otherwise it is the cursor.
int MaskedTextBox::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }
void MaskedTextBox::SetSelStart(int pos) {
    deselect();
    // Positions run from 0 to the number of places, the last being just past the final place.
    setCursorPosition(std::clamp(pos, 0, MaxLength()));
}
int MaskedTextBox::SelLength() const { return hasSelectedText() ? static_cast<int>(selectedText().size()) : 0; }
void MaskedTextBox::SetSelLength(int len) {
    int start = SelStart();
    // The length is cut so the selection ends at the last place at most; a negative length selects
    // nothing.
    setSelection(start, std::clamp(len, 0, MaxLength() - start));
}

void MaskedTextBox::focusInEvent(QFocusEvent* e) {
    reason_ = ArrivalReason(e->reason(), reason_);
    QLineEdit::focusInEvent(e);
    emit GotFocus();
}

void MaskedTextBox::focusOutEvent(QFocusEvent* e) {
    // The reason is stored before LostFocus is raised, so a handler reading FocusReason sees why
    // the focus left.
    reason_ = e->reason();
    QLineEdit::focusOutEvent(e);
    emit LostFocus();
}
// As TextBox::showEvent.
void MaskedTextBox::showEvent(QShowEvent* e) {
    // A show caused by the program resets the reason; one from the window system keeps it.
    if (!e->spontaneous()) reason_ = Qt::OtherFocusReason;
    QLineEdit::showEvent(e);
}

} // namespace platform::ui

// How a box of any window takes and leaves the focus: the user moving the focus to it (Tab, a
// click) selects its whole text, so what is typed replaces it; the focus returning to where it
// was (the window active again, the menu bar or a menu closed) leaves the caret where the user
// left it, so the next key goes in there; the first box of a window just shown selects all. A box tidied as it is left (a number clamped) is
// tidied only when the user moves on inside the window. Offscreen, through the focus events the
// box gets.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/MaskedTextBox.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTest>
#include <QTextCursor>

#include <initializer_list>
#include <string>
#include <utility>

namespace testsupport {

namespace focus_detail {

// Where the selection starts and how long it is (the caret and 0 without one).
inline std::pair<int, int> Selection(QWidget* box) {
    if (auto* c = qobject_cast<QComboBox*>(box)) box = c->lineEdit();
    if (auto* e = qobject_cast<QLineEdit*>(box))
        return {e->hasSelectedText() ? e->selectionStart() : e->cursorPosition(), static_cast<int>(e->selectedText().size())};
    if (auto* a = qobject_cast<QPlainTextEdit*>(box)) {
        const QTextCursor c = a->textCursor();
        return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    }
    return {-1, -1};
}

inline int Length(QWidget* box) {
    if (auto* c = qobject_cast<QComboBox*>(box)) box = c->lineEdit();
    if (auto* e = qobject_cast<QLineEdit*>(box)) return static_cast<int>(e->text().size());
    if (auto* a = qobject_cast<QPlainTextEdit*>(box)) return static_cast<int>(a->toPlainText().size());
    return -1;
}

inline void CaretAtOne(QWidget* box) {
    if (auto* c = qobject_cast<QComboBox*>(box)) box = c->lineEdit();
    if (auto* e = qobject_cast<QLineEdit*>(box)) return e->setCursorPosition(1);
    if (auto* a = qobject_cast<QPlainTextEdit*>(box)) {
        QTextCursor c = a->textCursor();
        c.setPosition(1);
        a->setTextCursor(c);
    }
}

inline std::string Describe(std::pair<int, int> s) {
    return "selection at " + std::to_string(s.first) + " of length " + std::to_string(s.second);
}

} // namespace focus_detail

// Empty when the box (a text, multi-line, masked or editable combo box holding at least two
// characters) selects all on a focus move and leaves the caret when the focus comes back; else
// what it did instead.
inline std::string FocusSelectionFault(QWidget* box) {
    using namespace focus_detail;
    const int length = Length(box);
    if (length < 2) return "the box holds fewer than two characters";
    auto focus = [box](QEvent::Type type, Qt::FocusReason why) {
        QFocusEvent e(type, why);
        QApplication::sendEvent(box, &e);
    };
    for (Qt::FocusReason back : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::MenuBarFocusReason}) {
        CaretAtOne(box);
        focus(QEvent::FocusOut, back);
        focus(QEvent::FocusIn, back);
        if (Selection(box) != std::pair{1, 0})
            return "focus back (reason " + std::to_string(back) + "): " + Describe(Selection(box));
    }
    // The first box of a window just shown gets the focus as a window coming back would give
    // it, but it had none to get back: the user arrives there.
    {
        CaretAtOne(box);
        QShowEvent shown;
        QApplication::sendEvent(box, &shown);
        focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        if (Selection(box) != std::pair{0, length})
            return "first focus of a window just shown: " + Describe(Selection(box));
    }
    for (Qt::FocusReason moved : {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::MouseFocusReason, Qt::ShortcutFocusReason}) {
        CaretAtOne(box);
        focus(QEvent::FocusIn, moved);
        if (Selection(box) != std::pair{0, length})
            return "focus moved (reason " + std::to_string(moved) + "): " + Describe(Selection(box));
    }
    return {};
}

// Empty when a box that never selects keeps the caret where it was, also when the user moves
// the focus to it.
inline std::string FocusKeepsCaretFault(QWidget* box) {
    using namespace focus_detail;
    focus_detail::CaretAtOne(box);
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(box, &in);
    return Selection(box) == std::pair{1, 0} ? std::string() : Describe(Selection(box));
}

// Empty when the box, holding `typed`, keeps it while the focus only goes away with its window,
// a menu or the menu bar, and its LostFocus tidying turns it into `tidied` when the user moves
// on inside the window (Tab, Shift+Tab, a click, a shortcut); else what it did instead.
inline std::string FocusLeaveFault(QLineEdit* box, const std::string& typed, const std::string& tidied) {
    auto leave = [&](Qt::FocusReason why) {
        box->setText(QString::fromStdString(typed));
        QFocusEvent out(QEvent::FocusOut, why);
        QApplication::sendEvent(box, &out);
        return box->text().toStdString();
    };
    for (Qt::FocusReason away : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::MenuBarFocusReason})
        if (const std::string left = leave(away); left != typed)
            return "focus away (reason " + std::to_string(away) + "): \"" + typed + "\" became \"" + left + "\"";
    for (Qt::FocusReason moved : {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::MouseFocusReason, Qt::ShortcutFocusReason})
        if (const std::string left = leave(moved); left != tidied)
            return "focus moved (reason " + std::to_string(moved) + "): \"" + typed + "\" became \"" + left +
                   "\", not \"" + tidied + "\"";
    return {};
}

struct LeaveCase {
    QLineEdit* box;
    const char* typed;
    const char* tidied;
};

// FocusLeaveFault over a table of boxes: empty, or the first failing box's name and fault.
inline std::string FocusLeaveFault(std::initializer_list<LeaveCase> cases) {
    for (const LeaveCase& c : cases)
        if (std::string fault = FocusLeaveFault(c.box, c.typed, c.tidied); !fault.empty())
            return c.box->objectName().toStdString() + ": " + fault;
    return {};
}

// With the keys in the box: types `typed` there, hands the keys to another program and takes
// them back (which moves nothing), then presses Enter in the box. Returns the box's text after
// the Enter.
inline std::string EnterAfterTheWindowCameBack(QLineEdit* box, const std::string& typed) {
    box->setText(QString::fromStdString(typed));
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(box, &away);
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(box, &back);
    QTest::keyClick(box, Qt::Key_Return);
    return box->text().toStdString();
}

// Every text, multi-line, masked and editable combo box of a window, each given a text first
// where it holds fewer than two characters: empty, or the first box's name and fault.
inline std::string WindowFocusSelectionFault(QWidget* window) {
    using namespace platform::ui;
    int boxes = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        auto* combo = qobject_cast<ComboBox*>(w);
        if (combo && !combo->isEditable()) continue;
        if (!combo && !qobject_cast<TextBox*>(w) && !qobject_cast<TextArea*>(w) && !qobject_cast<MaskedTextBox*>(w))
            continue;
        ++boxes;
        if (focus_detail::Length(w) < 2) {
            if (auto* t = qobject_cast<TextBox*>(w)) t->SetText("1234");
            else if (auto* a = qobject_cast<TextArea*>(w)) a->SetText("1234");
            else if (combo) combo->SetText("1234");
        }
        if (std::string fault = FocusSelectionFault(w); !fault.empty()) return w->objectName().toStdString() + ": " + fault;
    }
    return boxes ? std::string() : "the window has no text box";
}

} // namespace testsupport

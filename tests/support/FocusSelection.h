// How a box of any window takes and leaves the focus: the user moving the focus to it (Tab, a
// click) selects its whole text, so what is typed replaces it; the focus returning to where it
// was (the window active again, the menu bar or a menu closed) leaves the caret where the user
// left it, so the next key goes in there; the first box of a window just shown selects all. A box tidied as it is left (a number clamped) is
// tidied only when the user moves on inside the window. Offscreen, through the focus events the
// box gets.
#pragma once

#include "platform/base/MessageBox.h"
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
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// How the keys come back to a box after a message box refused what it held: the message never
// took them (a scripted box), the message box's window gave them back before it returned, or
// the box's window takes them back only after the Enter has been handled.
enum class KeysBack { Scripted, WithTheMessage, AfterTheEnter };

namespace focus_detail {

// Shows each message as a window of its own that takes the keys, as the real boxes do, and
// answers with the default button.
class WindowedMessageBoxes : public platform::MessageBoxService {
public:
    explicit WindowedMessageBoxes(KeysBack how) : how_(how) {}
    platform::MsgResult Show(const platform::MessageRequest& r) override {
        shown.push_back(r.text);
        QWidget* owner = QApplication::activeWindow();
        if (how_ == KeysBack::Scripted || !owner) return platform::DefaultAnswer(r);
        {
            QWidget message;
            message.setWindowTitle(QString::fromStdString(r.text));
            message.setWindowModality(Qt::ApplicationModal);
            message.show();
            message.activateWindow();
            if (!QTest::qWaitForWindowActive(&message)) trouble = "the message never took the keys";
        }
        if (how_ == KeysBack::WithTheMessage) {
            owner->activateWindow();
            if (!QTest::qWaitForWindowActive(owner))
                trouble = "the window never took the keys back";
        }
        return platform::DefaultAnswer(r);
    }
    std::vector<std::string> shown;
    std::string trouble;

private:
    KeysBack how_;
};

} // namespace focus_detail

// With `box` in an active window whose default button refuses `typed` with a message and keeps
// the window open: for each way the keys come back, types `typed`, presses Enter and then `next`.
// Empty when the box got the keys back with the refused entry selected, so it holds `next`
// alone; else how the keys came back and what went wrong.
inline std::string RefusedEntryFault(QLineEdit* box, const std::string& typed, char next) {
    QWidget* window = box->window();
    if (!box->isVisible()) return "the box is not shown";
    for (KeysBack how : {KeysBack::Scripted, KeysBack::WithTheMessage, KeysBack::AfterTheEnter}) {
        const std::string way = how == KeysBack::Scripted         ? "scripted message"
                                : how == KeysBack::WithTheMessage ? "keys back with the message"
                                                                  : "keys back after the Enter";
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window)) return way + ": the window never became active";
        auto messages = std::make_shared<focus_detail::WindowedMessageBoxes>(how);
        const auto previous = platform::SetMessageBoxService(messages);
        box->setFocus(Qt::TabFocusReason);
        QApplication::processEvents(); // the select of the move done: the typing replaces it
        box->setText(QString::fromStdString(typed));
        box->end(false);
        QTest::keyClick(box, Qt::Key_Return);
        const bool keysLeft = !box->hasFocus();
        if (how == KeysBack::AfterTheEnter) {
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window))
                messages->trouble = "the window never took the keys back";
        }
        QApplication::processEvents();
        platform::SetMessageBoxService(previous);
        if (messages->shown.empty()) return way + ": Enter showed no message";
        if (!messages->trouble.empty()) return way + ": " + messages->trouble;
        if (how == KeysBack::AfterTheEnter && !keysLeft)
            return way + ": the keys were back before the window took them";
        if (!window->isVisible()) return way + ": the window closed";
        if (!box->hasFocus()) {
            const QWidget* keys = QApplication::focusWidget();
            return way + ": the keys went to " +
                   (keys ? keys->objectName().toStdString() : std::string("nothing")) +
                   ", not back to the box";
        }
        if (box->text().toStdString() != typed)
            return way + ": the refused \"" + typed + "\" became \"" + box->text().toStdString() +
                   "\"";
        QTest::keyClick(box, next);
        if (box->text() != QString(QChar(next)))
            return way + ": \"" + typed + "\", refused, then '" + next + "' gave \"" +
                   box->text().toStdString() + "\"";
    }
    return {};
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

/*
 * Sends every message box through one replaceable service held in a function-local static. The
 * default quiet service prints the title and text to stderr and returns the default button's
 * answer. MsgBox uses the application title when the caller gives none. The scripted service
 * records each request and hands back queued answers, and the scoped installer puts the previous
 * service back when it is destroyed.
 */
#include "platform/base/MessageBox.h"

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

class QuietMessageBoxes : public MessageBoxService {
public:
    MsgResult Show(const MessageRequest& r) override {
        // Prints instead of asking, so nothing waits for a user.
        std::fprintf(stderr, "%s: %s\n", r.title.c_str(), r.text.c_str());
        return DefaultAnswer(r);
    }
};

std::shared_ptr<MessageBoxService>& Current() {
    static std::shared_ptr<MessageBoxService> s = std::make_shared<QuietMessageBoxes>();
    return s;
}

// Until a program names itself, its messages carry the name it was started by: the library
// may be loaded into any host.
std::string& Title() {
    // Uses glibc's short program name until SetApplicationTitle replaces it.
    static std::string t = program_invocation_short_name;
    return t;
}

} // namespace

MsgResult DefaultAnswer(const MessageRequest& r) {
    // A default below 1 counts as the first button; YesNoCancel with 3 gives Cancel, with 0 or 7
    // gives Yes.
    int d = r.defaultButton < 1 ? 1 : r.defaultButton;
    switch (r.buttons) {
    case MsgButtons::OK: return MsgResult::OK;
    case MsgButtons::OKCancel: return d == 2 ? MsgResult::Cancel : MsgResult::OK;
    case MsgButtons::YesNo: return d == 2 ? MsgResult::No : MsgResult::Yes;
    case MsgButtons::YesNoCancel:
        return d == 3 ? MsgResult::Cancel : d == 2 ? MsgResult::No : MsgResult::Yes;
    }
    // Reached only for a buttons value outside the listed cases.
    return MsgResult::OK;
}

std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> s) {
    auto previous = Current();
    // A null service installs a fresh quiet one, so Current never holds null; the previous one is
    // returned for restoring.
    Current() = s ? std::move(s) : std::make_shared<QuietMessageBoxes>();
    return previous;
}

MessageBoxService& MessageBoxes() { return *Current(); }
// Any QuietMessageBoxes counts as not installed, including one passed in explicitly.
bool MessageBoxServiceInstalled() { return !dynamic_cast<QuietMessageBoxes*>(Current().get()); }

void SetApplicationTitle(std::string title) { Title() = std::move(title); }
const std::string& ApplicationTitle() { return Title(); }

MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                 const std::string& title, int defaultButton) {
    MessageRequest r{text, buttons, icon, defaultButton, title.empty() ? Title() : title};
    return MessageBoxes().Show(r);
}

MsgResult ScriptedMessageBoxes::Show(const MessageRequest& r) {
    shown_.push_back(r);
    // The request is recorded even when no answers are queued; once the queue is empty, the
    // default answer is returned.
    if (answers_.empty()) return DefaultAnswer(r);
    MsgResult a = answers_.front();
    answers_.pop_front();
    return a;
}

ScopedScriptedMessageBoxes::ScopedScriptedMessageBoxes()
    : boxes_(std::make_shared<ScriptedMessageBoxes>()), previous_(SetMessageBoxService(boxes_)) {}

ScopedScriptedMessageBoxes::~ScopedScriptedMessageBoxes() { SetMessageBoxService(previous_); }

} // namespace platform

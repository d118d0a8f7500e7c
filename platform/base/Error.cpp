/*
 * Gives error numbers their standard texts, builds RuntimeError exceptions that carry a number and
 * a description, and keeps a per-thread record of the last refused save. Raise throws a
 * RuntimeError, falling back on the standard text when no description is given. NoteRefusal,
 * ClearRefusal and LastRefusal all work on one thread_local Refusal, and WithRefusal reads it
 * back. The expected order is to clear before a save, note a refusal when the save fails, then
 * build the message with WithRefusal.
 */
#include "platform/base/Error.h"

namespace platform {

// Any number not listed, including 0 and negative numbers, gets the default text.
std::string_view StandardMessage(int number) {
    switch (number) {
    case 3: return "Return without GoSub";
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 10: return "This array is fixed or temporarily locked";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 14: return "Out of string space";
    case 28: return "Out of stack space";
    case 35: return "Sub or Function not defined";
    case 48: return "Error in loading DLL";
    case 51: return "Internal error";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 59: return "Bad record length";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 63: return "Bad record number";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 74: return "Can't rename with different drive";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    case 91: return "Object variable or With block variable not set";
    case 92: return "For loop not initialized";
    case 93: return "Invalid pattern string";
    case 94: return "Invalid use of Null";
    case 380: return "Invalid property value";
    case 381: return "Invalid property array index";
    case 424: return "Object required";
    case 429: return "ActiveX component can't create object";
    case 430: return "Class does not support Automation or does not support expected interface";
    case 438: return "Object doesn't support this property or method";
    case 440: return "Automation error";
    case 445: return "Object doesn't support this action";
    case 449: return "Argument not optional";
    case 450: return "Wrong number of arguments or invalid property assignment";
    case 451: return "Property let procedure not defined and property get procedure did not return an object";
    case 481: return "Invalid picture";
    case 32755: return "Cancel was selected.";
    default: return "Application-defined or object-defined error";
    }
}

// description_ is copied from what() once the base is built, so it holds the standard text when
// description was empty; RuntimeError(53) gives Description() "File not found".
RuntimeError::RuntimeError(int number, std::string description)
    : std::runtime_error(description.empty() ? std::string(StandardMessage(number)) : description),
      number_(number), description_(what()) {}

void Raise(int number, std::string description) { throw RuntimeError(number, std::move(description)); }

namespace {
// thread_local makes each thread see only its own refusal, created on that thread's first call.
Refusal& ThisThreadsRefusal() {
    thread_local Refusal r;
    return r;
}
} // namespace

// Overwrites any earlier refusal on this thread, so only the latest one is kept.
void NoteRefusal(int number, std::string description) {
    ThisThreadsRefusal() = Refusal{number, std::move(description)};
}

// Resets to number 0 with an empty description, which WithRefusal treats as nothing to add.
void ClearRefusal() { ThisThreadsRefusal() = Refusal{}; }

const Refusal& LastRefusal() { return ThisThreadsRefusal(); }

std::string WithRefusal(std::string sentence) {
    const Refusal& why = LastRefusal();
    // Both a nonzero number and a nonempty description are needed, so Refusal{70, ""} leaves the
    // sentence unchanged.
    if (why.number != 0 && !why.description.empty()) sentence += "\n\n" + why.description;
    return sentence;
}

} // namespace platform

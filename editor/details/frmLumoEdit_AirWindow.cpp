// The air window: "do not play before" and "do not play after", each a tick box with a date,
// an hour and a minute box, stored as a day number and seconds since midnight. Dates are read
// and written in the user's locale (AirDate.h); what earlier versions wrote still reads.
#include "editor/details/AirDate.h"
#include "editor/details/DetailText.h"
#include "editor/document/frmLumoEdit.h"

#include "platform/base/DateTime.h"
#include "platform/base/MessageBox.h"
#include "platform/ui/Handlers.h"
#include "shared/helpers/TimeFormat.h"

#include <cstdio>

namespace lumoedit {

using namespace platform::ui;
using namespace details;

namespace {

// Holds one limit's tick box, frame, date, hour and minute boxes, weekday label, the item fields
// it writes and its passed-date colour. The item fields are reached through member pointers, so
// one set of handlers serves both limits.
struct Limit {
    CheckBox* check;
    Frame* frame;
    TextBox* date;
    TextBox* hour;
    TextBox* minutes;
    Label* day;
    // Points at the item's day-number field. DateChanged writes through this pointer and through
    // itemTime.
    std::int32_t rozuzezer::cHardDiskItem::*itemDate;
    float rozuzezer::cHardDiskItem::*itemTime;
    OleColour passed; // the date box's colour once the date has passed
};

// The hour and minute boxes as the time they stand for, clamped whatever was typed: the box
// text itself is rewritten only when the box is left.
std::int32_t Hour(const TextBox* b) { return static_cast<std::int32_t>(platform::RoundHalfEven(ClampedNumber(b->Text(), 0, 23))); }
std::int32_t Minute(const TextBox* b) { return static_cast<std::int32_t>(platform::RoundHalfEven(ClampedNumber(b->Text(), 0, 59))); }

// Gives seconds since midnight from the clamped boxes: hour 13 and minute 5 give 13*3600 + 5*60 =
// 47100. A typed "25" in the hour box counts as 23.
float Seconds(const Limit& l) { return static_cast<float>(Hour(l.hour) * 3600 + Minute(l.minutes) * 60); }

// Pads to two digits, so 7 becomes "07". It is called here only with clamped hours and minutes (0
// to 59).
std::string TwoDigits(std::int32_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(v));
    return buf;
}

// Greys or enables the limit's controls by the tick. Unless the window is loading, it then reruns
// the limit's date change so the item takes or drops the limit, and it marks the text edited.
void Clicked(frmLumoEdit& w, const Limit& l, void (frmLumoEdit::*dateChange)()) {
    const bool on = l.check->Value() != 0;
    l.frame->setEnabled(on);
    l.day->setEnabled(on);
    for (TextBox* b : {l.date, l.hour, l.minutes}) {
        b->setEnabled(on);
        SetBackColor(b, on ? syscolour::Window : syscolour::ButtonFace);
    }
    // While loading, the controls follow the tick, but the item is not written and nothing is
    // marked edited.
    if (w.bLoadingInfo) return;
    (w.*dateChange)();
    w.SetTextEdited();
}

// An unticked limit or an unreadable date stores 0 as both the day and the time. A readable date
// stores its day number and the boxes' seconds.
void DateChanged(frmLumoEdit& w, const Limit& l) {
    std::int32_t day = 0;
    const bool valid = l.check->Value() != 0 && ReadAirDate(l.date->Text(), day);
    if (!valid) {
        // An unreadable date in a ticked limit keeps the box white, so only a greyed box shows the
        // limit is off.
        SetBackColor(l.date, l.check->Value() == 1 ? syscolour::Window : syscolour::ButtonFace);
        if (w.bLoadingInfo) return;
        (*w.cAudioInformation).*l.itemDate = 0;
        (*w.cAudioInformation).*l.itemTime = 0;
        w.SetTextEdited();
        return;
    }
    // A date earlier than today colours the box with the limit's passed colour. Today or later
    // stays white.
    SetBackColor(l.date, static_cast<std::int32_t>(platform::Today()) > day ? l.passed : syscolour::Window);
    if (w.bLoadingInfo) return;
    (*w.cAudioInformation).*l.itemDate = day;
    (*w.cAudioInformation).*l.itemTime = Seconds(l);
    w.SetTextEdited();
}

// On leaving the date box, a readable date is rewritten in the locale's form and its weekday is
// shown. Unreadable text stays as typed and the weekday label is cleared.
void DateLeft(const Limit& l) {
    std::int32_t day = 0;
    if (ReadAirDate(l.date->Text(), day)) {
        l.date->SetText(AirDateText(day));
        l.day->SetCaption(AirWeekdayText(day));
    } else {
        l.day->SetCaption("");
    }
}

} // namespace

namespace {

// A Limit is built afresh on each event. The initialisers follow Limit's field order, so the two
// must change together.
Limit StartLimit(frmLumoEdit& w) {
    return {w.chkAirStart,  w.fraAirStart, w.txtAirStartDate, w.txtAirStartHour, w.txtAirStartMinutes, w.lblAirStartDay,
            &rozuzezer::cHardDiskItem::AirStartDate, &rozuzezer::cHardDiskItem::AirStartTime, 0x00FF00};
}

Limit EndLimit(frmLumoEdit& w) {
    return {w.chkAirEnd,  w.fraAirEnd, w.txtAirEndDate, w.txtAirEndHour, w.txtAirEndMinutes, w.lblAirEndDay,
            &rozuzezer::cHardDiskItem::AirEndDate, &rozuzezer::cHardDiskItem::AirEndTime, 0x0000FF};
}

} // namespace

// Passes the limit's date change handler so that Clicked can store or clear the limit.
void frmLumoEdit::chkAirStart_Click() { Clicked(*this, StartLimit(*this), &frmLumoEdit::txtAirStartDate_Change); }
void frmLumoEdit::chkAirEnd_Click() { Clicked(*this, EndLimit(*this), &frmLumoEdit::txtAirEndDate_Change); }
void frmLumoEdit::txtAirStartDate_Change() { DateChanged(*this, StartLimit(*this)); }
void frmLumoEdit::txtAirEndDate_Change() { DateChanged(*this, EndLimit(*this)); }
void frmLumoEdit::txtAirStartDate_LostFocus() { DateLeft(StartLimit(*this)); }
void frmLumoEdit::txtAirEndDate_LostFocus() { DateLeft(EndLimit(*this)); }
// Rewrites the box clamped and padded on leaving it: "7" becomes "07" and "30" becomes "23".
void frmLumoEdit::txtAirStartHour_LostFocus() { txtAirStartHour->SetText(TwoDigits(Hour(txtAirStartHour))); }
void frmLumoEdit::txtAirStartMinutes_LostFocus() { txtAirStartMinutes->SetText(TwoDigits(Minute(txtAirStartMinutes))); }
void frmLumoEdit::txtAirEndHour_LostFocus() { txtAirEndHour->SetText(TwoDigits(Hour(txtAirEndHour))); }
void frmLumoEdit::txtAirEndMinutes_LostFocus() { txtAirEndMinutes->SetText(TwoDigits(Minute(txtAirEndMinutes))); }

// Checks only ticked limits, in order. The first failure shows its message and returns false; true
// means both dates read and the start comes first.
bool frmLumoEdit::AirWindowValid() {
    std::int32_t startDay = 0, endDay = 0;
    const bool start = chkAirStart->Value() == 1, end = chkAirEnd->Value() == 1;
    auto refuse = [](const char* text) {
        platform::MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return false;
    };
    if (start && !ReadAirDate(txtAirStartDate->Text(), startDay))
        return refuse("The 'Do not play before' date you have specified is not valid!");
    if (end && !ReadAirDate(txtAirEndDate->Text(), endDay))
        return refuse("The 'Do not play after' date you have specified is not valid!");
    if (start && end) {
        // Uses the same seconds-since-midnight sum as Seconds, built from the clamped boxes.
        const double startTime = Hour(txtAirStartHour) * 3600 + Minute(txtAirStartMinutes) * 60;
        const double endTime = Hour(txtAirEndHour) * 3600 + Minute(txtAirEndMinutes) * 60;
        // Compares the start and end as a day plus seconds, so the same day with a later end time
        // passes.
        if (!helpers::cTimeFormat::IsBefore(startDay, startTime, endDay, endTime))
            return refuse("The 'Do not play before' date must be earlier than the 'Do not play after' date!");
    }
    return true;
}

void frmLumoEdit::ConnectAirWindow() {
    On(chkAirStart, &CheckBox::Click, this, &frmLumoEdit::chkAirStart_Click, "chkAirStart_Click");
    On(chkAirEnd, &CheckBox::Click, this, &frmLumoEdit::chkAirEnd_Click, "chkAirEnd_Click");
    On(txtAirStartDate, &TextBox::Change, this, &frmLumoEdit::txtAirStartDate_Change, "txtAirStartDate_Change");
    On(txtAirEndDate, &TextBox::Change, this, &frmLumoEdit::txtAirEndDate_Change, "txtAirEndDate_Change");
    // Each hour and minute box reruns its own limit's date change, so a time edit stores the new
    // seconds along with the date.
    const std::pair<TextBox*, void (frmLumoEdit::*)()> times[] = {
        {txtAirStartHour, &frmLumoEdit::txtAirStartDate_Change},
        {txtAirStartMinutes, &frmLumoEdit::txtAirStartDate_Change},
        {txtAirEndHour, &frmLumoEdit::txtAirEndDate_Change},
        {txtAirEndMinutes, &frmLumoEdit::txtAirEndDate_Change}};
    for (const auto& [box, dateChange] : times) {
        On(box, &TextBox::Change, this, dateChange, "AirTime_Change");
        // Each key typed into a time box passes through NumericKey before the box takes it.
        OnCall(box, &TextBox::KeyPress, this, [](int& k) { k = NumericKey(k); }, "AirTime_KeyPress");
    }
    // A box is tidied when the user moves on inside the window; the window going (to another
    // program, a dialog or a menu) leaves a half-typed date or time as typed, to be finished on
    // coming back.
    struct Tidied {
        TextBox* box;
        void (frmLumoEdit::*left)();
        const char* name;
    };
    const Tidied tidied[] = {
        {txtAirStartDate, &frmLumoEdit::txtAirStartDate_LostFocus, "txtAirStartDate_LostFocus"},
        {txtAirEndDate, &frmLumoEdit::txtAirEndDate_LostFocus, "txtAirEndDate_LostFocus"},
        {txtAirStartHour, &frmLumoEdit::txtAirStartHour_LostFocus, "txtAirStartHour_LostFocus"},
        {txtAirStartMinutes, &frmLumoEdit::txtAirStartMinutes_LostFocus, "txtAirStartMinutes_LostFocus"},
        {txtAirEndHour, &frmLumoEdit::txtAirEndHour_LostFocus, "txtAirEndHour_LostFocus"},
        {txtAirEndMinutes, &frmLumoEdit::txtAirEndMinutes_LostFocus, "txtAirEndMinutes_LostFocus"}};
    for (const Tidied& t : tidied)
        OnLostFocusInside(t.box, this, [this, left = t.left] { (this->*left)(); }, t.name);
    for (TextBox* b : {txtAirStartDate, txtAirStartHour, txtAirStartMinutes, txtAirEndDate, txtAirEndHour, txtAirEndMinutes})
        OnCall(b, &TextBox::GotFocus, this, [b] { SelectAllOnFocusMove(b); }, "Air_GotFocus");
    // The limits start unticked: their controls as an unticked box leaves them.
    ScopedFlag loading(bLoadingInfo);
    // Runs under the loading flag, so the controls are greyed as unticked without writing the item
    // or marking the document edited.
    chkAirStart_Click();
    chkAirEnd_Click();
}

} // namespace lumoedit

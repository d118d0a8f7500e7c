// The published class cHardDiskItem: its members in slot order, as calls by name and the
// type library see them.
#include "rozuzezer/core/cHardDiskItem.h"

#include "platform/base/Error.h"
#include "platform/component/ClassBuilder.h"
#include "rozuzezer/capi/bvrozuzezer2.h"
#include "rozuzezer/core/Library.h"
#include "rozuzezer/core/WavRiff.h"

namespace rozuzezer {

using namespace platform::component;

namespace {

using C = cHardDiskItem;

// An indexed property of the record, reached through its getter and setter.
template <typename V>
MemberTable<C>& Indexed(MemberTable<C>& t, std::string name, TypeRef type, bool indexByRef,
                        V (C::*get)(std::int16_t) const, void (C::*set)(std::int16_t, V)) {
    // Registers a property that takes one Int16 argument named Index, with indexByRef as that
    // argument's third entry. The getter converts the member's result with ToVariant using the
    // declared type, and the setter converts the incoming variant with FromVariant<V>. ArtistName
    // and Description pass true here; every float, date and Int16 indexed property below passes
    // false.
    return t.Property(
        std::move(name), type, {{"Index", tInt16, indexByRef}},
        [get, type](C& o, Args a) { return ToVariant((o.*get)(a[0].ToInt16()), type); },
        [set, type](C& o, Args a, const Variant& v) {
            (o.*set)(a[0].ToInt16(), FromVariant<V>(v, type));
        });
}

// A property without arguments, reached through its getter and (optional) setter.
template <typename V>
MemberTable<C>& Accessor(MemberTable<C>& t, std::string name, TypeRef type, V (C::*get)() const,
                         void (C::*set)(V) = nullptr, bool putByRef = false) {
    // The putter stays empty when no setter is given, which leaves the property with a getter
    // only. AudioLength, IntroLength and HookLength are registered that way.
    MemberTable<C>::Putter put;
    if (set) put = [set, type](C& o, Args, const Variant& v) { (o.*set)(FromVariant<V>(v, type)); };
    // putByRef goes straight to Property. Among the calls below, only AudioChannels passes true.
    return t.Property(
        std::move(name), type, {}, [get, type](C& o, Args) { return ToVariant((o.*get)(), type); },
        std::move(put), putByRef);
}

// Registers a property of record type SDateRecord with no arguments. The getter converts with the
// record overload of ToVariant, and the setter converts with SDateFromVariant. The final argument
// is always true, the same position that Accessor fills from putByRef.
MemberTable<C>& SDate(MemberTable<C>& t, std::string name, SDateRecord (C::*get)() const,
                      void (C::*set)(const SDateRecord&)) {
    return t.Property(
        std::move(name), tRecord("SDateRecord"), {},
        [get](C& o, Args) { return ToVariant((o.*get)()); },
        [set](C& o, Args, const Variant& v) { (o.*set)(SDateFromVariant(v)); }, true);
}

// Serves both the LoadFromWAVFile and SaveToWAVFile methods. a[0] is the Filename text and a[1] is
// the Flags value read as Int32. A load only returns the member's boolean result; a save also
// reports why it failed.
Variant WAVFile(C& o, Args a, bool save) {
    std::string file = a[0].ToText();
    std::int32_t flags = a[1].ToInt32();
    if (!save) return Variant::Boolean(o.LoadFromWAVFile(file, flags));
    // Clears the refusal before the save, so a nonzero refusal number afterwards can only have
    // been set during this save. Without this, a stale refusal would suppress the writer's
    // message.
    platform::ClearRefusal();
    const bool saved = o.SaveToWAVFile(file, flags);
    // The writer's own sentence, unless a message already said why.
    if (!saved && platform::LastRefusal().number == 0 && !wav::LastWriteError().empty())
        platform::NoteRefusal(platform::err::PathFileAccess, wav::LastWriteError());
    return Variant::Boolean(saved);
}

// Builds the interface once, on the first call, through an immediately invoked lambda stored in a
// function-local static. Every later call returns that same object.
const InterfaceInfo& HardDiskItemInterface() {
    static const InterfaceInfo itf = [] {
        MemberTable<C> t("_cHardDiskItem", Guid::Of(BVR_IID__cHardDiskItem));
        // These calls run in slot order, so a member's position in this sequence is its slot.
        // Inserting, moving or dropping a call changes the slot of every member after it.
        t.Field("Reference", &C::Reference, tText)
            .Field("ItemType", &C::ItemType, tEnum("enHDItemType"))
            .Field("FullInfo", &C::FullInfo, tBoolean)
            .Field("AudioFileName", &C::AudioFileName, tText)
            .Field("AudioFileLength", &C::AudioFileLength, tInt32)
            .Field("ItemTitle", &C::ItemTitle, tText)
            .Field("OtherInformation", &C::OtherInformation, tText)
            .Field("Year", &C::Year, tInt16)
            .Field("Notes", &C::Notes, tText)
            .Field("NotesRTF", &C::NotesRTF, tText)
            .Field("NotesFileName", &C::NotesFileName, tText)
            .Field("WebNotes", &C::WebNotes, tText)
            .Field("DABNotes", &C::DABNotes, tText)
            .Field("DABNotesRTF", &C::DABNotesRTF, tText)
            .Field("URL", &C::URL, tText)
            .Field("ArtistURL", &C::ArtistURL, tText)
            .Field("OnlineStoreReference", &C::OnlineStoreReference, tText)
            .Field("EndType", &C::EndType, tEnum("enHDEND"))
            .Field("CopyrightProductTitle", &C::CopyrightProductTitle, tText)
            .Field("CopyrightMusicTitle", &C::CopyrightMusicTitle, tText)
            .Field("CopyrightRecordLabel", &C::CopyrightRecordLabel, tText)
            .Field("CopyrightRecordNumber", &C::CopyrightRecordNumber, tText)
            .Field("CopyrightComposer", &C::CopyrightComposer, tText)
            .Field("CopyrightPerformer", &C::CopyrightPerformer, tText)
            .Field("CopyrightPublisher", &C::CopyrightPublisher, tText)
            .Field("CopyrightCode", &C::CopyrightCode, tText)
            .Field("RightsManagementReference", &C::RightsManagementReference, tText)
            .Field("CopyrightTotalDuration", &C::CopyrightTotalDuration, tSingle)
            .Field("CopyrightMusicDuration", &C::CopyrightMusicDuration, tSingle)
            .Field("CreatedDate", &C::CreatedDate, tInt32)
            .Field("CreatedTime", &C::CreatedTime, tSingle)
            .Field("AirStartDate", &C::AirStartDate, tInt32)
            .Field("AirStartTime", &C::AirStartTime, tSingle)
            .Field("AirEndDate", &C::AirEndDate, tInt32)
            .Field("AirEndTime", &C::AirEndTime, tSingle)
            .Field("PictureCount", &C::PictureCount, tInt16)
            .Field("Category", &C::Category, tText)
            .Field("CodingHistory", &C::CodingHistory, tText)
            .Field("Client", &C::Client, tText)
            .Field("OutCue", &C::OutCue, tText)
            .Field("Version", &C::Version, tInt16)
            .Field("SchedulerReference", &C::SchedulerReference, tText)
            .Field("Originator", &C::Originator, tText)
            .Field("OriginatorReference", &C::OriginatorReference, tText)
            .Field("OriginationDate", &C::OriginationDate, tInt32)
            .Field("OriginationTime", &C::OriginationTime, tSingle)
            .Field("ProducerAppName", &C::ProducerAppName, tText)
            .Field("ProducerAppVersion", &C::ProducerAppVersion, tText)
            .Field("AudioEnd", &C::AudioEnd, tSingle)
            .Field("TotalLength", &C::TotalLength, tSingle)
            .Field("HookStart", &C::HookStart, tSingle)
            .Field("HookEnd", &C::HookEnd, tSingle)
            .Field("LoopStart", &C::LoopStart, tSingle)
            .Field("LoopEnd", &C::LoopEnd, tSingle)
            .Field("LoopNumberLoops", &C::LoopNumberLoops, tInt32)
            .Field("LoopPlayToEnd", &C::LoopPlayToEnd, tBoolean)
            .Field("IntroStartHW", &C::IntroStartHW, tInt16)
            .Field("IntroEndHW", &C::IntroEndHW, tInt16)
            .Field("ExtroHW", &C::ExtroHW, tInt16)
            .Field("HookStartHW", &C::HookStartHW, tInt16)
            .Field("HookEndHW", &C::HookEndHW, tInt16)
            .Field("BackColour", &C::BackColour, tColour)
            .Field("TextColour", &C::TextColour, tColour);

        // ArtistName and Description take their Int16 index by reference and exchange text.
        Indexed<std::string>(t, "ArtistName", tText, true, &C::ArtistName, &C::SetArtistName);
        Indexed<std::string>(t, "Description", tText, true, &C::Description, &C::SetDescription);
        // No setter is given for these three, so they can be read but not set.
        Accessor<float>(t, "AudioLength", tSingle, &C::AudioLength);
        Accessor<float>(t, "IntroLength", tSingle, &C::IntroLength);
        Accessor<float>(t, "HookLength", tSingle, &C::HookLength);
        Accessor<float>(t, "AudioStart", tSingle, &C::AudioStart, &C::SetAudioStart);
        // The Ex forms take their index by value.
        Indexed<float>(t, "AudioStartEx", tSingle, false, &C::AudioStartEx, &C::SetAudioStartEx);
        Accessor<float>(t, "IntroStart", tSingle, &C::IntroStart, &C::SetIntroStart);
        Accessor<float>(t, "IntroEnd", tSingle, &C::IntroEnd, &C::SetIntroEnd);
        Indexed<float>(t, "IntroEx", tSingle, false, &C::IntroEx, &C::SetIntroEx);
        Accessor<float>(t, "Extro", tSingle, &C::Extro, &C::SetExtro);
        Indexed<float>(t, "ExtroEx", tSingle, false, &C::ExtroEx, &C::SetExtroEx);
        Accessor<float>(t, "Outro", tSingle, &C::Outro, &C::SetOutro);
        Indexed<float>(t, "OutroEx", tSingle, false, &C::OutroEx, &C::SetOutroEx);
        // A method with no arguments that returns the item's FullDescription as text.
        t.Method("FullDescription", tText, {},
                 [](C& o, Args) { return Variant(o.FullDescription()); });
        // The double from LastPlay is published with the date type.
        Indexed<double>(t, "LastPlay", tDate, false, &C::LastPlay, &C::SetLastPlay);
        Indexed<std::int16_t>(t, "LastPlayLocation", tInt16, false, &C::LastPlayLocation,
                              &C::SetLastPlayLocation);
        // The three date records go through SDate, so each one gets a setter and the flag set to
        // true.
        SDate(t, "AirStartSDate", &C::AirStartSDate, &C::SetAirStartSDate);
        SDate(t, "AirEndSDate", &C::AirEndSDate, &C::SetAirEndSDate);
        SDate(t, "OriginationSDate", &C::OriginationSDate, &C::SetOriginationSDate);
        // Has a getter only, because no putter is passed to Property.
        t.Property("WaveFormat", tRecord("WaveFormatRecord"), {},
                   [](C& o, Args) { return ToVariant(o.WaveFormat()); });
        // The only accessor registered with putByRef set to true.
        Accessor<std::int16_t>(t, "AudioChannels", tInt16, &C::AudioChannels, &C::SetAudioChannels,
                               true);
        Accessor<std::int32_t>(t, "AudioKHZ", tInt32, &C::AudioKHZ, &C::SetAudioKHZ);
        Accessor<std::int16_t>(t, "AudioBitRate", tInt16, &C::AudioBitRate, &C::SetAudioBitRate);
        Accessor<std::int16_t>(t, "AudioFormat", tInt16, &C::AudioFormat, &C::SetAudioFormat);
        // A read-only property with one Boolean argument, ShortVersion, passed by value.
        t.Property("EndTypeDescription", tText, {{"ShortVersion", tBoolean, false}},
                   [](C& o, Args a) { return Variant(o.EndTypeDescription(a[0].ToBool())); });
        t.Method("IncrementVersion", tBoolean, {},
                 [](C& o, Args) { return Variant::Boolean(o.IncrementVersion()); });
        // Both arguments are declared by reference.
        t.Method("IsSame", tBoolean,
                 {{"cHDItem", tObject("cHardDiskItem"), true}, {"TestLastPlays", tBoolean, true}},
                 [](C& o, Args a) {
                     Ref<Object> other = a[0].ToObject();
                     // Raises ObjectNotSet when the first argument holds no object, before it is
                     // dereferenced in the comparison.
                     if (!other) platform::Raise(platform::err::ObjectNotSet);
                     return Variant::Boolean(o.IsSame(*other, a[1].ToBool()));
                 });
        // Load and save share WAVFile; only the final boolean differs.
        t.Method("LoadFromWAVFile", tBoolean,
                 {{"Filename", tText, false}, {"Flags", tEnum("enLFFlags"), false}},
                 [](C& o, Args a) { return WAVFile(o, a, false); });
        t.Method("SaveToWAVFile", tBoolean,
                 {{"Filename", tText, false}, {"Flags", tEnum("enLFFlags"), false}},
                 [](C& o, Args a) { return WAVFile(o, a, true); });
        // Everything up to here was the first published interface.
        t.EarlierVersion(Guid::Of(BVR_IID__cHardDiskItem_v1));
        // Everything from here on follows the earlier-version mark. Adding members after this
        // point extends the interface while every slot of the earlier one stays where it was.
        t.Field("ChangeCount", &C::ChangeCount, tInt16);
        // A void method still returns a Variant, here the empty one.
        t.Method("IncrementChangeCount", tVoid, {}, [](C& o, Args) {
            o.IncrementChangeCount();
            return Variant();
        });
        // Text property with both a getter and a setter; the setter reads the variant as text.
        t.Property(
            "Serialisation", tText, {}, [](C& o, Args) { return Variant(o.Serialisation()); },
            [](C& o, Args, const Variant& v) { o.SetSerialisation(v.ToText()); });
        // The built table becomes the static InterfaceInfo returned by every call.
        return t.Build();
    }();
    return itf;
}

ClassInfo& HardDiskItemClass() {
    // Function-local static, like the interface. It ties the class name and class id to the
    // interface built above. Its factory creates a new cHardDiskItem for each instance requested.
    static ClassInfo cls{"cHardDiskItem",
                         Guid::Of(BVR_CLSID_cHardDiskItem),
                         ClassKind::Creatable,
                         &HardDiskItemInterface(),
                         nullptr,
                         [] { return Ref<Object>(MakeRef<cHardDiskItem>()); },
                         {}};
    return cls;
}

// Namespace-scope registration runs during static initialisation and passes the class to
// Library(). Because the class and interface live in function-local statics, they are built on
// this first use, whatever order other files initialise in.
const Registration registration(Library(), HardDiskItemClass());

} // namespace

// Returns the one shared ClassInfo for every instance.
const ClassInfo* cHardDiskItem::Class() const noexcept {
    return &HardDiskItemClass();
}

} // namespace rozuzezer

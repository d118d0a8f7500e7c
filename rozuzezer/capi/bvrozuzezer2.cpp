// The C interface: a thin layer over the component tables. Every entry point catches
// everything, so no C++ exception crosses into a C host.
#include "rozuzezer/capi/bvrozuzezer2.h"

#include "platform/base/Error.h"
#include "platform/component/Dispatch.h"
#include "rozuzezer/core/Library.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace platform::component;
namespace err = platform::err;

namespace {

// Per-thread failure record read by bvr_last_error_number and bvr_last_error_description.
struct LastError {
    int number = 0;
    std::string description;
};

LastError& Last() {
    // thread_local, so a failure on one thread never overwrites another thread's record. The
    // description's c_str stays valid until this thread changes the record.
    thread_local LastError e;
    return e;
}

// Records the failure and returns its number, so Guard can pass it straight back as the status. An
// empty description is replaced by the standard message for that number.
int Fail(int number, std::string description = {}) {
    LastError& e = Last();
    e.number = number;
    e.description = description.empty() ? std::string(platform::StandardMessage(number))
                                        : std::move(description);
    return number;
}

// Returns 0 when the body does not throw and leaves the last error untouched. bad_alloc must be
// caught before std::exception, from which it derives, or it would report AutomationError instead
// of OutOfMemory.
template <typename F> int Guard(F&& f) noexcept {
    try {
        f();
        return 0;
    } catch (const platform::RuntimeError& e) {
        return Fail(e.Number(), e.Description());
    } catch (const std::bad_alloc&) {
        return Fail(err::OutOfMemory);
    } catch (const std::exception& e) {
        return Fail(err::AutomationError, e.what());
    } catch (...) {
        return Fail(err::AutomationError);
    }
}

// Handles are object pointers cast directly, with no lookup table in between.
Object* Obj(bvr_object* p) {
    return reinterpret_cast<Object*>(p);
}
bvr_object* Handle(Object* p) {
    return reinterpret_cast<bvr_object*>(p);
}
RecordValue* Rec(bvr_record* p) {
    return reinterpret_cast<RecordValue*>(p);
}
bvr_record* Handle(RecordValue* p) {
    return reinterpret_cast<bvr_record*>(p);
}

// A null object handle raises ObjectNotSet, while NeedOut below raises InvalidCall for other
// required pointers.
Object& Need(bvr_object* p) {
    if (!p) platform::Raise(err::ObjectNotSet);
    return *Obj(p);
}

void NeedOut(const void* p) {
    if (!p) platform::Raise(err::InvalidCall);
}

// Text with null data becomes empty whatever its length; otherwise `length` bytes are taken, so
// embedded NULs are kept. A null record or an unknown kind raises TypeMismatch, while a null
// object passes through as Nothing.
Variant FromC(const bvr_variant& v) {
    switch (v.kind) {
    case BVR_EMPTY:
        return {};
    case BVR_BOOLEAN:
        return Variant::FromVBool(v.value.boolean);
    case BVR_INT16:
        return Variant(v.value.int16);
    case BVR_INT32:
        return Variant(v.value.int32);
    case BVR_SINGLE:
        return Variant(v.value.single);
    case BVR_DOUBLE:
        return Variant(v.value.dbl);
    case BVR_DATE:
        return Variant::Date(v.value.date);
    case BVR_TEXT:
        return Variant(v.value.text.data ? std::string(v.value.text.data, v.value.text.length)
                                         : std::string());
    case BVR_RECORD:
        if (!v.value.record) platform::Raise(err::TypeMismatch);
        return Variant(*Rec(v.value.record));
    case BVR_OBJECT:
        return Variant(Ref<Object>(Obj(v.value.object)));
    default:
        platform::Raise(err::TypeMismatch);
    }
}

void SetText(bvr_variant* out, const char* data, std::size_t length) {
    // Always allocates length+1 bytes, so even empty text has non-null, NUL-terminated data that
    // bvr_variant_clear frees with free(). A failed allocation throws, and Guard maps that to
    // OutOfMemory.
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) throw std::bad_alloc();
    if (length) std::memcpy(copy, data, length);
    copy[length] = '\0';
    out->kind = BVR_TEXT;
    out->value.text.data = copy;
    out->value.text.length = length;
}

// Writes v into an uninitialised variant.
void ToC(const Variant& v, bvr_variant* out) {
    // The variant is zeroed first and its kind is set only after the value is written. A
    // conversion that throws therefore leaves `out` a valid Empty variant.
    bvr_variant_init(out);
    switch (v.kind()) {
    case Variant::Kind::Empty:
        return;
    case Variant::Kind::Boolean:
        out->value.boolean = v.ToVBool();
        break;
    case Variant::Kind::Int16:
        out->value.int16 = v.ToInt16();
        break;
    case Variant::Kind::Int32:
        out->value.int32 = v.ToInt32();
        break;
    case Variant::Kind::Single:
        out->value.single = v.ToSingle();
        break;
    case Variant::Kind::Double:
        out->value.dbl = v.ToDouble();
        break;
    case Variant::Kind::Date:
        out->value.date = v.ToDate();
        break;
    case Variant::Kind::Text: {
        std::string t = v.ToText();
        // Returns early because SetText sets the kind itself.
        SetText(out, t.data(), t.size());
        return;
    }
    case Variant::Kind::Record:
        // The record is copied onto the heap and owned by the variant; bvr_variant_clear deletes
        // it.
        out->value.record = Handle(new RecordValue(v.ToRecord()));
        break;
    case Variant::Kind::Object:
        // Detach hands the reference to the variant, and bvr_variant_clear releases it.
        out->value.object = Handle(v.ToObject().Detach());
        break;
    }
    // Relies on Variant::Kind and bvr_kind sharing the same numeric values.
    out->kind = static_cast<std::int32_t>(v.kind());
}

// Shared body of bvr_invoke and bvr_invoke_slot; `find` resolves `key` to a member of the object's
// interface.
int InvokeMember(bvr_object* obj, const MemberInfo* (*find)(const InterfaceInfo&, const void*),
                 const void* key, std::int32_t call, bvr_variant* args, size_t count,
                 bvr_variant* result) {
    // Initialised before Guard, so the result is Empty on every failure.
    if (result) bvr_variant_init(result);
    // Reset so that a call doing all of its work reads number 0 afterwards.
    Last() = {};
    return Guard([&] {
        Object& o = Need(obj);
        if (count && !args) platform::Raise(err::InvalidCall);
        if (call != BVR_GET && call != BVR_PUT && call != BVR_METHOD)
            platform::Raise(err::InvalidCall);
        const MemberInfo* m = find(InterfaceOf(o), key);
        if (!m) platform::Raise(err::MemberNotSupported);
        std::vector<Variant> values;
        values.reserve(count);
        // Every argument is converted before the member runs, so a bad argument fails the call
        // without side effects on the object.
        for (size_t i = 0; i < count; ++i)
            values.push_back(FromC(args[i]));
        CallKind kind = call == BVR_GET   ? CallKind::Get
                        : call == BVR_PUT ? CallKind::Put
                                          : CallKind::Method;
        // Cleared first so that LastRefusal reports only this call's refusal.
        platform::ClearRefusal();
        Variant r = Invoke(o, *m, kind, values);
        // A save that answers False (or nothing) because it was refused leaves its reason
        // where the host reads failures; so does a load that answered with defaults in place
        // of what a damaged file holds.
        if (const platform::Refusal& why = platform::LastRefusal(); why.number != 0)
            Fail(why.number, why.description);
        // Hand the by-reference arguments back.
        for (size_t i = 0; i < count; ++i) {
            // An argument past the declared parameters is by-reference only for a Put whose value
            // is flagged putByRef. For example, a Put with one parameter checks index 1 against
            // putByRef.
            bool byRef =
                i < m->params.size() ? m->params[i].byRef : (kind == CallKind::Put && m->putByRef);
            if (!byRef) continue;
            bvr_variant fresh;
            // Converted before the old value is cleared, so a throwing conversion leaves that
            // argument as it was.
            ToC(values[i], &fresh);
            bvr_variant_clear(&args[i]);
            args[i] = fresh;
        }
        if (result) ToC(r, result);
    });
}

} // namespace

extern "C" {

// Null text is treated the same as malformed text.
int bvr_guid_parse(const char* text, bvr_guid* out) {
    return Guard([&] {
        NeedOut(out);
        auto g = text ? Guid::Parse(text) : std::nullopt;
        if (!g) platform::Raise(err::InvalidCall, "Malformed identifier");
        out->data1 = g->data1;
        out->data2 = g->data2;
        out->data3 = g->data3;
        std::memcpy(out->data4, g->data4.data(), 8);
    });
}

void bvr_variant_init(bvr_variant* v) {
    if (!v) return;
    // Zeroes without releasing anything, so a variant that already holds text, a record or an
    // object must go through bvr_variant_clear instead.
    std::memset(v, 0, sizeof *v);
    v->kind = BVR_EMPTY;
}

void bvr_variant_clear(bvr_variant* v) {
    if (!v) return;
    switch (v->kind) {
    case BVR_TEXT:
        std::free(v->value.text.data);
        break;
    case BVR_OBJECT:
        if (v->value.object) Obj(v->value.object)->Release();
        break;
    case BVR_RECORD:
        delete Rec(v->value.record);
        break;
    default:
        break;
    }
    // Resets to Empty, so clearing twice is harmless.
    bvr_variant_init(v);
}

int bvr_variant_copy(bvr_variant* dest, const bvr_variant* src) {
    // `dest` starts Empty so it is valid even on failure; the copy round-trips through Variant.
    if (dest) bvr_variant_init(dest);
    return Guard([&] {
        NeedOut(dest);
        NeedOut(src);
        ToC(FromC(*src), dest);
    });
}

int bvr_variant_set_text(bvr_variant* v, const char* utf8) {
    // A null pointer gives length 0 and so empty text.
    return bvr_variant_set_text_n(v, utf8, utf8 ? std::strlen(utf8) : 0);
}

int bvr_variant_set_text_n(bvr_variant* v, const char* utf8, size_t length) {
    return Guard([&] {
        NeedOut(v);
        if (!utf8 && length) platform::Raise(err::InvalidCall);
        // The new text is built before `v` is cleared, so an allocation failure leaves `v` holding
        // its old value.
        bvr_variant fresh;
        bvr_variant_init(&fresh);
        SetText(&fresh, utf8, length);
        bvr_variant_clear(v);
        *v = fresh;
    });
}

void bvr_variant_set_object(bvr_variant* v, bvr_object* obj) {
    if (!v) return;
    // The reference is added before clearing, so setting a variant to the object it already holds
    // cannot drop the count to zero first.
    if (obj) Obj(obj)->AddRef();
    bvr_variant_clear(v);
    v->kind = BVR_OBJECT;
    v->value.object = obj;
}

void bvr_variant_set_bool(bvr_variant* v, int value) {
    if (!v) return;
    bvr_variant_clear(v);
    v->kind = BVR_BOOLEAN;
    // Any non-zero value becomes -1 (True).
    v->value.boolean = value ? -1 : 0;
}

void bvr_variant_set_int16(bvr_variant* v, int16_t value) {
    if (!v) return;
    bvr_variant_clear(v);
    v->kind = BVR_INT16;
    v->value.int16 = value;
}

void bvr_variant_set_int32(bvr_variant* v, int32_t value) {
    if (!v) return;
    bvr_variant_clear(v);
    v->kind = BVR_INT32;
    v->value.int32 = value;
}

void bvr_variant_set_double(bvr_variant* v, double value) {
    if (!v) return;
    bvr_variant_clear(v);
    v->kind = BVR_DOUBLE;
    v->value.dbl = value;
}

int bvr_variant_convert(bvr_variant* v, int32_t kind) {
    return Guard([&] {
        NeedOut(v);
        // The range is checked before the cast to Variant::Kind. A failed conversion throws before
        // `v` is touched, leaving it unchanged.
        if (kind < BVR_EMPTY || kind > BVR_OBJECT) platform::Raise(err::InvalidCall);
        Variant converted = FromC(*v).ConvertTo(static_cast<Variant::Kind>(kind));
        bvr_variant fresh;
        ToC(converted, &fresh);
        bvr_variant_clear(v);
        *v = fresh;
    });
}

int bvr_record_create(const char* type_name, bvr_variant* out) {
    if (out) bvr_variant_init(out);
    return Guard([&] {
        NeedOut(out);
        // A null or unknown type name raises InvalidCall with its own description.
        const RecordInfo* info = type_name ? rozuzezer::Library().FindRecord(type_name) : nullptr;
        if (!info) platform::Raise(err::InvalidCall, "No record type of that name");
        ToC(Variant(info->Empty()), out);
    });
}

int bvr_record_get_field(const bvr_variant* record, const char* field, bvr_variant* out) {
    if (out) bvr_variant_init(out);
    return Guard([&] {
        NeedOut(out);
        if (!record || record->kind != BVR_RECORD || !record->value.record)
            platform::Raise(err::TypeMismatch);
        // A null field name is treated as a missing field.
        const Variant* f = field ? Rec(record->value.record)->Field(field) : nullptr;
        if (!f) platform::Raise(err::MemberNotSupported);
        ToC(*f, out);
    });
}

int bvr_record_set_field(bvr_variant* record, const char* field, const bvr_variant* value) {
    return Guard([&] {
        NeedOut(value);
        if (!record || record->kind != BVR_RECORD || !record->value.record)
            platform::Raise(err::TypeMismatch);
        RecordValue& r = *Rec(record->value.record);
        Variant* f = field ? r.Field(field) : nullptr;
        if (!f) platform::Raise(err::MemberNotSupported);
        Variant v = FromC(*value);
        // Coerces to the declared type when the record's type and a matching field name are found;
        // otherwise the value is stored as converted. The loop does not stop at a match.
        if (const RecordInfo* info = rozuzezer::Library().FindRecord(r.type))
            for (const auto& [name, type] : info->fields)
                if (SameName(name, field)) v = type.Coerce(v);
        *f = std::move(v);
    });
}

int bvr_create_object(const char* prog_id_or_class_id, bvr_object** out) {
    // Set to null first, so the caller sees NULL after any failure. Detach hands the creation
    // reference to the caller.
    if (out) *out = nullptr;
    return Guard([&] {
        NeedOut(out);
        if (!prog_id_or_class_id) platform::Raise(err::CannotCreateObject);
        *out = Handle(rozuzezer::CreateObject(prog_id_or_class_id).Detach());
    });
}

int bvr_create_object_by_class_id(const bvr_guid* clsid, bvr_object** out) {
    if (out) *out = nullptr;
    return Guard([&] {
        NeedOut(out);
        NeedOut(clsid);
        Guid g{clsid->data1, clsid->data2, clsid->data3, {}};
        std::memcpy(g.data4.data(), clsid->data4, 8);
        *out = Handle(rozuzezer::Library().Create(g).Detach());
    });
}

int bvr_query_interface(bvr_object* obj, const bvr_guid* iid, bvr_object** out) {
    if (out) *out = nullptr;
    return Guard([&] {
        NeedOut(out);
        NeedOut(iid);
        Guid g{iid->data1, iid->data2, iid->data3, {}};
        std::memcpy(g.data4.data(), iid->data4, 8);
        Ref<Object> r = QueryInterface(Need(obj), g);
        // Raises the header's "interface not supported" number when QueryInterface returns
        // nothing.
        if (!r) platform::Raise(430);
        *out = Handle(r.Detach());
    });
}

uint32_t bvr_add_ref(bvr_object* obj) {
    // Null handles return 0 instead of dereferencing.
    return obj ? Obj(obj)->AddRef() : 0;
}
uint32_t bvr_release(bvr_object* obj) {
    return obj ? Obj(obj)->Release() : 0;
}
int64_t bvr_live_objects(void) {
    return Object::LiveObjects();
}

int bvr_invoke(bvr_object* obj, const char* member, int32_t call, bvr_variant* args,
               size_t arg_count, bvr_variant* result) {
    auto byName = [](const InterfaceInfo& itf, const void* key) {
        return key ? itf.Find(static_cast<const char*>(key)) : nullptr;
    };
    return InvokeMember(obj, byName, member, call, args, arg_count, result);
}

int bvr_invoke_slot(bvr_object* obj, int32_t slot, int32_t call, bvr_variant* args,
                    size_t arg_count, bvr_variant* result) {
    auto bySlot = [](const InterfaceInfo& itf, const void* key) {
        // The key is always the address of bvr_invoke_slot's own `slot`, so it is never null.
        return itf.AtSlot(*static_cast<const int32_t*>(key));
    };
    return InvokeMember(obj, bySlot, &slot, call, args, arg_count, result);
}

int bvr_member_slot(bvr_object* obj, const char* member, int32_t* slot) {
    return Guard([&] {
        NeedOut(slot);
        const MemberInfo* m = member ? InterfaceOf(Need(obj)).Find(member) : nullptr;
        if (!m) platform::Raise(err::MemberNotSupported);
        *slot = m->slot;
    });
}

const char* bvr_class_name(bvr_object* obj) {
    const ClassInfo* c = obj ? Obj(obj)->Class() : nullptr;
    // A null handle, or an object with no class info, gives a static empty string.
    return c ? c->name.c_str() : "";
}

int bvr_last_error_number(void) {
    return Last().number;
}
const char* bvr_last_error_description(void) {
    return Last().description.c_str();
}

const char* bvr_type_library(void) {
    // Built once on the first call, and the static initialisation is thread-safe. If building
    // throws, the empty string is kept for the life of the process.
    static const std::string text = [] {
        try {
            return rozuzezer::Library().Describe();
        } catch (...) {
            return std::string();
        }
    }();
    return text.c_str();
}

} // extern "C"

// The C interface seen from a host: ownership of variants, by-reference hand-back, records,
// slots, the interface query and the error reports.
#include "rozuzezer/capi/bvrozuzezer2.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A variant that clears itself.
struct Var {
    // The wrapped C variant is public so the tests can pass `&v` straight to the C calls.
    bvr_variant v;
    // Every constructor runs through this one, so the setters in the delegating constructors and
    // the clear in the destructor always act on an initialised variant.
    Var() { bvr_variant_init(&v); }
    explicit Var(const char* text) : Var() { bvr_variant_set_text(&v, text); }
    explicit Var(int16_t n) : Var() { bvr_variant_set_int16(&v, n); }
    // Clearing at scope end gives back whatever the variant holds, whether text, a record or an
    // object reference. This keeps the live-object count checked in `TearDown` balanced.
    ~Var() { bvr_variant_clear(&v); }
    // A member-wise copy would leave two wrappers clearing the same held contents, so copying is
    // refused.
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    // The string is built from the pointer and the explicit length, so embedded NUL bytes survive.
    // Any other kind yields a marker, so a comparison with the expected text fails readably
    // instead of reading the wrong union member.
    std::string Text() const {
        return v.kind == BVR_TEXT ? std::string(v.value.text.data, v.value.text.length)
                                  : "<not text>";
    }
};

// Each test gets a fresh `cHardDiskItem` and the live-object count from before it was made.
// `TearDown` requires the item's release to drop its last reference and the count to return to
// that figure, so a reference leaked anywhere in a test fails it.
class CApi : public ::testing::Test {
protected:
    void SetUp() override {
        // The count is taken before creating the item, so the comparison in `TearDown` is against
        // a world without it.
        live_ = bvr_live_objects();
        ASSERT_EQ(bvr_create_object("BVRozuzezer2.cHardDiskItem", &item_), 0);
    }
    void TearDown() override {
        // A result of 0 means this release dropped the last reference to the item.
        EXPECT_EQ(bvr_release(item_), 0u);
        EXPECT_EQ(bvr_live_objects(), live_);
    }
    // The call is a one-argument PUT. It returns the C error number, 0 on success, and the
    // argument is cleared when `value` leaves scope.
    int PutText(const char* member, const char* text) {
        Var value(text);
        return bvr_invoke(item_, member, BVR_PUT, &value.v, 1, nullptr);
    }
    // `EXPECT` rather than `ASSERT` is used because an `ASSERT` cannot return from a function that
    // returns a string. A failed GET prints the last error description and then yields `"<not
    // text>"`.
    std::string GetText(const char* member) {
        Var r;
        EXPECT_EQ(bvr_invoke(item_, member, BVR_GET, nullptr, 0, &r.v), 0)
            << bvr_last_error_description();
        return r.Text();
    }

    bvr_object* item_ = nullptr;
    int64_t live_ = 0;
};

// By-reference arguments are written back converted: the index sent as text `"2"` returns as int16
// 2, while the by-value text and `AudioStartEx`'s by-value index keep their text.
TEST_F(CApi, ByReferenceArgumentsComeBackAndByValueOnesStay) {
    // A raw array is used so the test sees exactly what the call writes back. The caller must init
    // each element before use and clear it afterwards.
    bvr_variant args[2];
    bvr_variant_init(&args[0]);
    bvr_variant_init(&args[1]);
    bvr_variant_set_text(&args[0], "2"); // Index of ArtistName goes by reference
    bvr_variant_set_text(&args[1], "Band");
    // The index comes first and the value to put comes last, with the count of 2 covering both.
    ASSERT_EQ(bvr_invoke(item_, "ArtistName", BVR_PUT, args, 2, nullptr), 0);
    EXPECT_EQ(args[0].kind, BVR_INT16);
    EXPECT_EQ(args[0].value.int16, 2);
    EXPECT_EQ(args[1].kind, BVR_TEXT); // the value of a by-value let stays as it was
    // Both elements are cleared because the call replaced the first element's contents and the
    // second still owns its text.
    bvr_variant_clear(&args[0]);
    bvr_variant_clear(&args[1]);

    Var index("3");
    Var result;
    ASSERT_EQ(bvr_invoke(item_, "AudioStartEx", BVR_GET, &index.v, 1, &result.v), 0);
    EXPECT_EQ(index.Text(), "3");
    // The result comes back as a single-precision value even though the index went in as text.
    EXPECT_EQ(result.v.kind, BVR_SINGLE);
}

// Text passes through with its exact bytes: an embedded NUL, UTF-8 sequences and quotes all come
// back unchanged.
TEST_F(CApi, TextCrossesUnchanged) {
    const std::string withNul("a\0b", 3);
    Var value;
    // The `_n` setter takes the length, so all 3 bytes including the NUL are stored. A
    // NUL-terminated setter would stop after `"a"`.
    ASSERT_EQ(bvr_variant_set_text_n(&value.v, withNul.data(), withNul.size()), 0);
    ASSERT_EQ(bvr_invoke(item_, "Notes", BVR_PUT, &value.v, 1, nullptr), 0);
    EXPECT_EQ(GetText("Notes"), withNul);
    ASSERT_EQ(PutText("ItemTitle", "Café \xE2\x80\x93 \"live\""), 0);
    // The member name is spelled in lower case here, so the test also expects member lookup to
    // ignore letter case.
    EXPECT_EQ(GetText("itemtitle"), "Café \xE2\x80\x93 \"live\"");
}

TEST_F(CApi, FailuresReportTheirNumberAndDescription) {
    // `call` is a plain function pointer, so every lambda in the table must be capture-free and
    // gets the item as its parameter.
    struct Case {
        const char* what;
        int (*call)(bvr_object*);
        int number;
        const char* description;
    } cases[] = {
        {"overflow",
         [](bvr_object* o) {
             // The variant starts as an int16 and is then set to int32 40000, beyond the int16
             // maximum of 32767. Storing it into `Year` is expected to fail with 6, "Overflow".
             Var v(int16_t{0});
             bvr_variant_set_int32(&v.v, 40000);
             return bvr_invoke(o, "Year", BVR_PUT, &v.v, 1, nullptr);
         },
         6, "Overflow"},
        {"type mismatch",
         [](bvr_object* o) {
             // `"soon"` cannot be turned into a number, so the PUT is expected to fail with 13.
             Var v("soon");
             return bvr_invoke(o, "Year", BVR_PUT, &v.v, 1, nullptr);
         },
         13, "Type mismatch"},
        {"no such member",
         [](bvr_object* o) { return bvr_invoke(o, "Colour", BVR_GET, nullptr, 0, nullptr); }, 438,
         "Object doesn't support this property or method"},
        {"read-only",
         [](bvr_object* o) {
             // A PUT on the read-only `HookLength` is reported with the same 438 as a member that
             // does not exist at all.
             Var v("1");
             return bvr_invoke(o, "HookLength", BVR_PUT, &v.v, 1, nullptr);
         },
         438, nullptr},
        {"argument count",
         [](bvr_object* o) { return bvr_invoke(o, "Description", BVR_GET, nullptr, 0, nullptr); },
         450, "Wrong number of arguments or invalid property assignment"},
        {"unknown call kind",
         [](bvr_object* o) { return bvr_invoke(o, "ItemTitle", 9, nullptr, 0, nullptr); }, 5,
         nullptr},
        {"no member name",
         [](bvr_object* o) { return bvr_invoke(o, nullptr, BVR_GET, nullptr, 0, nullptr); }, 438,
         nullptr},
        {"no object",
         [](bvr_object*) { return bvr_invoke(nullptr, "ItemTitle", BVR_GET, nullptr, 0, nullptr); },
         91, nullptr},
        {"raised inside the member",
         [](bvr_object* o) {
             // Setting `ChangeCount` to 32767, the int16 maximum, makes the method's own increment
             // overflow. The error raised inside the member reaches the host as 6.
             Var v(int16_t{32767});
             // The set's own result is ignored; only the failing method call is returned for
             // checking.
             bvr_invoke(o, "ChangeCount", BVR_PUT, &v.v, 1, nullptr);
             return bvr_invoke(o, "IncrementChangeCount", BVR_METHOD, nullptr, 0, nullptr);
         },
         6, "Overflow"},
        {"IsSame with Nothing",
         [](bvr_object* o) {
             bvr_variant a[2];
             bvr_variant_init(&a[0]);
             // A null object is stored in the first argument, and `IsSame` answers this with 91.
             // The second argument is left empty after init.
             bvr_variant_set_object(&a[0], nullptr);
             bvr_variant_init(&a[1]);
             int rc = bvr_invoke(o, "IsSame", BVR_METHOD, a, 2, nullptr);
             bvr_variant_clear(&a[0]);
             return rc;
         },
         91, nullptr},
        {"slot 0",
         [](bvr_object* o) { return bvr_invoke_slot(o, 0, BVR_GET, nullptr, 0, nullptr); }, 438,
         nullptr},
    };
    // For each case the returned number must equal `bvr_last_error_number()`. The description is
    // compared only where the table gives one, and `SCOPED_TRACE` labels any failure with the case
    // name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(item_), c.number);
        EXPECT_EQ(bvr_last_error_number(), c.number);
        if (c.description) {
            EXPECT_STREQ(bvr_last_error_description(), c.description);
        }
    }
    // Still usable.
    EXPECT_EQ(PutText("ItemTitle", "After"), 0);
    // After all these failures the same item still takes and returns a title, so no failure left
    // it unusable.
    EXPECT_EQ(GetText("ItemTitle"), "After");
}

// A load from a damaged settings file answers with defaults, and the host can tell: the call
// succeeds with the file and its problem as the last error. Every call starts that afresh.
TEST(CApiSettings, ALoadFromADamagedFileLeavesItsReasonAsTheLastError) {
    // The temporary folder lives for the test, and the registry folder variable below points into
    // it.
    testsupport::TempDir dir("capi-load");
    testsupport::ScopedEnv registry("BREVANT_REGISTRY_DIR", dir.path().string());
    bvr_object* settings = nullptr;
    ASSERT_EQ(bvr_create_object("BVRozuzezer2.cAudioSettings", &settings), 0);
    Var profile("Profile1");
    // Even a damaged file must give a successful `LoadProfile` answering a true Boolean; the
    // file's problem is seen only through the last error.
    auto load = [&] {
        Var answer;
        EXPECT_EQ(bvr_invoke(settings, "LoadProfile", BVR_METHOD, &profile.v, 1, &answer.v), 0);
        EXPECT_EQ(answer.v.kind, BVR_BOOLEAN);
        EXPECT_NE(answer.v.value.boolean, 0);
    };
    const std::string hive = dir / "machine.reg";
    // The file ends inside an unclosed key header, so it cannot be read completely.
    testsupport::WriteFile(hive, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Cut");
    load();
    EXPECT_EQ(bvr_last_error_number(), 75);
    // `rfind(prefix, 0)` only tries a match at position 0, so comparing with 0 is a starts-with
    // test. The description then continues with a reason in parentheses.
    EXPECT_EQ(std::string(bvr_last_error_description()).rfind("The settings file " + hive + " could not be read completely (", 0), 0u)
        << bvr_last_error_description();

    // A header-only file is complete, so this load must leave the last error at 0. This shows the
    // earlier error does not linger into later calls.
    testsupport::WriteFile(hive, "Windows Registry Editor Version 5.00\r\n\r\n");
    load();
    EXPECT_EQ(bvr_last_error_number(), 0) << bvr_last_error_description();
    // A result of 0 means this release dropped the last reference to the settings object.
    EXPECT_EQ(bvr_release(settings), 0u);
}

// Records are made by type name and their fields are addressed without regard to case (`"Date"`,
// `"time"`, `"Time"`). Set values are converted to the field's type, and copies are separate
// records.
TEST_F(CApi, RecordsAreBuiltAndReadByFieldName) {
    Var when;
    ASSERT_EQ(bvr_record_create("SDateRecord", &when.v), 0);
    // The text `"45000"` is accepted because `set_field` converts it. The text `"late"` below
    // fails the same field with 13.
    Var date("45000");
    Var time;
    // 3600.5 is exactly representable as a float, so it can come back from the single-precision
    // `Time` field unchanged.
    bvr_variant_set_double(&time.v, 3600.5);
    ASSERT_EQ(bvr_record_set_field(&when.v, "Date", &date.v), 0);
    ASSERT_EQ(bvr_record_set_field(&when.v, "time", &time.v), 0);
    ASSERT_EQ(bvr_invoke(item_, "AirStartSDate", BVR_PUT, &when.v, 1, nullptr), 0);

    Var airStart;
    // `AirStartDate` reads the `Date` part of the record just stored, as an int32.
    ASSERT_EQ(bvr_invoke(item_, "AirStartDate", BVR_GET, nullptr, 0, &airStart.v), 0);
    EXPECT_EQ(airStart.v.kind, BVR_INT32);
    EXPECT_EQ(airStart.v.value.int32, 45000);

    Var got, field;
    ASSERT_EQ(bvr_invoke(item_, "AirStartSDate", BVR_GET, nullptr, 0, &got.v), 0);
    ASSERT_EQ(got.v.kind, BVR_RECORD);
    ASSERT_EQ(bvr_record_get_field(&got.v, "Time", &field.v), 0);
    EXPECT_EQ(field.v.kind, BVR_SINGLE);
    EXPECT_FLOAT_EQ(field.v.value.single, 3600.5f);

    Var copy;
    // The copy holds a different record pointer, so clearing either variant leaves the other's
    // record intact.
    ASSERT_EQ(bvr_variant_copy(&copy.v, &got.v), 0);
    EXPECT_NE(copy.v.value.record, got.v.value.record);

    Var bad;
    // An unknown record type fails with 5, and an unknown field with 438. A value of the wrong
    // type fails with 13, as does a field read from a variant that is not a record.
    EXPECT_EQ(bvr_record_create("NoRecord", &bad.v), 5);
    EXPECT_EQ(bvr_record_get_field(&got.v, "Year", &field.v), 438);
    Var word("late");
    EXPECT_EQ(bvr_record_set_field(&when.v, "Date", &word.v), 13);
    EXPECT_EQ(bvr_record_get_field(&word.v, "Date", &field.v), 13);
}

// Slot numbers found by name (ignoring case) can stand in for the name. The interface query
// answers the item's own interfaces with the item itself and refuses others.
TEST_F(CApi, SlotsAndTheInterfaceQuery) {
    int32_t slot = 0;
    ASSERT_EQ(bvr_member_slot(item_, "itemTITLE", &slot), 0);
    EXPECT_EQ(slot, 6);
    Var title("By slot");
    // PUT by slot 6 has the same effect as PUT by the name `ItemTitle`.
    ASSERT_EQ(bvr_invoke_slot(item_, slot, BVR_PUT, &title.v, 1, nullptr), 0);
    EXPECT_EQ(GetText("ItemTitle"), "By slot");
    EXPECT_EQ(bvr_member_slot(item_, "Nope", &slot), 438);

    for (const char* id :
         {BVR_IID__cHardDiskItem, BVR_IID__cHardDiskItem_v1, BVR_IID_IUnknown, BVR_IID_IDispatch}) {
        bvr_guid iid;
        ASSERT_EQ(bvr_guid_parse(id, &iid), 0);
        bvr_object* same = nullptr;
        // Each successful query adds a reference, released below. Otherwise `TearDown`'s
        // live-count check would fail.
        EXPECT_EQ(bvr_query_interface(item_, &iid, &same), 0) << id;
        EXPECT_EQ(same, item_);
        // The release is guarded because a failed query leaves `same` null.
        if (same) bvr_release(same);
    }
    bvr_guid other;
    ASSERT_EQ(bvr_guid_parse(BVR_IID__cRozuzezer_v1, &other), 0);
    // The output is preset to non-null, so the check below proves a refused query writes null into
    // it.
    bvr_object* none = item_;
    EXPECT_EQ(bvr_query_interface(item_, &other, &none), 430);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(bvr_guid_parse("not a guid", &other), 5);
}

// A variant holding an object keeps a reference to it. Objects can be created from a parsed class
// id, or from the class-id string passed as a name.
TEST_F(CApi, ObjectsInVariantsHoldAReference) {
    bvr_object* second = nullptr;
    bvr_guid cls;
    ASSERT_EQ(bvr_guid_parse(BVR_CLSID_cHardDiskItem, &cls), 0);
    ASSERT_EQ(bvr_create_object_by_class_id(&cls, &second), 0);
    bvr_object* third = nullptr;
    ASSERT_EQ(bvr_create_object(BVR_CLSID_cHardDiskItem, &third), 0);
    // The 3 extra live objects are the item, `second` and `third`.
    EXPECT_EQ(bvr_live_objects(), live_ + 3);
    {
        bvr_variant args[2];
        bvr_variant_init(&args[0]);
        bvr_variant_init(&args[1]);
        bvr_variant_set_object(&args[0], second);
        bvr_variant_set_bool(&args[1], 1);
        // A result of 1 means the test's own reference is gone and only the variant's keeps
        // `second` alive.
        EXPECT_EQ(bvr_release(second), 1u); // the variant keeps it alive
        Var same;
        ASSERT_EQ(bvr_invoke(item_, "IsSame", BVR_METHOD, args, 2, &same.v), 0);
        EXPECT_EQ(same.v.kind, BVR_BOOLEAN);
        // True comes back as -1 here, not 1.
        EXPECT_EQ(same.v.value.boolean, -1);
        EXPECT_EQ(args[0].kind, BVR_OBJECT); // by reference: the same object back
        EXPECT_EQ(args[0].value.object, second);
        // Clearing the first element drops the last reference to `second`. That is why only the
        // item is counted as live at the end.
        bvr_variant_clear(&args[0]);
        bvr_variant_clear(&args[1]);
    }
    EXPECT_EQ(bvr_release(third), 0u);
    EXPECT_EQ(bvr_live_objects(), live_ + 1);
}

// Conversion rewrites the variant in place on success and leaves it untouched on failure. The test
// expects `"12.5"` to become int16 12, and that to become the text `"12"`.
TEST_F(CApi, VariantsConvertInPlace) {
    Var v("12.5");
    ASSERT_EQ(bvr_variant_convert(&v.v, BVR_INT16), 0);
    EXPECT_EQ(v.v.kind, BVR_INT16);
    EXPECT_EQ(v.v.value.int16, 12);
    ASSERT_EQ(bvr_variant_convert(&v.v, BVR_TEXT), 0);
    EXPECT_EQ(v.Text(), "12");
    Var word("twelve");
    // The failed conversion returns 13, and the check below shows the variant still holds its
    // original text.
    EXPECT_EQ(bvr_variant_convert(&word.v, BVR_DOUBLE), 13);
    EXPECT_EQ(word.Text(), "twelve");
    Var big;
    bvr_variant_set_double(&big.v, 1e6);
    // 1e6 does not fit in int16 (maximum 32767), so the conversion fails with 6.
    EXPECT_EQ(bvr_variant_convert(&big.v, BVR_INT16), 6);
    // 42 is not a variant kind, so the call fails with 5.
    EXPECT_EQ(bvr_variant_convert(&big.v, 42), 5);
}

// Interface classes, names without the `c` class prefix, the empty name and other libraries' names
// are all refused with 429 and the "can't create" description. A null name with a null output
// gives 5.
TEST(CApiFactory, InterfaceClassesAndUnknownNamesAreNotCreated) {
    for (const char* name :
         {"BVRozuzezer2.iEditHardDiskItem", "BVRozuzezer2.iAudioCallback",
          BVR_CLSID_iEditHardDiskItem, "BVRozuzezer2.uHardDiskItem", "", "Other.cHardDiskItem"}) {
        // The output is preset to a non-null dummy that is never dereferenced, so the check below
        // proves a refusal writes null into it.
        bvr_object* o = reinterpret_cast<bvr_object*>(1);
        EXPECT_EQ(bvr_create_object(name, &o), 429) << name;
        EXPECT_EQ(o, nullptr);
        EXPECT_STREQ(bvr_last_error_description(), "ActiveX component can't create object");
    }
    EXPECT_EQ(bvr_create_object(nullptr, nullptr), 5);
}

} // namespace

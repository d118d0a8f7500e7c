/* A host that knows only the C interface: it creates an item by program id, fills it by
 * name, reads it back, asks for the earlier interface, reads why a save was refused, and is
 * refused the dialogs (it runs no Qt application). Exits non-zero on any fault. */
#define _POSIX_C_SOURCE 200809L
#include "rozuzezer/capi/bvrozuzezer2.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int failures = 0;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s (last error %d: %s)\n", __FILE__, __LINE__,   \
                    #cond, bvr_last_error_number(), bvr_last_error_description());                 \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

static int put_text(bvr_object* obj, const char* member, const char* text) {
    bvr_variant v;
    bvr_variant_init(&v);
    bvr_variant_set_text(&v, text);
    int rc = bvr_invoke(obj, member, BVR_PUT, &v, 1, NULL);
    bvr_variant_clear(&v);
    return rc;
}

/* Calls a save that must answer False, and checks the reason left for the host. */
static void check_refused_save(bvr_object* obj, const char* member, const char* argument,
                               const char* file) {
    bvr_variant arg, result;
    bvr_variant_init(&arg);
    bvr_variant_set_text(&arg, argument);
    CHECK(bvr_invoke(obj, member, BVR_METHOD, &arg, 1, &result) == 0);
    CHECK(result.kind == BVR_BOOLEAN && result.value.boolean == 0);
    CHECK(bvr_last_error_number() == 75);
    const char* why = bvr_last_error_description();
    if (!strstr(why, file) || !strstr(why, "is not a regular file"))
        fprintf(stderr, "%s: \"%s\"\n", member, why);
    CHECK(strstr(why, file) != NULL && strstr(why, "is not a regular file") != NULL);
    bvr_variant_clear(&arg);
    bvr_variant_clear(&result);
}

/* Settings whose files are named pipes: every call returns, and each refused save says why. */
static void refused_saves(void) {
    const char* tmp = getenv("BVR_TEST_TMP");
    char dir[4096], hive[4200], ini[4200];
    snprintf(dir, sizeof dir, "%s/capi-host-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    CHECK(mkdtemp(dir) != NULL);
    snprintf(hive, sizeof hive, "%s/machine.reg", dir);
    snprintf(ini, sizeof ini, "%s/Zozuver.ini", dir);
    CHECK(mkfifo(hive, 0666) == 0);
    CHECK(mkfifo(ini, 0666) == 0);
    CHECK(setenv("BREVANT_REGISTRY_DIR", dir, 1) == 0);

    bvr_object* settings = NULL;
    CHECK(bvr_create_object("BVRozuzezer2.cAudioSettings", &settings) == 0);
    if (settings) {
        check_refused_save(settings, "SaveProfile", "Profile1", hive);
        bvr_release(settings);
    }
    bvr_object* store = NULL;
    CHECK(bvr_create_object("BVRozuzezer2.cRozuzezer", &store) == 0);
    if (store) {
        check_refused_save(store, "SaveRozuzezerSettings", dir, ini);
        bvr_release(store);
    }

    /* A WAV save gives its reason the same way. */
    bvr_object* item = NULL;
    CHECK(bvr_create_object("BVRozuzezer2.cHardDiskItem", &item) == 0);
    if (item) {
        char wav[4200];
        snprintf(wav, sizeof wav, "%s/gone.wav", dir);
        bvr_variant args[2], result;
        bvr_variant_init(&args[0]);
        bvr_variant_init(&args[1]);
        bvr_variant_set_text(&args[0], wav);
        bvr_variant_set_int32(&args[1], 0);
        CHECK(bvr_invoke(item, "SaveToWAVFile", BVR_METHOD, args, 2, &result) == 0);
        CHECK(result.kind == BVR_BOOLEAN && result.value.boolean == 0);
        CHECK(bvr_last_error_number() == 75);
        CHECK(strcmp(bvr_last_error_description(), "The file can no longer be found.") == 0);
        bvr_variant_clear(&args[0]);
        bvr_variant_clear(&result);
        bvr_release(item);
    }
    unlink(hive);
    unlink(ini);
    rmdir(dir);
}

int main(void) {
    bvr_object* item = NULL;
    CHECK(bvr_create_object("BVRozuzezer2.cHardDiskItem", &item) == 0);
    if (!item) return 1;
    CHECK(strcmp(bvr_class_name(item), "cHardDiskItem") == 0);

    CHECK(put_text(item, "ItemTitle", "Song") == 0);

    /* Description(2) = "Line two": the index first, the value last. */
    bvr_variant args[2];
    bvr_variant_init(&args[0]);
    bvr_variant_init(&args[1]);
    bvr_variant_set_int16(&args[0], 2);
    bvr_variant_set_text(&args[1], "Line two");
    CHECK(bvr_invoke(item, "Description", BVR_PUT, args, 2, NULL) == 0);
    bvr_variant_clear(&args[0]);
    bvr_variant_clear(&args[1]);

    bvr_variant result;
    CHECK(bvr_invoke(item, "FullDescription", BVR_METHOD, NULL, 0, &result) == 0);
    CHECK(result.kind == BVR_TEXT);
    if (result.kind == BVR_TEXT) {
        if (strcmp(result.value.text.data, "Song Line two") != 0)
            fprintf(stderr, "FullDescription: \"%s\"\n", result.value.text.data);
        CHECK(strcmp(result.value.text.data, "Song Line two") == 0);
    }
    bvr_variant_clear(&result);

    /* A host built against the first interface asks for it and gets the same object. */
    bvr_guid v1;
    CHECK(bvr_guid_parse(BVR_IID__cHardDiskItem_v1, &v1) == 0);
    bvr_object* old = NULL;
    CHECK(bvr_query_interface(item, &v1, &old) == 0);
    CHECK(old == item);
    if (old) {
        /* Through the slot the first version knows, ItemTitle still answers. */
        int32_t slot = 0;
        CHECK(bvr_member_slot(old, "ItemTitle", &slot) == 0);
        CHECK(bvr_invoke_slot(old, slot, BVR_GET, NULL, 0, &result) == 0);
        CHECK(result.kind == BVR_TEXT && strcmp(result.value.text.data, "Song") == 0);
        bvr_variant_clear(&result);
        bvr_release(old);
    }

    /* A failed call reports its number and leaves the object usable. */
    CHECK(bvr_invoke(item, "NoSuchMember", BVR_GET, NULL, 0, &result) == 438);
    CHECK(bvr_last_error_number() == 438);
    CHECK(result.kind == BVR_EMPTY);
    CHECK(put_text(item, "Year", "many") == 13);
    CHECK(bvr_invoke(item, "ItemTitle", BVR_GET, NULL, 0, &result) == 0);
    CHECK(result.kind == BVR_TEXT && strcmp(result.value.text.data, "Song") == 0);
    bvr_variant_clear(&result);

    /* Interface classes are not creatable. */
    bvr_object* none = NULL;
    CHECK(bvr_create_object("BVRozuzezer2.iEditHardDiskItem", &none) == 429);
    CHECK(none == NULL);
    bvr_guid cls;
    CHECK(bvr_guid_parse(BVR_CLSID_iAudioCallback, &cls) == 0);
    CHECK(bvr_create_object_by_class_id(&cls, &none) == 429);

    /* Without a Qt application the dialogs are refused with a reason; nothing is shown or
     * answered on the host's behalf. */
    static const struct {
        const char* prog_id;
        const char* member;
        const char* caption;
    } dialogs[] = {{"BVRozuzezer2.cAudioSettings", "DisplaySettings", "Audio Settings"},
                   {"BVRozuzezer2.cRozuzezer", "DisplayAudioLocations", "Verudivur Locations"},
                   {"BVRozuzezer2.cRozuzezer", "DisplaySettings", "Global Verudivur Settings"}};
    for (size_t i = 0; i < sizeof dialogs / sizeof dialogs[0]; ++i) {
        bvr_object* owner = NULL;
        CHECK(bvr_create_object(dialogs[i].prog_id, &owner) == 0);
        if (!owner) continue;
        CHECK(bvr_invoke(owner, dialogs[i].member, BVR_METHOD, NULL, 0, &result) == 5);
        CHECK(bvr_last_error_number() == 5);
        CHECK(strstr(bvr_last_error_description(), dialogs[i].caption) == bvr_last_error_description());
        CHECK(strstr(bvr_last_error_description(), "cannot be shown: the program runs no Qt application") != NULL);
        CHECK(result.kind == BVR_EMPTY);
        bvr_release(owner);
    }

    const char* tlb = bvr_type_library();
    CHECK(tlb && strstr(tlb, "library BVRozuzezer2") != NULL);

    CHECK(bvr_release(item) == 0);
    refused_saves();
    CHECK(bvr_live_objects() == 0);

    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    else
        printf("C host: all checks passed\n");
    return failures ? 1 : 0;
}

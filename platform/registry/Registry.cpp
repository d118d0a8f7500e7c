#include "platform/registry/Registry.h"

#include "platform/base/Codepage.h"
#include "platform/base/Error.h"
#include "platform/registry/DurableFile.h"
#include "platform/registry/RegFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry {
namespace {

namespace files = ::platform::detail;
namespace err = ::platform::err;

using detail::Hive;
using detail::Key;
using detail::Value;

// A hive file larger than this is certainly not ours; it is read this far and not rewritten.
constexpr std::size_t kMaxHiveBytes = std::size_t{256} << 20;

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE |
                                WRITE_DAC | WRITE_OWNER;

struct HiveInfo {
    HKEY id;
    const char* rootName;
    const char* fileName;
    const char* systemFolder; // null: the user's configuration folder
    std::uint32_t newMode;
};

constexpr HiveInfo kHives[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "classes.reg", "/etc/Brevant", 0644},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "user.reg", nullptr, 0600},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "machine.reg", "/etc/Brevant", 0644},
};

int HiveIndex(HKEY h) {
    for (int i = 0; i < 3; ++i)
        if (kHives[i].id == h) return i;
    return -1;
}

std::string UserConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir) + "/.config";
    return "/tmp";
}

std::string PathOf(int hive) {
    const HiveInfo& h = kHives[hive];
    const char* dir = std::getenv("BREVANT_REGISTRY_DIR");
    if (dir && *dir) return std::string(dir) + "/" + h.fileName;
    if (h.systemFolder) return std::string(h.systemFolder) + "/" + h.fileName;
    return UserConfigFolder() + "/Brevant/" + h.fileName;
}

// One version of a hive file as read (or written). Never changed once made, so a call reads
// it without any lock while writers make the next one.
struct Snapshot {
    std::string path;
    files::FileStamp stamp;
    bool racy = false; // changed too recently for its stamp to tell a later change apart
    std::shared_ptr<const Hive> hive;
    std::shared_ptr<const std::string> bytes; // what `hive` was read from or written as
};
using View = std::shared_ptr<const Snapshot>;

struct OpenKey {
    int hive;
    std::vector<std::string> path;
    REGSAM access; // as asked; MAXIMUM_ALLOWED is settled at each write
};

struct State {
    // Guards the handle table and the current views only: never held across a file's
    // open, read, lock or write, so nothing at a hive's path can hold up another call.
    std::mutex m;
    View views[3];
    std::timed_mutex writers[3]; // taken by writers only, before the hive's file lock
    std::unordered_map<HKEY, OpenKey> handles;
    HKEY next = 0x1000;
};

// Never destroyed, so that objects saving settings from their own destructors at exit still
// find it.
State& S() {
    static State* s = new State;
    return *s;
}

std::shared_ptr<const Hive> EmptyHive(int hive, std::string damage = {}) {
    auto h = std::make_shared<Hive>();
    h->root.name = kHives[hive].rootName;
    if (!damage.empty()) h->Damage(std::move(damage));
    return h;
}

// The file's version at `path` (stamped `now` before the read), parsed; the tree of `old` is
// taken again when the bytes are the same.
View ReadHive(int hive, const std::string& path, const files::FileStamp& now, const View& old) {
    auto v = std::make_shared<Snapshot>();
    v->path = path;
    files::ReadResult r = files::ReadCapped(path, kMaxHiveBytes);
    if (r.error == ENOENT) {
        v->hive = EmptyHive(hive);
        v->bytes = std::make_shared<const std::string>();
        return v;
    }
    if (r.error != 0) {
        v->hive = EmptyHive(hive, files::ReadFailure(r));
        v->stamp = now;
        return v;
    }
    v->stamp = r.stamp;
    v->racy = files::TooNewToTrust(r.stamp);
    // A version too new to trust by its stamp (typically the one just written) is usually
    // unchanged: comparing its bytes is much cheaper than parsing them again.
    if (old && old->path == path && old->stamp.exists && old->bytes && !r.truncated && *old->bytes == r.bytes) {
        v->hive = old->hive;
        v->bytes = old->bytes;
        return v;
    }
    auto parsed = std::make_shared<Hive>(detail::ParseRegText(r.bytes, kHives[hive].rootName));
    if (r.truncated) parsed->Damage("it is larger than any hive this program writes");
    // A damaged file (perhaps a huge one) is not kept twice.
    if (parsed->clean) v->bytes = std::make_shared<const std::string>(std::move(r.bytes));
    v->hive = std::move(parsed);
    return v;
}

// The hive as the file holds it now; re-read only when the file changed. Called without
// any lock held.
View Current(int hive) {
    const std::string path = PathOf(hive);
    const files::FileStamp now = files::StampOf(path);
    View old;
    {
        std::lock_guard<std::mutex> g(S().m);
        old = S().views[hive];
    }
    if (old && !old->racy && old->path == path && old->stamp == now) return old;
    View fresh = ReadHive(hive, path, now, old);
    std::lock_guard<std::mutex> g(S().m);
    S().views[hive] = fresh;
    return fresh;
}

// The hive for a reader: under a settings snapshot, the version this thread read first.
View Load(int hive) {
    if (!files::SnapshotActive()) return Current(hive);
    const std::string key = "reg:" + PathOf(hive);
    if (const auto* kept = files::Pinned(key)) return std::static_pointer_cast<const Snapshot>(*kept);
    View v = Current(hive);
    files::Pin(key, v, v->path, v->hive->clean ? std::string() : v->hive->problem);
    return v;
}

bool ValidName(std::string_view n) { return n.find_first_of(std::string_view("\r\n\0", 3)) == n.npos; }

// Names, like text data, are UTF-8; an ANSI name is taken as Windows-1252, so that it can
// never put bytes into the hive file that would make the whole file unreadable.
std::string NameOf(std::string_view n) { return IsValidUtf8(n) ? std::string(n) : AnsiToUtf8(n); }

// Splits a key path; false for a name no hive file can hold.
bool AppendPath(std::vector<std::string>& path, std::string_view sub) {
    std::size_t i = 0;
    while (i <= sub.size()) {
        std::size_t j = sub.find('\\', i);
        if (j == std::string_view::npos) j = sub.size();
        std::string_view part = sub.substr(i, j - i);
        if (!part.empty()) {
            if (!ValidName(part)) return false;
            path.push_back(NameOf(part));
        }
        i = j + 1;
    }
    return true;
}

template <typename K>
K* Walk(K& root, const std::vector<std::string>& path, std::size_t count) {
    K* k = &root;
    for (std::size_t i = 0; i < count && k; ++i) k = k->Child(path[i]);
    return k;
}

template <typename K>
K* Walk(K& root, const std::vector<std::string>& path) { return Walk(root, path, path.size()); }

// A hive or an open key as (hive, path, access, is-handle).
struct Target {
    int hive = -1;
    std::vector<std::string> path;
    REGSAM access = MAXIMUM_ALLOWED;
    bool handle = false;
};

LONG Resolve(HKEY key, Target& t) {
    int h = HiveIndex(key);
    if (h >= 0) {
        t.hive = h;
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> g(S().m);
    auto it = S().handles.find(key);
    if (it == S().handles.end()) return ERROR_INVALID_HANDLE;
    t.hive = it->second.hive;
    t.path = it->second.path;
    t.access = it->second.access;
    t.handle = true;
    return ERROR_SUCCESS;
}

bool Allows(REGSAM granted, REGSAM need) {
    return (granted & MAXIMUM_ALLOWED) != 0 || (granted & need) == need;
}

bool MayWrite(int hive) { return files::MayReplace(files::FollowLinks(PathOf(hive))); }

LONG FromErrno(int e) {
    if (e == EACCES || e == EPERM || e == EROFS) return ERROR_ACCESS_DENIED;
    if (e == ENOMEM) return ERROR_OUTOFMEMORY;
    return ERROR_WRITE_FAULT;
}

// A refused write, with the reason kept for callers that only see a False.
LONG Refuse(LONG status, std::string why) {
    const bool busyOrDenied = status == ERROR_TIMEOUT || status == ERROR_ACCESS_DENIED;
    platform::NoteRefusal(busyOrDenied ? err::PermissionDenied : err::PathFileAccess, std::move(why));
    return status;
}

LONG Denied(const std::string& path) { return Refuse(ERROR_ACCESS_DENIED, files::DeniedRefusal(path)); }

LONG TooLarge(const std::string& path) {
    return Refuse(ERROR_NOT_ENOUGH_QUOTA, files::TooLargeRefusal(path, kMaxHiveBytes));
}

// A hive that does not parse completely is never rewritten: settings other programs stored
// there would be lost.
LONG Damaged(const std::string& path, const files::FileStamp& stamp, const std::string& problem) {
    files::WarnOnce("reg:" + path + ":" + std::to_string(stamp.ino) + ":" + std::to_string(stamp.mtimeNs),
                    "registry: " + path + " is not left as this program writes it (" + problem +
                        "); not rewriting it, so nothing stored there is lost");
    return Refuse(ERROR_REGISTRY_CORRUPT, files::DamagedRefusal(path, problem));
}

// One locked read-modify-write of a hive. `change` edits a fresh tree read under the file
// lock and says whether it changed anything; only a successful change is written. No lock of
// this process is held while the file lock is waited for, and readers never wait for it:
// they read the file a rename puts in place, whole, old or new.
LONG Modify(int hive, const std::function<LONG(Key& root, bool& changed)>& change) {
    const std::string path = PathOf(hive);
    const std::string real = files::FollowLinks(path);
    if (files::FileStamp st = files::StampOf(real); st.exists && !S_ISREG(st.mode))
        return Damaged(path, st, "it is not a regular file");
    if (!files::MayReplace(real)) return Denied(path);
    if (auto slash = real.find_last_of('/'); slash != std::string::npos && slash > 0)
        if (int e = files::MakeFolders(real.substr(0, slash)))
            return Refuse(FromErrno(e), files::FailedRefusal(path, "created", e));
    files::FileLock lock;
    if (int e = lock.Acquire(real + ".lock", S().writers[hive])) {
        if (e == ETIMEDOUT) return Refuse(ERROR_TIMEOUT, files::BusyRefusal(path));
        return Refuse(FromErrno(e), files::FailedRefusal(path, "locked", e));
    }
    files::RemoveLeftTemporaries(real);
    // Earlier versions wrote under one fixed name, which a killed one may have left.
    if (struct stat legacy; ::lstat((real + ".tmp").c_str(), &legacy) == 0 && S_ISREG(legacy.st_mode))
        ::unlink((real + ".tmp").c_str());
    // The file as it is under the lock: the readers' view, read again where it changed.
    const View now = Current(hive);
    if (!now->hive->clean) return Damaged(path, now->stamp, now->hive->problem);
    bool changed = false;
    LONG status;
    std::string text;
    Hive tree;
    tree.root.name = kHives[hive].rootName;
    try {
        // A tree of our own to change: the view's is shared with readers.
        if (now->bytes && !now->bytes->empty()) tree = detail::ParseRegText(*now->bytes, kHives[hive].rootName);
        status = change(tree.root, changed);
        if (status == ERROR_SUCCESS && changed) text = detail::WriteRegText(tree.root, kHives[hive].rootName);
    } catch (const std::bad_alloc&) {
        return Refuse(ERROR_OUTOFMEMORY, files::FailedRefusal(path, "rewritten", ENOMEM));
    }
    if (status != ERROR_SUCCESS || !changed) return status;
    // Changes that cancel out (a transaction setting a value and then its old value back)
    // leave the file as it is.
    if (now->bytes && text == *now->bytes) return ERROR_SUCCESS;
    if (text.size() > kMaxHiveBytes) return TooLarge(path);
    if (int e = files::ReplaceDurably(real, files::TemporaryNameFor(real), text, kHives[hive].newMode))
        return Refuse(FromErrno(e), files::FailedRefusal(path, "written", e));
    auto v = std::make_shared<Snapshot>();
    v->path = path;
    v->stamp = files::StampOf(path);
    v->racy = files::TooNewToTrust(v->stamp);
    v->bytes = std::make_shared<const std::string>(std::move(text));
    v->hive = std::make_shared<const Hive>(std::move(tree));
    std::lock_guard<std::mutex> g(S().m);
    S().views[hive] = std::move(v);
    return ERROR_SUCCESS;
}

// A value as RegSetValueEx stores it: text cut at its first NUL and taken as Windows-1252 when
// it is not UTF-8; other types byte for byte.
Value MakeValue(std::string_view name, DWORD type, const std::uint8_t* data, DWORD size) {
    Value v;
    v.name = NameOf(name);
    v.type = type;
    if (size > 0) v.data.assign(reinterpret_cast<const char*>(data), size);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        if (auto nul = v.data.find('\0'); nul != std::string::npos) v.data.resize(nul);
        if (!IsValidUtf8(v.data)) v.data = AnsiToUtf8(v.data);
    }
    return v;
}

// Sets the value in the key (an existing one keeps its spelling); whether anything changed.
bool Put(Key& k, Value v) {
    if (Value* old = k.FindValue(v.name)) {
        if (old->type == v.type && old->data == v.data && !old->raw) return false;
        old->type = v.type;
        old->data = std::move(v.data);
        old->raw = false;
    } else {
        k.values.push_back(std::move(v));
    }
    return true;
}

// Removes the value; whether there was one.
bool Remove(Key& k, std::string_view name) {
    for (auto it = k.values.begin(); it != k.values.end(); ++it)
        if (detail::SameName(it->name, name)) {
            k.values.erase(it);
            return true;
        }
    return false;
}

// The key at `path` below `k`, created with its parents when missing.
Key& EnsurePath(Key& k, const std::vector<std::string>& path, bool& created) {
    Key* at = &k;
    for (const std::string& part : path) {
        Key* next = at->Child(part);
        if (!next) {
            next = &at->Ensure(part);
            created = true;
        }
        at = next;
    }
    return *at;
}

HKEY NewHandle(int hive, std::vector<std::string> path, REGSAM access) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    HKEY h;
    do {
        h = s.next++;
        if (s.next >= 0x70000000u) s.next = 0x1000;
    } while (s.handles.count(h) != 0);
    s.handles.emplace(h, OpenKey{hive, std::move(path), access});
    return h;
}

std::string DataOf(const Value& v) {
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && !v.raw) return v.data + '\0';
    return v.data;
}

// `fresh`: for a writer, the hive as it is now even under a settings snapshot.
LONG Open(HKEY key, std::string_view subKey, REGSAM access, HKEY* result, bool fresh = false) {
    Target t;
    if (LONG st = Resolve(key, t)) return st;
    std::size_t baseDepth = t.path.size();
    if (!AppendPath(t.path, subKey)) return ERROR_FILE_NOT_FOUND;
    const View v = fresh ? Current(t.hive) : Load(t.hive);
    if (t.handle && !Walk(v->hive->root, t.path, baseDepth)) return ERROR_KEY_DELETED;
    if (!Walk(v->hive->root, t.path)) return ERROR_FILE_NOT_FOUND;
    if ((access & MAXIMUM_ALLOWED) == 0 && (access & kWriteRights) != 0 && !MayWrite(t.hive))
        return Denied(PathOf(t.hive));
    *result = NewHandle(t.hive, std::move(t.path), access);
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyEx(HKEY key, std::string_view subKey, DWORD, REGSAM access, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = 0;
    return Open(key, subKey, access, result);
}

LONG RegOpenKey(HKEY key, std::string_view subKey, HKEY* result) {
    return RegOpenKeyEx(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

LONG RegCreateKeyEx(HKEY key, std::string_view subKey, REGSAM access, HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = 0;
    Target t;
    if (LONG st = Resolve(key, t)) return st;
    std::size_t baseDepth = t.path.size();
    if (!AppendPath(t.path, subKey)) return ERROR_INVALID_PARAMETER;
    {
        const View v = Current(t.hive);
        if (t.handle && !Walk(v->hive->root, t.path, baseDepth)) return ERROR_KEY_DELETED;
        if (Walk(v->hive->root, t.path)) {
            LONG st = Open(key, subKey, access, result, true);
            if (st == ERROR_SUCCESS && disposition) *disposition = REG_OPENED_EXISTING_KEY;
            return st;
        }
    }
    bool created = false;
    LONG st = Modify(t.hive, [&](Key& root, bool& changed) -> LONG {
        if (t.handle && !Walk(root, t.path, baseDepth)) return ERROR_KEY_DELETED;
        EnsurePath(root, t.path, changed);
        created = changed;
        return ERROR_SUCCESS;
    });
    if (st != ERROR_SUCCESS) return st;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(t.hive, std::move(t.path), access);
    return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY key, std::string_view subKey, HKEY* result) {
    return RegCreateKeyEx(key, subKey, KEY_ALL_ACCESS, result, nullptr);
}

LONG RegCloseKey(HKEY key) {
    if (HiveIndex(key) >= 0) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> g(S().m);
    return S().handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, std::string_view valueNameIn, DWORD* type, std::uint8_t* data, DWORD* size) {
    const std::string valueName = NameOf(valueNameIn);
    Target t;
    if (LONG st = Resolve(key, t)) return st;
    if (!Allows(t.access, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const View view = Load(t.hive);
    const Key* k = Walk(view->hive->root, t.path);
    if (!k) return ERROR_KEY_DELETED;
    const Value* v = k->FindValue(valueName);
    if (!v) return ERROR_FILE_NOT_FOUND;
    bool text = (v->type == REG_SZ || v->type == REG_EXPAND_SZ) && !v->raw;
    auto need = static_cast<DWORD>(v->data.size() + (text ? 1 : 0));
    if (type) *type = v->type;
    if (!data) {
        if (size) *size = need;
        return ERROR_SUCCESS;
    }
    if (*size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    if (!v->data.empty()) std::memcpy(data, v->data.data(), v->data.size());
    if (text) data[v->data.size()] = 0;
    *size = need;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, std::string_view valueNameIn, DWORD type, const std::uint8_t* data, DWORD size) {
    if (!data && size > 0) return ERROR_INVALID_PARAMETER;
    if (!ValidName(valueNameIn)) return ERROR_INVALID_PARAMETER;
    Target t;
    if (LONG st = Resolve(key, t)) return st;
    if (!Allows(t.access, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // Data larger than a whole hive may be is refused before it is copied or written.
    if (size > kMaxHiveBytes) return TooLarge(PathOf(t.hive));
    Value v = MakeValue(valueNameIn, type, data, size);
    return Modify(t.hive, [&](Key& root, bool& changed) -> LONG {
        Key* k = Walk(root, t.path);
        if (!k) return ERROR_KEY_DELETED;
        changed = Put(*k, std::move(v));
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY key, std::string_view valueNameIn) {
    const std::string valueName = NameOf(valueNameIn);
    Target t;
    if (LONG st = Resolve(key, t)) return st;
    if (!Allows(t.access, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    {
        // Nothing to delete needs no lock and no write right.
        const View v = Current(t.hive);
        const Key* k = Walk(v->hive->root, t.path);
        if (!k) return ERROR_KEY_DELETED;
        if (!k->FindValue(valueName)) return ERROR_FILE_NOT_FOUND;
    }
    return Modify(t.hive, [&](Key& root, bool& changed) -> LONG {
        Key* k = Walk(root, t.path);
        if (!k) return ERROR_KEY_DELETED;
        changed = Remove(*k, valueName);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

namespace {

LONG DeleteKey(HKEY key, std::string_view subKey, bool tree) {
    Target t;
    if (LONG st = Resolve(key, t)) return st;
    std::size_t baseDepth = t.path.size();
    if (!AppendPath(t.path, subKey)) return ERROR_FILE_NOT_FOUND;
    {
        const View v = Current(t.hive);
        if (t.handle && !Walk(v->hive->root, t.path, baseDepth)) return ERROR_KEY_DELETED;
        const Key* k = Walk(v->hive->root, t.path);
        if (!k) return ERROR_FILE_NOT_FOUND;
        if (!tree && t.path.empty()) return ERROR_ACCESS_DENIED; // a hive itself stays
        if (tree && t.path.size() == baseDepth && k->children.empty() && k->values.empty())
            return ERROR_SUCCESS;
    }
    return Modify(t.hive, [&](Key& root, bool& changed) -> LONG {
        Key* k = Walk(root, t.path);
        if (!k) return ERROR_FILE_NOT_FOUND;
        if (tree && t.path.size() == baseDepth) {
            // RegDeleteTree of the key itself empties it.
            changed = !k->children.empty() || !k->values.empty();
            k->children.clear();
            k->values.clear();
            return ERROR_SUCCESS;
        }
        if (!tree && !k->children.empty()) return ERROR_ACCESS_DENIED;
        Key* parent = Walk(root, t.path, t.path.size() - 1);
        parent->children.erase(detail::Fold(t.path.back()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

} // namespace

LONG RegDeleteKey(HKEY key, std::string_view subKey) { return DeleteKey(key, subKey, false); }

LONG RegDeleteTree(HKEY key, std::string_view subKey) { return DeleteKey(key, subKey, true); }

LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name) {
    Target t;
    if (LONG st = Resolve(key, t)) return st;
    if (!Allows(t.access, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    const View v = Load(t.hive);
    const Key* k = Walk(v->hive->root, t.path);
    if (!k) return ERROR_KEY_DELETED;
    if (index >= k->children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = k->children.begin();
    std::advance(it, index);
    if (name) *name = it->second->name;
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::string* data) {
    Target t;
    if (LONG st = Resolve(key, t)) return st;
    if (!Allows(t.access, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    const View view = Load(t.hive);
    const Key* k = Walk(view->hive->root, t.path);
    if (!k) return ERROR_KEY_DELETED;
    if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = k->values[index];
    if (name) *name = v.name;
    if (type) *type = v.type;
    if (data) *data = DataOf(v);
    return ERROR_SUCCESS;
}

void RegTransaction::SetValue(std::string_view subKey, std::string_view valueName, DWORD type,
                              const std::uint8_t* data, DWORD size) {
    if (status_ != ERROR_SUCCESS) return;
    Change c;
    if ((!data && size > 0) || !ValidName(valueName) || !AppendPath(c.path, subKey)) {
        status_ = ERROR_INVALID_PARAMETER;
        changes_.clear();
        return;
    }
    if (size > kMaxHiveBytes) {
        status_ = ERROR_NOT_ENOUGH_QUOTA;
        changes_.clear();
        return;
    }
    Value v = MakeValue(valueName, type, data, size);
    c.valueName = std::move(v.name);
    c.type = type;
    c.data = std::move(v.data);
    changes_.push_back(std::move(c));
}

void RegTransaction::DeleteValue(std::string_view subKey, std::string_view valueName) {
    if (status_ != ERROR_SUCCESS) return;
    Change c;
    // A name no hive can hold names nothing there is to delete.
    if (!ValidName(valueName) || !AppendPath(c.path, subKey)) return;
    c.valueName = NameOf(valueName);
    changes_.push_back(std::move(c));
}

LONG RegTransaction::Commit() const {
    Target t;
    if (LONG st = Resolve(key_, t)) return st;
    if (status_ == ERROR_NOT_ENOUGH_QUOTA) return TooLarge(PathOf(t.hive));
    if (status_ != ERROR_SUCCESS) return status_;
    if (!Allows(t.access, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (changes_.empty()) return ERROR_SUCCESS;
    return Modify(t.hive, [&](Key& root, bool& changed) -> LONG {
        Key* base = Walk(root, t.path);
        if (!base) return ERROR_KEY_DELETED;
        for (const Change& c : changes_) {
            if (c.data) {
                Value v;
                v.name = c.valueName;
                v.type = c.type;
                v.data = *c.data;
                if (Put(EnsurePath(*base, c.path, changed), std::move(v))) changed = true;
            } else if (Key* k = Walk(*base, c.path)) {
                if (Remove(*k, c.valueName)) changed = true;
            }
        }
        return ERROR_SUCCESS;
    });
}

std::string HiveFilePath(HKEY hive) {
    int h = HiveIndex(hive);
    return h < 0 ? std::string() : PathOf(h);
}

bool HiveWritable(HKEY hive) {
    int h = HiveIndex(hive);
    return h >= 0 && MayWrite(h);
}

} // namespace platform::registry

/*
 * Reads and writes INI-style settings files by working on byte offsets. Parse turns a file's bytes
 * into its text plus one Line record per line, giving where each section name, key and value lies.
 * Lookups find the first matching section and key through those records. Edited builds new text by
 * splicing the old text at those offsets, so every other byte is kept. Readers use Current, which
 * caches parsed files by name as long as their stamp is unchanged, and Load, which keeps one
 * version per file for a thread's settings snapshot. Writers check every entry, take the per-path
 * mutex and the lock file, read and parse the file again, apply each entry on a fresh parse,
 * replace the file durably, and then drop the cache entries for both names.
 */
#include "platform/profile/Profile.h"

#include "platform/base/Codepage.h"
#include "platform/base/Error.h"
#include "platform/registry/DurableFile.h"
#include "platform/registry/RegFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>


namespace platform::profile {
namespace {

namespace files = ::platform::detail;
namespace err = ::platform::err;

// Larger files are read this far and never rewritten.
constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

// Only Ansi text is converted between the file and memory; Utf8 and Utf16 text is used as it is.
enum class Encoding { Ansi, Utf8, Utf16 };

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Trim narrows the view without copying, so data() still points into the parsed text; ParseLines
// turns those pointers into offsets.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Offsets index Parsed::text. The name and value fields are set only for Section and Entry lines.
struct Line {
    enum Kind { Other, Section, Entry };
    Kind kind = Other;
    std::size_t begin = 0, end = 0; // content, without its line ending
    std::size_t next = 0;           // after the line ending
    std::size_t nameBegin = 0, nameEnd = 0;
    // The value excludes one pair of surrounding quotes, so `k = "a b"` gives the value a b.
    std::size_t valueBegin = 0, valueEnd = 0;
};

struct Parsed {
    std::string text; // the file's bytes; for UTF-16 files their UTF-8 form
    Encoding encoding = Encoding::Ansi;
    std::vector<Line> lines;
    std::string eol = "\r\n";
    // False for UTF-16 or truncated input; writers refuse a Parsed that is not complete.
    bool complete = true;
    std::string problem;

    // These views point into text and are valid only while this Parsed lives.
    std::string_view Name(const Line& l) const { return std::string_view(text).substr(l.nameBegin, l.nameEnd - l.nameBegin); }
    std::string_view RawValue(const Line& l) const { return std::string_view(text).substr(l.valueBegin, l.valueEnd - l.valueBegin); }
    std::string ToMemory(std::string_view s) const { return encoding == Encoding::Ansi ? AnsiToUtf8(s) : std::string(s); }
    std::string ToFile(std::string_view s) const { return encoding == Encoding::Ansi ? Utf8ToAnsi(s) : std::string(s); }
};

// start skips a UTF-8 byte-order mark, so the first Line begins after it and splices never touch
// those bytes.
void ParseLines(Parsed& p, std::size_t start) {
    const std::string& t = p.text;
    std::size_t firstNl = t.find('\n', start);
    // Only the first newline decides the ending for new lines; a file with no newline keeps the
    // CRLF default.
    if (firstNl != std::string::npos) p.eol = (firstNl > start && t[firstNl - 1] == '\r') ? "\r\n" : "\n";
    std::size_t i = start;
    while (i < t.size()) {
        Line l;
        l.begin = i;
        std::size_t nl = t.find('\n', i);
        if (nl == std::string::npos) {
            l.end = l.next = t.size();
        } else {
            // A '\r' just before '\n' belongs to the line ending, not the content: for "a=1\r\n"
            // at 0, nl=4, end=3 and next=5.
            l.end = (nl > i && t[nl - 1] == '\r') ? nl - 1 : nl;
            l.next = nl + 1;
        }
        std::string_view content = std::string_view(t).substr(l.begin, l.end - l.begin);
        std::string_view trimmed = Trim(content);
        // off is the position in text where the trimmed content starts.
        std::size_t off = l.begin + static_cast<std::size_t>(trimmed.data() - content.data());
        if (!trimmed.empty() && trimmed.front() == '[') {
            // Text after ']' is ignored, so "[ Main ] x" names Main; a line with '[' but no ']'
            // stays Other.
            std::size_t close = trimmed.find(']');
            if (close != std::string_view::npos) {
                std::string_view name = Trim(trimmed.substr(1, close - 1));
                l.kind = Line::Section;
                l.nameBegin = off + static_cast<std::size_t>(name.data() - trimmed.data());
                l.nameEnd = l.nameBegin + name.size();
            }
        } else if (!trimmed.empty() && trimmed.front() != ';') {
            // The first '=' splits the line, so a value may itself contain '='.
            std::size_t eq = trimmed.find('=');
            if (eq != std::string_view::npos) {
                std::string_view key = Trim(trimmed.substr(0, eq));
                std::string_view value = Trim(trimmed.substr(eq + 1));
                // Quotes are removed only when they are at both ends; a lone '"' stays in the
                // value.
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                // A line such as "=x" has an empty key and stays Other.
                if (!key.empty()) {
                    l.kind = Line::Entry;
                    l.nameBegin = off + static_cast<std::size_t>(key.data() - trimmed.data());
                    l.nameEnd = l.nameBegin + key.size();
                    l.valueBegin = off + static_cast<std::size_t>(value.data() - trimmed.data());
                    l.valueEnd = l.valueBegin + value.size();
                }
            }
        }
        p.lines.push_back(l);
        i = l.next;
    }
}

// Never throws for any bytes.
std::unique_ptr<Parsed> Parse(std::string bytes, bool truncated) {
    auto p = std::make_unique<Parsed>();
    std::size_t start = 0;
    // FF FE marks UTF-16LE. The mark is dropped before the rest is converted to UTF-8, so parsing
    // starts at 0. The file is marked incomplete, so it can be read but never rewritten.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        p->encoding = Encoding::Utf16;
        p->complete = false;
        p->problem = "it is UTF-16 text";
        registry::detail::FromUtf16(std::string_view(bytes).substr(2), p->text);
    } else {
        if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            p->encoding = Encoding::Utf8;
            start = 3;
        }
        p->text = std::move(bytes);
    }
    // Truncation replaces any earlier problem text.
    if (truncated) {
        p->complete = false;
        p->problem = "it is too large to be a settings file";
    }
    ParseLines(*p, start);
    return p;
}

bool SameName(std::string_view a, std::string_view b) { return registry::detail::SameName(a, b); }

// Index of the first section of that name, or npos.
std::size_t FindSection(const Parsed& p, std::string_view fileName) {
    for (std::size_t i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].kind == Line::Section && SameName(p.Name(p.lines[i]), fileName)) return i;
    return std::string::npos;
}

// One past the section's last line.
std::size_t SectionEnd(const Parsed& p, std::size_t header) {
    // Returns lines.size() for the last section.
    std::size_t i = header + 1;
    while (i < p.lines.size() && p.lines[i].kind != Line::Section) ++i;
    return i;
}

std::size_t FindKey(const Parsed& p, std::size_t header, std::string_view fileKey) {
    // Only the entries between this header and the next section are searched, so the same key in a
    // later duplicate section is never found.
    for (std::size_t i = header + 1, e = SectionEnd(p, header); i < e; ++i)
        if (p.lines[i].kind == Line::Entry && SameName(p.Name(p.lines[i]), fileKey)) return i;
    return std::string::npos;
}

struct CacheEntry {
    files::FileStamp stamp;
    // A stamp too close to now cannot show a later change made within the same time step, so a
    // racy entry is read again on every call.
    bool racy = false;
    std::shared_ptr<const Parsed> parsed; // null: no such file, or it cannot be read
    std::string problem;                  // why it cannot be read
};

// Guards the cache only: never held across a file's open, read, lock or write.
std::mutex& Mutex() {
    // Leaked on purpose so that it outlives static destruction, like the cache.
    static std::mutex* m = new std::mutex;
    return *m;
}

// Taken by the writers of one file only, before its lock.
std::timed_mutex& Writers(const std::string& path) {
    // Entries are never removed, so each path keeps the same mutex for the life of the process.
    // The cache mutex is held only while looking one up.
    static auto* m = new std::map<std::string, std::unique_ptr<std::timed_mutex>>;
    std::lock_guard lock(Mutex());
    auto& w = (*m)[path];
    if (!w) w = std::make_unique<std::timed_mutex>();
    return *w;
}

// Never destroyed: settings may be read and written from destructors at exit.
std::map<std::string, CacheEntry>& Cache() {
    static auto* c = new std::map<std::string, CacheEntry>;
    return *c;
}

// The file as it is now.
CacheEntry Current(const std::string& fileName) {
    // The file is stamped before the cache check; a hit needs an equal stamp and an entry that is
    // not racy.
    const files::FileStamp now = files::StampOf(fileName);
    {
        std::lock_guard<std::mutex> g(Mutex());
        auto it = Cache().find(fileName);
        if (it != Cache().end() && !it->second.racy && it->second.stamp == now) return it->second;
    }
    CacheEntry e;
    e.stamp = now;
    if (now.exists) {
        // Reading happens outside the mutex, as its comment requires.
        files::ReadResult r = files::ReadCapped(fileName, kMaxBytes);
        if (r.error == 0) {
            // The stamp from the opened descriptor replaces the earlier one, so the cache
            // describes exactly the bytes that were parsed.
            e.stamp = r.stamp;
            e.racy = files::TooNewToTrust(r.stamp);
            e.parsed = Parse(std::move(r.bytes), r.truncated);
            if (!e.parsed->complete) e.problem = e.parsed->problem;
        } else if (r.error != ENOENT) {
            e.problem = files::ReadFailure(r);
        }
    }
    std::lock_guard<std::mutex> g(Mutex());
    auto& cache = Cache();
    // The cache is bounded by clearing all of it when a 17th distinct name arrives; refreshing a
    // name already cached never clears it.
    if (cache.size() >= 16 && cache.find(fileName) == cache.end()) cache.clear();
    cache[fileName] = e;
    return e;
}

// The file for a reader, or null when it does not exist or cannot be read: under a settings
// snapshot, the version this thread read first.
std::shared_ptr<const Parsed> Load(const std::string& fileName) {
    if (!files::SnapshotActive()) return Current(fileName).parsed;
    // The "ini:" prefix keeps these pins apart from other kinds of pinned data.
    const std::string key = "ini:" + fileName;
    if (const auto* kept = files::Pinned(key)) return std::static_pointer_cast<const Parsed>(*kept);
    CacheEntry e = Current(fileName);
    // A null result is pinned too, so later reads in the same snapshot also see the file as
    // missing.
    files::Pin(key, e.parsed, fileName, e.problem);
    return e.parsed;
}

void Forget(const std::string& fileName) {
    std::lock_guard<std::mutex> g(Mutex());
    Cache().erase(fileName);
}

bool Lookup(std::string_view section, std::string_view key, const std::string& fileName, std::string& out) {
    const std::shared_ptr<const Parsed> p = Load(fileName);
    if (!p) return false;
    // Names are trimmed and converted to the file's encoding before they are compared; the value
    // is converted back to UTF-8.
    std::size_t h = FindSection(*p, p->ToFile(Trim(section)));
    if (h == std::string::npos) return false;
    std::size_t k = FindKey(*p, h, p->ToFile(Trim(key)));
    if (k == std::string::npos) return false;
    out = p->ToMemory(p->RawValue(p->lines[k]));
    return true;
}

bool HasAny(std::string_view s, std::string_view chars) { return s.find_first_of(chars) != std::string_view::npos; }

const std::string_view kBreaks("\r\n\0", 3);

} // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, const std::string& fileName) {
    std::string out;
    if (Lookup(section, key, fileName, out)) return out;
    while (!defaultValue.empty() && defaultValue.back() == ' ') defaultValue.remove_suffix(1);
    return std::string(defaultValue);
}

// For example, "-12abc" gives n=12 and then 0u-12 = 4294967284, which casts to -12; "4294967297"
// wraps to 1; a sign with no digits gives 0.
std::int32_t GetPrivateProfileInt(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue, const std::string& fileName) {
    std::string text;
    if (!Lookup(section, key, fileName, text)) return defaultValue;
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) n = 0u - n;
    return static_cast<std::int32_t>(n);
}

namespace {

// Names and values that the file's line structure cannot hold would corrupt other lines.
bool Writable(const ProfileEntry& e) {
    std::string_view sec = Trim(e.section);
    if (sec.empty() || HasAny(sec, kBreaks) || HasAny(sec, "]")) return false;
    if (!e.key) return true;
    std::string_view k = Trim(*e.key);
    if (k.empty() || HasAny(k, kBreaks) || HasAny(k, "=") || k.front() == '[' || k.front() == ';') return false;
    return !e.value || !HasAny(*e.value, kBreaks);
}

// The file's text after one change; the text itself when there is nothing to change.
std::string Edited(const Parsed& p, const ProfileEntry& entry) {
    const std::string& t = p.text;
    const std::string fileSec = p.ToFile(Trim(entry.section));
    const std::size_t h = FindSection(p, fileSec);
    // Removing a section removes its header and every line up to the next header, including
    // comments and blank lines.
    if (!entry.key) {
        if (h == std::string::npos) return t;
        std::size_t end = SectionEnd(p, h);
        std::size_t from = p.lines[h].begin;
        std::size_t to = end < p.lines.size() ? p.lines[end].begin : t.size();
        return t.substr(0, from) + t.substr(to);
    }
    const std::string fileKey = p.ToFile(Trim(*entry.key));
    std::size_t e = h == std::string::npos ? std::string::npos : FindKey(p, h, fileKey);
    if (!entry.value) {
        if (e == std::string::npos) return t;
        // The whole line is removed, together with its line ending.
        return t.substr(0, p.lines[e].begin) + t.substr(p.lines[e].next);
    }
    const std::string fileValue = p.ToFile(*entry.value);
    if (e != std::string::npos) {
        // The key keeps its spelling and indentation; only its value changes.
        const Line& l = p.lines[e];
        // The line is rebuilt from its start through the key, keeping the key's spelling and
        // indentation. Whatever followed the old value's start, such as quotes or trailing blanks,
        // is dropped, and the old line ending is kept: "  Key = \"old\"\r\n" becomes "
        // Key=new\r\n".
        std::string line = t.substr(l.begin, l.nameEnd - l.begin) + "=" + fileValue;
        return t.substr(0, l.begin) + line + t.substr(l.end);
    }
    if (h != std::string::npos) {
        // With no entries in the section, last stays at the header and the new key goes right
        // after it, before any comments.
        std::size_t last = h;
        for (std::size_t i = h + 1, end = SectionEnd(p, h); i < end; ++i)
            if (p.lines[i].kind == Line::Entry) last = i;
        const Line& l = p.lines[last];
        // next == end only for a last line with no ending; one is added so the new entry starts on
        // its own line.
        std::string ins = (l.next == l.end ? p.eol : std::string()) + fileKey + "=" + fileValue + p.eol;
        return t.substr(0, l.next) + ins + t.substr(l.next);
    }
    std::string out = t;
    // The same check applies before a new section is appended at the end.
    if (!p.lines.empty() && p.lines.back().next == p.lines.back().end) out += p.eol;
    out += "[" + fileSec + "]" + p.eol + fileKey + "=" + fileValue + p.eol;
    return out;
}

// A refused write: false, with the reason kept for callers that only see the false.
bool Refuse(int number, std::string why) {
    platform::NoteRefusal(number, std::move(why));
    return false;
}

// A file that cannot be read completely is never rewritten: what it holds would be lost.
bool Damaged(const std::string& path, const files::FileStamp& stamp, const std::string& problem) {
    // The key includes the inode and mtime, so each damaged version of a file is warned about
    // once.
    files::WarnOnce("ini:" + path + ":" + std::to_string(stamp.ino) + ":" + std::to_string(stamp.mtimeNs),
                    "profile: " + path + " cannot be rewritten safely (" + problem +
                        "); leaving it as it is, so nothing stored there is lost");
    return Refuse(err::PathFileAccess, files::DamagedRefusal(path, problem));
}

} // namespace

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, const std::string& fileName) {
    return WritePrivateProfileStrings({{section, key, value}}, fileName);
}

bool WritePrivateProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& fileName) {
    // One unwritable entry refuses the whole batch before the file is touched.
    for (const ProfileEntry& e : entries)
        if (!Writable(e))
            return Refuse(err::PathFileAccess, "A name or value holds what a line of the settings file " + fileName +
                                                " cannot. It has not been changed.");
    // An empty name fails without noting any reason.
    if (fileName.empty()) return false;

    // Links are followed so that the final rename replaces the target file rather than the link
    // itself.
    const std::string path = files::FollowLinks(fileName);
    const std::string folder = files::FolderOf(path);
    std::size_t adding = 0;
    // Together the new values must not exceed the cap; otherwise the result could never be
    // written.
    for (const ProfileEntry& e : entries) adding += e.value ? e.value->size() : 0;
    // What can never fit is refused before anything is read or copied.
    if (adding > kMaxBytes) return Refuse(err::PathFileAccess, files::TooLargeRefusal(fileName, kMaxBytes));
    if (files::FileStamp st = files::StampOf(path); st.exists && !S_ISREG(st.mode))
        return Damaged(fileName, st, "it is not a regular file");
    files::FileStamp dir = files::StampOf(folder);
    // The folder must already exist and allow the temporary file and the rename.
    if (!dir.exists || !files::MayReplace(path)) return Refuse(err::PermissionDenied, files::DeniedRefusal(fileName));
    files::FileLock lock;
    // The per-path mutex orders this process's threads first; flock on the lock file then orders
    // processes.
    if (int e = lock.Acquire(folder + "/." + files::BaseName(path) + ".lock", Writers(path))) {
        if (e == ETIMEDOUT) return Refuse(err::PermissionDenied, files::BusyRefusal(fileName));
        return Refuse(err::PathFileAccess, files::FailedRefusal(fileName, "locked", e));
    }
    files::RemoveLeftTemporaries(path);

    // A fresh read under the lock, bypassing the cache, keeps any changes other writers made after
    // an earlier read. ENOENT yields no bytes, which parse as a new, empty file.
    files::ReadResult r = files::ReadCapped(path, kMaxBytes);
    if (r.error != 0 && r.error != ENOENT) return Damaged(fileName, r.stamp, files::ReadFailure(r));
    std::unique_ptr<Parsed> p = Parse(std::move(r.bytes), r.truncated);
    if (!p->complete) return Damaged(fileName, r.stamp, p->problem);
    const std::string before = p->text;
    for (const ProfileEntry& e : entries) {
        std::string out = Edited(*p, e);
        // Each entry is applied to a fresh parse, so later entries see the offsets of the already
        // edited text.
        if (out != p->text) p = Parse(std::move(out), false);
    }
    // When nothing changed, for example when a missing key is removed, the call succeeds and
    // nothing is written.
    if (p->text == before) return true;
    if (p->text.size() > kMaxBytes) return Refuse(err::PathFileAccess, files::TooLargeRefusal(fileName, kMaxBytes));
    // 0666 applies only to a new file, under the umask; ReplaceDurably gives an existing file's
    // mode to its replacement.
    if (int e = files::ReplaceDurably(path, files::TemporaryNameFor(path), p->text, 0666))
        return Refuse(err::PathFileAccess, files::FailedRefusal(fileName, "written", e));
    // Readers may have cached the file under either the given name or the resolved path, so both
    // are dropped.
    Forget(fileName);
    Forget(path);
    return true;
}

} // namespace platform::profile

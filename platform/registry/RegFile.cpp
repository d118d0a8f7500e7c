/*
 * Reads and writes the registry's text form for one hive. ParseRegText strips a byte-order mark
 * (decoding UTF-16LE when it finds one), and a Parser then walks the lines: it checks the header,
 * selects or removes keys from section lines, decodes quoted, dword and hex data, and stores
 * values through SetValue into a Key tree rooted at `rootName`. Parsing never stops at a problem:
 * Hive::Damage records the first one and later lines are still read. WriteRegText turns the tree
 * back into 5.00-format text with CRLF line ends and hex data wrapped at 80 columns. Names match
 * case-insensitively by ASCII folding only.
 */
#include "platform/registry/RegFile.h"

#include "platform/base/Codepage.h"
#include "platform/registry/Registry.h"

#include <cstdio>
#include <unordered_map>

namespace platform::registry::detail {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

// Folds ASCII A-Z only; every other byte, including the bytes of non-ASCII UTF-8 letters, is left
// as is, so "É" and "é" stay different names.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// '\n' is not blank because lines are already split on it; '\r' is, so a stray carriage return
// inside a line trims away.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one UTF-8 character; U+FFFD and one byte for a malformed sequence.
char32_t NextUtf8(std::string_view s, std::size_t& i) {
    // Lead-byte classes: 0xxxxxxx is 1 byte, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a continuation
    // byte or 0xF8 and above gives 0 and becomes U+FFFD.
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 1) {
        ++i;
        return b;
    }
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // 0x7F >> len keeps the lead byte's payload bits, e.g. 0x1F for a two-byte sequence.
    char32_t cp = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            // Only one byte is consumed, so the byte that broke the sequence is read again as a
            // possible lead.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below kMin[2] = 0x80), values above U+10FFFF and
    // surrogate code points.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

// Escapes only backslash and quote; line breaks are not escaped, which is why WriteValue sends
// text holding CR or LF to the hex form.
void AppendQuoted(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char c : s) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// A quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(std::string_view s, std::size_t& pos, std::string& out) {
    // Returns false when the text ends before a closing quote; `out` then holds what was read.
    // "a\\b" gives a\b, while "C:\dir" keeps its backslash because \d is no escape.
    ++pos;
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') return true;
        if (c == '\\' && pos < s.size()) {
            char n = s[pos];
            if (n == '\\' || n == '"') {
                out.push_back(n);
                ++pos;
                continue;
            }
            // A lone backslash, as hand-written files have it, stands for itself.
        }
        out.push_back(c);
    }
    return false;
}

// Tokens of one or two hex digits between commas, blanks allowed: "0a, ff," gives two bytes and a
// trailing comma is accepted, but "0a,,ff" or a leading comma fails. Empty input succeeds with no
// bytes; bytes appended before a failure stay in `out`.
bool ParseHexList(std::string_view s, std::string& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t comma = s.find(',', i);
        std::string_view tok = Trim(s.substr(i, comma == std::string_view::npos ? s.npos : comma - i));
        if (tok.empty()) {
            if (comma == std::string_view::npos) break; // trailing comma
            return false;
        }
        if (tok.size() > 2) return false;
        int v = 0;
        for (char c : tok) {
            int d = HexDigit(c);
            if (d < 0) return false;
            v = v * 16 + d;
        }
        out.push_back(static_cast<char>(v));
        if (comma == std::string_view::npos) break;
        i = comma + 1;
    }
    return true;
}

bool IsTextType(std::uint32_t t) { return t == REG_SZ || t == REG_EXPAND_SZ; }

// Text data of a hex(1)/hex(2) value: UTF-16LE (ANSI in REGEDIT4 files) with an optional
// terminating NUL. Anything else stays raw.
void DecodeTextData(Value& v, bool ansi) {
    // The string is cleared after the move because a moved-from string's contents are unspecified.
    std::string bytes = std::move(v.data);
    v.data.clear();
    v.raw = false;
    // REGEDIT4 text: one trailing NUL is dropped, and bytes with no other NUL are taken as ANSI.
    if (ansi) {
        std::string_view b = bytes;
        if (!b.empty() && b.back() == '\0') b.remove_suffix(1);
        if (b.find('\0') == std::string_view::npos) {
            v.data = AnsiToUtf8(b);
            return;
        }
        // Not ANSI text: judged as a 5.00 file would be, so a rewrite reads back the same.
    }
    // UTF-16 path: an odd length stays raw. One terminating zero unit is dropped, and an embedded
    // zero unit or a lone surrogate keeps the bytes raw; 41 00 42 00 00 00 becomes "AB".
    if (bytes.size() % 2 == 0) {
        std::string_view b = bytes;
        if (b.size() >= 2 && b[b.size() - 1] == '\0' && b[b.size() - 2] == '\0') b.remove_suffix(2);
        bool nul = false;
        for (std::size_t i = 0; i + 1 < b.size(); i += 2)
            if (b[i] == '\0' && b[i + 1] == '\0') nul = true;
        std::string text;
        if (!nul && FromUtf16(b, text)) {
            v.data = std::move(text);
            return;
        }
    }
    // Raw data keeps its text type, so WriteValue writes the same bytes back as hex(N).
    v.data = std::move(bytes);
    v.raw = true;
}

void RemoveValue(Key& key, std::string_view name) {
    // Removes only the first value whose name matches case-insensitively.
    for (auto it = key.values.begin(); it != key.values.end(); ++it)
        if (SameName(it->name, name)) {
            key.values.erase(it);
            return;
        }
}

std::vector<std::string_view> SplitPath(std::string_view p, bool& emptyPart) {
    std::vector<std::string_view> parts;
    emptyPart = false;
    std::size_t i = 0;
    for (;;) {
        std::size_t j = p.find('\\', i);
        std::string_view part = p.substr(i, j == std::string_view::npos ? p.npos : j - i);
        if (part.empty()) emptyPart = true;
        else parts.push_back(part);
        if (j == std::string_view::npos) break;
        i = j + 1;
    }
    return parts;
}

// current_ is the key that value lines go to; skipping_ silences values under another hive's key;
// index_ maps each key to folded name → position for SetValue.
class Parser {
public:
    Parser(std::string_view rootName, Hive& hive) : rootName_(rootName), hive_(hive) {}

    void Run(std::string_view text) {
        // Every writer ends its last line; one that does not end may have been cut.
        lastLineOpen_ = !text.empty() && text.back() != '\n';
        // Each line loses one trailing '\r'. Text ending in '\n' yields no empty last line,
        // because the loop stops when i reaches the size.
        std::vector<std::string_view> lines;
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t nl = text.find('\n', i);
            if (nl == std::string_view::npos) nl = text.size();
            std::string_view line = text.substr(i, nl - i);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.push_back(line);
            i = nl + 1;
        }
        // The header check applies to the first nonblank line, even a comment. A file without a
        // header is marked damaged, but that line is still parsed, so its keys are kept.
        bool seenHeader = false;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            std::string decoded;
            std::string_view line = Clean(lines[n], decoded);
            std::string_view t = Trim(line);
            if (t.empty()) continue;
            if (!seenHeader) {
                seenHeader = true;
                if (t == kHeader) continue;
                if (t == kHeader4) {
                    ansi_ = true;
                    continue;
                }
                hive_.Damage("it does not start with \"" + std::string(kHeader) + "\"");
            }
            if (t.front() == ';') continue;
            if (t.front() == '[') {
                Section(t);
                continue;
            }
            if (t.front() == '"' || t.front() == '@') {
                ValueLine(t, lines, n);
                continue;
            }
            // n counts continuation lines too, since ValueLine advances it past them, so the
            // number matches the file's own lines.
            hive_.Damage("line " + std::to_string(n + 1) + " is not a key or a value");
        }
    }

    // Set by a REGEDIT4 header. It affects the cleaning of every later line and the decoding of
    // text data; the header line itself was cleaned before it was set.
    bool ansi_ = false;

private:
    // Used only to refuse a short dword on an unterminated last line.
    bool lastLineOpen_ = false;

    // The line as UTF-8; unreadable lines are marked.
    std::string_view Clean(std::string_view line, std::string& buffer) {
        // NULs become spaces so the line can still be trimmed and parsed.
        if (line.find('\0') != std::string_view::npos) {
            hive_.Damage("it holds binary data");
            buffer.assign(line);
            for (char& c : buffer)
                if (c == '\0') c = ' ';
            line = buffer;
        }
        // A 5.00 file's line that is not valid UTF-8 is marked as damage, then decoded as ANSI so
        // its text is still kept.
        if (ansi_ || !IsValidUtf8(line)) {
            if (!ansi_) hive_.Damage("it is not UTF-8 text");
            buffer = AnsiToUtf8(std::string(line));
            return buffer;
        }
        return line;
    }

    void Section(std::string_view t) {
        // Reset first so that after any early return the following values have no key and are
        // reported, or silently dropped when skipping_.
        current_ = nullptr;
        skipping_ = false;
        std::size_t close = t.rfind(']');
        // With text after the last ']' the line is damage, but the path up to that bracket is
        // still used; without any ']' the key is dropped.
        if (close == std::string_view::npos || close != t.size() - 1) {
            hive_.Damage("a key line is cut short");
            if (close == std::string_view::npos) return;
        }
        std::string_view path = t.substr(1, close - 1);
        // "[-path]" removes that key with everything under it.
        bool remove = !path.empty() && path.front() == '-';
        if (remove) path.remove_prefix(1);
        bool emptyPart = false;
        auto parts = SplitPath(path, emptyPart);
        if (emptyPart) hive_.Damage("a key has an empty name");
        if (parts.empty() || !SameName(parts[0], rootName_)) {
            hive_.Damage("it holds keys of another hive");
            skipping_ = true;
            return;
        }
        Key* k = &hive_.root;
        if (remove) {
            // Child never creates, so a missing ancestor means nothing is removed; "[-root]" alone
            // (one part) removes nothing.
            for (std::size_t i = 1; i + 1 < parts.size() && k; ++i) k = k->Child(parts[i]);
            if (k && parts.size() > 1) k->children.erase(Fold(parts.back()));
            // Cached pointers may name deleted keys, and a new key could reuse their address.
            index_.clear(); // keys may have gone with it
            return;
        }
        // Ensure creates missing keys along the path, so a file need not list parent keys.
        for (std::size_t i = 1; i < parts.size(); ++i) k = &k->Ensure(parts[i]);
        current_ = k;
    }

    void ValueLine(std::string_view t, const std::vector<std::string_view>& lines, std::size_t& n) {
        Value v;
        std::size_t pos = 0;
        // '@' is the default value, whose name stays empty.
        if (t.front() == '@') {
            pos = 1;
        } else if (!ReadQuoted(t, pos, v.name)) {
            hive_.Damage("a value name is cut short");
            return;
        }
        while (pos < t.size() && IsBlank(t[pos])) ++pos;
        if (pos >= t.size() || t[pos] != '=') {
            hive_.Damage("a value line has no \"=\"");
            return;
        }
        std::string_view data = Trim(t.substr(pos + 1));
        std::string joined;
        // Continuation lines are cleaned, trimmed and appended, and n moves past them so the main
        // loop skips them: "hex:01,02,\" then "  03" gives "01,02,03". At the end of the file the
        // joined part is parsed anyway.
        if (data.substr(0, 3) == "hex" && !data.empty() && data.back() == '\\') {
            // Long hex data continues on the following lines.
            joined.assign(data);
            while (!joined.empty() && joined.back() == '\\') {
                joined.pop_back();
                if (n + 1 >= lines.size()) {
                    hive_.Damage("hex data is cut short");
                    break;
                }
                std::string buffer;
                joined.append(Trim(Clean(lines[++n], buffer)));
            }
            data = joined;
        }
        // Checked only after joining, so continuation lines are consumed even when the value is
        // dropped.
        if (!current_) {
            if (!skipping_) hive_.Damage("a value lies outside any key");
            return;
        }
        if (data == "-") {
            RemoveValue(*current_, v.name);
            // Erasing shifts positions, so this key's index is rebuilt on its next SetValue.
            index_.erase(current_);
            return;
        }
        if (!data.empty() && data.front() == '"') {
            std::size_t p = 0;
            // The quoted text must be the whole data; anything after the closing quote is damage.
            if (!ReadQuoted(data, p, v.data) || !Trim(data.substr(p)).empty()) {
                hive_.Damage("a text value is cut short");
                return;
            }
            v.type = REG_SZ;
            SetValue(*current_, std::move(v));
            return;
        }
        if (data.substr(0, 6) == "dword:") {
            std::string_view digits = Trim(data.substr(6));
            if (digits.empty() || digits.size() > 8) {
                hive_.Damage("a dword value is malformed");
                return;
            }
            // A shorter number on a last line without '\n' may have been cut mid-number, so it is
            // refused rather than stored smaller.
            if (digits.size() < 8 && lastLineOpen_ && n + 1 == lines.size()) {
                hive_.Damage("a dword value is cut short");
                return;
            }
            std::uint32_t x = 0;
            for (char c : digits) {
                int d = HexDigit(c);
                if (d < 0) {
                    hive_.Damage("a dword value is malformed");
                    return;
                }
                x = x * 16 + static_cast<std::uint32_t>(d);
            }
            v.type = REG_DWORD;
            // Stored little-endian: "dword:0000002a" becomes 2a 00 00 00.
            for (int k = 0; k < 4; ++k) v.data.push_back(static_cast<char>((x >> (8 * k)) & 0xFF));
            SetValue(*current_, std::move(v));
            return;
        }
        if (data.substr(0, 3) == "hex") {
            std::string_view rest = data.substr(3);
            v.type = REG_BINARY;
            // "hex(N):" gives type N read in hex, so hex(7) stores type 7; without ')' num is
            // empty and refused.
            if (!rest.empty() && rest.front() == '(') {
                std::size_t close = rest.find(')');
                std::string_view num = close == std::string_view::npos ? std::string_view{} : rest.substr(1, close - 1);
                if (num.empty() || num.size() > 8) {
                    hive_.Damage("a hex value type is malformed");
                    return;
                }
                std::uint32_t x = 0;
                for (char c : num) {
                    int d = HexDigit(c);
                    if (d < 0) {
                        hive_.Damage("a hex value type is malformed");
                        return;
                    }
                    x = x * 16 + static_cast<std::uint32_t>(d);
                }
                v.type = x;
                rest = rest.substr(close + 1);
            }
            if (rest.empty() || rest.front() != ':' || !ParseHexList(rest.substr(1), v.data)) {
                hive_.Damage("hex data is malformed");
                return;
            }
            // Text types are turned into UTF-8 here, or marked raw when they cannot be.
            if (IsTextType(v.type)) DecodeTextData(v, ansi_);
            SetValue(*current_, std::move(v));
            return;
        }
        hive_.Damage("a value has data of unknown form");
    }

    // A later line for the same value replaces it, keeping the first spelling of its name.
    // Values are found through an index per key, so a key of thousands of values reads in
    // linear time.
    void SetValue(Key& key, Value v) {
        // A key's index is built on its first SetValue from the values it already holds, e.g. ones
        // set under an earlier section naming the same key.
        auto [slot, fresh] = index_.try_emplace(&key);
        auto& byName = slot->second;
        if (fresh)
            for (std::size_t i = 0; i < key.values.size(); ++i) byName.emplace(Fold(key.values[i].name), i);
        // A new name is indexed at the current size, which is where push_back puts it.
        auto [it, added] = byName.try_emplace(Fold(v.name), key.values.size());
        if (added) {
            key.values.push_back(std::move(v));
            return;
        }
        // A repeated name replaces the data in place, keeping the first value's position and
        // spelling.
        Value& old = key.values[it->second];
        std::string name = std::move(old.name);
        old = std::move(v);
        old.name = std::move(name);
    }

    std::string_view rootName_;
    Hive& hive_;
    Key* current_ = nullptr;
    bool skipping_ = false;
    std::unordered_map<const Key*, std::unordered_map<std::string, std::size_t>> index_;
};

// Bytes go out as lowercase digit pairs with commas between them. Before a piece would pass 80
// columns, counting the backslash, the line ends with "\" and CRLF and continues after two spaces.
// Empty bytes write the head alone.
void AppendHex(std::string& out, std::string line, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%02x", static_cast<unsigned char>(bytes[i]));
        std::size_t len = (i + 1 < bytes.size()) ? 3 : 2;
        if (line.size() + len + 1 > 80) {
            out += line;
            out += "\\\r\n";
            line = "  ";
        }
        line.append(piece, 2);
        if (len == 3) line.push_back(',');
    }
    out += line;
    out += "\r\n";
}

void WriteValue(std::string& out, const Value& v) {
    std::string head;
    if (v.name.empty()) head = "@";
    else AppendQuoted(head, v.name);
    head.push_back('=');
    char type[24];
    // Single-line REG_SZ is written quoted; text with CR or LF, or raw data, goes to hex form.
    if (v.type == REG_SZ && !v.raw && v.data.find_first_of("\r\n") == std::string::npos) {
        out += head;
        AppendQuoted(out, v.data);
        out += "\r\n";
    } else if (IsTextType(v.type) && !v.raw) {
        std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(v.type));
        // UTF-16LE plus one zero unit, which DecodeTextData strips on reading; REG_EXPAND_SZ is
        // therefore always written as hex(2).
        AppendHex(out, head + type, ToUtf16(v.data) + std::string(2, '\0'));
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        std::uint32_t x = 0;
        for (int k = 3; k >= 0; --k) x = (x << 8) | static_cast<unsigned char>(v.data[static_cast<std::size_t>(k)]);
        std::snprintf(type, sizeof type, "dword:%08x", static_cast<unsigned>(x));
        out += head + type + "\r\n";
    } else if (v.type == REG_BINARY) {
        AppendHex(out, head + "hex:", v.data);
    } else {
        std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(v.type));
        AppendHex(out, head + type, v.data);
    }
}

void WriteKey(std::string& out, const Key& key, const std::string& path, bool isRoot) {
    // The root's section line appears only when it has values; every other key is written even
    // when empty, so empty keys survive a rewrite.
    if (!isRoot || !key.values.empty()) {
        out += "[" + path + "]\r\n";
        for (const Value& v : key.values) WriteValue(out, v);
        out += "\r\n";
    }
    for (const auto& [folded, child] : key.children) WriteKey(out, *child, path + "\\" + child->name, false);
}

} // namespace

// The lowercase form keys the children maps and the value index.
std::string Fold(std::string_view name) {
    std::string s(name);
    for (char& c : s) c = Lower(c);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

Value* Key::FindValue(std::string_view n) {
    for (Value& v : values)
        if (SameName(v.name, n)) return &v;
    return nullptr;
}

const Value* Key::FindValue(std::string_view n) const {
    for (const Value& v : values)
        if (SameName(v.name, n)) return &v;
    return nullptr;
}

// Looks up only; returns null when no child has that folded name.
Key* Key::Child(std::string_view n) const {
    auto it = children.find(Fold(n));
    return it == children.end() ? nullptr : it->second.get();
}

// The first spelling becomes the child's name; later spellings in another case find it without
// renaming.
Key& Key::Ensure(std::string_view n) {
    auto& slot = children[Fold(n)];
    if (!slot) {
        slot = std::make_unique<Key>();
        slot->name.assign(n);
    }
    return *slot;
}

// Names compare exactly, so a difference in case counts as a change; children are walked in step,
// needing equal folded keys at each step.
bool Key::SameAs(const Key& o) const {
    if (name != o.name || values != o.values || children.size() != o.children.size()) return false;
    for (auto a = children.begin(), b = o.children.begin(); a != children.end(); ++a, ++b)
        if (a->first != b->first || !a->second->SameAs(*b->second)) return false;
    return true;
}

// Only the first problem's message is kept; later calls just leave clean false.
void Hive::Damage(std::string what) {
    if (clean) problem = std::move(what);
    clean = false;
}

// Malformed UTF-8 becomes U+FFFD. U+1F600 minus 0x10000 is 0xF600, giving units D83D and DE00.
std::string ToUtf16(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    auto unit = [&out](char32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = NextUtf8(utf8, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// Appends to `out` without clearing it. A lone surrogate is written as U+FFFD and makes the result
// false; an odd trailing byte is ignored but also gives false.
bool FromUtf16(std::string_view b, std::string& out) {
    bool ok = b.size() % 2 == 0;
    out.reserve(out.size() + b.size() / 2);
    std::size_t n = b.size() / 2;
    auto at = [&b](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(b[2 * k]) |
                                     (static_cast<unsigned char>(b[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < n; ++k) {
        char32_t u = at(k);
        // D83D followed by DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n && at(k + 1) >= 0xDC00 && at(k + 1) <= 0xDFFF) {
            platform::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (at(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            platform::AppendUtf8(out, 0xFFFD);
            ok = false;
        } else {
            platform::AppendUtf8(out, u);
        }
    }
    return ok;
}

Hive ParseRegText(std::string_view bytes, std::string_view rootName) {
    Hive hive;
    hive.root.name.assign(rootName);
    std::string decoded;
    std::string_view text = bytes;
    // FF FE starts UTF-16LE text: broken text marks damage but is still parsed. `decoded` must
    // outlive the parse, since `text` views it.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        if (!FromUtf16(bytes.substr(2), decoded)) hive.Damage("its UTF-16 text is broken");
        text = decoded;
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        // A UTF-8 byte-order mark is dropped; text without any mark is parsed as it is.
        text = bytes.substr(3);
    }
    Parser p(rootName, hive);
    p.Run(text);
    return hive;
}

std::string WriteRegText(const Key& root, std::string_view rootName) {
    std::string out;
    // Always the 5.00 header, even for a tree read from a REGEDIT4 file, so the output is UTF-8
    // text without a byte-order mark.
    out += kHeader;
    out += "\r\n\r\n";
    WriteKey(out, root, std::string(rootName), true);
    return out;
}

} // namespace platform::registry::detail

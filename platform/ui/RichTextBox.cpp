/*
 * Backs a rich text box with a QTextDocument and moves its content to and from an rtf::Document of
 * paragraphs and runs. RtfToQt writes paragraphs as blocks and runs as formatted text. QtToRtf
 * reads blocks and fragments back, filling in the default font and size and merging neighbouring
 * runs of equal format. Loading reads at most a limit of bytes, cut back to a line end, and
 * decodes non-RTF bytes from UTF-8 or the ANSI code page. Saving writes a temporary file beside
 * the target and renames it over the target.
 */
#include "platform/ui/RichTextBox.h"

#include "platform/base/Codepage.h"
#include "platform/base/Error.h"

#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform::ui {
namespace {

// A '\n' in a run becomes this separator so that the break stays inside the run's paragraph
// instead of starting a new block.
constexpr QChar kLineSeparator(0x2028);

QTextCharFormat FormatOf(const rtf::Run& r) {
    QTextCharFormat f;
    if (!r.font.empty()) f.setFontFamilies(QStringList{Q(r.font)});
    // The size is counted in half points, so 24 gives 12 pt.
    f.setFontPointSize(r.halfPoints / 2.0);
    f.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(r.italic);
    f.setFontUnderline(r.underline);
    // Without a colour the text keeps the document's default colour.
    if (r.colour) f.setForeground(QColor(static_cast<QRgb>(*r.colour)));
    return f;
}

Qt::Alignment AlignOf(rtf::Align a) {
    switch (a) {
    case rtf::Align::Centre: return Qt::AlignHCenter;
    case rtf::Align::Right: return Qt::AlignRight;
    case rtf::Align::Justify: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
    }
}

// The file's first `limit` bytes; `whole` says whether that is all of it.
std::string ReadStart(const std::string& path, std::size_t limit, bool& whole) {
    std::error_code ec;
    // A missing path or a folder raises FileNotFound before any open.
    if (!std::filesystem::is_regular_file(path, ec)) Raise(err::FileNotFound);
    std::ifstream in(path, std::ios::binary);
    if (!in) Raise(err::PathFileAccess);
    std::string bytes;
    char chunk[65536];
    // Reads in chunks of up to 64 KiB until limit bytes are held or the stream stops.
    while (bytes.size() < limit && in) {
        in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, limit - bytes.size())));
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) Raise(err::PathFileAccess);
    // A file of exactly limit bytes stops before eof is seen, and the peek then finds the end, so
    // it still counts as whole.
    whole = in.eof() || in.peek() == std::char_traits<char>::eof();
    return bytes;
}

std::string DecodeText(const std::string& bytes) {
    std::string_view b = bytes;
    if (b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
    // Text that is valid UTF-8 is kept as it is; anything else is converted through AnsiToUtf8.
    return IsValidUtf8(b) ? std::string(b) : AnsiToUtf8(b);
}

} // namespace

void RtfToQt(const rtf::Document& d, QTextDocument& out) {
    // The first paragraph takes the cleared document's existing block and each later one inserts a
    // block, so n paragraphs make n blocks.
    out.clear();
    QTextCursor c(&out);
    bool first = true;
    for (const auto& p : d.paragraphs) {
        QTextBlockFormat bf;
        bf.setAlignment(AlignOf(p.align));
        if (first) c.setBlockFormat(bf);
        else c.insertBlock(bf);
        first = false;
        for (const auto& r : p.runs) {
            QString t = Q(r.text);
            t.replace(QLatin1Char('\n'), kLineSeparator);
            c.insertText(t, FormatOf(r));
        }
    }
}

rtf::Document QtToRtf(const QTextDocument& doc) {
    rtf::Document d;
    const QFont base = doc.defaultFont();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        rtf::Paragraph p;
        Qt::Alignment a = b.blockFormat().alignment();
        // HCenter is tested first, so a block carrying several alignment flags reads as centre.
        p.align = (a & Qt::AlignHCenter)   ? rtf::Align::Centre
                  : (a & Qt::AlignRight)   ? rtf::Align::Right
                  : (a & Qt::AlignJustify) ? rtf::Align::Justify
                                           : rtf::Align::Left;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            QString t = f.text();
            t.replace(kLineSeparator, QLatin1Char('\n'));
            t.remove(QChar(0xFFFC)); // embedded objects
            if (t.isEmpty()) continue;
            QTextCharFormat cf = f.charFormat();
            rtf::Run r;
            r.text = S(t);
            QStringList families = cf.fontFamilies().toStringList();
            // A format that names no family or size takes the document's default. A size still
            // unknown becomes 24 half points, and 10.3 pt rounds to 21.
            r.font = S(families.isEmpty() ? base.family() : families.front());
            double pt = cf.fontPointSize() > 0 ? cf.fontPointSize() : base.pointSizeF();
            r.halfPoints = pt > 0 ? static_cast<int>(pt * 2 + 0.5) : 24;
            r.bold = cf.fontWeight() >= QFont::Bold;
            r.italic = cf.fontItalic();
            r.underline = cf.fontUnderline();
            if (cf.hasProperty(QTextFormat::ForegroundBrush) && cf.foreground().style() != Qt::NoBrush)
                r.colour = cf.foreground().color().rgb() & 0xFFFFFFu;
            // The new run is compared with the last one through a copy that carries the last run's
            // text, so only the formats are compared; when they are equal the text is appended to
            // the last run.
            if (!p.runs.empty()) {
                rtf::Run& last = p.runs.back();
                rtf::Run probe = r;
                probe.text = last.text;
                if (probe == last) {
                    last.text += r.text;
                    continue;
                }
            }
            p.runs.push_back(std::move(r));
        }
        d.paragraphs.push_back(std::move(p));
    }
    // An empty document still gives one empty paragraph.
    if (d.paragraphs.empty()) d.paragraphs.emplace_back();
    return d;
}

RichTextBox::RichTextBox(QWidget* parent, const std::string& name) : QTextEdit(parent) {
    SetName(this, name);
    setAcceptRichText(false); // pasted HTML would bring formats RTF cannot say
    // Change follows every textChanged, including those caused by SetText and SetTextRTF.
    connect(this, &QTextEdit::textChanged, this, &RichTextBox::Change);
}

void RichTextBox::SetText(const std::string& t) {
    // Writing the same plain text is skipped, so Change is not raised for it.
    if (Q(t) != toPlainText()) setPlainText(Q(t));
}

std::string RichTextBox::TextRTF() const { return rtf::Write(QtToRtf(*document())); }

void RichTextBox::SetTextRTF(const std::string& bytes) {
    auto d = rtf::Read(bytes);
    // Bytes that rtf::Read does not accept are shown as plain text after decoding.
    if (!d) {
        setPlainText(Q(DecodeText(bytes)));
        return;
    }
    RtfToQt(*d, *document());
}

bool RichTextBox::LoadFile(const std::string& path, int type, std::size_t limit) {
    bool whole = true;
    std::string bytes = ReadStart(path, limit, whole);
    // A start ends at a line's end, never inside a character.
    if (!whole) bytes.resize(bytes.rfind('\n') == std::string::npos ? 0 : bytes.rfind('\n') + 1);
    // rtfText loads the bytes as plain text; every other type must parse as RTF or raises 321. The
    // result says whether the whole file was read.
    if (type == rtfText) {
        setPlainText(Q(DecodeText(bytes)));
        return whole;
    }
    auto d = rtf::Read(bytes);
    if (!d) Raise(321, "Invalid file format");
    RtfToQt(*d, *document());
    return whole;
}

void RichTextBox::SaveFile(const std::string& path, int type) const {
    std::string bytes = type == rtfText ? Text() : TextRTF();
    std::filesystem::path target(path);
    // The bytes go to the path plus ".tmp~" and replace the target only by the final rename, so a
    // failed write leaves the target untouched.
    std::filesystem::path temp = target;
    temp += ".tmp~";
    // The system's reason goes with the error, so that whoever reports it can say why.
    auto fail = [&](int error) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        Raise(err::PathFileAccess, error ? std::strerror(error) : "The file could not be written");
    };
    {
        // errno is cleared so that a failure with no system error passes 0 and gets the generic
        // text.
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) fail(errno);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            // errno is read before close, and the stream is closed before fail removes the
            // temporary file.
            const int e = errno;
            out.close();
            fail(e);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    // A failed rename also removes the temporary file and reports the system's reason.
    if (ec) fail(ec.value());
}

void RichTextBox::SetSelStart(int pos) {
    QTextCursor c = textCursor();
    // characterCount includes the document's closing paragraph mark, so the last valid position is
    // the count minus 1.
    c.setPosition(std::clamp(pos, 0, static_cast<int>(document()->characterCount()) - 1));
    setTextCursor(c);
}

void RichTextBox::SetSelLength(int len) {
    QTextCursor c = textCursor();
    int start = c.selectionStart();
    // A negative length clamps to an empty selection at start.
    int end = std::clamp(start + len, start, static_cast<int>(document()->characterCount()) - 1);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

std::string RichTextBox::SelText() const {
    QString t = textCursor().selectedText();
    // Qt's selectedText marks paragraph ends with U+2029; both it and the line separator come back
    // as '\n'.
    t.replace(QChar(0x2029), QLatin1Char('\n'));
    t.replace(kLineSeparator, QLatin1Char('\n'));
    return S(t);
}

void RichTextBox::SelPrint(QPrinter& printer) const {
    // A selection is copied into a scratch document and only that copy is printed; without a
    // selection the whole document is printed.
    if (textCursor().hasSelection()) {
        QTextDocument part;
        QTextCursor c(&part);
        c.insertFragment(textCursor().selection());
        part.print(&printer);
        return;
    }
    document()->print(&printer);
}

} // namespace platform::ui

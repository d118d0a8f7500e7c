// The bext chunk (EBU Broadcast Wave): layout, reader and writer.
#include "rozuzezer/core/WavBytes.h"
#include "rozuzezer/core/WavRiff.h"

#include "platform/base/Error.h"
#include "platform/base/MessageBox.h"

#include <algorithm>
#include <cstring>

namespace rozuzezer {

namespace {

// One field order serves both directions: a ByteWriter encodes a const record and a ByteReader
// fills a mutable one; the widths add up to 256+32+32+10+8+4+4+2+64+190 = 602, which is kSize.
template <typename IO, typename Rec>
void BextLayout(IO& io, Rec& r) {
    io.Text(r.Description);
    io.Text(r.Originator);
    io.Text(r.OriginatorReference);
    io.Text(r.OriginationDate);
    io.Text(r.OriginationTime);
    io.U32(r.TimeReferenceLow);
    io.U32(r.TimeReferenceHigh);
    io.U16(r.Version);
    io.Bytes(r.UMID);
    io.Text(r.Reserved);
}

} // namespace

// out needs room for kSize bytes, filled in BextLayout's order.
void EncodeBext(const BextChunkRecord& r, unsigned char out[BextChunkRecord::kSize]) {
    wav::ByteWriter w(out);
    BextLayout(w, r);
}

void DecodeBext(const unsigned char in[BextChunkRecord::kSize], BextChunkRecord& r) {
    wav::ByteReader rd(in);
    BextLayout(rd, r);
}

namespace wav {

// Text fields, Reserved included, become all blanks, while the time reference, Version and UMID
// stay zero from the value-initialised record.
void ClearBext(BextChunkRecord& r) {
    r = BextChunkRecord{};
    SetField(r.Description, "");
    SetField(r.Originator, "");
    SetField(r.OriginatorReference, "");
    SetField(r.OriginationDate, "");
    SetField(r.OriginationTime, "");
    SetField(r.Reserved, "");
}

bool ReadBext(Reader& r, BextChunkRecord& record, std::string& codingHistory) {
    ClearBext(record);
    unsigned char image[BextChunkRecord::kSize];
    // The cleared image supplies the bytes a short chunk lacks, so those fields decode as blanks
    // and zeros rather than stale stack data.
    EncodeBext(record, image);
    if (!ReadFixedAndTail(r, kBext, image, sizeof image, codingHistory, kMaxVariableText)) return false;
    DecodeBext(image, record);
    // Only the five leading text fields are recut; Reserved is kept as read.
    Recut(record.Description);
    Recut(record.Originator);
    Recut(record.OriginatorReference);
    Recut(record.OriginationDate);
    Recut(record.OriginationTime);
    return true;
}

} // namespace wav

bool ReadBextChunk(const std::string& path, BextChunkRecord& record, std::string& codingHistory) {
    codingHistory.clear();
    wav::Reader r(path);
    return wav::ReadBext(r, record, codingHistory);
}

void wav::ShowBextOpenRefused() {
    const std::string text = "The WAV audio file is not read only, but Windows would not let the Broadcast "
                             "WAVE (BEXT) information be updated";
    platform::NoteRefusal(platform::err::PermissionDenied, text);
    platform::MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

bool WriteBextChunk(const std::string& path, const BextChunkRecord& record) {
    unsigned char image[BextChunkRecord::kSize];
    EncodeBext(record, image);
    // The coding history behind the fixed part of an existing chunk stays as it is.
    const auto st = wav::WriteChunk(path, wav::kBext,
                                    std::string_view(reinterpret_cast<const char*>(image), sizeof image),
                                    {}, false);
    // Only a refused open shows the message; every status other than Written returns false.
    if (st == wav::WriteStatus::OpenFailed) wav::ShowBextOpenRefused();
    return st == wav::WriteStatus::Written;
}

} // namespace rozuzezer

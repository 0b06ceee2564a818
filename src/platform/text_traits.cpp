// Text traits sets.
#include "platform/text_traits.h"

#include "platform/fonts.h"
#include "platform/quickdraw.h"
#include "platform/resources.h"
#include "platform/stream.h"

namespace UTextTraits {

// Turns traits sets between their resource bytes and a record, and puts a record into the current
// port. Loading first resets the caller's record to the defaults and replaces it only once a whole
// set has been read, so a failure leaves no half-filled record.
void LoadTextTraits(TextTraitsRecord& record, ResIDT id) {
  record = TextTraitsRecord{};
  if (id == Txtr_SystemFont) return;
  const LResourceStore::Resource* res = LResourceStore::Application().Find(ResType_TextTraits, id);
  if (res == nullptr) return;
  TextTraitsRecord r;
  try {
    LDataStream in(res->data);
    r.size = in.ReadInt16();
    r.style = in.ReadInt16();
    r.justification = in.ReadInt16();
    r.mode = in.ReadInt16();
    r.color.red = in.ReadUInt16();
    r.color.green = in.ReadUInt16();
    r.color.blue = in.ReadUInt16();
    r.fontNumber = in.ReadInt16();
    r.fontName = in.ReadPString();
  } catch (const LException&) {
    return;  // cut short: the system font's set
  }
  // The name wins over the stored number, but a lookup result of 0 keeps the number read from the
  // resource.
  if (!r.fontName.empty()) {
    int16_t n = FontRegistry::Number(r.fontName);
    if (n != 0) r.fontNumber = n;
  }
  record = r;
}

// Justification is not applied here; code that draws the text has to read it from the record.
void SetPortTextTraits(const TextTraitsRecord& record) {
  TextFont(record.fontNumber);
  TextSize(record.size);
  TextFace(record.style);
  TextMode(record.mode);
  RGBForeColor(&record.color);
}

// The order and widths must match the reads in LoadTextTraits, since the bytes carry no field
// marks.
std::vector<uint8_t> MakeTextTraitsResource(const TextTraitsRecord& r) {
  LDataStream out;
  out.WriteInt16(r.size);
  out.WriteInt16(r.style);
  out.WriteInt16(r.justification);
  out.WriteInt16(r.mode);
  out.WriteUInt16(r.color.red);
  out.WriteUInt16(r.color.green);
  out.WriteUInt16(r.color.blue);
  out.WriteInt16(r.fontNumber);
  out.WritePString(r.fontName);
  return out.Data();
}

}  // namespace UTextTraits

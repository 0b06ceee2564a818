// The clipboard over Qt's and in memory.
#include "platform/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>

#include "host/charset.h"
#include "platform/pictures.h"

// Counts as a change even if the bytes are the same as before.
void LMemoryClipboard::Put(OSType flavour, std::vector<uint8_t> bytes) {
  ++mGeneration;
  mFlavours[flavour] = std::move(bytes);
}

// A missing flavour leaves the caller's bytes untouched. A flavour stored with no bytes is still
// found and gives true.
bool LMemoryClipboard::Get(OSType flavour, std::vector<uint8_t>& bytes) const {
  auto it = mFlavours.find(flavour);
  if (it == mFlavours.end()) return false;
  bytes = it->second;
  return true;
}

namespace {

const char* const kPrefix = "application/x-kova-flavour-";

// Tells this program's content from foreign content by a single private format. Put, Get and Has
// all branch on it.
bool Ours(const QMimeData* mime) {
  if (mime == nullptr) return false;
  for (const QString& f : mime->formats())
    if (f.startsWith(kPrefix)) return true;
  return false;
}

// Makes a copy, so the result doesn't depend on the vector's lifetime.
QByteArray Bytes(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

std::vector<uint8_t> Vector(const QByteArray& a) {
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(a.constData()),
                              reinterpret_cast<const uint8_t*>(a.constData()) + a.size());
}

// The plain text other programs see.
QString PlainText(const QMimeData& mime) {
  // The Unicode flavour wins; 'TEXT' is used only if it is absent or empty.
  QByteArray utxt = mime.data(LQtClipboard::MimeType(ResType_UnicodeText));
  QString text;
  if (!utxt.isEmpty()) {
    // Takes two bytes at a time and drops an odd last one: 5 bytes give 2 units.
    for (qsizetype i = 0; i + 1 < utxt.size(); i += 2) {
      char16_t unit;
      std::memcpy(&unit, utxt.constData() + i, 2);  // the processor's byte order
      text.append(QChar(unit));
    }
  } else {
    QByteArray bytes = mime.data(LQtClipboard::MimeType(ResType_Text));
    // Each byte is mapped on its own, through fontin and then to Unicode, so one byte gives one
    // character.
    for (char b : bytes) text.append(QChar(kova::convert_to_unicode(kova::fontin(uint8_t(b)))));
  }
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

}  // namespace

// Put, Get and Has all build the name here, so a flavour is found again under the name it was
// stored with.
QString LQtClipboard::MimeType(OSType flavour) {
  return QString(kPrefix) + QString::fromStdString(FourCCText(flavour));
}

void LQtClipboard::Clear() { QGuiApplication::clipboard()->clear(); }

void LQtClipboard::Put(OSType flavour, std::vector<uint8_t> bytes) {
  QClipboard* clip = QGuiApplication::clipboard();
  auto* mime = new QMimeData;
  // Setting new MIME data replaces the whole clipboard, so the private flavours already there are
  // copied over first. That lets several calls build up one content, such as 'TEXT' and then
  // 'styl'. Foreign content is not carried over.
  const QMimeData* old = clip->mimeData();
  if (Ours(old))
    for (const QString& f : old->formats())
      if (f.startsWith(kPrefix)) mime->setData(f, old->data(f));
  mime->setData(MimeType(flavour), Bytes(bytes));
  // Made after the new flavour is in place and from all flavours together, so adding 'TEXT' to an
  // existing 'utxt' still gives the text of 'utxt'.
  if (mime->hasFormat(MimeType(ResType_UnicodeText)) || mime->hasFormat(MimeType(ResType_Text)))
    mime->setText(PlainText(*mime));
  if (flavour == ResType_Picture) {
    auto* pic = NewPictureFromData(bytes.data(), bytes.size(), nullptr);
    // A picture that can't be read or turned into an image only goes without its PNG; its own
    // bytes are already stored above.
    if (pic != nullptr) {
      QImage image = PictureToImage(pic, nullptr);
      KillPicture(pic);
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      if (!image.isNull() && image.save(&buffer, "PNG")) mime->setData("image/png", png);
    }
  }
  // The clipboard takes ownership of mime, so it must not be deleted here. The old data must not
  // be used after this call.
  clip->setMimeData(mime);
}

bool LQtClipboard::Get(OSType flavour, std::vector<uint8_t>& bytes) const {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (mime == nullptr) return false;
  if (Ours(mime)) {
    // For our own content only the exact private flavour counts. The plain text and PNG made for
    // other programs are not offered back as flavours.
    if (!mime->hasFormat(MimeType(flavour))) return false;
    bytes = Vector(mime->data(MimeType(flavour)));
    return true;
  }
  // From another program.
  if ((flavour == ResType_Text || flavour == ResType_UnicodeText) && mime->hasText()) {
    QString text = mime->text();
    // CR LF pairs must go first: replacing LF alone would turn each pair into two CRs and double
    // the line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(QChar('\n'), QChar('\r'));
    bytes.clear();
    for (QChar c : text) {
      // 'TEXT' gets one byte for each UTF-16 unit, 'utxt' two in the processor's order, so "A" and
      // a line break give 2 or 4 bytes.
      if (flavour == ResType_Text) {
        bytes.push_back(kova::fontout(kova::convert_from_unicode(c.unicode())));
      } else {
        char16_t unit = c.unicode();
        uint8_t two[2];
        std::memcpy(two, &unit, 2);
        bytes.insert(bytes.end(), two, two + 2);
      }
    }
    return true;
  }
  if (flavour == ResType_Picture && mime->hasImage()) {
    QImage image = qvariant_cast<QImage>(mime->imageData());
    PicHandle pic = PictureFromImage(image);
    if (pic == nullptr) return false;
    // Copied before the picture is disposed of.
    bytes = pic->data;
    KillPicture(pic);
    return true;
  }
  return false;
}

uint64_t LQtClipboard::Generation() const {
  // Qt says when the content changed, ours or another program's.
  static uint64_t changes = 1;
  // Connects once, on the first call, however often this is called. Changes before that are not
  // counted, so the number only means something compared with an earlier one. The application
  // object must exist by then.
  static const bool watching = [] {
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] { ++changes; });
    return true;
  }();
  (void)watching;
  return changes;
}

// Follows the same branches as Get but converts nothing. For a foreign image it can say true where
// Get then fails to make a picture.
bool LQtClipboard::Has(OSType flavour) const {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (mime == nullptr) return false;
  if (Ours(mime)) return mime->hasFormat(MimeType(flavour));
  if (flavour == ResType_Text || flavour == ResType_UnicodeText) return mime->hasText();
  if (flavour == ResType_Picture) return mime->hasImage();
  return false;
}

namespace {
LClipboardStore* sStore = nullptr;
}

// Null goes back to Qt's clipboard. A store set here must live until it is replaced.
void UScrap::SetStore(LClipboardStore* store) { sStore = store; }

LClipboardStore& UScrap::Store() {
  static LQtClipboard qt;
  return sStore != nullptr ? *sStore : qt;
}

void UScrap::SetData(OSType flavour, const void* data, int32_t size, bool reset) {
  if (reset) Store().Clear();
  const auto* p = static_cast<const uint8_t*>(data);
  // A null pointer or a size of 0 or less stores an empty block, so the flavour is then present
  // with no bytes.
  Store().Put(flavour, std::vector<uint8_t>(p, p + (size > 0 && p != nullptr ? size : 0)));
}

// 0 can mean an absent flavour or an empty one; HasData tells them apart. When the flavour is
// absent, out is left as it was.
int32_t UScrap::GetData(OSType flavour, std::vector<uint8_t>* out) {
  std::vector<uint8_t> bytes;
  if (!Store().Get(flavour, bytes)) return 0;
  int32_t size = int32_t(bytes.size());
  if (out != nullptr) *out = std::move(bytes);
  return size;
}

bool UScrap::HasData(OSType flavour) { return Store().Has(flavour); }

void UScrap::ClearCurrentScrap() { Store().Clear(); }

uint64_t UScrap::Generation() { return Store().Generation(); }

// The clipboard: blocks of bytes under four-character flavours ('TEXT', 'styl', 'utxt',
// 'PICT', ...). The bytes are kept exactly as given. The store behind it is Qt's
// clipboard (private MIME types, with plain text and a PNG image for other programs) or
// an in-memory store for tests.
#pragma once

#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "platform/types.h"

class LClipboardStore {
 public:
  virtual ~LClipboardStore() = default;
  virtual void Clear() = 0;
  virtual void Put(OSType flavour, std::vector<uint8_t> bytes) = 0;  // adds or replaces
  virtual bool Get(OSType flavour, std::vector<uint8_t>& bytes) const = 0;
  virtual bool Has(OSType flavour) const = 0;
  // A number that changes whenever the content does, by this program or another.
  virtual uint64_t Generation() const = 0;
};

class LMemoryClipboard : public LClipboardStore {
 public:
  void Clear() override {
    mFlavours.clear();
    ++mGeneration;
  }
  void Put(OSType flavour, std::vector<uint8_t> bytes) override;
  bool Get(OSType flavour, std::vector<uint8_t>& bytes) const override;
  bool Has(OSType flavour) const override { return mFlavours.count(flavour) != 0; }
  uint64_t Generation() const override { return mGeneration; }

 private:
  std::map<OSType, std::vector<uint8_t>> mFlavours;
  uint64_t mGeneration = 1;
};

// Over QGuiApplication::clipboard(). Flavours go out as "application/x-kova-flavour-"
// followed by the four characters; text/plain is added from 'utxt' (UTF-16, the
// processor's byte order) or else from 'TEXT' (APL display encoding), with CR turned
// into LF, and image/png from 'PICT'. What other programs put there is offered back as
// 'TEXT', 'utxt' and 'PICT'.
class LQtClipboard : public LClipboardStore {
 public:
  void Clear() override;
  void Put(OSType flavour, std::vector<uint8_t> bytes) override;
  bool Get(OSType flavour, std::vector<uint8_t>& bytes) const override;
  bool Has(OSType flavour) const override;
  uint64_t Generation() const override;
  static QString MimeType(OSType flavour);
};

// The clipboard calls of the layer.
class UScrap {
 public:
  // Puts bytes under a flavour; reset empties the clipboard first.
  static void SetData(OSType flavour, const void* data, int32_t size, bool reset = true);
  // The size of a flavour (0 when absent), its bytes into `out` when given.
  static int32_t GetData(OSType flavour, std::vector<uint8_t>* out = nullptr);
  static bool HasData(OSType flavour);
  static void ClearCurrentScrap();
  // The clipboard's current content, as a number that changes with it.
  static uint64_t Generation();
  // The store used: Qt's clipboard unless another was set (the layer does not own it).
  static void SetStore(LClipboardStore* store);
  static LClipboardStore& Store();
};

constexpr OSType ResType_Text = FourCC("TEXT");
constexpr OSType ResType_TextStyle = FourCC("styl");
constexpr OSType ResType_UnicodeText = FourCC("utxt");
constexpr OSType ResType_Picture = FourCC("PICT");

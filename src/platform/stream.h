// Streams of big-endian data: the layout streams that pane trees are built from, and
// resource contents. Reading past the end throws LException(err_EndOfStream).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

class LStream {
 public:
  virtual ~LStream() = default;

  virtual size_t GetLength() const = 0;
  virtual size_t GetMarker() const = 0;
  virtual void SetMarker(size_t marker) = 0;  // throws beyond the end
  virtual void ReadBlock(void* buffer, size_t count) = 0;
  virtual void WriteBlock(const void* buffer, size_t count) = 0;
  bool AtEnd() const { return GetMarker() >= GetLength(); }

  uint8_t ReadUInt8();
  int8_t ReadInt8() { return int8_t(ReadUInt8()); }
  bool ReadBool() { return ReadUInt8() != 0; }
  uint16_t ReadUInt16();
  int16_t ReadInt16() { return int16_t(ReadUInt16()); }
  uint32_t ReadUInt32();
  int32_t ReadInt32() { return int32_t(ReadUInt32()); }
  OSType ReadOSType() { return ReadUInt32(); }
  std::string ReadPString();  // a length byte and that many bytes
  Rect ReadRect();            // top, left, bottom, right

  void WriteUInt8(uint8_t v) { WriteBlock(&v, 1); }
  void WriteBool(bool v) { WriteUInt8(v ? 1 : 0); }
  void WriteUInt16(uint16_t v);
  void WriteInt16(int16_t v) { WriteUInt16(uint16_t(v)); }
  void WriteUInt32(uint32_t v);
  void WriteInt32(int32_t v) { WriteUInt32(uint32_t(v)); }
  void WriteOSType(OSType v) { WriteUInt32(v); }
  void WritePString(const std::string& s);  // cut to 255 bytes
  void WriteRect(const Rect& r);
};

// A stream over bytes held in memory.
class LDataStream : public LStream {
 public:
  LDataStream() = default;
  explicit LDataStream(std::vector<uint8_t> data) : mData(std::move(data)) {}

  size_t GetLength() const override { return mData.size(); }
  size_t GetMarker() const override { return mMarker; }
  void SetMarker(size_t marker) override;
  void ReadBlock(void* buffer, size_t count) override;
  void WriteBlock(const void* buffer, size_t count) override;

  const std::vector<uint8_t>& Data() const { return mData; }

 private:
  std::vector<uint8_t> mData;
  size_t mMarker = 0;
};

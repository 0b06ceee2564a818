// Big-endian reading and writing.
#include "platform/stream.h"

#include <cstring>

// Turns big-endian bytes into integers, strings and rectangles, and back. The typed calls come
// down to ReadBlock and WriteBlock, which LDataStream supplies over a byte vector. Its one marker
// serves reading and writing alike, so values must be read in the order and widths they were
// written, and SetMarker must go back before written data is read.
uint8_t LStream::ReadUInt8() {
  uint8_t v;
  ReadBlock(&v, 1);
  return v;
}

uint16_t LStream::ReadUInt16() {
  uint8_t b[2];
  ReadBlock(b, 2);
  return uint16_t((b[0] << 8) | b[1]);
}

uint32_t LStream::ReadUInt32() {
  uint8_t b[4];
  ReadBlock(b, 4);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

std::string LStream::ReadPString() {
  uint8_t n = ReadUInt8();
  std::string s(n, '\0');
  if (n > 0) ReadBlock(s.data(), n);
  return s;
}

Rect LStream::ReadRect() {
  Rect r;
  r.top = ReadInt16();
  r.left = ReadInt16();
  r.bottom = ReadInt16();
  r.right = ReadInt16();
  return r;
}

void LStream::WriteUInt16(uint16_t v) {
  uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
  WriteBlock(b, 2);
}

void LStream::WriteUInt32(uint32_t v) {
  uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  WriteBlock(b, 4);
}

void LStream::WritePString(const std::string& s) {
  // The length must fit its one byte; the rest of a longer string is dropped without an error.
  size_t n = std::min<size_t>(s.size(), 255);
  WriteUInt8(uint8_t(n));
  WriteBlock(s.data(), n);
}

void LStream::WriteRect(const Rect& r) {
  WriteInt16(r.top);
  WriteInt16(r.left);
  WriteInt16(r.bottom);
  WriteInt16(r.right);
}

void LDataStream::SetMarker(size_t marker) {
  if (marker > mData.size()) throw LException(err_EndOfStream, "stream position beyond its end");
  mMarker = marker;
}

void LDataStream::ReadBlock(void* buffer, size_t count) {
  // Subtracting cannot wrap, as the marker never passes the end. A failed read leaves marker and
  // buffer untouched.
  if (count > mData.size() - mMarker)
    throw LException(err_EndOfStream, "read past the end of the stream");
  if (count > 0) std::memcpy(buffer, mData.data() + mMarker, count);
  mMarker += count;
}

void LDataStream::WriteBlock(const void* buffer, size_t count) {
  // Writing overwrites from the marker on and grows the data only by what reaches past the end.
  if (mMarker + count > mData.size()) mData.resize(mMarker + count);
  if (count > 0) std::memcpy(mData.data() + mMarker, buffer, count);
  mMarker += count;
}

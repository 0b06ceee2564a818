// The object file of )COPY: records written and read back through the
// sequential stream, and the reader's refusal of damaged records.
#include "commands/copy_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands/sequential_files.h"
#include "core/primitives.h"
#include "core/workspace.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova::copyrec {
namespace {

std::vector<uint8_t> internal(const std::string& s) { return utf8_to_internal(s).text; }

// Builds a head without setting its length. The count means lines for a function and members for a
// class or instance, and must agree with the payload. The copy stops at max_name, but name_length
// keeps the full size, so an overlong name would not be hidden.
head named(uint8_t kind, const std::string& name, uint16_t count = 0) {
  head h;
  h.kind = kind;
  h.count = count;
  const auto n = internal(name);
  h.name_length = static_cast<uint16_t>(n.size());
  std::memcpy(h.name, n.data(), std::min<size_t>(n.size(), max_name));
  return h;
}

// An integer vector's block: flag word, length, type and rank, shape, data.
std::vector<uint8_t> int_vector(std::vector<int32_t> v) {
  // The 16 bytes before the data hold four words for a vector: flags, length, type with rank, and
  // shape. Two integers make a block of 24 bytes.
  std::vector<uint8_t> b(16 + 4 * v.size(), 0);
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  b[8] = ty::integer;
  // The rank is stored in bytes of shape, so one axis of four bytes is written as 4.
  wr16(b.data() + 10, 4);
  wr32(b.data() + 12, static_cast<uint32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) wr32(b.data() + 16 + 4 * i, static_cast<uint32_t>(v[i]));
  return b;
}

// A nested vector of one item, an integer vector inside the block.
std::vector<uint8_t> nested_one() {
  std::vector<uint8_t> item = int_vector({7, 8});
  // The item starts at 20, after the 16 header bytes and one offset word. With the 24 bytes of the
  // item the block is 44 bytes long, and its length word covers the item too.
  std::vector<uint8_t> b(20 + item.size(), 0);
  std::copy(item.begin(), item.end(), b.begin() + 20);
  b[8] = ty::nested;
  wr16(b.data() + 10, 4);
  wr32(b.data() + 12, 1);
  wr32(b.data() + 16, 20);  // the item's offset from the block start
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  return b;
}

struct ObjectFile : ::testing::Test {
  // The process number in the name keeps test programs running at the same time from using one
  // file.
  std::string path = "/tmp/kova_copy_records_test_" + std::to_string(::getpid());
  void TearDown() override {
    // The stream functions take no handle, so an open stream would carry over to the next test.
    // Closing here also covers a test that ends early at a failed ASSERT.
    close_seq();
    ::unlink(path.c_str());
  }
};

TEST_F(ObjectFile, RecordsComeBackAsWritten) {
  // The last line is empty on purpose: a line of length zero must come back as a line and not be
  // lost.
  const std::vector<std::vector<uint8_t>> lines = {internal("Z←A PLUS B"), internal("Z←A+B ⍝ sum"), {}};
  const std::vector<uint8_t> text = function_payload(lines);
  EXPECT_EQ(text.size() % 4, 0u);
  const std::vector<uint8_t> value = nested_one();
  ASSERT_EQ(create_seq(path.c_str()), seq::ok);
  // The 3 in the head is the number of lines, which function_lines compares with the text when the
  // record is read back.
  ASSERT_EQ(write_record(named(kind::function, "PLUS", 3), text.data(), static_cast<uint32_t>(text.size())), 0);
  ASSERT_EQ(write_record(named(kind::variable, "LONGER∆NAME_1"), value.data(), static_cast<uint32_t>(value.size())), 0);
  ASSERT_EQ(close_seq(), 0);

  ASSERT_EQ(open_seq(path.c_str()), seq::ok);
  head h;
  ASSERT_EQ(read_record_head(h), 0);
  EXPECT_EQ(h.kind, kind::function);
  EXPECT_EQ(h.length, head_size + text.size());
  // The length in the head counts the head itself, so the payload is what remains. It must be read
  // before the next head, because the stream only moves forward.
  std::vector<uint8_t> got(h.length - head_size);
  ASSERT_EQ(read_payload(static_cast<uint32_t>(got.size()), got.data()), 0);
  // These spans point into got, so the lines are compared before got is reused for the second
  // record.
  std::vector<std::span<const uint8_t>> back;
  ASSERT_TRUE(function_lines(h, got.data(), static_cast<uint32_t>(got.size()), back));
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(std::vector<uint8_t>(back[i].begin(), back[i].end()), lines[i]);

  ASSERT_EQ(read_record_head(h), 0);
  EXPECT_EQ(h.kind, kind::variable);
  EXPECT_EQ(internal_to_utf8({h.name, h.name_length}), "LONGER∆NAME_1");
  got.assign(h.length - head_size, 0);
  ASSERT_EQ(read_payload(static_cast<uint32_t>(got.size()), got.data()), 0);
  EXPECT_EQ(got, value);
  EXPECT_TRUE(value_sound(h, got.data(), static_cast<uint32_t>(got.size())));
  // The same code 7 reports a clean end here and a payload that is cut short in the next test.
  EXPECT_EQ(read_record_head(h), 7);  // the end of the file
}

TEST_F(ObjectFile, ATruncatedRecordIsRefused) {
  const std::vector<uint8_t> value = int_vector({1, 2, 3});
  ASSERT_EQ(create_seq(path.c_str()), seq::ok);
  ASSERT_EQ(write_record(named(kind::variable, "V"), value.data(), static_cast<uint32_t>(value.size())), 0);
  ASSERT_EQ(close_seq(), 0);
  // The whole record is 68 bytes, a head of 40 and a block of 28. Cutting it to 50 leaves the head
  // complete, so the head reads well and the payload is what fails.
  ASSERT_EQ(::truncate(path.c_str(), head_size + 10), 0);
  ASSERT_EQ(open_seq(path.c_str()), seq::ok);
  head h;
  ASSERT_EQ(read_record_head(h), 0);
  std::vector<uint8_t> got(h.length - head_size);
  EXPECT_EQ(read_payload(static_cast<uint32_t>(got.size()), got.data()), 7);
}

TEST(RecordHead, DamagedHeadsAreRefused) {
  uint8_t good[head_size];
  write_head(named(kind::variable, "ABC"), good);
  head h;
  // The undamaged head must pass first; otherwise the refusals below could have some other cause
  // than the damage.
  ASSERT_TRUE(read_head(good, h));
  struct damage {
    const char* what;
    std::function<void(uint8_t*)> apply;
  };
  // The kind is at 0, the length at 4, the name's length at 8 and the name at 10. With a head of
  // 40 bytes that leaves room for 30 characters, so 31 is the first length refused. 36 is one word
  // below the head, and 42 is no multiple of four. The last case fails because the count is still
  // 0.
  const damage cases[] = {
      {"unknown kind", [](uint8_t* p) { p[0] = 5; }},
      {"length below the head", [](uint8_t* p) { wr32(p + 4, 36); }},
      {"length not in words", [](uint8_t* p) { wr32(p + 4, 42); }},
      {"no name", [](uint8_t* p) { wr16(p + 8, 0); }},
      {"name too long", [](uint8_t* p) { wr16(p + 8, 31); }},
      {"name begins with a digit", [](uint8_t* p) { p[10] = internal("1")[0]; }},
      {"blank inside the name", [](uint8_t* p) { p[11] = ' '; }},
      {"function without lines", [](uint8_t* p) { p[0] = kind::function; }},
  };
  for (const auto& c : cases) {
    uint8_t bad[head_size];
    // Each case damages a new copy, so one fault cannot hide another.
    std::memcpy(bad, good, head_size);
    c.apply(bad);
    EXPECT_FALSE(read_head(bad, h)) << c.what;
  }
}

TEST(RecordPayload, DamagedFunctionTextIsRefused) {
  const head h = named(kind::function, "F", 2);
  std::vector<uint8_t> text = function_payload({internal("F"), internal("X←1")});
  std::vector<std::span<const uint8_t>> lines;
  ASSERT_TRUE(function_lines(h, text.data(), static_cast<uint32_t>(text.size()), lines));
  // The text is intact, but the head claims three lines where two are present.
  const head three = named(kind::function, "F", 3);
  EXPECT_FALSE(function_lines(three, text.data(), static_cast<uint32_t>(text.size()), lines));  // a line short
  std::vector<uint8_t> padded = text;
  padded.back() = 1;  // padding that is not zero
  EXPECT_FALSE(function_lines(h, padded.data(), static_cast<uint32_t>(padded.size()), lines));
  std::vector<uint8_t> longer = text;
  // Zeros are accepted as padding up to the next word, but a whole word of them is refused.
  longer.insert(longer.end(), {0, 0, 0, 0});  // a trailing word after the lines
  EXPECT_FALSE(function_lines(h, longer.data(), static_cast<uint32_t>(longer.size()), lines));
}

TEST(RecordPayload, DamagedValuesAreRefused) {
  const head v = named(kind::variable, "V");
  struct damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  // The offsets are those of nested_one: 4 is the length, 8 the type, 10 the rank, 12 the shape
  // and 16 the item's offset. A shape of 99 would need 99 offset words in a block of 44 bytes. An
  // item at 4000 lies past the end, and one at 12 lies before 20, where the offset table stops.
  const damage cases[] = {
      {"length word differs", [](std::vector<uint8_t>& b) { wr32(b.data() + 4, static_cast<uint32_t>(b.size()) + 4); }},
      {"rank not in words", [](std::vector<uint8_t>& b) { wr16(b.data() + 10, 3); }},
      {"shape past the data", [](std::vector<uint8_t>& b) { wr32(b.data() + 12, 99); }},
      {"unknown type", [](std::vector<uint8_t>& b) { b[8] = 3; }},
      {"a derived function", [](std::vector<uint8_t>& b) { b[8] = ty::derived_fn; }},
      {"item outside the block", [](std::vector<uint8_t>& b) { wr32(b.data() + 16, 4000); }},
      {"item inside the item table", [](std::vector<uint8_t>& b) { wr32(b.data() + 16, 12); }},
  };
  const std::vector<uint8_t> good = nested_one();
  ASSERT_TRUE(value_sound(v, good.data(), static_cast<uint32_t>(good.size())));
  for (const auto& c : cases) {
    std::vector<uint8_t> b = good;
    c.apply(b);
    EXPECT_FALSE(value_sound(v, b.data(), static_cast<uint32_t>(b.size()))) << c.what;
  }
  // A group: its text must lie inside its block.
  const head g = named(kind::group, "G");
  std::vector<uint8_t> group(20, 0);
  wr32(group.data() + 4, 20);
  // The word at 8 is the length of the text. In a block of 20 bytes, 8 just fits after the first
  // 12 bytes and 9 goes one byte too far.
  wr32(group.data() + 8, 8);
  EXPECT_TRUE(value_sound(g, group.data(), 20));
  wr32(group.data() + 8, 9);
  EXPECT_FALSE(value_sound(g, group.data(), 20));
}

// A class record: its parent's name and one member of each kind.
struct ClassRecord {
  std::vector<uint8_t> payload;
  // The payload is built in the order it is read: the start block with the parent's name, then
  // each member's head followed by its own payload. The three members appended here must match the
  // count that h() gives.
  ClassRecord() {
    const auto parent = internal("Shape");
    payload = class_payload_start(parent.data(), static_cast<uint32_t>(parent.size()));
    head p = named(member_kind::property, "Radius");
    // The property carries an attribute value so that the test can see it come back; values up to
    // 7 are in range.
    p.flags = 2;
    append_member(payload, p, int_vector({1}));
    append_member(payload, named(member_kind::no_value, "Cache"), {});
    // Kind 1 is a method. Its payload is function text, so its head carries a line count of 2.
    append_member(payload, named(1, "Area", 2), function_payload({internal("R←Area"), internal("R←1")}));
  }
  head h() const { return named(kind::class_record, "Circle", 3); }
  bool read(std::vector<uint8_t>& parent, std::vector<member_record>& members) const {
    return class_members(h(), payload.data(), static_cast<uint32_t>(payload.size()), parent, members);
  }
};

TEST(ClassRecords, MembersComeBackAsWritten) {
  const ClassRecord r;
  std::vector<uint8_t> parent;
  std::vector<member_record> members;
  ASSERT_TRUE(r.read(parent, members));
  EXPECT_EQ(parent, internal("Shape"));
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].h.kind, member_kind::property);
  EXPECT_EQ(members[0].h.flags, 2);
  // A member's payload comes back without its head, so it equals the block that was appended.
  EXPECT_EQ(std::vector<uint8_t>(members[0].payload.begin(), members[0].payload.end()), int_vector({1}));
  EXPECT_EQ(members[1].h.kind, member_kind::no_value);
  EXPECT_TRUE(members[1].payload.empty());
  EXPECT_EQ(members[2].h.count, 2);
  EXPECT_EQ(std::vector<uint8_t>(members[2].h.name, members[2].h.name + members[2].h.name_length), internal("Area"));
}

TEST(ClassRecords, DamagedRecordsAreRefused) {
  // Offsets inside the payload: the parent's name at 0, members from 32;
  // the first member's head at 32, its value block at 72.
  const size_t first = member_start - head_size;
  // Within a member's head the kind is at 0, the attributes at 1, the length at 4 and the name's
  // length at 8. The parent's name begins at byte 2, after its length. A value length of 12 is
  // smaller than the 16-byte header of a vector. Changing the first member to no_value leaves its
  // block in place, which that kind may not have. Four zero bytes at the end are refused as well.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"parent name too long", [](auto& p) { wr16(p.data(), 31); }},
      {"parent name not a name", [](auto& p) { p[2] = ch::blank; }},
      {"attributes beyond 7", [&](auto& p) { p[first + 1] = 8; }},
      {"unknown member kind", [&](auto& p) { p[first] = 8; }},
      {"member name empty", [&](auto& p) { wr16(p.data() + first + 8, 0); }},
      {"member longer than the record", [&](auto& p) { wr32(p.data() + first + 4, 4000); }},
      {"property value unsound", [&](auto& p) { wr32(p.data() + first + head_size + 4, 12); }},
      {"property without a value carries one", [&](auto& p) { p[first] = member_kind::no_value; }},
      {"a bytes left over", [](auto& p) { p.insert(p.end(), 4, 0); }},
      {"cut short", [](auto& p) { p.resize(p.size() - 4); }},
  };
  for (const auto& c : cases) {
    ClassRecord r;
    c.damage(r.payload);
    std::vector<uint8_t> parent;
    std::vector<member_record> members;
    EXPECT_FALSE(r.read(parent, members)) << c.what;
  }
  ClassRecord r;
  head more = r.h();
  // The payload is sound and holds three members, so the wrong count alone must cause the refusal.
  more.count = 4;
  std::vector<uint8_t> parent;
  std::vector<member_record> members;
  EXPECT_FALSE(class_members(more, r.payload.data(), static_cast<uint32_t>(r.payload.size()), parent, members));
}

// An instance record: its number in the source, a property holding a
// reference and one without a value.
struct InstanceRecord {
  // This initialiser runs before the constructor's body, so the block with the source number is in
  // place when the members are appended.
  std::vector<uint8_t> payload = instance_payload_start(9);
  InstanceRecord() {
    std::vector<uint8_t> refs = int_vector({3, 0});
    // References use the same layout as integers, one word each, so changing the type byte of an
    // integer vector is enough.
    refs[8] = ty::object_ref;
    append_member(payload, named(member_kind::property, "Next"), refs);
    append_member(payload, named(member_kind::no_value, "Cache"), {});
  }
  head h() const { return named(kind::instance, "Circle", 2); }
  bool read(uint32_t& source, std::vector<member_record>& members) const {
    // The source number comes from the start of the payload, where a class record has its parent's
    // name.
    return instance_members(h(), payload.data(), static_cast<uint32_t>(payload.size()), source, members);
  }
};

TEST(InstanceRecords, MembersComeBackAsWritten) {
  const InstanceRecord r;
  uint32_t source = 0;
  std::vector<member_record> members;
  ASSERT_TRUE(r.read(source, members));
  EXPECT_EQ(source, 9u);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].h.kind, member_kind::property);
  // The block has 16 bytes of header and two references of 4 bytes each.
  EXPECT_EQ(members[0].payload.size(), 24u);
  EXPECT_EQ(members[0].payload[8], ty::object_ref);
  EXPECT_EQ(members[1].h.kind, member_kind::no_value);
  EXPECT_TRUE(members[1].payload.empty());
  // An instance without properties is only its number.
  const std::vector<uint8_t> bare = instance_payload_start(4);
  // The start block alone is 32 bytes, the place where a first member would begin, and the head's
  // count is 0 by default. The member list must come back empty although it held two entries from
  // the read above.
  EXPECT_TRUE(instance_members(named(kind::instance, "C"), bare.data(), 32, source, members));
  EXPECT_EQ(source, 4u);
  EXPECT_TRUE(members.empty());
}

TEST(InstanceRecords, DamagedRecordsAreRefused) {
  // The source number at 0, zeros to 32, the first member's head at 32
  // and its value block at 72.
  const size_t first = member_start - head_size;
  // A source number of 0 is refused, and so is a nonzero byte in the fill between the number and
  // offset 32. Kind 1, a method, is valid in a class record but not here. The value's true length
  // is 24, so 16 disagrees with it, and a shape of 50 would need 200 bytes where 8 are present.
  // Cutting the payload to 28 leaves less than the start block.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"no source number", [](auto& p) { wr32(p.data(), 0); }},
      {"bytes after the number", [](auto& p) { p[20] = 1; }},
      {"a method among the members", [&](auto& p) { p[first] = 1; }},
      {"unknown member kind", [&](auto& p) { p[first] = 8; }},
      {"attributes beyond 7", [&](auto& p) { p[first + 1] = 9; }},
      {"member name not a name", [&](auto& p) { p[first + 10] = ch::blank; }},
      {"member longer than the record", [&](auto& p) { wr32(p.data() + first + 4, 4000); }},
      {"value's length word differs", [&](auto& p) { wr32(p.data() + first + head_size + 4, 16); }},
      {"value's shape past its data", [&](auto& p) { wr32(p.data() + first + head_size + 12, 50); }},
      {"property without a value carries one", [&](auto& p) { p[first] = member_kind::no_value; }},
      {"bytes left over", [](auto& p) { p.insert(p.end(), 4, 0); }},
      {"cut short", [](auto& p) { p.resize(p.size() - 4); }},
      {"no room for the number", [](auto& p) { p.resize(28); }},
  };
  for (const auto& c : cases) {
    // A new record for each case keeps the damage of one case out of the next.
    InstanceRecord r;
    c.damage(r.payload);
    uint32_t source = 0;
    std::vector<member_record> members;
    EXPECT_FALSE(r.read(source, members)) << c.what;
  }
  InstanceRecord r;
  head more = r.h();
  // The payload holds two members, so a count of 3 asks for one that is not there.
  more.count = 3;
  uint32_t source = 0;
  std::vector<member_record> members;
  EXPECT_FALSE(instance_members(more, r.payload.data(), static_cast<uint32_t>(r.payload.size()), source, members));
}

}  // namespace
}  // namespace kova::copyrec

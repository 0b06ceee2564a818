// The checks of the )COPY object file's records: any bytes are taken as a
// run of records, each head and payload is checked, and every check stays
// inside the bytes it is given; never a crash.
#include <cstring>
#include <span>
#include <vector>

#include "commands/copy_records.h"
#include "core/primitives.h"
#include "core/workspace.h"
#include "fuzz_target.h"

namespace {

namespace rec = kova::copyrec;

// The name must be in capital letters: A becomes 97, so F becomes 102. The length in the head
// covers the head as well as the payload, which is what lets the target step from one record to
// the next.
std::vector<uint8_t> record(uint8_t kind, const char* name, uint16_t count, const std::vector<uint8_t>& payload) {
  rec::head h;
  h.kind = kind;
  h.count = count;
  h.name_length = static_cast<uint16_t>(std::strlen(name));
  for (uint32_t i = 0; i < h.name_length; ++i) h.name[i] = static_cast<uint8_t>(name[i] - 'A' + 97);
  h.length = static_cast<uint32_t>(rec::head_size + payload.size());
  std::vector<uint8_t> out(rec::head_size);
  rec::write_head(h, out.data());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<std::vector<uint8_t>> Seeds() {
  // A one-element integer vector: a 16-byte head with the total size at 4, the type at 8 and the
  // length at 12, then a single value, left at 0.
  std::vector<uint8_t> vector(20, 0);
  kova::wr32(vector.data() + 4, 20);
  vector[8] = kova::ty::integer;
  kova::wr16(vector.data() + 10, 4);
  kova::wr32(vector.data() + 12, 1);
  // Two lines, to agree with the count of 2 in the heads that go with this payload.
  const std::vector<uint8_t> text = rec::function_payload({{97, 32, 98}, {98}});
  std::vector<uint8_t> both = record(rec::kind::function, "F", 2, text);
  const std::vector<uint8_t> v = record(rec::kind::variable, "V", 0, vector);
  // Two records end to end, so that the target's loop goes round more than once from the start.
  both.insert(both.end(), v.begin(), v.end());
  std::vector<uint8_t> members = rec::class_payload_start(nullptr, 0);
  rec::head p;
  p.kind = rec::member_kind::property;
  p.name_length = 1;
  p.name[0] = 97;
  rec::append_member(members, p, vector);
  // m starts as a copy of p, so the fields not set again here, such as the name length of 1, carry
  // over.
  rec::head m = p;
  m.kind = 1;
  m.count = 2;
  m.name[0] = 98;
  rec::append_member(members, m, text);
  // An instance: its source number, a property with a reference vector
  // and one without a value.
  std::vector<uint8_t> refs(20, 0);
  kova::wr32(refs.data() + 4, 20);
  refs[8] = kova::ty::object_ref;
  kova::wr16(refs.data() + 10, 4);
  kova::wr32(refs.data() + 12, 1);
  kova::wr32(refs.data() + 16, 7);
  // The source number is 5; the target treats an accepted instance with source 0 as a failure.
  std::vector<uint8_t> own = rec::instance_payload_start(5);
  rec::append_member(own, p, refs);
  rec::head none = p;
  none.kind = rec::member_kind::no_value;
  none.name[0] = 99;
  rec::append_member(own, none, {});
  // The count of 2 stands for the two members appended above, the one without a value included.
  std::vector<uint8_t> pair = record(rec::kind::instance, "C", 2, own);
  const std::vector<uint8_t> holder = record(rec::kind::variable, "V", 0, refs);
  pair.insert(pair.end(), holder.begin(), holder.end());
  return {both, record(rec::kind::class_record, "C", 0, std::vector<uint8_t>(32, 0)),
          record(rec::kind::class_record, "C", 2, members), record(rec::kind::instance, "C", 0, rec::instance_payload_start(1)),
          pair};
}

}  // namespace

const FuzzTarget kFuzzTarget{"copy_records", 1 << 12, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  // at cannot pass size, because a record longer than what is left ends the loop, so size - at
  // does not wrap. A tail too short for a head is ignored.
  while (size - at >= rec::head_size) {
    rec::head h;
    if (!rec::read_head(data + at, h)) break;
    if (h.length > size - at) break;
    // The payload is copied to a buffer of its own size, so that a check
    // that reads past it is caught by the sanitizer.
    const std::vector<uint8_t> payload(data + at + rec::head_size, data + at + h.length);
    // Needs h.length to be at least head_size, as does the copy above; that is left to read_head,
    // since the loop does not test it.
    const uint32_t n = h.length - rec::head_size;
    if (h.kind == rec::kind::function) {
      std::vector<std::span<const uint8_t>> lines;
      // Refusing the payload is a valid outcome. The count is compared just for payloads that were
      // accepted.
      if (rec::function_lines(h, payload.data(), n, lines) && lines.size() != h.count)
        FuzzFailure("a function's lines are not its count");
    } else if (h.kind == rec::kind::variable || h.kind == rec::kind::group) {
      // The answer is not used: either one is valid, and the call is made for the reads it does.
      rec::value_sound(h, payload.data(), n);
    } else if (h.kind == rec::kind::class_record) {
      std::vector<uint8_t> parent;
      std::vector<rec::member_record> members;
      // Members point into payload instead of owning their bytes, so each must begin and end
      // inside it; an end equal to the end of the payload is allowed.
      if (rec::class_members(h, payload.data(), n, parent, members)) {
        if (members.size() != h.count) FuzzFailure("a class's members are not its count");
        for (const auto& m : members)
          if (m.payload.data() < payload.data() || m.payload.data() + m.payload.size() > payload.data() + n)
            FuzzFailure("a member outside its record");
      }
    } else {
      // Any kind not matched above is checked as an instance, not just rec::kind::instance.
      uint32_t source = 0;
      std::vector<rec::member_record> members;
      if (rec::instance_members(h, payload.data(), n, source, members)) {
        if (members.size() != h.count || source == 0) FuzzFailure("an instance's members are not its count");
        for (const auto& m : members) {
          // Stricter than for a class: an accepted instance may hold properties with or without a
          // value, but no functions.
          if (m.h.kind != rec::member_kind::property && m.h.kind != rec::member_kind::no_value)
            FuzzFailure("an instance member that is no property");
          if (m.payload.data() < payload.data() || m.payload.data() + m.payload.size() > payload.data() + n)
            FuzzFailure("a member outside its record");
        }
      }
    }
    // Goes on after a refused payload too, as the length in the head is enough to find the next
    // record.
    at += h.length;
  }
  return 0;
}

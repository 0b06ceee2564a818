// The object pool: records, numbers, reference counts, the collection of
// cycles and the renumbering that compacts the pool.
#include <filesystem>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "commands/workspace_file.h"
#include "core/heap.h"
#include "core/integrity.h"
#include "core/object_pool.h"
#include "core/primitives.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "ws_fixture.h"

namespace kova {
namespace {

struct pool_records : test::ws_fixture {
  // An APL instance with `members` member records (no values yet).
  uint32_t make(uint32_t members = 0) {
    const uint32_t rec = create_object_instance(objrec::record_size(members), w);
    w->at(rec)[objrec::arch] = objrec::arch_apl;
    wri32(w->at(rec + objrec::members), static_cast<int32_t>(members));
    return rd32(w->at(rec + objrec::number));
  }
  uint32_t rec(uint32_t n) { return find_object_instance(n, w); }
  uint32_t count_of(uint32_t n) { return rd32(w->at(rec(n) + objrec::ref_count)); }

  // A type-14 vector of the numbers, its references counted.
  uint32_t refs(const std::vector<uint32_t>& numbers, bool scalar = false) {
    const uint32_t rank4 = scalar ? 0 : 4;
    const uint32_t b = heap_alloc(array_block_length(rank4, 4 * numbers.size()), w);
    set_arr_header(w, b, ty::object_ref, static_cast<uint16_t>(rank4));
    if (!scalar) wr32(w->at(b + arr::shape), static_cast<uint32_t>(numbers.size()));
    for (size_t i = 0; i < numbers.size(); ++i) wr32(w->at(arr_data(w, b) + 4 * i), numbers[i]);
    inc_array_reference_counts(b, w);
    return b;
  }
  // A nested vector of one item: a type-14 vector of the numbers.
  uint32_t nested(const std::vector<uint32_t>& numbers) {
    const uint32_t item = 8 + 4 + 4 + 4 * static_cast<uint32_t>(numbers.size());
    const uint32_t b = heap_alloc(array_block_length(4, 4) + item, w);
    set_arr_header(w, b, ty::nested, 4);
    wr32(w->at(b + arr::shape), 1);
    const uint32_t at = array_block_length(4, 4);
    wr32(w->at(b + 16), at);
    uint8_t* p = w->at(b + at);
    wr32(p, 0);
    wr32(p + 4, item);
    set_arr_header(w, b + at, ty::object_ref, 4);
    wr32(p + 12, static_cast<uint32_t>(numbers.size()));
    for (size_t i = 0; i < numbers.size(); ++i) wr32(p + 16 + 4 * i, numbers[i]);
    inc_array_reference_counts(b, w);
    return b;
  }
  // A derived function holding a scalar reference inline (a method reference).
  uint32_t derived(uint32_t number) {
    const uint32_t b = heap_alloc(60, w);
    std::memset(w->at(b + 8), 0, 52);
    set_arr_header(w, b, ty::derived_fn, 0);
    w->at(b)[dfx::operand] = 33;
    const uint32_t in = b + dfx::first_inline;
    wr32(w->at(in), 0);
    wr32(w->at(in + 4), 16);
    set_arr_header(w, in, ty::object_ref, 0);
    wr32(w->at(in + 12), number);
    inc_derfn_reference_counts(b, w);
    return b;
  }
  // Member i of object n gets the value block b.
  void set_member(uint32_t n, uint32_t i, uint32_t b) {
    const uint32_t word = objrec::member_value_word(rec(n), i);
    wr32(w->at(word), b);
    w->at(objrec::member(rec(n), i))[objrec::m_kind] = 3;
    set_owner(w, b, word, owner::word);
  }
  uint32_t member_value(uint32_t n, uint32_t i) { return rd32(w->at(objrec::member_value_word(rec(n), i))); }
  uint32_t element(uint32_t b, uint32_t i = 0) { return rd32(w->at(arr_data(w, b) + 4 * i)); }
  // A state-indicator frame (only its link and saved-object words) whose
  // saved object is n, counted.
  uint32_t push_frame(uint32_t n) {
    w->sp -= 100;
    const uint32_t link = w->sp + 96;
    wr32(w->at(link), w->si_frame);
    w->si_frame = link;
    wr32(w->at(link - 48), n);
    inc_object_reference_count(n, w);
    return link;
  }
  void collect() { force_gcol(w); }
  bool collection_due() { return w->at(w->obj_pool)[objpool::flags] & objpool::collect_needed; }
};

TEST_F(pool_records, ThePoolIsMadeGrowsAndReusesNumbers) {
  EXPECT_EQ(w->obj_pool, 0u);
  EXPECT_EQ(make(), 1u);
  EXPECT_EQ(object_pool_capacity(w), 100);
  EXPECT_EQ(blk_owner(w, w->obj_pool), uint32_t{offsetof(ws, obj_pool)});
  EXPECT_EQ(rd32(w->at(rec(1) + objrec::serial_lo)), 1u);
  EXPECT_EQ(w->at(create_object_instance(72, w))[objrec::arch], objrec::arch_transient);
  while (object_pool_count(w) < 100) make();  // objects 1 to 99
  EXPECT_EQ(object_pool_hint(w), 100);
  EXPECT_EQ(make(), 100u);
  EXPECT_EQ(object_pool_capacity(w), 201);
  EXPECT_EQ(rd32(w->at(rec(100) + objrec::serial_lo)), 100u);

  // Freed numbers come back lowest first; the serial keeps rising.
  for (uint32_t n : {5u, 3u}) free_object_record(n, w);
  EXPECT_EQ(rec(3), 0u);
  EXPECT_EQ(object_pool_hint(w), 3);
  EXPECT_EQ(make(), 3u);
  EXPECT_EQ(object_pool_hint(w), 5);
  EXPECT_EQ(make(), 5u);
  EXPECT_EQ(object_pool_hint(w), 101);
  EXPECT_EQ(rd32(w->at(rec(5) + objrec::serial_lo)), 102u);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(pool_records, APoolReleasedByTheRecordsAllocationIsMadeAgain) {
  // Garbage below and no room above: the record's allocation collects, and
  // the collection finds the new pool empty and releases it.
  const uint32_t junk = getspc(64 * 1024, w);
  cap();
  mgarb(junk, w);
  const uint32_t room = w->sp - w->heap_top - wsl::room_margin;
  own_by_stack(getspc(room - 492, w));  // room for the pool, not for the record after it
  EXPECT_EQ(make(), 1u);
  ASSERT_NE(w->obj_pool, 0u);
  EXPECT_EQ(object_pool_count(w), 2);
  EXPECT_EQ(blk_owner(w, w->obj_pool), uint32_t{offsetof(ws, obj_pool)});
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(pool_records, CountsFollowEveryStoredCopy) {
  const uint32_t a = make(), b = make();
  const uint32_t v = refs({a, 0, a, b, a});
  EXPECT_EQ(count_of(a), 3u);
  EXPECT_EQ(count_of(b), 1u);
  const uint32_t n = nested({b, b});
  const uint32_t d = derived(b);
  EXPECT_EQ(count_of(b), 4u);
  EXPECT_TRUE(contains_object_reference(n, w));
  mgarb(n, w);
  mgarb(d, w);
  EXPECT_EQ(count_of(b), 1u);
  mgarb(v, w);  // the last holder of both
  EXPECT_EQ(rec(a), 0u);
  EXPECT_EQ(rec(b), 0u);
  EXPECT_EQ(object_pool_count(w), 1);

  // Freeing an object frees what only its members held.
  const uint32_t outer = make(1), inner = make();
  set_member(outer, 0, refs({inner}));
  const uint32_t hold = refs({outer});
  mgarb(hold, w);
  EXPECT_EQ(rec(outer), 0u);
  EXPECT_EQ(rec(inner), 0u);
}

TEST_F(pool_records, CyclesAreFreedAtTheNextCollection) {
  // Two objects holding each other, and one holding itself; a third pair
  // stays reachable from a variable.
  const uint32_t a = make(1), b = make(1), self = make(1), kept = make(1), other = make(1);
  set_member(a, 0, refs({b}));
  set_member(b, 0, refs({a}));
  set_member(self, 0, refs({self}));
  set_member(kept, 0, refs({other}));
  set_member(other, 0, refs({kept}));
  own_by_symbol(refs({kept}), 0);
  for (uint32_t n : {a, self}) {
    const uint32_t hold = refs({n});
    mgarb(hold, w);
    EXPECT_NE(rec(n), 0u) << n;
  }
  EXPECT_TRUE(collection_due());
  collect();
  for (uint32_t n : {a, b, self}) EXPECT_EQ(rec(n), 0u) << n;
  for (uint32_t n : {kept, other}) EXPECT_NE(rec(n), 0u) << n;
  EXPECT_EQ(object_pool_count(w), 3);
  EXPECT_EQ(object_pool_hint(w), 1);
  EXPECT_FALSE(collection_due());
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

// Marks left in the records by an earlier collection keep nothing alive:
// a cycle reached then and unreachable now is freed, and every object left
// carries the mark of the collection that kept it.
TEST_F(pool_records, MarksOfAnEarlierCollectionKeepNothing) {
  const uint32_t a = make(1), b = make(1), kept = make(1);
  set_member(a, 0, refs({b}));
  set_member(b, 0, refs({a}));
  own_by_symbol(refs({a, kept}), 0);
  w->at(w->obj_pool)[objpool::flags] |= objpool::collect_needed;
  collect();
  for (uint32_t n : {a, b, kept}) {
    ASSERT_NE(rec(n), 0u) << n;
    EXPECT_TRUE(w->at(rec(n))[objrec::flags] & objrec::mark) << n;
  }
  // The variable now holds only `kept`: the cycle's last outside reference goes.
  const uint32_t v = sym_value(w, entry(0));
  own_by_symbol(refs({kept}), 0);
  mgarb(v, w);
  EXPECT_TRUE(collection_due());
  collect();
  for (uint32_t n : {a, b}) EXPECT_EQ(rec(n), 0u) << n;
  ASSERT_NE(rec(kept), 0u);
  EXPECT_TRUE(w->at(rec(kept))[objrec::flags] & objrec::mark);
  EXPECT_EQ(object_pool_count(w), 2);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(pool_records, RenumberingRewritesEveryReference) {
  for (int i = 0; i < 300; ++i) make(1);
  const uint32_t x = 299, y = 300;
  for (uint32_t n = 1; n < x; ++n) free_object_record(n, w);
  // Every kind of holder: a variable, a nested array on the value stack, a
  // member value, a derived function, the current object, a frame.
  own_by_symbol(refs({x, y, x}), 0);
  const uint32_t nested_entry = own_by_stack(nested({y}));
  const uint32_t derived_entry = own_by_stack(derived(x));
  set_member(x, 0, refs({y}));
  set_member(y, 0, refs({x}, true));
  wr32(w->at(rec(x) + objrec::class_word), y);
  ASSERT_EQ(w->this_class, 0u);
  inc_object_reference_count(y, w);  // the current object, counted
  w->this_class = y;
  const uint32_t frame = push_frame(x);
  const uint32_t counts[] = {count_of(x), count_of(y)};

  collect();
  EXPECT_EQ(object_pool_capacity(w), 103);
  EXPECT_EQ(object_pool_hint(w), 3);
  EXPECT_EQ(object_pool_count(w), 3);
  // The highest object goes to the lowest slot.
  const uint32_t nx = 2, ny = 1;
  EXPECT_EQ(rd32(w->at(rec(nx) + objrec::number)), nx);
  EXPECT_EQ(rd32(w->at(rec(ny) + objrec::number)), ny);
  EXPECT_EQ(count_of(nx), counts[0]);
  EXPECT_EQ(count_of(ny), counts[1]);
  const uint32_t v = sym_value(w, entry(0));
  EXPECT_EQ(element(v, 0), nx);
  EXPECT_EQ(element(v, 1), ny);
  EXPECT_EQ(element(v, 2), nx);
  const uint32_t n = rd32(w->at(nested_entry + 2));
  EXPECT_EQ(element(n + rd32(w->at(n + 16))), ny);
  const uint32_t d = rd32(w->at(derived_entry + 2));
  EXPECT_EQ(rd32(w->at(d + dfx::first_inline + 12)), nx);
  EXPECT_EQ(element(member_value(nx, 0)), ny);
  EXPECT_EQ(element(member_value(ny, 0)), nx);
  EXPECT_EQ(rd32(w->at(rec(nx) + objrec::class_word)), ny);
  EXPECT_EQ(w->this_class, ny);
  EXPECT_EQ(rd32(w->at(frame - 48)), nx);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

// While numbers are held the collection leaves the pool alone: nothing is
// swept or renumbered until the next collection after the hold. A class
// that a fix is refilling holds its old record: the sweep keeps that and
// the renumbering rewrites the word.
TEST_F(pool_records, HeldNumbersWaitAndAClassKeepsItsOldRecord) {
  for (int i = 0; i < 300; ++i) make();
  const uint32_t cls = 299, old = 300;
  for (uint32_t n = 1; n < cls; ++n) free_object_record(n, w);
  for (uint32_t n : {cls, old}) {
    w->at(rec(n))[objrec::type] = objrec::class_def;
    set_owner(w, rec(n), 0, owner::pool_class);
  }
  wr32(w->at(rec(cls) + objrec::old_record), old);
  wr32(w->at(rec(old) + objrec::ref_count), 1);
  own_by_symbol(refs({cls}), 0);
  w->at(w->obj_pool)[objpool::flags] |= objpool::collect_needed;
  const int32_t capacity = object_pool_capacity(w);
  {
    hold_object_numbers hold(w);
    collect();
    EXPECT_EQ(object_pool_capacity(w), capacity);
    EXPECT_EQ(element(sym_value(w, entry(0))), cls);
    EXPECT_TRUE(collection_due());
  }
  collect();
  EXPECT_FALSE(collection_due());
  EXPECT_EQ(object_pool_count(w), 3);
  EXPECT_EQ(object_pool_capacity(w), 103);
  const uint32_t c = element(sym_value(w, entry(0)));
  ASSERT_NE(rec(c), 0u);
  const uint32_t o = rd32(w->at(rec(c) + objrec::old_record));
  EXPECT_TRUE(o == 1 || o == 2) << o;
  EXPECT_NE(o, c);
  EXPECT_NE(rec(o), 0u);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(pool_records, ThePoolIsLeftAloneWithFewFreeSlotsAndGoesWithItsLastObject) {
  for (int i = 0; i < 300; ++i) make();
  own_by_symbol(refs({300}), 0);
  for (uint32_t n = 1; n < 300; n += 2) free_object_record(n, w);  // 150 free
  collect();
  EXPECT_EQ(object_pool_capacity(w), 302);
  EXPECT_EQ(element(sym_value(w, entry(0))), 300u);
  EXPECT_NE(rec(300), 0u);

  for (uint32_t n = 2; n < 300; n += 2) free_object_record(n, w);
  mgarb(sym_value(w, entry(0)), w);
  wr32(w->at(entry(0) + sym::f_value), 0);
  w->at(entry(0))[sym::f_kind] = sym::no_value;
  EXPECT_EQ(object_pool_count(w), 1);
  collect();
  EXPECT_EQ(w->obj_pool, 0u);
  EXPECT_EQ(make(), 1u);
  EXPECT_EQ(object_pool_capacity(w), 100);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(pool_records, PackedObjectsOnlyTrimThePool) {
  for (int i = 0; i < 400; ++i) make();
  for (uint32_t n = 51; n <= 400; ++n) free_object_record(n, w);
  collect();  // objects 1 to 50 stay where they are
  EXPECT_EQ(object_pool_capacity(w), 150);
  EXPECT_EQ(object_pool_hint(w), 51);
  for (uint32_t n = 1; n <= 50; ++n) EXPECT_EQ(rd32(w->at(rec(n) + objrec::number)), n);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}


// The pool and its records are part of the image.
TEST_F(pool_records, ThePoolAndItsRecordsSurviveSavingAndLoading) {
  char dir[] = "/tmp/kova_pool_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/OBJECTS";
  const uint32_t a = make(1), b = make(1);
  set_member(a, 0, refs({b}));
  set_member(b, 0, refs({a}));
  own_by_symbol(refs({a, b}), 0);
  const uint32_t counts[] = {count_of(a), count_of(b)};
  const uint32_t serial = w->obj_words[1];
  w->task_vars = 12345;  // the task's table: never saved
  ASSERT_EQ(wsfile::save_workspace(path, w), wsfile::status::ok);
  EXPECT_EQ(w->task_vars, 12345u);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(image.size(), 1012u);
  EXPECT_EQ(rd32(image.data() + 1008), 0u);

  clear_ws(w);
  ASSERT_EQ(wsfile::load_workspace(path, w), wsfile::status::ok);
  { std::error_code ignored; std::filesystem::remove_all(std::string(dir), ignored); }
  ASSERT_NE(w->obj_pool, 0u);
  EXPECT_EQ(object_pool_count(w), 3);
  EXPECT_EQ(count_of(a), counts[0]);
  EXPECT_EQ(count_of(b), counts[1]);
  EXPECT_EQ(element(member_value(a, 0)), b);
  EXPECT_EQ(w->obj_words[1], serial);
  EXPECT_EQ(make(), 3u);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

}  // namespace
}  // namespace kova

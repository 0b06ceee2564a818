// Selective and pick assignment.
//
// Every new value of the target is built completely (checks first, then the
// stores) before the variable is changed, so a failing assignment leaves the
// variable as it was. Values that cannot be changed in place are built in
// ordinary memory outside the workspace and copied into one heap block at
// the end; the store here is our own, and indexed assignment keeps its own
// paths for now.
#include "eval/selective_assignment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "eval/continuations.h"
#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/primitive_flags.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/token_format.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/evaluator.h"
#include "structural/enclose.h"
#include "structural/pick.h"
#include "core/object_pool.h"

namespace kova {

namespace {

constexpr uint32_t record_entries = 17;
constexpr uint32_t position_bit = 0x80000000u;
constexpr uint32_t inplace_spare = 16;  // bytes an item may be longer than its replacement and still be overwritten

constexpr uint8_t kind_variable = sym::variable;

// A block (block offset 0) kept outside the workspace while it is built.
using blob = std::vector<uint8_t>;

uint64_t rounded(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

bool numeric(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }

blob copy_block(const uint8_t* b) {
  blob r(b, b + rounded(sub_length(b)));
  wr32(r.data(), 0);
  return r;
}

void set_length(blob& b) { wr32(b.data() + 4, static_cast<uint32_t>(b.size())); }

blob new_array(uint8_t type, uint32_t rank, const uint32_t* shape, uint64_t n) {
  const uint64_t length = array_block_length(4 * rank, data_size(type, n));
  blob b(length, 0);
  b[arr::type] = type;
  wr16(b.data() + arr::rank4, static_cast<uint16_t>(4 * rank));
  for (uint32_t i = 0; i < rank; ++i) wr32(b.data() + arr::shape + 4 * i, shape[i]);
  set_length(b);
  return b;
}

double num(uint8_t t, const uint8_t* d, uint64_t i) {
  switch (t) {
    case ty::boolean: return (rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1;
    case ty::integer: return rdi32(d + 4 * i);
    case ty::progression: return static_cast<double>(rdi32(d)) + static_cast<double>(i);
    default: return rdf64(d + 8 * i);
  }
}

void put_num(uint8_t t, uint8_t* d, uint64_t i, double v) {
  switch (t) {
    case ty::boolean: {
      uint8_t* p = d + 4 * (i / 32);
      const uint32_t bit = 0x80000000u >> (i % 32);
      wr32(p, v != 0 ? rd32(p) | bit : rd32(p) & ~bit);
      break;
    }
    case ty::integer: wri32(d + 4 * i, static_cast<int32_t>(v)); break;
    default: wrf64(d + 8 * i, v == 0 ? 0.0 : v);
  }
}

// The narrowest numeric type that holds v.
uint8_t type_for(double v) {
  if (v == 0 || v == 1) return ty::boolean;
  if (v == std::floor(v) && v >= -2147483648.0 && v <= 2147483647.0) return ty::integer;
  return ty::floating;
}

// Element i of an array as a block of its own: a simple array's element as
// a scalar, a nested array's item as a copy.
blob element_block(const uint8_t* a, uint64_t i) {
  const uint8_t t = sub_type(a);
  if (t == ty::nested) return copy_block(sub_item(a, i));
  const uint8_t st = t == ty::progression ? ty::integer : t;
  blob b = new_array(st, 0, nullptr, 1);
  uint8_t* z = b.data() + arr::shape;
  const uint8_t* d = sub_data(a);
  if (t == ty::boolean) {
    wr32(z, rd32(d + 4 * (i / 32)) << (i % 32));
  } else if (t == ty::progression) {
    wri32(z, static_cast<int32_t>(num(t, d, i)));
  } else {
    std::memcpy(z, d + i * elem_size(t), elem_size(t));
  }
  return b;
}

// The common simple type of scalar items, or 15 when they must stay nested.
uint8_t common_type(const std::vector<blob>& items) {
  uint8_t type = 0;
  for (const blob& it : items) {
    const uint8_t t = it[arr::type];
    if (t == ty::nested || rd16(it.data() + arr::rank4) != 0) return ty::nested;
    if (type == 0) {
      type = t;
    } else if (t != type) {
      if (!numeric(t) || !numeric(type)) return ty::nested;
      type = std::max(t, type);
    }
  }
  return type == 0 ? ty::nested : type;
}

// The array of shape `shape` whose items are `items`: a simple array when
// they are all simple scalars of one kind, else a nested array.
blob assemble(uint32_t rank, const uint32_t* shape, const std::vector<blob>& items) {
  const uint8_t t = common_type(items);
  if (t != ty::nested) {
    blob r = new_array(t, rank, shape, items.size());
    uint8_t* d = r.data() + arr::shape + 4 * rank;
    for (uint64_t i = 0; i < items.size(); ++i) {
      const uint8_t* s = items[i].data() + arr::shape;
      const uint8_t it = items[i][arr::type];
      if (numeric(t))
        put_num(t, d, i, num(it, s, 0));
      else
        std::memcpy(d + i * elem_size(t), s, elem_size(t));
    }
    return r;
  }
  blob r = new_array(ty::nested, rank, shape, items.size());
  const uint32_t slots = arr::shape + 4 * rank;
  for (uint64_t i = 0; i < items.size(); ++i) {
    wr32(r.data() + slots + 4 * i, static_cast<uint32_t>(r.size()));
    r.insert(r.end(), items[i].begin(), items[i].end());
    wr32(r.data() + r.size() - items[i].size(), 0);
  }
  set_length(r);
  return r;
}

std::vector<uint32_t> shape_of(const uint8_t* a) {
  std::vector<uint32_t> s(sub_rank4(a) / 4);
  for (size_t i = 0; i < s.size(); ++i) s[i] = rd32(a + arr::shape + 4 * i);
  return s;
}

// A copy of the block tree at `src` in which the sub-block at address
// `target` is replaced by `with`. A nested array that thereby gets a simple
// scalar item becomes simple when all its items are simple scalars.
blob copy_replacing(const uint8_t* src, const uint8_t* target, const blob& with, ws* w) {
  if (src == target) return with;
  if (sub_type(src) != ty::nested || sub_count(src) == 0) return copy_block(src);
  depth_level level(w);
  const uint64_t n = sub_count(src);
  std::vector<blob> items;
  items.reserve(n);
  bool replaced_scalar = false;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* it = sub_item(src, i);
    items.push_back(copy_replacing(it, target, with, w));
    if (it == target && rd16(with.data() + arr::rank4) == 0 && with[arr::type] != ty::nested) replaced_scalar = true;
  }
  const std::vector<uint32_t> shape = shape_of(src);
  if (replaced_scalar) return assemble(static_cast<uint32_t>(shape.size()), shape.data(), items);
  // Otherwise the array stays nested, whatever its items.
  blob r = new_array(ty::nested, static_cast<uint32_t>(shape.size()), shape.data(), n);
  const uint32_t slots = arr::shape + sub_rank4(src);
  for (uint64_t i = 0; i < n; ++i) {
    wr32(r.data() + slots + 4 * i, static_cast<uint32_t>(r.size()));
    r.insert(r.end(), items[i].begin(), items[i].end());
  }
  set_length(r);
  return r;
}

// The new value of `symbol`: a heap block made from `value`. The old value
// goes to the stack entry `keeper` when it is not 0 (the value of the
// assignment is the name itself, and must keep the values from before),
// else it is freed.
void replace_value(uint16_t symbol, const blob& value, uint32_t keeper, ws* w) {
  check_attention(w);
  const uint32_t b = heap_alloc(value.size(), w);
  std::memcpy(w->at(b + 8), value.data() + 8, value.size() - 8);
  const uint32_t e = symbol_entry(symbol, w);
  const uint32_t old = sym_value(w, e);
  wr32(w->at(e + sym::f_value), b);
  set_owner(w, b, e, owner::symbol);
  const uint8_t type = arr_type(w, b);
  if (type == ty::object_ref || type == ty::nested) inc_array_reference_counts(b, w);
  if (keeper != 0) {
    const stack k = read_entry(w, keeper);
    write_entry(w, keeper, stack{tag::owned_array, k.flags, old});
    set_owner(w, old, keeper, owner::stack);
  } else {
    mgarb(old, w);
  }
}

// The value entry is the target's own name.
bool is_self(uint32_t value_entry, uint16_t symbol, ws* w) {
  const stack v = read_entry(w, value_entry);
  return v.tag >= 0 && (v.tag & 0x7f) == cls::array && static_cast<uint16_t>(v.value) == symbol;
}

// The variable named by a name entry, checked to be a variable with a value.
uint32_t variable_block(uint16_t symbol, ws* w) {
  const uint32_t e = symbol_entry(symbol, w);
  if ((sym_kind(w, e) & 0x7f) != kind_variable) valer(w);
  return sym_value(w, e);
}

// Frees the owned blocks of the entries from sp up to (not including) `keep`
// and makes `keep` the top.
void drop_to(uint32_t keep, ws* w) {
  for (uint32_t p = w->sp; p < keep; p += stack_entry_size) {
    const stack e = read_entry(w, p);
    if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
  }
  w->sp = keep;
}

// The shape check between a selection of shape s and a value of shape v:
// axes of length 1 are passed over on both sides.
void check_assign_shape(const std::vector<uint32_t>& s, const std::vector<uint32_t>& v, ws* w) {
  size_t j = 0;
  for (uint32_t a : s) {
    if (a == 1) continue;
    if (j == v.size()) ranker(w);
    while (j < v.size() && v[j] == 1) ++j;
    if (j == v.size()) lener(w);
    if (v[j++] != a) lener(w);
  }
  for (; j < v.size(); ++j)
    if (v[j] != 1) ranker(w);
}

// The target `x` with the stores of a selection made, as a new block. The
// value's elements are taken in ravel order, a one-element value repeated;
// `whole` stores the value itself as the one item at every position.
blob stored_copy(const uint8_t* x, const std::vector<uint32_t>& positions, const uint8_t* v, bool whole) {
  const uint8_t xt = sub_type(x), vt = sub_type(v);
  const bool single = whole || sub_count(v) == 1;
  const uint64_t n = sub_count(x);
  auto from = [&](size_t i) -> uint64_t { return single ? 0 : i; };
  const std::vector<uint32_t> shape = shape_of(x);
  const uint32_t rank = static_cast<uint32_t>(shape.size());
  if (!whole && ((numeric(xt) && numeric(vt)) || (xt == ty::character && vt == ty::character))) {
    uint8_t t = xt;
    const uint8_t* vd = sub_data(v);
    if (numeric(xt))
      for (size_t i = 0; i < positions.size() && t != ty::floating; ++i) t = std::max(t, type_for(num(vt, vd, from(i))));
    blob r = new_array(t, rank, shape.data(), n);
    uint8_t* rd = r.data() + arr::shape + 4 * rank;
    const uint8_t* xd = sub_data(x);
    if (t == ty::character) {
      std::memcpy(rd, xd, n);
      for (size_t i = 0; i < positions.size(); ++i) rd[positions[i]] = vd[from(i)];
    } else {
      for (uint64_t k = 0; k < n; ++k) put_num(t, rd, k, num(xt, xd, k));
      for (size_t i = 0; i < positions.size(); ++i) put_num(t, rd, positions[i], num(vt, vd, from(i)));
    }
    return r;
  }
  // Item by item: the result is nested unless every item ends a simple
  // scalar of one kind.
  std::vector<blob> items;
  items.reserve(n);
  for (uint64_t k = 0; k < n; ++k) items.push_back(element_block(x, k));
  const blob whole_value = whole ? copy_block(v) : blob{};
  for (size_t i = 0; i < positions.size(); ++i) items[positions[i]] = whole ? whole_value : element_block(v, from(i));
  return assemble(rank, shape.data(), items);
}

// The stores of a selection into the variable `symbol`, whose positions
// stand for its elements (items): in place when the values fit the
// variable's type as it is, else through a new value.
void store_positions(uint16_t symbol, const std::vector<uint32_t>& positions, uint32_t value_entry, bool whole,
                     ws* w) {
  const bool self = is_self(value_entry, symbol, w);
  const uint8_t* x = w->at(variable_block(symbol, w));
  const uint8_t* v = w->at(find_ws_entry(value_entry, w));
  const uint8_t xt = sub_type(x), vt = sub_type(v);
  const bool single = whole || sub_count(v) == 1;
  if (!whole && !self && ((numeric(xt) && numeric(vt)) || (xt == ty::character && vt == ty::character))) {
    uint8_t t = xt;
    const uint8_t* vd = sub_data(v);
    if (numeric(xt))
      for (size_t i = 0; i < positions.size() && t == xt; ++i) t = std::max(t, type_for(num(vt, vd, single ? 0 : i)));
    if (t == xt) {
      uint8_t* xd = w->at(variable_block(symbol, w)) + (sub_data(x) - x);
      for (size_t i = 0; i < positions.size(); ++i) {
        const uint64_t j = single ? 0 : i;
        if (t == ty::character)
          xd[positions[i]] = vd[j];
        else
          put_num(t, xd, positions[i], num(vt, vd, j));
      }
      return;
    }
  }
  replace_value(symbol, stored_copy(x, positions, v, whole), self ? value_entry : 0, w);
}

// The nested model of the block b: the same structure, every simple part an
// integer array of consecutive positions (counted in the order of the
// enlisted array), every block below the top holding its pre-order number
// in its first word.
blob nested_model(const uint8_t* b, uint32_t& position, int32_t& counter, ws* w) {
  const int32_t number = counter++;
  const std::vector<uint32_t> shape = shape_of(b);
  const uint32_t rank = static_cast<uint32_t>(shape.size());
  const uint64_t n = sub_count(b);
  if (sub_type(b) != ty::nested) {
    check_attention(w);
    blob r = new_array(ty::integer, rank, shape.data(), n);
    uint8_t* d = r.data() + arr::shape + 4 * rank;
    for (uint64_t i = 0; i < n; ++i) wr32(d + 4 * i, position++);
    wri32(r.data(), number);
    return r;
  }
  blob r = new_array(ty::nested, rank, shape.data(), n);
  wri32(r.data(), number);
  if (n == 0) {
    const uint32_t none[1] = {0};
    const blob proto = new_array(ty::integer, 1, none, 0);
    r.insert(r.end(), proto.begin(), proto.end());
  }
  const uint32_t slots = arr::shape + 4 * rank;
  for (uint64_t i = 0; i < n; ++i) {
    depth_level level(w);
    wr32(r.data() + slots + 4 * i, static_cast<uint32_t>(r.size()));
    const blob item = nested_model(sub_item(b, i), position, counter, w);
    r.insert(r.end(), item.begin(), item.end());
  }
  set_length(r);
  return r;
}

// A copy of the block tree at `src` in which the block with pre-order
// number `target` (the top is 0) is replaced by `with`.
blob copy_replacing_numbered(const uint8_t* src, int32_t& counter, int32_t target, const blob& with, ws* w) {
  if (counter++ == target) return with;
  if (sub_type(src) != ty::nested || sub_count(src) == 0) return copy_block(src);
  const uint64_t n = sub_count(src);
  std::vector<blob> items;
  items.reserve(n);
  bool replaced_scalar = false;
  for (uint64_t i = 0; i < n; ++i) {
    depth_level level(w);
    const bool hit = counter == target;
    items.push_back(copy_replacing_numbered(sub_item(src, i), counter, target, with, w));
    if (hit && rd16(with.data() + arr::rank4) == 0 && with[arr::type] != ty::nested) replaced_scalar = true;
  }
  const std::vector<uint32_t> shape = shape_of(src);
  if (replaced_scalar) return assemble(static_cast<uint32_t>(shape.size()), shape.data(), items);
  blob r = new_array(ty::nested, static_cast<uint32_t>(shape.size()), shape.data(), n);
  const uint32_t slots = arr::shape + sub_rank4(src);
  for (uint64_t i = 0; i < n; ++i) {
    wr32(r.data() + slots + 4 * i, static_cast<uint32_t>(r.size()));
    r.insert(r.end(), items[i].begin(), items[i].end());
  }
  set_length(r);
  return r;
}

// X rebuilt around the elements of its enlisted form e, from element k on:
// X keeps its structure (empty arrays as they are), each simple part takes
// its elements from e and becomes simple again when they are all simple
// scalars of one kind.
blob rebuild_array(const uint8_t* src, const uint8_t* e, uint64_t& k, ws* w) {
  const uint64_t n = sub_count(src);
  if (n == 0) return copy_block(src);
  const std::vector<uint32_t> shape = shape_of(src);
  const uint32_t rank = static_cast<uint32_t>(shape.size());
  bool leaf = sub_type(src) != ty::nested;
  if (!leaf) {
    leaf = true;
    for (uint64_t i = 0; i < n && leaf; ++i) {
      const uint8_t* it = sub_item(src, i);
      leaf = sub_type(it) != ty::nested && sub_rank4(it) == 0;
    }
  }
  if (leaf) {
    check_attention(w);
    std::vector<blob> items;
    items.reserve(n);
    for (uint64_t i = 0; i < n; ++i) items.push_back(element_block(e, k++));
    return assemble(rank, shape.data(), items);
  }
  blob r = new_array(ty::nested, rank, shape.data(), n);
  const uint32_t slots = arr::shape + 4 * rank;
  for (uint64_t i = 0; i < n; ++i) {
    depth_level level(w);
    wr32(r.data() + slots + 4 * i, static_cast<uint32_t>(r.size()));
    const blob item = rebuild_array(sub_item(src, i), e, k, w);
    r.insert(r.end(), item.begin(), item.end());
  }
  set_length(r);
  return r;
}

// Token-line scan: skips the constant whose code byte is at p - 1 and
// returns the offset before it.
uint32_t skip_constant_back(const uint8_t* line, uint32_t p) {
  const uint8_t code = line[p - 1];
  p -= 1;
  if (code == tok::zilde) return p;
  uint64_t count = uint32_t{line[p - 2]} | uint32_t{line[p - 1]} << 8;
  p -= 2;
  if (count == 65535) {
    count = rd_le32(line + p - 4);
    p -= 4;
  }
  uint64_t size;
  switch (code) {
    case tok::booleans: size = 4 * ((count + 31) / 32); break;
    case tok::integers: size = 4 * count; break;
    case tok::floats: size = 8 * count; break;
    default: size = count;
  }
  return static_cast<uint32_t>(p - size);
}

bool is_constant_code(uint8_t c) {
  return c == tok::booleans || c == tok::integers || c == tok::floats || c == tok::chars || c == tok::dq_chars ||
         c == tok::zilde;
}

// Whether the ⊃ just read (its code byte at tok_ptr) has a left argument of
// names and constants only, with "(" before it: then pick assigns itself.
bool pick_shortcut(ws* w) {
  const uint8_t* line = w->at(w->cur_line);
  uint32_t p = w->tok_ptr;
  uint32_t open = 0, skipped = 0;
  while (p > tl::first_segment) {
    const uint8_t code = line[p - 1];
    if ((code & 1) == 0) {
      const uint32_t token = uint32_t{line[p - 2]} << 8 | code;
      const uint64_t e = sym::entry_of_token(token);
      if (e + sym::entry_size > wsl::user_symtab + uint64_t{sym::entry_size} * w->sym_count) return false;
      if ((sym_kind(w, static_cast<uint32_t>(e)) & 0x7f) != kind_variable) return false;
      p -= 2;
    } else if (is_constant_code(code)) {
      p = skip_constant_back(line, p);
    } else if (code == tok::rparen) {
      ++open;
      p -= 1;
    } else if (code == tok::lparen && open > 0) {
      --open;
      p -= 1;
    } else if (code == tok::lparen) {
      return skipped > 0;
    } else {
      return false;
    }
    ++skipped;
  }
  return false;
}

// Whether ↑ just read (code byte at tok_ptr) is monadic: the first token to
// its left, past closing parentheses and a bracket axis, is a function.
bool first_is_monadic(ws* w) {
  const uint8_t* line = w->at(w->cur_line);
  uint32_t p = w->tok_ptr;
  uint32_t brackets = 0;
  while (p > tl::first_segment) {
    const uint8_t code = line[p - 1];
    if (brackets > 0) {
      if ((code & 1) == 0) {
        p -= 2;
      } else if (is_constant_code(code)) {
        p = skip_constant_back(line, p);
      } else if (code == tok::rbracket) {
        ++brackets;
        p -= 1;
      } else if (code == tok::lbracket) {
        --brackets;
        p -= 1;
      } else if (code == tl::start_code || code == tok::diamond) {
        return false;
      } else {
        p -= 1;
      }
      continue;
    }
    if ((code & 1) == 0 || is_constant_code(code)) return false;
    if (code == tok::rparen) {
      p -= 1;
      continue;
    }
    if (code == tok::rbracket) {
      ++brackets;
      p -= 1;
      continue;
    }
    const uint8_t c = _optran[code >> 1];
    return c == cls::primitive || c == cls::slash || c == cls::each;
  }
  return false;
}

void pick_store(uint32_t container, uint32_t place, ws* w);

// The same array, item for item (block headers and where items lie aside).
bool same_array(const uint8_t* a, const uint8_t* b) {
  if (sub_type(a) != sub_type(b) || sub_rank4(a) != sub_rank4(b)) return false;
  if (std::memcmp(a + arr::shape, b + arr::shape, sub_rank4(a)) != 0) return false;
  const uint64_t n = sub_count(a);
  if (sub_type(a) != ty::nested) return std::memcmp(sub_data(a), sub_data(b), data_size(sub_type(a), n)) == 0;
  for (uint64_t i = 0; i < n; ++i)
    if (!same_array(sub_item(a, i), sub_item(b, i))) return false;
  return true;
}

// The block numbered `target` in the pre-order count from b (numbered
// `counter`), or null.
const uint8_t* numbered_block(const uint8_t* b, int32_t& counter, int32_t target) {
  if (counter++ == target) return b;
  if (sub_type(b) != ty::nested) return nullptr;
  for (uint64_t i = 0, n = sub_count(b); i < n; ++i)
    if (const uint8_t* f = numbered_block(sub_item(b, i), counter, target)) return f;
  return nullptr;
}

// Whether the value of f, which pick or first returned as the item
// numbered `picked`, is that block of the model itself: then the item of X
// it stands for is replaced whole. (A block numbered so by chance, as the
// item of an enclosed selection, is an ordinary selection.)
bool picked_whole(uint32_t selection, uint32_t name, int32_t picked, bool nested, ws* w) {
  const uint8_t* x = w->at(variable_block(static_cast<uint16_t>(read_entry(w, name).value), w));
  blob model;
  if (nested) {
    w->depth_budget = static_cast<uint16_t>(fr::depth_start);
    uint32_t position = position_bit;
    int32_t counter = 0;
    model = nested_model(x, position, counter, w);
  } else {
    const std::vector<uint32_t> shape = shape_of(x);
    const uint64_t n = sub_count(x);
    model = new_array(ty::integer, static_cast<uint32_t>(shape.size()), shape.data(), n);
    uint8_t* d = model.data() + arr::shape + 4 * shape.size();
    for (uint64_t i = 0; i < n; ++i) wr32(d + 4 * i, position_bit + static_cast<uint32_t>(i));
  }
  int32_t counter = 0;
  const uint8_t* block = numbered_block(model.data(), counter, picked);
  return block != nullptr && same_array(block, w->at(find_ws_entry(selection, w)));
}

// A nested model: the stores go into ∊X, which enlist makes as the
// evaluator's continuation 48; `make_enlist_return` goes on from there.
int enlist_target(uint32_t record, uint32_t name, bool whole, ws* w) {
  wr32(w->at(record + 2), opk::enlist);
  if (whole) w->exec_flags |= exb::enclosed;
  uint32_t at;
  push_fake(at, w);
  write_entry(w, at, stack{tag::op_control, 0, record});
  uint32_t src = name;
  pushst(src, at, w);
  const uint32_t target = at;
  push_fake(at, w);
  write_entry(w, at, stack{tag::primitive, 0, tok::of(prim::epsilon)});
  const uint32_t fn = at;
  uint32_t flags, call_flags = 0;
  xopsu(flags, call_flags, fn, w);
  w->tok_index -= 1;  // the result step counts the call's token back
  w->left.type = 0;
  w->call_flags = call_flags | opf::left_objects;
  xopafx(0, &w->right, target, w);
  push_fake(at, w);
  enlist(w->at(cursor_block(&w->right, w) + 8), fn, w->call_flags, w);
  return mode::call_result;
}

}  // namespace

// The model: the target's shape, element i holding position i.
uint32_t make_model(uint32_t first_word, ws* w) {
  check_attention(w);
  const uint32_t xb = cursor_block(&w->left, w);
  const uint64_t n = arr_count(w, xb);
  const uint32_t rank4 = arr_rank4(w, xb);
  if (n >= 0x7fffffff) xwsfll(w);
  uint8_t* z = oprslt(static_cast<int32_t>(n), rank4, ty::integer, 0, w);
  const uint32_t x = cursor_block(&w->left, w);  // the allocation may have moved it
  std::memcpy(z, w->at(x + arr::shape), rank4);
  uint8_t* d = z + rank4;
  for (uint64_t i = 0; i < n; ++i) wr32(d + 4 * i, position_bit + static_cast<uint32_t>(i));
  if (w->eval_flags & evb::nested_build) wr32(z - arr::shape, first_word);
  return position_bit + static_cast<uint32_t>(n);
}

int sel_asgn(ws* w) {
  wri32(w->at(pickm::picked_block), 0);
  w->exec_flags = static_cast<uint8_t>((w->exec_flags | exb::selective) &
                                       ~(exb::pick_first | exb::storing | exb::enclosed));
  w->cmd_flags &= static_cast<uint8_t>(~cmdb::pick_assign);
  const uint8_t fn = static_cast<uint8_t>(w->result.value);
  const bool is_prim = (w->result.tag & 0x7f) == cls::primitive;
  const uint8_t disclose_token = tok::of(prim::disclose), take_token = tok::of(prim::take),
                enlist_token = tok::of(prim::epsilon);
  if (is_prim && fn == disclose_token && pick_shortcut(w)) {
    set_pick_store_hook(&pick_store);
    w->cmd_flags |= cmdb::pick_assign;
    return mode::shift;
  }
  w->call_flags = opf::left_objects;
  xopafx(0, &w->left, w->sp, w);
  const bool nested = w->left.type == ty::nested && is_prim &&
                     (fn == disclose_token || fn == enlist_token || (fn == take_token && first_is_monadic(w)));
  w->exec_flags &= static_cast<uint8_t>(~exb::nested_model);
  // The control record: filler entries, then the end position and the code
  // on top; the record pointer; the marker standing for ")".
  uint32_t at;
  for (uint32_t i = 0; i < record_entries; ++i) push_fake(at, w);
  const uint32_t record = w->sp;
  write_entry(w, record, stack{0, 0, opk::selective_assignment});
  push_fake(at, w);
  write_entry(w, at, stack{tag::op_control, 0, record});
  push_fake(at, w);
  write_entry(w, at, stack{tag::primer, 0, tok::rparen});
  xopafx(0, &w->left, record + record_entries * stack_entry_size, w);
  uint32_t end;
  if (nested) {
    // f looks inside the items: the model has X's structure, its positions
    // those of the elements of ∊X.
    w->depth_budget = static_cast<uint16_t>(fr::depth_start);
    uint32_t position = position_bit;
    int32_t counter = 0;
    const blob model = nested_model(w->at(cursor_block(&w->left, w)), position, counter, w);
    end = position;
    w->sp -= stack_entry_size;
    write_entry(w, w->sp, stack{0, 0, 0});
    const uint32_t b = heap_alloc(model.size(), w);
    std::memcpy(w->at(b + 8), model.data() + 8, model.size() - 8);
    write_entry(w, w->sp, stack{tag::owned_array, 0, b});
    set_owner(w, b, w->sp, owner::stack);
    w->exec_flags |= exb::nested_model;
  } else {
    end = make_model(0, w);
  }
  w->at(w->sp)[1] = seb::model;
  write_entry(w, record + stack_entry_size, stack{0, 0, end});
  return mode::shift;
}

int sel_asgn_return(ws* w) {
  w->exec_flags &= static_cast<uint8_t>(~exb::selective);
  const uint32_t selection = w->sp;
  const uint32_t record = read_entry(w, w->sp + stack_entry_size).value;
  const uint32_t name = record + record_entries * stack_entry_size;
  const uint32_t arrow = name + stack_entry_size;
  const uint32_t value = arrow + stack_entry_size;
  const uint16_t symbol = static_cast<uint16_t>(read_entry(w, name).value);
  const uint32_t end = read_entry(w, record + stack_entry_size).value;
  const int32_t picked = rdi32(w->at(pickm::picked_block));
  stack s = read_entry(w, selection);
  const bool marked = s.flags & seb::model;
  s.flags &= static_cast<uint8_t>(~seb::model);
  write_entry(w, selection, s);
  const bool nested = w->exec_flags & exb::nested_model;
  if ((w->exec_flags & exb::pick_first) && picked >= 0 && marked &&
      picked_whole(selection, name, picked, nested, w)) {
    // An item picked whole: the block of that number in X (of a nested
    // model; of a simple one only X itself, as the item of an enclosed
    // model) is replaced.
    const blob v = copy_block(w->at(find_ws_entry(value, w)));
    const uint8_t* x = w->at(variable_block(symbol, w));
    w->depth_budget = static_cast<uint16_t>(fr::depth_start);
    int32_t counter = 0;
    const blob r = copy_replacing_numbered(x, counter, picked, v, w);
    if (counter <= picked) domner(w);
    replace_value(symbol, r, is_self(value, symbol, w) ? value : 0, w);
  } else {
    if (!marked) domner(w);
    const uint32_t sb = find_ws_entry(selection, w);
    const uint64_t n = arr_count(w, sb);
    if (n != 0) {
      if (arr_type(w, sb) != ty::integer) domner(w);
      std::vector<uint32_t> positions(n);
      const uint8_t* d = w->at(arr_data(w, sb));
      const uint32_t count = end - position_bit;
      for (uint64_t i = 0; i < n; ++i) {
        const uint32_t p = rd32(d + 4 * i);
        if (!(p & position_bit) || p - position_bit >= count) domner(w);
        positions[i] = p - position_bit;
      }
      const uint32_t vb = find_ws_entry(value, w);
      const bool whole = (w->exec_flags & exb::pick_first) && picked < 0 && arr_rank4(w, vb) != 0;
      if (!whole && arr_count(w, vb) != 1) {
        const uint8_t* sel = w->at(find_ws_entry(selection, w));
        check_assign_shape(shape_of(sel), shape_of(w->at(vb)), w);
      }
      if (nested) return enlist_target(record, name, whole, w);
      w->exec_flags |= exb::storing;
      store_positions(symbol, positions, value, whole, w);
      w->exec_flags &= static_cast<uint8_t>(~exb::storing);
    }
  }
  // The opening parenthesis is consumed; the value stays, not displayed.
  get_token(w);
  drop_to(value, w);
  w->at(value)[1] |= seb::shy;
  return mode::reduce;
}

uint32_t make_enlist_return(ws* w) {
  // ∊X, the record pointer, the selection, the first record pointer, the
  // record, the target name, the arrow, the value.
  const uint32_t enlisted = w->sp;
  const uint32_t record = read_entry(w, w->sp + stack_entry_size).value;
  const uint32_t selection = w->sp + 2 * stack_entry_size;
  const uint32_t name = record + record_entries * stack_entry_size;
  const uint32_t value = name + 2 * stack_entry_size;
  const uint16_t symbol = static_cast<uint16_t>(read_entry(w, name).value);
  const bool whole = w->exec_flags & exb::enclosed;
  w->exec_flags |= exb::storing;
  const uint8_t* sel = w->at(find_ws_entry(selection, w));
  const uint64_t n = sub_count(sel);
  std::vector<uint32_t> positions(n);
  for (uint64_t i = 0; i < n; ++i) positions[i] = rd32(sub_data(sel) + 4 * i) - position_bit;
  const blob e = stored_copy(w->at(find_ws_entry(enlisted, w)), positions, w->at(find_ws_entry(value, w)), whole);
  w->depth_budget = static_cast<uint16_t>(fr::depth_start);
  uint64_t k = 0;
  const blob r = rebuild_array(w->at(variable_block(symbol, w)), e.data(), k, w);
  w->exec_flags &= static_cast<uint8_t>(~(exb::storing | exb::enclosed));
  replace_value(symbol, r, is_self(value, symbol, w) ? value : 0, w);
  get_token(w);
  drop_to(value, w);
  w->at(value)[1] |= seb::shy;
  return mode::reduce;
}

namespace {

// Pick found the place of a pick assignment: `container` is the offset,
// within the target's block, of the array the last step selects from, and
// `place` the byte offset of the selected slot (nested container) or the
// element's index (simple container); `container` ~0 is the whole target.
// The stack holds the path, the ⊃, the target's name, the arrow and the
// value.
void pick_store(uint32_t container, uint32_t place, ws* w) {
  w->exec_flags &= static_cast<uint8_t>(~exb::selective);
  const uint32_t name = w->sp + 2 * stack_entry_size;
  const uint32_t value = name + 2 * stack_entry_size;
  const uint16_t symbol = static_cast<uint16_t>(read_entry(w, name).value);
  const bool self = is_self(value, symbol, w);
  const uint32_t keeper = self ? value : 0;
  const uint8_t* x = w->at(variable_block(symbol, w));
  const uint8_t* v = w->at(find_ws_entry(value, w));
  if (container == ~0u) {
    replace_value(symbol, copy_block(v), keeper, w);
  } else {
    const uint8_t* c = x + container;
    const uint8_t ct = sub_type(c), vt = sub_type(v);
    const bool v_scalar = sub_rank4(v) == 0;
    if (ct == ty::nested) {
      const uint8_t* item = c + (rd32(c + place) & ~fr::prototype_slot_bit);
      const uint32_t il = sub_length(item), vl = sub_length(v);
      if (!self && vl <= il && il - vl <= inplace_spare) {
        uint8_t* dst = w->at(variable_block(symbol, w)) + (item - x);
        inc_array_reference_counts(find_ws_entry(value, w), w);
        dec_array_reference_counts(w->offset_of(dst), w);
        std::memmove(dst + 4, w->at(find_ws_entry(value, w)) + 4, rounded(vl) - 4);
      } else {
        replace_value(symbol, copy_replacing(x, item, copy_block(v), w), keeper, w);
      }
    } else {
      const uint64_t count = sub_count(c);
      const std::vector<uint32_t> shape = shape_of(c);
      const uint32_t rank = static_cast<uint32_t>(shape.size());
      blob fresh;  // a new container, when it cannot take the value as it is
      if (v_scalar && vt == ct && !self) {
        uint8_t* d = w->at(variable_block(symbol, w)) + (sub_data(c) - x);
        const uint8_t* vd = sub_data(v);
        if (ct == ty::boolean)
          put_num(ct, d, place, num(vt, vd, 0));
        else
          std::memcpy(d + uint64_t{place} * elem_size(ct), vd, elem_size(ct));
      } else if (v_scalar && numeric(vt) && numeric(ct) && vt < ct && !self) {
        uint8_t* d = w->at(variable_block(symbol, w)) + (sub_data(c) - x);
        put_num(ct, d, place, num(vt, sub_data(v), 0));
      } else if (v_scalar && numeric(vt) && (numeric(ct) || ct == ty::progression)) {
        const uint8_t t = std::max(vt, ct == ty::progression ? ty::integer : ct);
        fresh = new_array(t, rank, shape.data(), count);
        uint8_t* d = fresh.data() + arr::shape + 4 * rank;
        for (uint64_t k = 0; k < count; ++k) put_num(t, d, k, num(ct, sub_data(c), k));
        put_num(t, d, place, num(vt, sub_data(v), 0));
      } else if (v_scalar && vt != ty::nested && count == 1) {
        fresh = new_array(vt, rank, shape.data(), 1);
        std::memcpy(fresh.data() + arr::shape + 4 * rank, sub_data(v), data_size(vt, 1));
      } else {
        // The container becomes nested, its elements scalar items.
        std::vector<blob> items;
        items.reserve(count);
        for (uint64_t k = 0; k < count; ++k) items.push_back(element_block(c, k));
        items[place] = copy_block(v);
        blob r = new_array(ty::nested, rank, shape.data(), count);
        const uint32_t slots = arr::shape + 4 * rank;
        for (uint64_t k = 0; k < count; ++k) {
          wr32(r.data() + slots + 4 * k, static_cast<uint32_t>(r.size()));
          r.insert(r.end(), items[k].begin(), items[k].end());
        }
        set_length(r);
        fresh = v_scalar && vt != ty::nested ? assemble(rank, shape.data(), items) : std::move(r);
      }
      if (!fresh.empty()) {
        if (container == 0)
          replace_value(symbol, fresh, keeper, w);
        else
          replace_value(symbol, copy_replacing(x, c, fresh, w), keeper, w);
      }
    }
  }
  // The opening parenthesis is consumed. The stack is left so that the
  // result step, which puts the top in the place of the call, leaves the
  // value where it stands, not displayed.
  get_token(w);
  drop_to(value, w);
  uint32_t at;
  for (int i = 0; i < 3; ++i) push_fake(at, w);
  stack b = read_entry(w, value);
  b.flags |= seb::shy | seb::counted;
  write_entry(w, w->sp, b);
  write_entry(w, value, stack{});
  if (b.tag < 0 && b.value != 0) set_owner(w, b.value, w->sp, owner::stack);
}

}  // namespace

}  // namespace kova

// The display of object references and the one-line rendering of values.
#include "format/object_display.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/external_object_hooks.h"
#include "core/object_pool.h"
#include "core/primitives.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

void put(display_text& out, const std::string& ascii) {
  for (char c : ascii) out.push_back(fontin(static_cast<uint8_t>(c)));
}

// Appends the name held in a symbol entry. A name of one to three characters is packed in the key
// word itself, first character in bits 16 to 23, so a two-character name is read with shifts 16
// and 8. For a longer name the key is a block offset, and the text starts 8 bytes after it.
void put_name(display_text& out, uint32_t symbol_offset, const ws* w) {
  const uint32_t e = wsl::symtab + symbol_offset;
  const uint32_t n = sym_length(w, e);
  const uint32_t key = sym_name(w, e);
  if (n == 0) return;
  if (n <= 3) {
    for (uint32_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(key >> (16 - 8 * i)));
    return;
  }
  const uint8_t* p = w->at(key + 8);
  out.insert(out.end(), p, p + std::min<uint32_t>(n, sym::max_name));
}

void put_integer(display_text& out, int64_t v) {
  if (v < 0) out.push_back(ch::high_minus);
  const std::string digits = std::to_string(v < 0 ? -v : v);
  put(out, digits);
}

// Six significant digits from %g, whatever ⎕PP is. The minus of the mantissa and that of the
// exponent both become ¯, so -1.5e-07 reads ¯1.5e¯07.
void put_float(display_text& out, double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g", d);
  for (const char* p = buf; *p; ++p) out.push_back(*p == '-' ? ch::high_minus : fontin(static_cast<uint8_t>(*p)));
}

bool simple_scalar(const ws* w, uint32_t b) { return arr_rank(w, b) == 0 && arr_type(w, b) != ty::nested; }

}  // namespace

display_text fmt_object(uint32_t number, uint32_t size, bool ignore_display_form, bool ask_library, ws* w) {
  (void)ask_library;
  // The limits below are the unsigned size - 1 and size - 10, which would wrap to huge values for
  // a tiny size.
  if (size < 40) xwsfll(w);
  display_text out;
  if (number == 0) {
    put(out, "[NULL OBJECT]");
    return out;
  }
  // The number is checked against the pool's capacity before the lookup; 0 stands for no instance
  // from here on.
  const uint32_t rec = has_object_pool(w) && number < static_cast<uint32_t>(object_pool_capacity(w))
                           ? find_object_instance(number, w)
                           : 0;
  if (rec == 0) {
    put(out, "[OBJ " + std::to_string(number) + " NO INST???]");
    return out;
  }
  // A display form replaces the bracketed text altogether, but only as a character scalar or
  // vector. At most 40 characters are taken, or 39 when size is 40.
  const uint32_t df = rd32(w->at(rec + objrec::display_form));
  if (df != 0 && !ignore_display_form) {
    if (arr_type(w, df) == ty::character && arr_rank(w, df) <= 1) {
      const uint64_t n = arr_rank(w, df) == 0 ? 1 : std::min<uint64_t>({arr_count(w, df), 40, size - 1});
      const uint8_t* t = w->at(arr_data(w, df));
      out.assign(t, t + n);
    } else {
      put(out, "[INVALID DEFAULT FMT]");
    }
    return out;
  }
  const uint8_t arch = *w->at(rec + objrec::arch);
  if (arch == objrec::arch_window) {
    if (static_cast<int32_t>(rd32(w->at(rec + objrec::members))) == -1) {
      out.push_back(ch::left_bracket);
      out.push_back(ch::quad);
      put(out, ":System]");
      return out;
    }
  } else if (arch == 2) {
    noncer(w);
  } else if (arch == objrec::arch_apl) {
    const bool is_class = *w->at(rec + objrec::type) == objrec::class_def;
    uint32_t name = rd32(w->at(rec + objrec::class_name));
    // An instance shows its class's name only while that class still has a record with a name;
    // otherwise the name is dropped and the text becomes [DELETED CLASS].
    if (!is_class) {
      const uint32_t cls = rd32(w->at(rec + objrec::class_word));
      const uint32_t crec = cls != 0 && cls < static_cast<uint32_t>(object_pool_capacity(w))
                                ? find_object_instance(cls, w)
                                : 0;
      if (crec == 0 || rd32(w->at(crec + objrec::class_name)) == 0) name = 0;
    }
    // Braces mark a class and brackets an instance, here and for external objects.
    out.push_back(is_class ? ch::left_brace : ch::left_bracket);
    if (name == 0) put(out, "DELETED CLASS");
    else put_name(out, name, w);
    out.push_back(is_class ? ch::right_brace : ch::right_bracket);
    // A long name loses its end and the closing bracket with it, so a reader of this text can't
    // count on finding one.
    if (out.size() > size - 1) out.resize(size - 1);
    return out;
  } else if (arch != objrec::arch_transient) {
    std::string architecture, class_text;
    // With no hook installed the result is 1, the same as a hook that can't describe the object.
    const int r = external_objects_layer.object_text
                      ? external_objects_layer.object_text(number, ask_library, architecture, class_text, w)
                      : 1;
    if (r == 1) {
      put(out, "[???]");
      return out;
    }
    const bool is_class = (w->at(rec)[objrec::flags] & objrec::external_class) != 0;
    if (!ask_library) {
      // The architecture's name, from the display font.
      out.push_back(is_class ? ch::left_brace : ch::left_bracket);
      out.insert(out.end(), architecture.begin(), architecture.end());
      put(out, is_class ? " class" : " object");
      out.push_back(is_class ? ch::right_brace : ch::right_bracket);
      if (out.size() > size - 1) out.resize(size - 1);
      return out;
    }
    if (r == 0) {
      // The part of the class text after its last dot.
      const size_t dot = class_text.find_last_of(static_cast<char>(ch::dot));
      std::string name = dot == std::string::npos ? class_text : class_text.substr(dot + 1);
      if (name.size() > size - 10) name.resize(size - 10);
      out.push_back(is_class ? ch::left_brace : ch::left_bracket);
      out.insert(out.end(), architecture.begin(), architecture.end());
      out.push_back(ch::colon);
      out.insert(out.end(), name.begin(), name.end());
      out.push_back(is_class ? ch::right_brace : ch::right_bracket);
      return out;
    }
  }
  // What stands when nothing better is known.
  put(out, "[OBJ " + std::to_string(number) + " REFS:" + std::to_string(rd32(w->at(rec + objrec::ref_count))) +
               "]");
  return out;
}

// Appends the value in a form close to APL input, such as 2 3⍴1 2 3 4 5 6. `limit` counts from
// where this call began writing, not from the start of `out`, so a nested item has its own
// allowance.
void mini_format(uint32_t value, display_text& out, uint32_t limit, ws* w) {
  const size_t start = out.size();
  const uint8_t type = arr_type(w, value);
  const uint32_t rank = arr_rank(w, value);
  const uint64_t n = arr_count(w, value);
  const uint32_t data = arr_data(w, value);
  const bool chars = type == ty::character;
  if (rank >= 2) {
    for (uint32_t a = 0; a < rank; ++a) {
      if (a) out.push_back(ch::blank);
      put_integer(out, arr_shape(w, value, a));
    }
    out.push_back(ch::rho);
  } else if (rank == 1 && n == 0 && !chars) {
    put(out, "0");
    out.push_back(ch::rho);
    put(out, "0");
    return;
  }
  if (chars) out.push_back(ch::quote);
  if (n == 0) {
    if (chars) out.push_back(ch::quote);
    else put(out, "0");
    return;
  }
  auto over = [&] { return out.size() - start > limit; };
  for (uint64_t i = 0; i < n; ++i) {
    // Tested before an element, never inside one, so the text may pass the limit by one element
    // and the dots: 100 200 300 with limit 5 gives 100 200...
    if (over()) {
      put(out, "...");
      if (chars) out.push_back(ch::quote);
      return;
    }
    if (i && !chars) out.push_back(ch::blank);
    switch (type) {
      // Elements run from the top bit of each word down: element 33 is bit 30 of the second word.
      case ty::boolean: put_integer(out, (rd32(w->at(data + 4 * (i / 32))) >> (31 - i % 32)) & 1); break;
      case ty::integer: put_integer(out, rdi32(w->at(data + 4 * i))); break;
      case ty::floating: put_float(out, rdf64(w->at(data + 8 * i))); break;
      // Only the first value is stored and the step is 1. The sum is taken in 64 bits so that it
      // can't overflow.
      case ty::progression: put_integer(out, int64_t{rdi32(w->at(data))} + static_cast<int64_t>(i)); break;
      case ty::character: out.push_back(*w->at(data + i)); break;
      case ty::object_ref: {
        // Raised to 40, the least size `fmt_object` is written for, even when the limit is
        // smaller.
        const display_text t = fmt_object(rd32(w->at(data + 4 * i)), std::max<uint32_t>(limit, 40), false, true, w);
        out.insert(out.end(), t.begin(), t.end());
        break;
      }
      case ty::nested: {
        // Item offsets are relative to the start of the enclosing array, not to the block.
        const uint32_t item = value + rd32(w->at(data + 4 * i));
        const uint32_t used = static_cast<uint32_t>(out.size() - start);
        const uint32_t room = limit > used ? limit - used : 0;
        // Parentheses are left out where the item already reads as one unit, as in 1 'ab' (2 3).
        const bool bare = simple_scalar(w, item) || (arr_type(w, item) == ty::character && arr_rank(w, item) == 1);
        if (!bare) out.push_back(ch::left_paren);
        mini_format(item, out, room, w);
        if (!bare) out.push_back(ch::right_paren);
        break;
      }
      default: out.push_back(fontin('?')); break;
    }
  }
  if (chars) out.push_back(ch::quote);
}

// Gets the name by cutting it out of the text of `fmt_object`, and returns the architecture code,
// or -1 when there is no instance. The display form is ignored because it could be arbitrary text.
int get_object_class_name(uint32_t number, display_text& name, uint32_t size, ws* w) {
  name.clear();
  const uint32_t rec = number != 0 && has_object_pool(w) && number < static_cast<uint32_t>(object_pool_capacity(w))
                           ? find_object_instance(number, w)
                           : 0;
  if (rec == 0) {
    put(name, "null object");
    return -1;
  }
  const display_text t = fmt_object(number, 255, true, false, w);
  // Starts after the opening bracket and ends at the first blank or closing bracket, so [DELETED
  // CLASS] yields DELETED. At most size - 1 characters are kept.
  for (size_t i = 1; i < t.size() && name.size() + 1 < size; ++i) {
    const uint8_t c = t[i];
    if (c == ch::blank || c == ch::right_brace || c == ch::right_bracket || c == 0) break;
    name.push_back(c);
  }
  return *w->at(rec + objrec::arch);
}

}  // namespace kova

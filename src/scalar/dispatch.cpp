// The loop-code and element-op tables of the scalar primitives.
#include "scalar/dispatch.h"

#include <cstddef>

namespace kova {

namespace {

// A loop by the types of its arguments and result.
struct loop_row {
  uint8_t left, right, result;
  uint16_t code;
};

constexpr uint8_t b = ty::boolean, i = ty::integer, f = ty::floating, c = ty::character;

// Every type triple with a loop; any other (a character result, an integer
// result from a float or character argument, a float result with a
// character) has none.
constexpr loop_row dyadic_loops[] = {
    {b, b, b, loop::xdybbb}, {b, b, i, loop::xdybbi}, {b, b, f, loop::xdybbf},
    {i, b, b, loop::xdybib}, {i, b, i, loop::xdybii}, {i, b, f, loop::xdybif},
    {f, b, b, loop::xdyxxb}, {f, b, f, loop::xdybff},
    {b, i, b, loop::xdyibb}, {b, i, i, loop::xdyibi}, {b, i, f, loop::xdyibf},
    {i, i, b, loop::xdyiib}, {i, i, i, loop::xdyiii}, {i, i, f, loop::xdyiif},
    {f, i, b, loop::xdyxxb}, {f, i, f, loop::xdyiff},
    {b, f, b, loop::xdyxxb}, {b, f, f, loop::xdyfbf},
    {i, f, b, loop::xdyxxb}, {i, f, f, loop::xdyfif},
    {f, f, b, loop::xdyxxb}, {f, f, f, loop::xdyfff},
    // A character with anything gives a boolean.
    {c, b, b, loop::xdyfalse}, {c, i, b, loop::xdyfalse}, {c, f, b, loop::xdyfalse},
    {b, c, b, loop::xdyfalse}, {i, c, b, loop::xdyfalse}, {f, c, b, loop::xdyfalse},
    {c, c, b, loop::xdyccb},
};
// Monadic and reduction loops (the left type is not read).
constexpr loop_row monadic_loops[] = {
    {0, b, b, loop::xmnbb}, {0, b, i, loop::xmnbi}, {0, b, f, loop::xmnbf},
    {0, i, b, loop::xmnxb}, {0, i, i, loop::xmnii}, {0, i, f, loop::xmnif},
    {0, f, b, loop::xmnxb}, {0, f, i, loop::xmnfi}, {0, f, f, loop::xmnff},
};
constexpr loop_row reduction_loops[] = {
    {0, b, b, loop::xrdbb}, {0, b, i, loop::xrdbi}, {0, i, i, loop::xrdii}, {0, i, f, loop::xrdif},
    {0, f, f, loop::xrdff},
};

// The dyadic table at z + 4 × l + 16 × r, the others at z + 4 × a.
template <std::size_t n, std::size_t rows>
constexpr std::array<uint16_t, n> loop_table(const loop_row (&list)[rows]) {
  std::array<uint16_t, n> t{};
  for (const loop_row& r : list) {
    const uint32_t z = loop_type_index(r.result);
    const uint32_t a = loop_type_index(r.right);
    t[n == 64 ? z + 4 * loop_type_index(r.left) + 16 * a : z + 4 * a] = r.code;
  }
  return t;
}

// The element-op table of one column of the scalar rows.
constexpr std::array<uint32_t, 128> element_ops(uint32_t table) {
  const bool slow = table == optab::dyadic_slow || table == optab::monadic_slow;
  return primitive_table(slow ? hid::no_function : 0, [=](const primitive_row& r) -> uint32_t {
    if (r.scalar) return r.ops[table];
    if (!slow) return 0;
    return r.dyadic == hid::nonce || r.dyadic == hid::synter ? r.dyadic : hid::no_function;
  });
}

}  // namespace

constinit const std::array<uint16_t, 64> _xdyoptab = loop_table<64>(dyadic_loops);
constinit const std::array<uint16_t, 16> _xmnoptab = loop_table<16>(monadic_loops);
constinit const std::array<uint16_t, 16> _xrdoptab = loop_table<16>(reduction_loops);

constinit const std::array<uint32_t, 128> _prims_scalar_monadic_i_i = element_ops(optab::monadic_i_i);
constinit const std::array<uint32_t, 128> _prims_scalar_monadic_f_f = element_ops(optab::monadic_f_f);
constinit const std::array<uint32_t, 128> _prims_scalar_dyadic_i_ii = element_ops(optab::dyadic_i_ii);
constinit const std::array<uint32_t, 128> _prims_scalar_dyadic_f_ff = element_ops(optab::dyadic_f_ff);
constinit const std::array<uint32_t, 128> _prims_scalar_dyadic_b_bb = element_ops(optab::dyadic_b_bb);
constinit const std::array<uint32_t, 128> _prims_scalar_relational_integer = element_ops(optab::relational_integer);
constinit const std::array<uint32_t, 128> _prims_scalar_dyadic_i_ff = element_ops(optab::dyadic_i_ff);
constinit const std::array<uint32_t, 128> _prims_superopt_i_ii = element_ops(optab::superopt_i_ii);
constinit const std::array<uint32_t, 128> _prims_superopt_b_ii = element_ops(optab::superopt_b_ii);
constinit const std::array<uint32_t, 128> _prims_superopt_f_ff = element_ops(optab::superopt_f_ff);
constinit const std::array<uint32_t, 128> _prims_scalar_dyadic_slow = element_ops(optab::dyadic_slow);
constinit const std::array<uint32_t, 128> _prims_scalar_monadic_slow = element_ops(optab::monadic_slow);

}  // namespace kova

// The operators' part of the evaluator's tables: the derived functions they apply and the
// routines that take their frames up again.
#include "eval/continuations.h"
#include "eval/eval_hooks.h"
#include "eval/layer_calls.h"
#include "operators/each.h"
#include "operators/inner_product.h"
#include "operators/outer_product.h"
#include "operators/reduce.h"

namespace kova {

void install_operator_layer() {
  operator_layer = {
      .each_monadic = each_monadic,
      .each_dyadic = each_dyadic,
      .outer_product = prod,
      .reduce = do_reduce,
      .nwise_reduce = nwise_reduce,
      .inner_product = inner,
      .bind_each = do_xeach,
      .bind_outer_product = do_xprod,
      .outer_product_result = do_xprod_res,
  };
  continuation_calls& c = continuation_layer;
  c.each_monadic = c.each_dyadic = each_return;
  c.each_monadic_empty = c.each_dyadic_empty = each_empret;
  c.outer_pairs = outer_return;
  c.outer_empty = outer_empret;
  c.reduce = c.scan = reduce_return;
  c.inner_product = c.inner_reduce = inner_return;
}

}  // namespace kova

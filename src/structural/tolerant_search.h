// The search of numbers where a float takes part: near-linear in time, with
// the result of the pairwise tolerant search.
#pragma once

#include <cstdint>

#include "structural/search.h"

namespace kova {

// For each element of `probe`, the index of the first element of
// `searched` equal to it as `simple_equal` has them, or the searched count
// when there is none: what the pairwise search gives. Either side may be
// a simple numeric array or a nested one, whose simple numeric scalar
// items are the only ones that can equal a number (a probe item that is
// none finds nothing); at least one side is simple and numeric.
//
// Values are grouped in buckets of magnitude: a double's bits, the sign
// aside, grow with its magnitude, and two values within ⎕CT of the larger
// lie a bounded number of representable doubles apart, so a bucket of
// the bits' upper part and its neighbour hold every candidate; each
// candidate is then decided by the same tolerant equality as the pairwise
// search. Exact duplicates are kept once, at their first index.
//
// Returns false when the pairwise search is the better or the only
// choice: small arguments, a value that is not finite, a ⎕CT so wide that
// every value would share one bucket, or no memory for the table. `out`
// then holds nothing of use: a value that is not finite is met as the
// search goes, after some results are written.
bool search_tolerant(const elements& searched, const elements& probe, uint32_t* out, ws* w);

}  // namespace kova

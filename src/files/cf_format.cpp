// Access rights and the templates of a new component file.
#include "files/cf_format.h"

namespace kova::cf {

bool access_mask_needs_matrix(const record_header& h, uint32_t user) {
  if (h.matrix == 0) return false;
  // Owner codes in the header settle the mask before `access_mask` looks at the matrix, so the
  // block need not be read.
  return !(user == h.owner && (h.owner_access | h.general_access) != 0);
}

uint32_t access_mask(const record_header& h, const access_matrix* matrix, uint32_t user, uint32_t passnumber) {
  if (user == h.owner) {
    uint32_t m = h.owner_access | h.general_access;
    if (m != 0) return m;
  }
  uint32_t m = h.general_access;
  if (h.matrix == 0 || matrix == nullptr) return m;
  const uint32_t columns = matrix->columns;
  const uint32_t* cell = matrix->cell;
  // Rows are user, code, passnumber. A match on the user's own number replaces the mask and the
  // search goes on, so the last one counts; a match on user 0 ends it.
  if (columns == 3) {
    for (uint32_t r = 0; r < matrix->rows; ++r, cell += 3) {
      if ((cell[0] == 0 || cell[0] == user) && cell[2] == passnumber) {
        m = cell[1];
        if (cell[0] == 0) return m;
      }
    }
    // An owner who gives no passnumber gets every right, unless a row for user 0 has already
    // returned.
    if (passnumber == 0 && user == h.owner) m = acc::all;
    return m;
  }
  // Without passnumbers the first row of the user decides, and the general rights are added to it.
  for (uint32_t r = 0; r < matrix->rows; ++r, cell += columns)
    if (cell[0] != 0 && cell[0] == user) return cell[1] | h.general_access;
  return m;
}

void initial_block(uint32_t n, cf_block& out) {
  std::memset(out.b, 0, sizeof out.b);
  uint32_t* w = out.w;
  switch (n) {
    case 0:
      w[0] = mg::mdir, w[1] = 1, w[2] = user_table_block, w[3] = queue_block;
      break;
    case 1:
      w[0] = mg::fque, w[1] = 2, w[2] = 1, w[4] = first_free_block, w[5] = free_tail_length;
      break;
    case 3:
      w[0] = mg::utab, w[1] = 1, w[2] = 1, w[7] = first_user, w[8] = first_file_table_block;
      break;
    case 4:
      w[0] = mg::ftab, w[1] = 1, w[2] = first_user, w[3] = no_limit, w[5] = no_limit, w[7] = no_limit;
      break;
    // Block 2 stays zero: it is the queue's second half, and the one free extent lies in block 1.
    default:
      break;
  }
  swap_whole_record(out);
}

}  // namespace kova::cf

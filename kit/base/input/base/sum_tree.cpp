#include "kit/base/input/base/sum_tree.h"

#include "zoda/base/error.h"

namespace dedo_rive::input::sum_tree_detail {

void index_out_of_range() { zoda::fatal("sum tree index out of range"); }

}  // namespace dedo_rive::input::sum_tree_detail

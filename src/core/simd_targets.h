// The Highway targets of the kernels that keep arrays of vectors (running sums held in
// registers across a loop): sizeless vector types (SVE, RVV) cannot be array elements, so
// those targets are left out; NEON and the x86 ones stay. Included before
// <hwy/foreach_target.h>.
#pragma once

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif

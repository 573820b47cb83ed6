#include "curvature_smooth/segment_kernels.h"

namespace curvature_smooth {

const SegmentKernels& select_segment_kernels() {
    return scalar_segment_kernels;
}

}  // namespace curvature_smooth

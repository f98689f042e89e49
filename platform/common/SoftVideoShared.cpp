/*
 * Marks every surface in the shared list as lost, one by one, in list order.
 */
#include "platform/common/SoftVideoShared.h"

#include "platform/common/SoftSurface.h"

namespace platform::common {

void SoftVideoShared::LoseAll() {
    for (SoftSurface* surface : surfaces) {
        surface->MarkLost();
    }
}

}  // namespace platform::common

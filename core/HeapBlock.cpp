/*
 * Asks whichever allocator is in use for its running total.
 */
#include "core/HeapBlock.h"

#include <malloc.h>

#include "core/Sanitizer.h"
#ifdef QM_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace Core {

int64_t heapInUse() {
#ifdef QM_ADDRESS_SANITIZER
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    // uordblks leaves out blocks mapped on their own; hblkhd adds them.
    return int64_t(info.uordblks + info.hblkhd);
#endif
}

} // namespace Core

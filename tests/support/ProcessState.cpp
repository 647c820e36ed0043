#include "tests/support/ProcessState.h"

#include "core/Log.h"

namespace TestSupport {

void resetProcessState()
{
    Core::Log::destroyInstance();
}

} // namespace TestSupport

#include "tests/support/ProcessState.h"

#include "core/Factory.h"
#include "core/Log.h"

namespace TestSupport {

void resetProcessState()
{
    Core::Factory::destroyInstance(); // also destroys the log
    Core::Log::destroyInstance();
}

} // namespace TestSupport

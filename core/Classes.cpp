#include "core/Factory.h"

namespace Core {

void registerClasses()
{
    // Factory& factory = Factory::instance(); the Core classes register here, in
    // their stored order, as they are built.
    Factory::instance();
    Log::instance().open();
}

} // namespace Core

#include "core/Factory.h"
#include "core/Property.h"
#include "core/Resource.h"

namespace Core {

void registerClasses()
{
    Factory& factory = Factory::instance();
    factory.registerClass<FloatProperty>("FloatProperty", new FloatPropertyCreator);
    factory.registerClass<IntegerProperty>("IntegerProperty", new IntegerPropertyCreator);
    factory.registerClass<StringProperty>("StringProperty", new StringPropertyCreator);
    factory.registerClass<Resource>("Resource", new ResourceCreator);
    // The variable classes register here, after the resource, as they are built.
    Log::instance().open();
}

} // namespace Core

#include "core/Factory.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "core/SEL.h"

namespace Core {

void registerClasses()
{
    Factory& factory = Factory::instance();
    factory.registerClass<FloatProperty>("FloatProperty", new FloatPropertyCreator);
    factory.registerClass<IntegerProperty>("IntegerProperty", new IntegerPropertyCreator);
    factory.registerClass<StringProperty>("StringProperty", new StringPropertyCreator);
    factory.registerClass<Resource>("Resource", new ResourceCreator);
    // The variable classes and "VariableMap" register here, after the resource
    // and before "SEL", as they are built.
    factory.registerClass<SEL>("SEL", new SELCreator);
    Log::instance().open();
}

} // namespace Core

/*
 * Enters the core property, variable and resource classes into the Factory singleton, each under
 * its class name with a newly made creator, and then opens the log.
 */
#include "core/Factory.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "core/SEL.h"
#include "core/Variable.h"
#include "core/VariableMap.h"

namespace Core {

void registerClasses() {
    Factory& factory = Factory::instance();
    // The type, the name and the creator are given separately, so a new entry must keep the three
    // in step.
    factory.registerClass<FloatProperty>("FloatProperty", new FloatPropertyCreator);
    factory.registerClass<IntegerProperty>("IntegerProperty", new IntegerPropertyCreator);
    factory.registerClass<StringProperty>("StringProperty", new StringPropertyCreator);
    factory.registerClass<Resource>("Resource", new ResourceCreator);
    factory.registerClass<StringVariable>("StringVariable", new StringVariableCreator);
    factory.registerClass<IntegerVariable>("IntegerVariable", new IntegerVariableCreator);
    factory.registerClass<EnumVariable>("EnumVariable", new EnumVariableCreator);
    factory.registerClass<FloatVariable>("FloatVariable", new FloatVariableCreator);
    factory.registerClass<Vector2Variable>("Vector2Variable", new Vector2VariableCreator);
    factory.registerClass<Vector3Variable>("Vector3Variable", new Vector3VariableCreator);
    factory.registerClass<Vector4Variable>("Vector4Variable", new Vector4VariableCreator);
    factory.registerClass<VariableMap>("VariableMap", new VariableMapCreator);
    factory.registerClass<SEL>("SEL", new SELCreator);
    // Opening the log is a side effect of registering, so a caller that wants none must close it
    // after this call, as bench/timeline.cpp does by destroying the log instance last.
    Log::instance().open();
}

} // namespace Core

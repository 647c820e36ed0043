#include "scene/Classes.h"

#include "core/Factory.h"
#include "scene/Controller.h"

namespace SG {

// One line per class.
void registerClasses() {
    Core::Factory& factory = Core::Factory::instance();
    factory.registerClass<TransformController>("TransformController", new TransformControllerCreator);
    factory.registerClass<DrawableController>("DrawableController", new DrawableControllerCreator);
}

} // namespace SG

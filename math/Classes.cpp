#include "math/Classes.h"

#include "core/Factory.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"

namespace Math {

void registerClasses()
{
    Core::Factory& factory = Core::Factory::instance();
    factory.registerClass<Envelope>("Envelope", new EnvelopeCreator);
    factory.registerClass<Vector2Envelope>("Vector2Envelope", new Vector2EnvelopeCreator);
    factory.registerClass<Vector3Envelope>("Vector3Envelope", new Vector3EnvelopeCreator);
    factory.registerClass<Vector4Envelope>("Vector4Envelope", new Vector4EnvelopeCreator);
    // The functions of time register here, after the envelopes, as they are built.
}

} // namespace Math

/*
 * Fills the class factory with the envelope and function classes of this namespace, pairing each
 * class name with a newly made creator object. The sequence of the calls matters, because it is
 * the stored order of the classes.
 */
#include "math/Classes.h"

#include "core/Factory.h"
#include "math/Envelope.h"
#include "math/Functions.h"
#include "math/SpectrumFunctions.h"
#include "math/VectorEnvelope.h"

namespace Math {

void registerClasses() {
    Core::Factory& factory = Core::Factory::instance();
    // The template argument, the string and the creator name the same class on each line, so a
    // line copied for a new class needs all three changed.
    factory.registerClass<Envelope>("Envelope", new EnvelopeCreator);
    factory.registerClass<Vector2Envelope>("Vector2Envelope", new Vector2EnvelopeCreator);
    factory.registerClass<Vector3Envelope>("Vector3Envelope", new Vector3EnvelopeCreator);
    factory.registerClass<Vector4Envelope>("Vector4Envelope", new Vector4EnvelopeCreator);
    factory.registerClass<RandomFunction>("RandomFunction", new RandomFunctionCreator);
    factory.registerClass<SinusFunction>("SinusFunction", new SinusFunctionCreator);
    factory.registerClass<SawToothFunction>("SawToothFunction", new SawToothFunctionCreator);
    factory.registerClass<InvSawToothFunction>("InvSawToothFunction", new InvSawToothFunctionCreator);
    factory.registerClass<TriangleFunction>("TriangleFunction", new TriangleFunctionCreator);
    factory.registerClass<QuadFunction>("QuadFunction", new QuadFunctionCreator);
    factory.registerClass<FFTFunction>("FFTFunction", new FFTFunctionCreator);
    factory.registerClass<FFTSectionFunction>("FFTSectionFunction", new FFTSectionFunctionCreator);
}

} // namespace Math

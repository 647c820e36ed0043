/*
 * Returns process-wide state to a known starting point between tests. It destroys the shared
 * libraries and singletons, reseeds the random generators, and takes out handlers, audio hooks and
 * budget settings that a test may have installed.
 */
#include "tests/support/ProcessState.h"

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Log.h"
#include "core/Spectrum.h"
#include "image/ImageManager.h"
#include "math/CRand.h"
#include "math/Perlin.h"
#include "math/Random.h"
#include "platform/AudioDevice.h"
#include "platform/MessageBox.h"
#include "player/Music.h"
#include "render/FontLibrary.h"
#include "render/ShaderLibrary.h"
#include "render/TextureLibrary.h"
#include "scene/MeshLibrary.h"
#include "scene/SceneLibrary.h"

namespace TestSupport {

void resetProcessState() {
    Rend::ShaderLibrary::destroy();
    Rend::TextureLibrary::destroy();
    Rend::FontLibrary::destroy();
    SG::MeshLibrary::destroy();
    SG::SceneLibrary::destroy();
    Core::Factory::destroyInstance(); // also destroys the log
    Core::Log::destroyInstance();
    Img::ImageManager::destroy();
    Math::Perlin::destroyInstance();
    // A fixed seed makes a test draw the same numbers whichever tests ran before it.
    Math::seedRandom(1);
    Math::resetCRand();
    Rend::setMessageBoxHandler(nullptr);
    Music::reset();
    Platform::forceNoSoundDevice({});
    Platform::watchAudioDeviceOpens({});
    // Dropping the source also makes testSpectrum() zero its bins on its next call, as it does so
    // only when they are not the current source.
    Core::setSpectrumSource(nullptr);
    Core::setBudgetsLifted(false);
    Core::FrameBudget::resetAll();
}

} // namespace TestSupport

/*
 * Brings the program's shared registries and libraries up and down. Class registration comes
 * first, then init; teardown takes the libraries in the reverse of init's order, then the noise
 * table and the factory.
 */
#include "player/Libraries.h"

#include "core/Factory.h"
#include "effects/Classes.h"
#include "image/ImageManager.h"
#include "math/Classes.h"
#include "math/Perlin.h"
#include "render/Classes.h"
#include "render/FontLibrary.h"
#include "render/ShaderLibrary.h"
#include "render/TextureLibrary.h"
#include "scene/Classes.h"
#include "scene/MeshLibrary.h"
#include "scene/SceneLibrary.h"

namespace Libraries {

void registerClasses() {
    // The result is not needed: the call makes sure the factory is there before the classes
    // register.
    Core::Factory::instance();
    Core::registerClasses();
    Math::registerClasses();
    SG::registerClasses();
    EFX::registerClasses();
    Rend::registerClasses();
}

void init() {
    Img::ImageManager::instance().init();
    Rend::FontLibrary::instance().init();
    Rend::TextureLibrary::instance().init();
    Rend::ShaderLibrary::instance().init();
    SG::MeshLibrary::instance().init();
    SG::SceneLibrary::instance().init();
}

// Leaves the factory and the noise table alone; destroy adds those.
void destroyLibraries() {
    SG::SceneLibrary::destroy();
    SG::MeshLibrary::destroy();
    Rend::ShaderLibrary::destroy();
    Rend::TextureLibrary::destroy();
    Rend::FontLibrary::destroy();
    Img::ImageManager::destroy();
}

void destroy() {
    destroyLibraries();
    Math::Perlin::destroyInstance();
    Core::Factory::destroyInstance();
}

} // namespace Libraries

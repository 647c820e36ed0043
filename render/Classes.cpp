/*
 * Fills the single class factory with the renderer's stored classes, pairing each type with a name
 * string and a newly allocated creator. Nothing here is registered until registerClasses is
 * called, so the call must come before the factory is asked for one of these names.
 */
#include "render/Classes.h"

#include "core/Factory.h"
#include "render/DepthTexture.h"
#include "render/FontResource.h"
#include "render/GLSLResource.h"
#include "render/InternalTexture.h"
#include "render/PBufferTexture.h"
#include "render/RendResource.h"
#include "render/Shader.h"
#include "render/State.h"
#include "render/TextureEnv.h"
#include "render/TextureImage.h"

namespace Rend {

void registerClasses() {
    Core::Factory& factory = Core::Factory::instance();
    // The type and the string are given separately and the compiler cannot notice a misspelt name,
    // so a new line must keep both in step, along with the creator. This function keeps no pointer
    // to the creators.
    factory.registerClass<AlphaState>("AlphaState", new AlphaStateCreator);
    factory.registerClass<BlendState>("BlendState", new BlendStateCreator);
    factory.registerClass<CullState>("CullState", new CullStateCreator);
    factory.registerClass<DitherState>("DitherState", new DitherStateCreator);
    factory.registerClass<FogState>("FogState", new FogStateCreator);
    factory.registerClass<LogicOpState>("LogicOpState", new LogicOpStateCreator);
    factory.registerClass<MaterialState>("MaterialState", new MaterialStateCreator);
    factory.registerClass<PolygonState>("PolygonState", new PolygonStateCreator);
    factory.registerClass<ProgramState>("ProgramState", new ProgramStateCreator);
    factory.registerClass<StencilState>("StencilState", new StencilStateCreator);
    factory.registerClass<TextureState>("TextureState", new TextureStateCreator);
    factory.registerClass<ZBufferState>("ZBufferState", new ZBufferStateCreator);
    factory.registerClass<Shader>("Shader", new ShaderCreator);
    factory.registerClass<TextureEnv>("TextureEnv", new TextureEnvCreator);
    // The factory makes this one with the default constructor, which sets the texture target; name
    // and size come later from read.
    factory.registerClass<DepthTexture>("DepthTexture", new DepthTextureCreator);
    factory.registerClass<TextureImage>("TextureImage", new TextureImageCreator);
    factory.registerClass<RendResource>("RendResource", new RendResourceCreator);
    factory.registerClass<FontResource>("FontResource", new FontResourceCreator);
    factory.registerClass<GLSLResource>("GLSLResource", new GLSLResourceCreator);
    factory.registerClass<PBufferTexture>("PBufferTexture", new PBufferTextureCreator);
    factory.registerClass<InternalTexture>("InternalTexture", new InternalTextureCreator);
}

} // namespace Rend

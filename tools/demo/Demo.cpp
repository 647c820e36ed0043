/*
 * Gathers the content of a demo and writes it out as one package. Images, programs and meshes
 * enter m_package as they are added, while textures, materials and scenes go to process-wide
 * libraries and layers go on the track; save() then appends the closing entries and writes the
 * file. The parts are tied together by name through those libraries, so an item has to be added
 * before another step looks it up. The context sets the libraries up when built and tears them
 * down when destroyed, so its lifetime must enclose their use.
 */
#include "tools/demo/Demo.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/Property.h"
#include "core/Variable.h"
#include "effects/TrackResource.h"
#include "image/ImageManager.h"
#include "image/ImageResource.h"
#include "player/Libraries.h"
#include "render/FontLibrary.h"
#include "render/GLSLResource.h"
#include "render/InternalTexture.h"
#include "render/PBuffer.h"
#include "render/PBufferTexture.h"
#include "render/RendResource.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "scene/Light.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/SceneLibrary.h"

namespace Demo {

// The track spans beats 0 to kBeats, and the beats passed to the other methods are counted on it.
Context::Context(const std::string& examples, const std::string& fontFile)
    : m_examples(examples), m_fontFile(fontFile), m_package(new Core::VQCFormat), m_track(new EFX::Track) {
    Libraries::registerClasses();
    Libraries::init();

    m_track->setName("Quillmere");
    m_track->setBPM(kBPM);
    m_track->setInterval(EFX::Interval(0, kBeats));
}

// Members are released only after a destructor's body has run, so the track and package are
// dropped by hand here, while the libraries still stand.
Context::~Context() {
    m_track = nullptr;
    m_package = nullptr;
    Libraries::destroy();
}

// A path with a leading slash is used as it is, and others are taken below m_examples: "glsl/a"
// becomes m_examples + "/glsl/a". Binary mode keeps the bytes exactly as stored. A file that
// cannot be opened throws rather than giving an empty string.
std::string Context::readFile(const std::string& path) const {
    const std::string full = !path.empty() && path.front() == '/' ? path : m_examples + "/" + path;
    std::ifstream in(full, std::ios::binary);
    if (!in)
        throw std::runtime_error("unable to read " + full);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Writes the resource to memory and reads it back before packing it, so the running program goes
// through the same record format as the package. addImage and addMesh look their item up by name
// straight afterwards, so properties, name and data must be set before this call.
void Context::addResource(const Core::Ref<Core::Resource>& resource) {
    std::stringstream record;
    resource->write(record);
    resource->read(record);
    m_package->addResource(resource);
}

// The resource is named after the last part of the path: "pics/logo.png" becomes "logo.png".
// Without a slash, npos + 1 wraps to 0 and the whole name is kept. Files of the same name from two
// directories therefore share one resource name. The lookup that follows uses this name, not the
// alias.
Core::Ref<Img::Image> Context::addImage(const std::string& file, const std::string& alias, int format) {
    Core::Ref<Img::ImageResource> resource(new Img::ImageResource);
    resource->setName(file.substr(file.find_last_of('/') + 1));
    resource->setData(readFile(file));
    resource->findAs<Core::IntegerProperty>("Format")->setValue(format);
    resource->findAs<Core::StringProperty>("Alias")->setValue(alias);
    addResource(Core::Ref<Core::Resource>(resource.get()));
    Core::Ref<Img::Image> image = Img::ImageManager::instance().find(resource->getName());
    if (!image)
        throw std::runtime_error("unable to load image " + file);
    return image;
}

// The image must already be in the image manager, usually through addImage; otherwise this throws.
Core::Ref<Rend::TextureImage> Context::addTexture(const std::string& imageName, int filter) {
    Core::Ref<Img::Image> image = Img::ImageManager::instance().find(imageName);
    if (!image)
        throw std::runtime_error("no image " + imageName);
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setFilter(filter);
    texture->setImage(image);
    Rend::TextureLibrary::instance().add(Core::Ref<Rend::Texture>(texture.get()));
    return texture;
}

Core::Ref<Rend::InternalTexture> Context::addInternalTexture(const std::string& name, int width, int height) {
    Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
    texture->setName(name);
    // Only the size changes; the format passed is the one the texture already has.
    texture->setSize(width, height, texture->getFormat());
    Rend::TextureLibrary::instance().add(Core::Ref<Rend::Texture>(texture.get()));
    return texture;
}

// The framebuffer carries the name and the storage; the texture wraps it and is what the library
// receives.
Core::Ref<Rend::PBufferTexture> Context::addRenderTarget(const std::string& name, int width, int height) {
    Core::Ref<Rend::Framebuffer> target(new Rend::Framebuffer);
    target->setName(name);
    target->create(width, height, false);
    Core::Ref<Rend::PBufferTexture> texture(new Rend::PBufferTexture);
    texture->setPBuffer(Core::Ref<Rend::PBuffer>(target.get()));
    Rend::TextureLibrary::instance().add(Core::Ref<Rend::Texture>(texture.get()));
    return texture;
}

void Context::addMaterial(const Core::Ref<Rend::Shader>& material) {
    Rend::ShaderLibrary::instance().add(material);
}

// Diffuse and ambient get the same colour, so ambient light tints the surface alike. Callers may
// go on adding states to the returned material, as addCreatures does to stop culling on its paper.
Core::Ref<Rend::Shader> Context::addColouredMaterial(const std::string& name, const Math::Vector4& colour) {
    Core::Ref<Rend::Shader> material(new Rend::Shader(name));
    Core::Ref<Rend::MaterialState> surface(new Rend::MaterialState);
    surface->setDiffuse(colour);
    surface->setAmbient(colour);
    material->addState(Core::Ref<Rend::State>(surface.get()));
    addMaterial(material);
    return material;
}

// The line serves both as the layer's name and as the text shown.
Core::Ref<EFX::TextEffect> Context::addText(EFX::Node& parent, const std::string& line, float begin,
                                            float end, const Math::Vector2& position) {
    auto layer = addLayer<EFX::TextEffect>(parent, line, begin, end);
    variable<Core::StringVariable>(*layer, "Font").setValue("DejaVuSans.ttf");
    variable<Core::StringVariable>(*layer, "Text").setValue(line);
    variable<Core::Vector2Variable>(*layer, "Position").setValue(position);
    return layer;
}

// The file is read from the glsl directory, but the resource keeps the bare file name.
void Context::addProgram(const std::string& file) {
    Core::Ref<Core::Resource> program(new Rend::GLSLResource);
    program->setName(file);
    program->setData(readFile("glsl/" + file));
    addResource(program);
}

// The mesh travels through its MSH form, and the one returned is the library's, not the argument.
// The caller's mesh can thus be a local, and changes made to it later do not show.
Core::Ref<SG::Mesh> Context::addMesh(const std::string& name, const SG::Mesh& mesh) {
    std::ostringstream file;
    SG::MeshLibrary::writeMSH(mesh, file);
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName(name);
    resource->setData(file.str());
    addResource(Core::Ref<Core::Resource>(resource.get()));
    Core::Ref<SG::Mesh> loaded = SG::MeshLibrary::instance().find(name);
    if (!loaded)
        throw std::runtime_error("unable to load mesh " + name);
    return loaded;
}

// Skips addResource, as the loading is done here by hand. For an object of several layers the
// plain name gives the first; callers fetch the others from the library with a suffix, such as
// "deform.lwo:2".
Core::Ref<SG::Mesh> Context::addLightWave(const std::string& name, const std::string& object, int flags) {
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName(name);
    resource->setData(object);
    resource->findAs<Core::IntegerProperty>("Flags")->setValue(flags);
    // Loaded before it is added: writing the entry stores the flags of the
    // library's mesh of its name.
    SG::MeshLibrary::instance().load(*resource);
    Core::Ref<SG::Mesh> loaded = SG::MeshLibrary::instance().find(name);
    if (!loaded)
        throw std::runtime_error("unable to load mesh " + name);
    m_package->addResource(Core::Ref<Core::Resource>(resource.get()));
    return loaded;
}

void Context::addScene(const Core::Ref<SG::Scene>& scene) {
    SG::SceneLibrary::instance().add(scene);
}

// One name serves the scene, its sequence and its layer. The camera is added to root here, so
// callers must not add it themselves. A sequence that already has this name is reused with its old
// interval, while the new layer still gets begin and end.
Core::Ref<EFX::SceneEffect> Context::showScene(const std::string& name, const Core::Ref<SG::Node>& root,
                                               const Core::Ref<SG::Camera>& camera, float begin, float end) {
    root->addChild(Core::Ref<Core::Node>(camera.get()));
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName(name);
    scene->setRoot(root);
    scene->addCameraSwitch(0, Core::Ref<SG::Node>(camera.get()));
    addScene(scene);
    auto show = addLayer<EFX::SceneEffect>(sequence(name, begin, end), name, begin, end);
    // The effect is told the scene's name, not handed the scene, so this must match the name set
    // above.
    variable<Core::StringVariable>(*show, "Scene").setValue(name);
    return show;
}

// Looks through the track's direct children and makes a sequence only if none has the name. For
// one that exists, begin and end are ignored: asking for "deform" with 50 and 60 after it was made
// with 44 and 48 gives back the 44 to 48 one.
EFX::Sequence& Context::sequence(const std::string& name, float begin, float end) {
    for (const auto& child : m_track->getChildren())
        if (auto* found = dynamic_cast<EFX::Sequence*>(child.get()); found && found->getName() == name)
            return *found;
    return *addLayer<EFX::Sequence>(*m_track, name, begin, end);
}

// Call this once, after everything is added: each call appends its entries to m_package again. The
// track goes in last, behind the resources its layers name.
void Context::save(const std::string& output) {
    m_package->addResource(Core::Ref<Core::Resource>(new Rend::RendResource));
    if (!SG::SceneLibrary::instance().getScenes().empty())
        m_package->addResource(Core::Ref<Core::Resource>(new SG::SceneResource));
    m_package->addResource(Core::Ref<Core::Resource>(new EFX::TrackResource(m_track)));
    m_package->save(output);
}

// Both colours have the same type, so the compiler cannot catch a swap: diffuse comes first.
void addPointLight(SG::Node& parent, const std::string& name, const Math::Vector3& position,
                   const Math::Vector4& diffuse, const Math::Vector4& ambient) {
    Core::Ref<SG::PointLight> light(new SG::PointLight);
    light->setName(name);
    light->setDiffuse(diffuse);
    light->setAmbient(ambient);
    light->setPosition(position);
    parent.addChild(Core::Ref<Core::Node>(light.get()));
}

// Pairs are (time, value), but makeLinearKey takes the value first, hence the swap: {44, 0.5}
// becomes makeLinearKey(0.5, 44). An empty list gives an envelope to which no key was added.
Core::Ref<Math::Envelope> linear(std::initializer_list<std::pair<float, float>> keys) {
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    for (const auto& [time, value] : keys)
        envelope->addKey(Math::makeLinearKey(value, time));
    return envelope;
}

} // namespace Demo

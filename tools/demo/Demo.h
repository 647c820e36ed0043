// The example production's builder: one content file per subsystem.
//
// How to add content: write tools/demo/<Subsystem>.cpp defining
//
//     void Demo::add<Subsystem>(Demo::Context& demo) { ... }
//
// and add the line QM_DEMO_CONTENT(<Subsystem>) to tools/demo/Contents.def,
// above the last line ("Post", which shows the finished frame and so must
// draw last). The functions run in the order of that list, and layers draw in
// the order they are added, so later lines draw over earlier ones. The build
// picks up every .cpp file in this folder.
//
// Inside the function use the context's helpers: they load what they add in
// this process (images into the image manager, meshes into the mesh library,
// fonts into the font library), so every name the content refers to is
// written resolved. The renderer resource (the texture and material
// libraries), the scene collection (the scene library) and the track are
// written once all content is in. Timeline beats: the track runs from 0 to
// Context::kBeats at Context::kBPM; pick the sequence your layers belong to
// with sequence(), or make your own within the track. After adding content,
// regenerate the reference frames (see the README's test section).
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/Ref.h"
#include "core/Resource.h"
#include "core/VQCFormat.h"
#include "core/VariableMap.h"
#include "effects/SceneEffect.h"
#include "effects/TextEffect.h"
#include "effects/Track.h"
#include "image/Image.h"
#include "math/Envelope.h"
#include "render/InternalTexture.h"
#include "render/PBufferTexture.h"
#include "render/Shader.h"
#include "render/TextureImage.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/Scene.h"

namespace Demo {

class Context {
public:
    static constexpr int kBPM = 120;
    static constexpr int kBeats = 60; // 30 seconds
    // The first part, with the picture, ends here; the scenes and effects of
    // the last part fill the rest in windows of four beats.
    static constexpr int kFirstPart = 40;
    // The layer screen and the size of the full-frame render target.
    static constexpr int kWidth = 640, kHeight = 480;

    // examples: the folder of the production's sources; fontFile: DejaVu Sans.
    Context(const std::string& examples, const std::string& fontFile);
    ~Context();

    const std::string& examplesDir() const { return m_examples; }
    const std::string& fontFile() const { return m_fontFile; }
    // The bytes of a file below the examples folder (or of an absolute path).
    std::string readFile(const std::string& path) const;

    Core::VQCFormat& package() { return *m_package; }
    EFX::Track& track() { return *m_track; }

    // Adds an entry to the package after running its reader on its own record,
    // as the player will, so that what it holds is loaded here too.
    void addResource(const Core::Ref<Core::Resource>& resource);

    // A picture file below examples/, named as the file, answering also to alias,
    // in a pixel format of Img (PF_RGB, PF_RGBA, ...).
    Core::Ref<Img::Image> addImage(const std::string& file, const std::string& alias, int format);
    // Textures of the renderer resource: one showing an image (by name or alias),
    // an internal texture that effects fill from the frame buffer, and a render
    // target with the texture showing its colour.
    Core::Ref<Rend::TextureImage> addTexture(const std::string& image, int filter = 1);
    Core::Ref<Rend::InternalTexture> addInternalTexture(const std::string& name, int width, int height);
    Core::Ref<Rend::PBufferTexture> addRenderTarget(const std::string& name, int width, int height);
    // A material of the renderer resource.
    void addMaterial(const Core::Ref<Rend::Shader>& material);
    // A lit material of one colour (diffuse and ambient), added as above.
    Core::Ref<Rend::Shader> addColouredMaterial(const std::string& name, const Math::Vector4& colour);
    // A line of text in DejaVu Sans (loaded by the Layers content) centred at
    // position on the 640 x 480 layer screen.
    Core::Ref<EFX::TextEffect> addText(EFX::Node& parent, const std::string& line, float begin, float end,
                                       const Math::Vector2& position);
    // A GLSL program from examples/glsl/, named as the file.
    void addProgram(const std::string& file);
    // A mesh written as a ".msh" entry of that name and read back into the mesh
    // library; returns the library's mesh.
    Core::Ref<SG::Mesh> addMesh(const std::string& name, const SG::Mesh& mesh);
    // A LightWave object (the bytes of a ".lwo" file) as an entry of that name whose
    // "Flags" become its meshes' flags (0x10 keeps them in client memory, where
    // deformers may rewrite them), read back into the mesh library; returns the
    // library's mesh of its first layer (later layers are name + ":2", ...).
    Core::Ref<SG::Mesh> addLightWave(const std::string& name, const std::string& object, int flags);
    // A scene of the scene collection "scenes.sg".
    void addScene(const Core::Ref<SG::Scene>& scene);

    // Adds the scene name with root, seen from beat 0 by camera (added under
    // root), and shows it over [begin, end) by a scene effect in a sequence of
    // its own (also called name), so it draws over what earlier content drew
    // at those beats. The scene's time is the track's: set the effect's
    // "Time Offset" to start it elsewhere.
    Core::Ref<EFX::SceneEffect> showScene(const std::string& name, const Core::Ref<SG::Node>& root,
                                          const Core::Ref<SG::Camera>& camera, float begin, float end);

    // The track's sequence of that name, added with that interval if new.
    EFX::Sequence& sequence(const std::string& name, float begin, float end);
    // A new timeline node of class T under parent, named and live in [begin, end).
    template <class T>
    Core::Ref<T> addLayer(EFX::Node& parent, const std::string& name, float begin, float end) {
        Core::Ref<T> layer(new T);
        layer->setName(name);
        layer->setInterval(EFX::Interval(begin, end));
        parent.addChild(Core::Ref<Core::Node>(layer.get()));
        return layer;
    }
    // A variable of the map by key and kind; throws when there is none of that kind.
    template <class V> static V& variable(Core::VariableMap& map, const std::string& key) {
        auto* found = dynamic_cast<V*>(map.findVariable(key));
        if (!found)
            throw std::runtime_error("no variable " + key);
        return *found;
    }

    // Writes the package with the renderer resource, the scene collection (when
    // there are scenes) and the track.
    void save(const std::string& output);

private:
    std::string m_examples, m_fontFile;
    Core::Ref<Core::VQCFormat> m_package;
    Core::Ref<EFX::Track> m_track;
};

// An envelope through (beat, value) keys, linear between them.
Core::Ref<Math::Envelope> linear(std::initializer_list<std::pair<float, float>> keys);

// A named point light under parent, at position, with those colours.
void addPointLight(SG::Node& parent, const std::string& name, const Math::Vector3& position,
                   const Math::Vector4& diffuse, const Math::Vector4& ambient);

// The content functions, one per line of Contents.def.
#define QM_DEMO_CONTENT(Subsystem) void add##Subsystem(Context& demo);
#include "tools/demo/Contents.def"
#undef QM_DEMO_CONTENT

} // namespace Demo

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "effects/Effect.h"
#include "math/Vector.h"
#include "render/GLSLProgram.h"
#include "render/Texture.h"

namespace EFX {

// One texture handed to the pass's program: the sampler it goes to, the texture,
// and texture settings made right after its bind (only when the bind happened,
// so they never land on whatever texture the active unit held before).
struct PassBinding {
    std::string sampler;
    Core::Ref<Rend::Texture> texture;
    std::function<void()> settings;
};

// What makes the full-screen pass an effect's own.
struct PassSettings {
    // The flat drawing space, y up, mapped onto the whole viewport; the quad spans it.
    float width = 640.0f;
    float height = 480.0f;
    // Extra model-view transform after the identity.
    std::function<void()> modelView;
    // Sets the uniforms on the bound program.
    std::function<void(Rend::GLSLProgram&)> uniforms;
    std::vector<PassBinding> bindings;
    // Method name for the OpenGL error checks after the pass's own calls; none when null.
    const char* checkedBy = nullptr;
    // Whether the enables are pushed and popped around the pass.
    bool pushEnables = true;
};

// Neutral fixed-function state, a flat projection, the program with its uniforms
// and textures, the quad drawn in the effect's draw mode, then everything undone
// (depth writes are left on). A zero width or height draws nothing: the space
// would be empty and the texel size infinite.
void drawFullScreenPass(Rend::Renderer* renderer, const Core::Ref<Rend::GLSLProgram>& program,
                        int32_t drawMode, const PassSettings& settings);

// Base of the GLSL post effects: texture-name variables looked up by initialize,
// the program found by its name, the draw mode copied at time 0.
class PostEffect : public Effect {
public:
    ~PostEffect() override;
    void initialize() override;
    void deinitialize() override;

protected:
    explicit PostEffect(std::string programName);
    // Declares a texture-name variable; its texture is textures()[i] in declaration order.
    void addTextureName(const std::string& key);
    void addColor();
    void addFloat(const std::string& key, const std::string& description, float value);
    void addVector2(const std::string& key, const std::string& description, float x, float y);

    // True when the program and every named texture were found.
    bool isReady() const;
    const Core::Ref<Rend::GLSLProgram>& program() const { return m_program; }
    const std::vector<Core::Ref<Rend::Texture>>& textures() const { return m_textures; }
    void draw(Rend::Renderer* renderer, const PassSettings& settings) const {
        drawFullScreenPass(renderer, m_program, getDrawMode(), settings);
    }
    // Evaluators at t.
    float floatAt(std::string_view key, float t);
    Math::Vector2 vector2At(std::string_view key, float t);
    Math::Vector4 vector4At(std::string_view key, float t);

private:
    std::string m_programName;
    std::vector<std::string> m_textureKeys;
    std::vector<Core::Ref<Rend::Texture>> m_textures;
    Core::Ref<Rend::GLSLProgram> m_program;
};

} // namespace EFX

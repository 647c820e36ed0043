#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

// A rectangle of the drawing space; texture (0, 0) lands on (x0, y0).
struct PassRect {
    float x0, y0, x1, y1;
};

// What makes the full-screen pass an effect's own.
struct PassSettings {
    // The flat drawing space, y up, mapped onto the whole viewport; the quad spans
    // it unless `quad` says otherwise.
    float width = 640.0f;
    float height = 480.0f;
    std::optional<PassRect> quad;
    // Extra model-view transform after the identity.
    std::function<void()> modelView;
    // Sets the uniforms on the bound program.
    std::function<void(Rend::GLSLProgram&)> uniforms;
    std::vector<PassBinding> bindings;
    // Whether each bind is followed by the modulating texture environment and
    // texture generation switched off (the fixed-function effects' habit).
    bool textureEnv = true;
    // Runs once after the last quad, before the textures are unbound.
    std::function<void()> afterQuad;
    // Whether texture unit 0 is made active once the textures are unbound.
    bool activateUnit0 = false;
    // Method name for the OpenGL error checks after the pass's own calls; none when
    // null. `checkedIn` is the source name those checks give (this file's when null).
    const char* checkedBy = nullptr;
    const char* checkedIn = nullptr;
    // Whether the enables are pushed and popped around the pass.
    bool pushEnables = true;
};

// The quad as a rectangle of width x height centred on position: the model-view
// translation and the corners. Halves are taken as floats, so an odd size gives a
// half unit; a negative size mirrors the rectangle.
void centreQuad(PassSettings& settings, const Math::Vector2& position, int32_t width, int32_t height);

// Neutral fixed-function state, a flat projection, the program with its uniforms
// and textures, the quad drawn in the effect's draw mode, then everything undone
// (depth writes are left on). A zero width or height draws nothing: the space
// would be empty and the texel size infinite. False when nothing was drawn.
bool drawFullScreenPass(Rend::Renderer* renderer, const Core::Ref<Rend::GLSLProgram>& program,
                        int32_t drawMode, const PassSettings& settings);

// Base of the GLSL post effects: texture-name variables looked up by initialize,
// the program found by its name, the draw mode copied at time 0.
class PostEffect : public Effect {
public:
    ~PostEffect() override;
    void initialize() override;
    // Drops the program; an effect that finds its program in every frame drops its
    // textures instead.
    void deinitialize() override;

protected:
    // When the program is found: by initialize, which also stores the draw mode and
    // makes "DrawMode" re-initialize the effect; or by name in every frame, for the
    // effects that always blend opaquely and leave "DrawMode" as the base declared it.
    enum class Lookup { AtInitialize, EveryFrame };
    explicit PostEffect(std::string programName, Lookup lookup = Lookup::AtInitialize);
    // Declares a texture-name variable; its texture is textures()[i] in declaration
    // order. An optional texture may be missing when the effect draws.
    void addTextureName(const std::string& key, bool required = true);
    void addColor();
    void addFloat(const std::string& key, const std::string& description, float value);
    void addVector2(const std::string& key, const std::string& description, float x, float y);
    // The integer "Rect. Width" and "Rect. Height" of the positioned effects.
    void addRectSize();

    // The name initialize looks the program up by, run after the textures are found;
    // none leaves the program reference as it is.
    virtual std::optional<std::string> programToFind() { return m_programName; }
    // Empties the texture references, in declaration order.
    void dropTextures();

    // True when the program (unless found in every frame) and every required
    // texture were found.
    bool isReady() const;
    // The program held, or for an effect that looks it up in every frame, the
    // renderer's program of that name; empty when there is none.
    Core::Ref<Rend::GLSLProgram> programFor(const Rend::Renderer* renderer) const;
    const std::vector<Core::Ref<Rend::Texture>>& textures() const { return m_textures; }
    // The pass with the program held and the stored draw mode.
    bool draw(Rend::Renderer* renderer, const PassSettings& settings) const {
        return drawFullScreenPass(renderer, m_program, getDrawMode(), settings);
    }
    // Evaluators at t.
    float floatAt(std::string_view key, float t);
    int32_t integerAt(std::string_view key, float t);
    Math::Vector2 vector2At(std::string_view key, float t);
    Math::Vector4 vector4At(std::string_view key, float t);

private:
    std::string m_programName;
    Lookup m_lookup;
    std::vector<std::string> m_textureKeys;
    std::vector<bool> m_required;
    std::vector<Core::Ref<Rend::Texture>> m_textures;
    Core::Ref<Rend::GLSLProgram> m_program;
};

} // namespace EFX

#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "core/Budget.h"
#include "core/Ref.h"
#include "core/VariableMap.h"
#include "effects/Effect.h"
#include "render/InternalTexture.h"
#include "render/Texture.h"

namespace EFX {

// Pieces shared by the effects that draw passes into the frame buffer at the
// size of an internal texture and copy each pass back into it.

// Caps on evaluated pass counts, far above any real content, so that no frame
// loops without bound and no doubling overflows. A full-screen pass costs about
// a 24th of a grid effect's frame at its cap (the caps bench at 1024 x 768 on
// two cores: 68 blur passes took 540 ms, 68 glow passes 620 ms, the diffusion
// effect's frame 200 to 215 ms), so a blur's 16 pairs of passes cost about 1.3
// such frames, and a box blur at its widest radius, 17 pairs, about as much.
constexpr int32_t kMaxBlurRadius = 1 << 16;
constexpr int32_t kMaxBlurIterations = 16;

// The passes every pass effect together draws in a frame (blurs, glows, box,
// radial and spiral blurs): one of the costliest at its cap whole and half
// another (the box blur's pairs at its widest radius, one more than a blur's),
// some two grid effects' frames.
constexpr int64_t kFramePasses =
    3 * std::max<int64_t>(kMaxBlurIterations, std::bit_width(uint32_t(kMaxBlurRadius)));
Core::FrameBudget& framePasses();

// An effect that reads the texture "Source" and writes the internal texture
// "Destination"; each reference is empty while its name finds no texture.
class TexturePassEffect : public Effect {
public:
    const Core::Ref<Rend::Texture>& getSource() const { return m_source; }
    const Core::Ref<Rend::Texture>& getDestination() const { return m_destination; }

protected:
    // Both references from their variables' texts at time 0.
    void findTextures();
    // How many of its passes (passes, or pairs of two) the effect draws at
    // time t: all while they fit what is left of framePasses(), else what is
    // left, and the same at every ask in one frame. An effect held back draws
    // its first passes only; one given none leaves its destination as it was.
    int32_t grantedPasses(int32_t passes, int32_t passesPerStep, double t);

    Core::Ref<Rend::Texture> m_source, m_destination;

private:
    Core::FrameShare m_passes{framePasses()};
};

// Adds the string variables "Source" ("texture") and "Destination" ("internal
// texture"); setting either runs the owner's deinitialize and initialize.
void addTextureVariables(Core::VariableMap& map);
// The texture that the text of a string variable at time 0 names; empty when
// none answers to it.
Core::Ref<Rend::Texture> findTexture(Core::VariableMap& map, const std::string& key);

// The doubling pass counter of the blurs: 2 to the power floor(log2 r), with
// every step in single precision as the productions were tuned to (so 32, 128,
// 1024 and 2048 give half their value). 0 gives 0; a negative r gives the most
// negative integer.
int32_t floorPowerOfTwo(float r);
// floorPowerOfTwo of a radius held to kMaxBlurRadius.
int32_t blurPasses(int32_t radius);
// The doublings 1, 2, 4, ... up to passes: how many steps the box, radial and
// spiral blurs draw.
int32_t doublings(int32_t passes);

// The frame the passes draw in: viewport and scissor box of the destination's
// size at the lower-left corner of the viewport current at begin, scissor test
// on, and one projection unit per destination pixel (y up or down); both
// matrices pushed. end pops them and puts the viewport and scissor box back.
class PassFrame {
public:
    enum Axis { kYUp, kYDown };
    PassFrame(const Rend::InternalTexture& destination, Axis axis);
    void end();

    // Copies the pass into the destination.
    void copyBack(Rend::InternalTexture& destination) const;

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    GLint m_viewport[4] = {};
    int32_t m_width = 0, m_height = 0;
};

// Lighting, depth test, depth writes and face culling off.
void disablePassStates();

} // namespace EFX

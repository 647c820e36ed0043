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
// loops without bound and no doubling overflows. A blur's 16 pairs of passes
// over a 1024 x 768 window cost about 1.1 to 1.5 reference frames (see
// below), and a box blur at its widest radius, 17 pairs, about as much.
constexpr int32_t kMaxBlurRadius = 1 << 16;
constexpr int32_t kMaxBlurIterations = 16;

// The passes every pass effect together draws in a frame (blurs, glows, box,
// radial and spiral blurs) are paid by what they cost on this renderer: the
// pixels each pass fills (its destination's size, cut to what it draws on)
// and kPassOwnPixels more for the pass itself (its state, its draw and its
// copy back). The caps bench's rate/passes- rows measured them with Mesa's
// software OpenGL on two cores of a loaded machine: a blur or glow pass costs
// 25 to 30 ns a pixel (box blurs 22, radial layers 15 to 18) at 320 x 240,
// 1024 x 768 and 1920 x 1080 alike, and 0.33 to 0.39 ms of its own, 11,600
// to 15,700 pixels' worth; a pass over a 1024 x 768 window 22 ms (37 in a
// busier run), a 30th (a 17th) of the reference frame's slowest, over a 1920
// x 1080 window 54 ms, a 15th of it; a pass into a 128 x 128 target 0.55 to
// 0.8 ms.
constexpr int64_t kPassOwnPixels = 128 * 128;
// The budget: kFramePassUnits units, a unit standing for one pixel in a
// window of kPassFullRatePixels or more and for fewer in a smaller one (down
// to kPassSmallestRate of a pixel), since the reference frame costs less in a
// smaller window while a pass's pixel costs the same (the same rule as fill's,
// core/DrawWork.h). Passes are thinned past about two and a quarter to three
// reference frames of them at any size (the caps bench's sweep/BlurEffect
// row, which spends the budget at 1024 x 768, took 2.9 reference frames a
// frame in the busier run): the budget holds 34 passes over a 1920 x 1080
// window (one blur at its cap into a window-sized target whole), 67 over a
// 1024 x 768 window (two of them), 475 over a 320 x 240 one, and at 1024 x
// 768 some 1650 passes into 128 x 128 targets (51 blurs at their cap).
constexpr double kPassFullRatePixels = 1920.0 * 1080.0;
constexpr double kPassSmallestRate = 0.6;
constexpr int64_t kFramePassUnits = 72'000'000;
Core::FrameBudget& framePasses();
// The units of the budget that a pass filling pixels costs in a window of
// windowPixels.
int64_t passUnits(double pixels, double windowPixels);

class PassFrame;

// An effect that reads the texture "Source" and writes the internal texture
// "Destination"; each reference is empty while its name finds no texture.
class TexturePassEffect : public Effect {
public:
    const Core::Ref<Rend::Texture>& getSource() const { return m_source; }
    const Core::Ref<Rend::Texture>& getDestination() const { return m_destination; }

protected:
    // Both references from their variables' texts at time 0.
    void findTextures();
    // How many of its steps (passes, or pairs of two) the effect draws at time
    // t in frame, each pass paying passUnits of what it fills: all while they
    // fit what is left of framePasses(), else what is left, and the same at
    // every ask in one frame. An effect held back draws its first passes only.
    int32_t grantedPasses(int32_t steps, int32_t passesPerStep, const PassFrame& frame, double t);
    // After the passes granted at time t, no program bound: an effect granted
    // none of those it asked shows the last picture it wrote, or, when it has
    // written none, its source, copied into the destination the way up its
    // passes show it (the texture coordinate t running down the frame's y
    // when flipped), so that a target nobody wrote is never shown. A
    // destination that another pass effect wrote in the same frame is left as
    // that one left it.
    void passesDone(PassFrame& frame, Rend::InternalTexture& destination, bool flipped, double t);
    // The destination the passes draw into: none when it is no internal
    // texture, or 0 pixels wide or high (a stored size of 0 waits for a copy
    // to size it), which has no texel for a pass to step by.
    Rend::InternalTexture* passDestination() const;

    Core::Ref<Rend::Texture> m_source, m_destination;

private:
    Core::FrameShare m_passes{framePasses()};
    int32_t m_asked = 0, m_granted = 0;
    // The destination the effect last wrote (compared, never used).
    const void* m_wrote = nullptr;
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
    // The pixels a pass fills: the destination's rectangle clipped to what is
    // drawn on (the renderer's current render target, else its window; the
    // whole rectangle without a renderer). The window's pixels (without a
    // renderer, the viewport's at begin).
    double pixels() const { return m_pixels; }
    double windowPixels() const { return m_windowPixels; }

private:
    GLint m_viewport[4] = {};
    int32_t m_width = 0, m_height = 0;
    double m_pixels = 0, m_windowPixels = 0;
};

// Lighting, depth test, depth writes and face culling off.
void disablePassStates();

} // namespace EFX

/*
 * Redirects drawing to a named target and then clears the chosen buffers there. The name is cached
 * by initialize, which runs again whenever the variable is set, while the mask and the clear
 * values are evaluated at the time of each draw. One table supplies both the choices offered for
 * the mask and the bits behind them.
 */
#include "effects/RenderTargetEffect.h"

#include "effects/Parameters.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

// "ClearMask" entries: sets of Rend::ClearFlags bits.
struct ClearEntry {
    const char* name;
    int32_t flags;
};
// A row's text becomes the entry shown and its flags the value onDraw reads back, so "color,
// depth" clears both buffers in one call. The constructor picks its default by the text "depth",
// so that row has to keep its name.
constexpr ClearEntry kClearEntries[] = {
    {"(none)", 0},
    {"color", Rend::kClearColor},
    {"depth", Rend::kClearDepth},
    {"stencil", Rend::kClearStencil},
    {"color, depth", Rend::kClearColor | Rend::kClearDepth},
    {"color, stencil", Rend::kClearColor | Rend::kClearStencil},
    {"depth, stencil", Rend::kClearDepth | Rend::kClearStencil},
    {"color, depth, stencil", Rend::kClearColor | Rend::kClearDepth | Rend::kClearStencil},
};

} // namespace

RenderTargetEffect::RenderTargetEffect() {
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA Color", Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::Vector4Variable>(*this, "Accum", "RGBA Accumulation color",
                                           Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::FloatVariable>(*this, "Depth", "Depth clear value", 1.0f);
    declareVariable<Core::IntegerVariable>(*this, "Stencil", "Stencil clear value", 0);
    Core::Ref<Core::EnumVariable> mask(new Core::EnumVariable);
    // The entries go in before the default is set, since the default is looked up among them by
    // name.
    for (const ClearEntry& entry : kClearEntries)
        mask->addEntry(entry.name, entry.flags);
    add("ClearMask", mask, "Buffer clear mask");
    mask->setValue(std::string("depth"));
    declareVariable<Core::StringVariable>(*this, "RenderTarget", "render target", std::string("screen"),
                                          kFlagA | kReinitializeOwner);
}

void RenderTargetEffect::initialize() {
    m_targetName = valueAt<Core::StringValue>(*this, "RenderTarget", 0);
}

void RenderTargetEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!renderer)
        return;
    const int32_t mask = valueAt<Core::IntegerValue>(*this, "ClearMask", t);
    // Selected before the mask is tested, so "(none)" still redirects later drawing, and before
    // the clear, which acts on the current target.
    renderer->setRenderTarget(m_targetName);
    if (mask == 0)
        return;
    const Math::Vector4 color = valueAt<Core::Vector4Value>(*this, "Color", t);
    const Math::Vector4 accum = valueAt<Core::Vector4Value>(*this, "Accum", t);
    const float depth = valueAt<Core::FloatValue>(*this, "Depth", t);
    const int32_t stencil = valueAt<Core::IntegerValue>(*this, "Stencil", t);
    renderer->setClearColor(color.x, color.y, color.z, color.w);
    renderer->setClearDepthValue(depth);
    renderer->setClearStencilValue(stencil);
    renderer->setClearAccumulationColor(accum.x, accum.y, accum.z, accum.w);
    renderer->clearBuffers(mask);
}

} // namespace EFX

// The renderer's off-screen render targets and their selection.
#include <utility>

#include "render/PBuffer.h"
#include "render/Renderer.h"

namespace Rend {

// The list keeps one reference and the caller gets another, so a target lives on when the caller
// drops its handle. Names are not compared: a second target of a name already held is stored too,
// but findRenderTarget goes on returning the earlier one.
Core::Ref<PBuffer> Renderer::createRenderTarget(const std::string& name, int width, int height, bool mipmap,
                                                bool atFirstUse) {
    Core::Ref<Framebuffer> target(new Framebuffer());
    target->setName(name);
    if (atFirstUse)
        target->createForFirstUse(width, height, mipmap);
    else
        target->create(width, height, mipmap);
    m_renderTargets.push_back(Core::Ref<PBuffer>(target.get()));
    return m_renderTargets.back();
}

Core::Ref<PBuffer> Renderer::findRenderTarget(const std::string& name) const {
    for (const auto& target : m_renderTargets)
        if (target->getName() == name)
            return target;
    return {};
}

void Renderer::setRenderTarget(const std::string& name) {
    if (m_currentTarget) {
        // The old target ends before the next begins, even when the same name is chosen again. The
        // move must leave the member empty, because "screen" and unknown names assign nothing to
        // it afterwards.
        const Core::Ref<PBuffer> current = std::move(m_currentTarget);
        current->end();
    }
    if (name == "screen")
        return;
    if (Core::Ref<PBuffer> target = findRenderTarget(name)) {
        target->begin();
        m_currentTarget = std::move(target);
    }
}

void Renderer::releaseRenderTargets() {
    // Dropped before the targets are destroyed, so that a later setRenderTarget does not call end
    // on one of them.
    m_currentTarget = nullptr;
    // Taken out of the list first, so that a second release finds nothing.
    const std::vector<Core::Ref<PBuffer>> targets = std::move(m_renderTargets);
    m_renderTargets.clear();
    for (const auto& target : targets)
        target->destroy();
}

} // namespace Rend

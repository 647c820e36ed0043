#include "scene/geometry/Targets.h"

#include "core/Budget.h"
#include "core/Streamable.h"

namespace SG {

void TargetLink::set(Node* node) {
    m_node = node;
    m_name = node ? node->getName() : std::string();
}

Node* TargetLink::find(const Core::Ref<Node>& root) const {
    // An empty name is what a node without a target writes: it must not take
    // the first unnamed node when it is read back.
    if (!root || m_name.empty())
        return nullptr;
    return dynamic_cast<Node*>(root->find(m_name));
}

void TargetLink::read(std::istream& in, Core::ReadCharge& charge, const char* what) {
    m_node = nullptr;
    m_name = Core::readString(in, charge, what);
}

void TargetLink::write(std::ostream& out) const {
    Core::writeString(out, getName());
}

namespace {

// Drawing and updating run on one thread.
int g_depth = 0;
int64_t g_copiesLeft = 0;
ShowGuard::Walk g_walk = ShowGuard::Walk::kDraw;

Core::FrameBudget& updatedCopies() {
    static Core::FrameBudget budget("copies updated through targets", ShowGuard::kFrameCopies);
    return budget;
}

// Out of the frame pool: what the copies draw is paid as drawn work.
Core::FrameBudget& drawnCopies() {
    static Core::FrameBudget budget("copies drawn through targets", ShowGuard::kFrameDrawnCopies, 0.0);
    return budget;
}

} // namespace

ShowGuard::ShowGuard(bool& busy, Walk walk) : m_busy(busy) {
    if (busy || g_depth >= kMaxDepth)
        return;
    if (g_depth == 0) {
        g_copiesLeft = kMaxCopies;
        g_walk = walk;
    }
    ++g_depth;
    busy = true;
    m_entered = true;
}

ShowGuard::~ShowGuard() {
    if (!m_entered)
        return;
    m_busy = false;
    --g_depth;
}

bool ShowGuard::takeCopies(int64_t n) {
    if (g_depth == 0)
        return true;
    // The content time is one: copies shown at other times (instances with
    // their offsets) are work of the same frame.
    Core::FrameBudget& frame = g_walk == Walk::kUpdate ? updatedCopies() : drawnCopies();
    if (n > g_copiesLeft || !frame.take(n, 0.0))
        return false;
    g_copiesLeft -= n;
    return true;
}

bool ShowGuard::nested() {
    return g_depth > 0;
}

} // namespace SG

// Reads a scene-graph record of any kind from arbitrary bytes (gzip data
// through the gzip stream) through the class factory, as a package is read: a
// node, a controller, a scene, or the scene resource that fills the scene
// library. Whatever reads must write, and what it writes must read back and
// write again byte for byte. When every node and controller in it is a group,
// switch, camera, light or one of their controllers, the tree is then linked
// and updated at a few times.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Factory.h"
#include "fuzz/support/Gzipped.h"
#include "fuzz/support/HeldCheck.h"
#include "fuzz/support/SceneGraph.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "scene/Switch.h"

namespace {

bool ourController(const SG::Controller& c) {
    return dynamic_cast<const SG::TransformController*>(&c) ||
           dynamic_cast<const SG::DrawableController*>(&c) || dynamic_cast<const SG::SwitchController*>(&c) ||
           dynamic_cast<const SG::PolarCameraController*>(&c) ||
           dynamic_cast<const SG::FieldOfViewController*>(&c) ||
           dynamic_cast<const SG::LightController*>(&c) || dynamic_cast<const SG::PointLightController*>(&c);
}

bool ourTree(const Core::Node& n) {
    const auto* node = dynamic_cast<const SG::Node*>(&n);
    if (!node || !(dynamic_cast<const SG::Group*>(node) || dynamic_cast<const SG::Switch*>(node) ||
                   dynamic_cast<const SG::Camera*>(node) || dynamic_cast<const SG::Light*>(node)))
        return false;
    for (const auto& controller : node->getControllers())
        if (!ourController(*controller))
            return false;
    for (const auto& child : node->getChildren())
        if (!ourTree(*child))
            return false;
    return true;
}

bool ourScene(const SG::Scene& scene) {
    return scene.getRoot() && ourTree(*scene.getRoot());
}

bool ours(const Core::Streamable& object) {
    if (const auto* controller = dynamic_cast<const SG::Controller*>(&object))
        return ourController(*controller);
    if (const auto* node = dynamic_cast<const Core::Node*>(&object))
        return ourTree(*node);
    if (const auto* scene = dynamic_cast<const SG::Scene*>(&object))
        return ourScene(*scene);
    if (dynamic_cast<const SG::SceneResource*>(&object)) {
        for (const auto& scene : SG::SceneLibrary::instance().getScenes())
            if (!ourScene(*scene))
                return false;
        return true;
    }
    return false;
}

// Gzip data is read through the gzip stream, as a ".vqz" production is.
Core::Ref<Core::Streamable> read(const std::string& bytes) {
    return FuzzSupport::readMaybeGzipped(bytes,
                                         [](std::istream& in) { return Core::readObject<Core::Streamable>(in); });
}

std::string bytesOf(const Core::Ref<Core::Streamable>& object) {
    std::ostringstream out;
    Core::writeObject(out, object);
    return out.str();
}

// Runs what a production runs on a scene after reading it.
void play(const Core::Ref<Core::Streamable>& object) {
    const float times[] = {-1.0f, 0.0f, 0.5f, 4.0f, 1e9f};
    if (const Core::Ref<SG::Scene> scene = Core::refCast<SG::Scene>(object)) {
        for (float t : times)
            scene->update(t);
    } else if (const Core::Ref<SG::Node> node = Core::refCast<SG::Node>(object)) {
        node->link(node);
        for (float t : times)
            node->update(t);
    } else if (Core::refCast<SG::SceneResource>(object)) {
        for (const auto& scene : SG::SceneLibrary::instance().getScenes())
            for (float t : times)
                scene->update(t);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::freshSceneGraph();
    Core::Ref<Core::Streamable> object;
    try {
        const std::string bytes(reinterpret_cast<const char*>(data), size);
        FuzzSupport::checkHeld(
            "scene record", [&] { object = read(bytes); },
            FuzzSupport::isGzip(bytes) ? FuzzSupport::gzipStreamBytes() : 0);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string once = bytesOf(object);
    // The scene resource writes the library, which its second read replaces.
    const Core::Ref<Core::Streamable> again = read(once);
    if (bytesOf(again) != once)
        __builtin_trap();
    if (ours(*again))
        play(again);
    return 0;
}

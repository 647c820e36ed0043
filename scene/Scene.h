#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/NameIndex.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "scene/Collector.h"
#include "scene/Node.h"

namespace Rend {
class Renderer;
}

namespace SG {

// A named scene graph with a schedule of camera switches: which camera views
// the scene from which beat on.
class Scene : public Core::Streamable, public Core::IndexedName {
public:
    struct CameraSwitch {
        Core::Ref<Node> camera; // null when the stored name found no camera
        float time = 0;
        // The camera's name as read or set, written back whether it was found.
        std::string cameraName;
    };

    void setName(const std::string& name) { rename(m_name, name); }
    const std::string& getName() const { return m_name; }
    void setRoot(const Core::Ref<Node>& root) { m_root = root; }
    const Core::Ref<Node>& getRoot() const { return m_root; }
    // Null before the first update.
    const Core::Ref<Node>& getCamera() const { return m_camera; }
    const DrawList& getDrawList() const { return m_drawList; }
    // Sorted by ascending time; switches of equal time in the order added.
    const std::vector<CameraSwitch>& getCameraSwitches() const { return m_switches; }

    // Only cameras are scheduled. A switch at exactly this time changes its
    // camera; otherwise a new one is added in time order.
    void addCameraSwitch(float time, const Core::Ref<Node>& camera);
    // The first switch at exactly this time, if any.
    void removeCameraSwitch(float time);
    // The camera of the latest switch at or before t; a single switch holds at
    // any time. Null without a root or switches, or when every switch is later.
    Core::Ref<Node> findCamera(float t) const;

    // The root's update, then the camera for t.
    virtual void update(float t);
    // Sets the camera (unless keepCamera) and collects; a shadow pass draws the
    // casters in collection order, otherwise the collected lights are added,
    // the list sorted and drawn, after an optional depth pre-pass of the opaque
    // nodes. The renderer holds no lights afterwards.
    virtual void draw(Collector& collector, Rend::Renderer* renderer, bool keepCamera, bool shadowCastersOnly,
                      bool depthPrePass);

    // Name, root as a typed node, then the switches as camera name and time.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    void sortSwitches();

    std::string m_name;
    Core::Ref<Node> m_root;
    Core::Ref<Node> m_camera;
    DrawList m_drawList;
    std::vector<CameraSwitch> m_switches;
    // What the read holds: the name, the root's object and the switches.
    Core::ReadCharge m_readCharge;
};
CORE_CREATOR(Scene);

} // namespace SG

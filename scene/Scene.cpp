/*
 * Advances a scene graph to a given time, picks the camera due then, and draws the graph through
 * that camera. Update stores the chosen camera and draw uses it later, so the two are meant to run
 * in that order. The camera search walks the switch list from its back and relies on ascending
 * times, which adding and reading restore by sorting. Switches are stored by camera name, so
 * reading needs the new root in place before it can resolve them.
 */
#include "scene/Scene.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/StoredCount.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "scene/Camera.h"

namespace SG {

namespace {

Camera* asCamera(const Core::Ref<Node>& node) {
    return dynamic_cast<Camera*>(node.get());
}

} // namespace

// Switches whose time is not a number go last (no time reaches them), so that
// the order is a strict one and a sorted list sorts to itself.
void Scene::sortSwitches() {
    std::stable_sort(m_switches.begin(), m_switches.end(), [](const CameraSwitch& a, const CameraSwitch& b) {
        return !std::isnan(a.time) && (std::isnan(b.time) || a.time < b.time);
    });
}

void Scene::addCameraSwitch(float time, const Core::Ref<Node>& camera) {
    if (!asCamera(camera))
        return;
    // A match is overwritten in place and needs no sort, as its time does not change. A NaN time
    // equals nothing, itself included, so it is appended on each call.
    for (auto& s : m_switches)
        if (s.time == time) {
            s.camera = camera;
            s.cameraName = camera->getName();
            return;
        }
    m_switches.push_back({camera, time, camera->getName()});
    sortSwitches();
}

void Scene::removeCameraSwitch(float time) {
    const auto it = std::find_if(m_switches.begin(), m_switches.end(),
                                 [time](const CameraSwitch& s) { return s.time == time; });
    if (it != m_switches.end())
        m_switches.erase(it);
}

Core::Ref<Node> Scene::findCamera(float t) const {
    if (!m_root || m_switches.empty())
        return nullptr;
    // A lone switch is returned without looking at its time, even if t is earlier or NaN.
    if (m_switches.size() == 1)
        return m_switches.front().camera;
    // Walking backwards makes the first hit the latest switch due. With switches at 4 and 8, t = 6
    // gives the one at 4, t = 8 the one at 8, and t = 3 none. A NaN switch time fails the
    // comparison and is passed over.
    for (auto it = m_switches.rbegin(); it != m_switches.rend(); ++it)
        if (it->time <= t)
            return it->camera;
    return nullptr;
}

void Scene::update(float t) {
    if (!m_root)
        return;
    m_root->update(t);
    // This may store null, when each of several switches is still ahead; draw then falls back to
    // the first switch.
    m_camera = findCamera(t);
}

void Scene::draw(Collector& collector, Rend::Renderer* renderer, bool keepCamera, bool shadowCastersOnly,
                 bool depthPrePass) {
    if (!m_root || !renderer)
        return;
    collector.setRoot(m_root);
    if (!keepCamera) {
        if (!m_camera && !m_switches.empty())
            m_camera = m_switches.front().camera;
        if (m_camera)
            renderer->setCamera(asCamera(m_camera));
    }
    m_drawList.clear();
    collector.collect(m_drawList);
    if (shadowCastersOnly) {
        for (const auto& node : m_drawList)
            drawShadowCaster(node, renderer);
    } else {
        // Lights are added in a loop of their own, so that a node drawn early is also lit by a
        // light further down the list.
        for (const auto& node : m_drawList)
            addLightNode(node, renderer);
        sortDrawList(m_drawList);
        if (depthPrePass) {
            renderer->disableAllStates();
            // With colour writes off, the opaque nodes leave only their depth behind.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            REND_CHECK_GL("SG::Scene::draw");
            glDepthMask(GL_TRUE);
            REND_CHECK_GL("SG::Scene::draw");
            for (const auto& node : m_drawList)
                drawOpaque(node, renderer);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            REND_CHECK_GL("SG::Scene::draw");
            glDepthMask(GL_FALSE);
            REND_CHECK_GL("SG::Scene::draw");
            // The main pass draws the same surfaces again at the depth already stored; a strict
            // less-than test would reject them.
            glDepthFunc(GL_LEQUAL);
            REND_CHECK_GL("SG::Scene::draw");
            renderer->enableAllStates();
            // This has to follow enableAllStates, which would otherwise switch the depth group
            // back on and let node drawing replace the mask and function set above.
            renderer->enableZBufferState(false);
        }
        for (const auto& node : m_drawList)
            drawNode(node, renderer);
    }
    if (!keepCamera && m_camera)
        renderer->setCamera(nullptr);
    renderer->removeAllLights();
}

void Scene::read(std::istream& in) {
    m_readCharge.restart();
    rename(m_name, Core::readString(in, m_readCharge, "scene name"));
    m_root = Core::readObject<Node>(in, [this](const Core::Streamable& made) {
        m_readCharge.add(Core::Factory::instance().footprint(made, sizeof(Node)), "scene root");
    });
    // The camera and draw list still refer to nodes of the replaced graph, so both are dropped.
    m_camera = nullptr;
    m_drawList.clear();
    m_switches = {};
    m_root->link(m_root);
    // A switch is at least a zero byte and a float.
    Core::CountedRead items(in, Core::readCount(in), 5, m_readCharge, "camera switches");
    while (items.next()) {
        CameraSwitch s;
        s.cameraName = Core::readString(in, m_readCharge, "camera switches");
        if (!Core::readFloat(in, s.time))
            throw std::runtime_error("unable to read camera switches");
        Core::Ref<Core::Node> found = m_root->find(s.cameraName);
        if (auto* node = dynamic_cast<Node*>(found.get()))
            s.camera = node;
        items.room(m_switches);
        m_switches.push_back(std::move(s));
    }
    // Stored switches may come in any order and may share a time. Equal times keep their stored
    // order, so findCamera returns the last of them while removeCameraSwitch takes the first.
    sortSwitches();
}

void Scene::write(std::ostream& out) const {
    Core::writeString(out, m_name);
    Core::writeObject(out, m_root);
    Core::writeUInt32(out, static_cast<uint32_t>(m_switches.size()));
    for (const auto& s : m_switches) {
        // The kept name is written rather than asking the camera, which may be null here.
        Core::writeString(out, s.cameraName);
        Core::writeFloat(out, s.time);
    }
}

} // namespace SG

#pragma once

// The example production's content many times over: copies of every scene
// (with its systems) and of every effect, in one track, each copy's scene
// effects showing its own scenes. Shared by the eight-fold test and the
// player's bench, which measures what the copies cost.
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Variable.h"
#include "effects/SceneEffect.h"
#include "effects/Track.h"
#include "effects/TrackResource.h"
#include "scene/SceneLibrary.h"

namespace TestSupport {

// Scene effects of the copy show the copy's scenes.
inline void renameScenes(Core::Node& node, const std::string& suffix) {
    if (auto* effect = dynamic_cast<EFX::SceneEffect*>(&node)) {
        auto* scene = dynamic_cast<Core::StringVariable*>(effect->findVariable("Scene"));
        if (scene)
            scene->setValue(scene->getValue() + suffix);
    }
    for (const Core::Ref<Core::Node>& child : node.getChildren())
        renameScenes(*child, suffix);
}

// The track and the scene library as the package made them, copies times in
// all, the copies read back from what the originals write.
inline void multiplyProduction(EFX::Track& track, int copies) {
    SG::SceneLibrary& library = SG::SceneLibrary::instance();
    std::ostringstream scenesOut;
    library.write(scenesOut);
    const std::string sceneBytes = scenesOut.str();
    std::ostringstream trackOut;
    EFX::TrackResource(Core::Ref<EFX::Track>(&track)).write(trackOut);
    const std::string trackBytes = trackOut.str();

    std::vector<Core::Ref<SG::Scene>> scenes = library.getScenes();
    std::vector<Core::Ref<EFX::Track>> made;
    for (int k = 1; k < copies; ++k) {
        const std::string suffix = "#" + std::to_string(k);
        std::istringstream scenesIn(sceneBytes);
        library.read(scenesIn); // in place of what it held
        for (const Core::Ref<SG::Scene>& scene : library.getScenes()) {
            scene->setName(scene->getName() + suffix);
            scenes.push_back(scene);
        }
        std::istringstream trackIn(trackBytes);
        EFX::TrackResource resource;
        resource.read(trackIn);
        if (!resource.getTrack())
            throw std::runtime_error("the track's copy did not read back");
        renameScenes(*resource.getTrack(), suffix);
        made.push_back(resource.getTrack());
    }
    const std::vector<Core::Ref<SG::Scene>> last = library.getScenes();
    for (const Core::Ref<SG::Scene>& scene : last)
        library.remove(scene);
    for (const Core::Ref<SG::Scene>& scene : scenes)
        library.add(scene);
    for (const Core::Ref<EFX::Track>& copy : made) {
        const Core::Node::ChildList children = copy->getChildren();
        for (const Core::Ref<Core::Node>& child : children) {
            copy->removeChild(child);
            track.addChild(child);
        }
    }
}

} // namespace TestSupport

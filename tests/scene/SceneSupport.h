// Recording node and controller kinds for the scene-graph tests, and the
// helpers they share.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Node.h"
#include "core/Variable.h"
#include "math/Classes.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "scene/Classes.h"
#include "scene/Controller.h"
#include "scene/Node.h"

namespace SceneSupport {

// What the recording kinds did, in order ("pre a", "apply a", "link a@root").
inline std::vector<std::string> journal;

// A node kind that records its hooks and counts live instances, so tests see
// the traversal order and whether a tree was freed.
struct RecordingNode : SG::Node {
    static inline int alive = 0;
    // World position and position as onPostUpdate saw them.
    Math::Vector3 postWorldPosition, postPosition;
    RecordingNode() { ++alive; }
    explicit RecordingNode(const std::string& name) : RecordingNode() { setName(name); }
    ~RecordingNode() override { --alive; }
    void onLink(const Core::Ref<SG::Node>& root) override {
        journal.push_back("link " + getName() + "@" + root->getName());
    }
    void onPreUpdate(float) override { journal.push_back("pre " + getName()); }
    void onPostUpdate(float) override {
        journal.push_back("post " + getName());
        postWorldPosition = getWorldPosition();
        postPosition = getPosition();
    }
    void onDraw(Rend::Renderer*) override { journal.push_back("draw " + getName()); }
};
CORE_CREATOR(RecordingNode);

// A controller that records its calls under its node's name and counts live
// instances.
struct RecordingController : SG::Controller {
    static inline int alive = 0;
    RecordingController() {
        ++alive;
        setName("Recorder");
    }
    ~RecordingController() override { --alive; }
    void link(const Core::Ref<SG::Node>& root) override {
        journal.push_back("ctrl-link " + nodeName() + "@" + root->getName());
    }
    void apply(float) override { journal.push_back("apply " + nodeName()); }
    std::string nodeName() const { return getNode() ? getNode()->getName() : "(none)"; }
};
CORE_CREATOR(RecordingController);

// A tree node that is not a scene-graph node.
struct PlainNode : Core::Node {
    void initialize() override {}
    void deinitialize() override {}
};
CORE_CREATOR(PlainNode);

// Registers every class the scene tests read or write.
inline void registerAll() {
    Core::registerClasses();
    Math::registerClasses();
    SG::registerClasses();
    Core::Factory& factory = Core::Factory::instance();
    factory.registerClass<RecordingNode>("RecordingNode", new RecordingNodeCreator);
    factory.registerClass<RecordingController>("RecordingController", new RecordingControllerCreator);
    factory.registerClass<PlainNode>("PlainNode", new PlainNodeCreator);
}

// Fixture: classes registered, the journal empty, and every recording node and
// controller freed by the end of the test.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        journal.clear();
        registerAll();
    }
    void TearDown() override {
        EXPECT_EQ(RecordingNode::alive, 0) << "a node was not freed";
        EXPECT_EQ(RecordingController::alive, 0) << "a controller was not freed";
    }
};

inline Core::Ref<RecordingNode> node(const std::string& name,
                                     std::initializer_list<Core::Ref<Core::Node>> children = {}) {
    Core::Ref<RecordingNode> n(new RecordingNode(name));
    for (const auto& child : children)
        n->addChild(child);
    return n;
}

// castShadow is set only by reading: a leaf node without controllers reads its
// own node record back with the flag set.
inline void setCastShadow(SG::Node& node) {
    ASSERT_TRUE(node.getChildren().empty() && node.getControllers().empty());
    std::ostringstream out;
    node.SG::Node::write(out);
    std::string bytes = out.str();
    bytes[bytes.size() - 4 - 4 * 12 - 1] = 1; // before four vectors and the controller count
    std::istringstream in(bytes);
    node.SG::Node::read(in);
    ASSERT_TRUE(node.isCastShadow());
}

template <class T> std::string bytesOf(const Core::Ref<T>& object) {
    std::ostringstream out;
    Core::writeObject(out, object);
    return out.str();
}

template <class T> Core::Ref<T> readBytes(const std::string& bytes) {
    std::istringstream in(bytes);
    Core::Ref<T> object = Core::readObject<T>(in);
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "bytes left after the record";
    return object;
}

// Writes the object, reads the bytes back and writes again: both writes must be
// the same bytes. Returns the object read.
template <class T> Core::Ref<T> roundTrip(const Core::Ref<T>& object) {
    const std::string bytes = bytesOf(object);
    Core::Ref<T> copy = readBytes<T>(bytes);
    EXPECT_EQ(bytesOf(copy), bytes);
    return copy;
}

// Straight lines from (t0, a) to (t1, b); tests evaluate between the keys.
inline Core::Ref<Math::Vector3Envelope> ramp(float t0, const Math::Vector3& a, float t1,
                                             const Math::Vector3& b) {
    Core::Ref<Math::Vector3Envelope> envelope(new Math::Vector3Envelope);
    for (int i = 0; i < 3; ++i) {
        envelope->getChannel(i)->addKey(Math::makeLinearKey(a[i], t0));
        envelope->getChannel(i)->addKey(Math::makeLinearKey(b[i], t1));
    }
    return envelope;
}

template <class V> Core::Ref<V> variableOf(const Core::VariableMap& map, const std::string& name) {
    return Core::refCast<V>(map.get(name));
}

} // namespace SceneSupport

// The helper that samples a node's "Transform" controller at other times.
#include <gtest/gtest.h>

#include <functional>

#include "scene/geometry/TransformSampler.h"
#include "tests/scene/geometry/PathSupport.h"

namespace {

using Math::Vector3;
using SG::TransformSampler;

using TransformSamplerTest = SceneSupport::SceneTest;

// The position channel runs from (0, 0, 0) at time 0 to (8, -4, 12) at time 4, so time 1 is a
// quarter of the way, (2, -1, 3), and time 3 is three quarters, (6, -3, 9).
TEST_F(TransformSamplerTest, SamplesTheChannelsAtAnyTimeWithoutMovingTheNode) {
    Core::Ref<SG::Node> node(new SG::Node);
    const auto transform = PathSupport::followLine(*node, 0, {0, 0, 0}, 4, {8, -4, 12});
    PathSupport::setChannel(*transform, "Rotation", {0.5f, 1, 1.5f});
    PathSupport::setChannel(*transform, "Scale", {2, 3, 4});
    // A place off the line, so that the last check of the first bind would notice if sampling had
    // written a position to the node.
    node->setPosition({7, 7, 7});

    TransformSampler path;
    ASSERT_TRUE(path.bind(*node, TransformSampler::kAllChannels));
    EXPECT_EQ(path.position(1), Vector3(2, -1, 3));
    EXPECT_EQ(path.position(3), Vector3(6, -3, 9));
    EXPECT_EQ(path.rotation(2), Vector3(0.5f, 1, 1.5f));
    EXPECT_EQ(path.scale(2), Vector3(2, 3, 4));
    EXPECT_EQ(node->getPosition(), Vector3(7, 7, 7));

    // Only the position asked for: the other channels give nothing.
    ASSERT_TRUE(path.bind(*node, TransformSampler::kPosition));
    // Binding again replaces the earlier choice of channels. The controller still holds a scale of
    // (2, 3, 4), yet the sampler answers with the zero vector because this bind did not ask for
    // it.
    EXPECT_EQ(path.position(2), Vector3(4, -2, 6));
    EXPECT_EQ(path.scale(2), Vector3());
}

TEST_F(TransformSamplerTest, FailsWithoutTheControllerOrWithAChannelMissingOrOfAnotherKind) {
    using Setup = std::function<void(SG::Node&)>;
    // Each setup works on a fresh node, and channels is what bind is asked for. A case that spoils
    // scale or rotation must ask for all channels, since the position alone would still bind.
    const struct {
        const char* what;
        Setup setup;
        unsigned channels;
    } cases[] = {
        {"no controller", [](SG::Node&) {}, TransformSampler::kPosition},
        {"another controller's name",
         [](SG::Node& n) {
             // The type is right and only the name differs, so this case fails by name alone.
             Core::Ref<SG::TransformController> other(new SG::TransformController);
             other->setName("Transform2");
             n.addController(other);
         },
         TransformSampler::kPosition},
        {"position removed",
         [](SG::Node& n) {
             auto t = PathSupport::followLine(n, 0, {}, 1, {1, 1, 1});
             t->remove(t->get("Position"));
         },
         TransformSampler::kPosition},
        {"position of another kind",
         [](SG::Node& n) {
             auto t = PathSupport::followLine(n, 0, {}, 1, {1, 1, 1});
             // The key stays and only the variable's type changes, so bind has to check the type
             // as well as the presence of a channel.
             t->add("Position", new Core::Vector4Variable, "position");
         },
         TransformSampler::kPosition},
        {"scale of another kind",
         [](SG::Node& n) {
             auto t = PathSupport::followLine(n, 0, {}, 1, {1, 1, 1});
             t->add("Scale", new Core::FloatVariable, "scale");
         },
         TransformSampler::kAllChannels},
        {"rotation removed",
         [](SG::Node& n) {
             auto t = PathSupport::followLine(n, 0, {}, 1, {1, 1, 1});
             // One missing channel fails the whole bind; position and scale are not bound on their
             // own.
             t->remove(t->get("Rotation"));
         },
         TransformSampler::kAllChannels},
    };
    for (const auto& c : cases) {
        Core::Ref<SG::Node> node(new SG::Node);
        c.setup(*node);
        TransformSampler path;
        EXPECT_FALSE(path.bind(*node, c.channels)) << c.what;
        EXPECT_FALSE(path.isBound()) << c.what;
        // Sampling after a failed bind is allowed and gives the zero vector.
        EXPECT_EQ(path.position(1), Vector3()) << c.what;
    }

    // A failed bind also forgets what an earlier one found.
    Core::Ref<SG::Node> good(new SG::Node), bad(new SG::Node);
    // This line reaches (1, 1, 1) at time 1, so a sampler that kept the first node's channels
    // would not return zero at the end.
    PathSupport::followLine(*good, 0, {}, 1, {1, 1, 1});
    TransformSampler path;
    ASSERT_TRUE(path.bind(*good, TransformSampler::kPosition));
    EXPECT_FALSE(path.bind(*bad, TransformSampler::kPosition));
    EXPECT_EQ(path.position(1), Vector3());
}

} // namespace

// Texts, compiled expressions and stored controllers that records make the
// program hold, read through the gzip stream at their worst: each record is
// refused, or held within what the content total holds for it, at the read's
// height and once read.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/GzipStream.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "core/SEL.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "core/Variable.h"
#include "math/Classes.h"
#include "render/Classes.h"
#include "scene/Classes.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/Model.h"
#include "scene/Scene.h"
#include "scene/Switch.h"
#include "scene/deformers/Morph.h"
#include "scene/deformers/Skin.h"
#include "scene/geometry/Clone.h"
#include "tests/support/ErrorText.h"
#include "tests/support/HeldMeasure.h"

namespace {

// The longest text a record may hold, less its zero byte.
const std::string& textAtCap() {
    static const std::string text(Core::kMaxTextBytes - 1, 't');
    return text;
}

// n pieces joined by '+'.
std::string sumOf(const std::string& piece, int n) {
    std::string text;
    text.reserve((piece.size() + 1) * size_t(n));
    for (int i = 0; i < n; ++i) {
        if (i)
            text += '+';
        text += piece;
    }
    return text;
}

// A sum of n^3 ones in three levels of parentheses: the widest tree for its
// text that the nesting limit lets through.
std::string nestedSum(int n) {
    return sumOf("(" + sumOf("(" + sumOf("1", n) + ")", n) + ")", n);
}

// The records are written field by field: the texts they carry are too large
// for the writer's own objects to compile or hold cheaply.
void writeVariableHead(std::ostream& out, const char* kind, const std::string& name,
                       const std::string& description) {
    Core::writeString(out, kind);
    Core::writeString(out, name);
    Core::writeString(out, description);
    for (int flag = 0; flag < 3; ++flag)
        Core::writeUInt8(out, 0);
}

void writeExpression(std::ostream& out, const std::string& text) {
    Core::writeString(out, "SEL");
    Core::writeInt32(out, Core::Function::Add);
    Core::writeString(out, text);
}

void writeFloatVariable(std::ostream& out, const std::string& name, const std::string& description,
                        const std::string& expression) {
    writeVariableHead(out, "FloatVariable", name, description);
    Core::writeFloat(out, 0.0f);
    Core::writeUInt16(out, expression.empty() ? 0 : 2);
    if (!expression.empty())
        writeExpression(out, expression);
}

void writeStringProperties(std::ostream& out, int count) {
    Core::writeString(out, "Resource");
    Core::writeUInt32(out, uint32_t(count));
    for (int i = 0; i < count; ++i) {
        Core::writeString(out, "StringProperty");
        Core::writeString(out, "text" + std::to_string(i));
        Core::writeString(out, textAtCap());
    }
    Core::writeString(out, "resource");
    Core::writeUInt32(out, 0);
}

// A variable map of 20 variables, each written by writeOne(i).
void writeVariables(std::ostream& out, const std::function<void(int)>& writeOne) {
    Core::writeString(out, "VariableMap");
    Core::writeUInt32(out, 20);
    for (int i = 0; i < 20; ++i)
        writeOne(i);
}

std::string named(int i, size_t length) {
    std::string name = std::to_string(i);
    name.resize(length, 'n');
    return name;
}

struct Row {
    const char* what;
    std::function<void(std::ostream&)> write;
    // The error the read must end with; empty when it must read whole.
    std::string refusal;
};

std::vector<Row> rows() {
    return {
        {"an expression at the text cap: a sum of ones in three levels of parentheses",
         [](std::ostream& out) { writeFloatVariable(out, "v", "", nestedSum(190)); }, "unable to read expression"},
        {"an expression in every component of a vector variable",
         [](std::ostream& out) {
             writeVariableHead(out, "Vector4Variable", "v", "");
             for (int i = 0; i < 4; ++i)
                 Core::writeFloat(out, 0.0f);
             Core::writeUInt16(out, 0x1e);
             for (int i = 0; i < 4; ++i)
                 writeExpression(out, nestedSum(50));
         },
         ""},
        {"20 text properties of 16 MiB", [](std::ostream& out) { writeStringProperties(out, 20); },
         "unable to read property"},
        {"3 text properties of 16 MiB", [](std::ostream& out) { writeStringProperties(out, 3); }, ""},
        {"20 variables described in 16 MiB",
         [](std::ostream& out) {
             writeVariables(out, [&](int i) { writeFloatVariable(out, named(i, 1), textAtCap(), ""); });
         },
         "unable to read variable"},
        {"20 text variables of 16 MiB",
         [](std::ostream& out) {
             writeVariables(out, [&](int i) {
                 writeVariableHead(out, "StringVariable", named(i, 1), "");
                 Core::writeString(out, textAtCap());
             });
         },
         "unable to read variable"},
        {"a node of 2,000 children named in 4 KiB",
         [](std::ostream& out) {
             Core::Ref<SG::Group> root(new SG::Group);
             for (int i = 0; i < 2000; ++i) {
                 Core::Ref<SG::Group> child(new SG::Group);
                 child->setName(named(i, 4096));
                 root->addChild(child);
             }
             Core::writeObject(out, root);
         },
         ""},
        {"a node of 1,000 controllers named in 16 KiB",
         [](std::ostream& out) {
             Core::Ref<SG::Group> node(new SG::Group);
             for (int i = 0; i < 1000; ++i) {
                 Core::Ref<SG::TransformController> controller(new SG::TransformController);
                 controller->setName(named(i, 16384));
                 node->addController(controller);
             }
             Core::writeObject(out, node);
         },
         ""},
        {"a node of 2,000 models naming meshes in 4 KiB",
         [](std::ostream& out) {
             // A model keeps the mesh name it read: its record ends with it.
             std::ostringstream plain;
             Core::writeObject(plain, Core::Ref<SG::Model>(new SG::Model));
             std::string bytes = plain.str();
             bytes.pop_back();
             Core::Ref<SG::Group> root(new SG::Group);
             for (int i = 0; i < 2000; ++i) {
                 std::istringstream model(bytes + named(i, 4096) + '\0');
                 root->addChild(Core::readObject<SG::Model>(model));
             }
             Core::writeObject(out, root);
         },
         ""},
        {"a scene and its camera switch named in 16 MiB",
         [](std::ostream& out) {
             Core::writeString(out, "Scene");
             Core::writeString(out, textAtCap());
             Core::writeObject(out, Core::Ref<SG::Node>(new SG::Group));
             Core::writeUInt32(out, 1);
             Core::writeString(out, textAtCap());
             Core::writeFloat(out, 0.0f);
         },
         ""},
        // Names charged as they are read, not once they are whole.
        {"a resource named at the cap",
         [](std::ostream& out) {
             Core::Ref<Core::Resource> resource(new Core::Resource);
             resource->setName(textAtCap());
             Core::writeObject(out, resource);
         },
         ""},
        {"a morph target named at the cap",
         [](std::ostream& out) {
             Core::Ref<SG::MorphController> morph(new SG::MorphController);
             morph->appendTarget(textAtCap(), {});
             Core::writeObject(out, morph);
         },
         ""},
        {"a switch target named at the cap",
         [](std::ostream& out) {
             Core::Ref<SG::Switch> node(new SG::Switch);
             Core::Ref<SG::Group> child(new SG::Group);
             child->setName(textAtCap());
             node->addChild(Core::Ref<Core::Node>(child.get()));
             Core::Ref<SG::SwitchController> controller(new SG::SwitchController);
             node->addController(Core::Ref<SG::Controller>(controller.get()));
             controller->addTarget(Core::Ref<SG::Node>(child.get()));
             Core::writeObject(out, node);
         },
         ""},
        {"a clone's target named at the cap",
         [](std::ostream& out) {
             Core::Ref<SG::Group> target(new SG::Group);
             target->setName(textAtCap());
             Core::Ref<SG::Clone> clone(new SG::Clone);
             clone->setTarget(Core::Ref<SG::Node>(target.get()));
             Core::writeObject(out, clone);
         },
         ""},
        {"a skin bone named at the cap",
         [](std::ostream& out) {
             Core::Ref<SG::Bone> bone(new SG::Bone);
             bone->setName(textAtCap());
             Core::Ref<SG::SkinController> skin(new SG::SkinController);
             skin->addBone(bone.get());
             Core::writeObject(out, skin);
         },
         ""},
        // What a stored controller holds is charged as its class's footprint:
        // one measured short lets every controller escape part of it.
        {"a node of 20,000 switch controllers",
         [](std::ostream& out) {
             Core::Ref<SG::Group> node(new SG::Group);
             for (int i = 0; i < 20000; ++i)
                 node->addController(Core::Ref<SG::Controller>(new SG::SwitchController));
             Core::writeObject(out, node);
         },
         ""},
    };
}

class TextCharges : public testing::Test {
protected:
    void SetUp() override {
        Core::registerClasses();
        Math::registerClasses();
        Rend::registerClasses();
        SG::registerClasses();
    }
};

TEST_F(TextCharges, RecordsAreRefusedOrHeldWithinTheirCharge) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        {
            Core::gzofstream out("record.gz", std::ios::out | std::ios::binary);
            out.rdbuf()->setcompression(1);
            row.write(out);
            out.close();
            ASSERT_TRUE(out);
        }
        const int64_t heldBefore = Core::contentBytesHeld();
        Core::Ref<Core::Streamable> read;
        std::string error;
        {
            Core::gzifstream in("record.gz", std::ios::in | std::ios::binary);
            ASSERT_TRUE(in.is_open());
            const TestSupport::Held held = TestSupport::measureHeld([&] {
                try {
                    read = Core::readObject<Core::Streamable>(in);
                } catch (const std::runtime_error& e) {
                    error = e.what();
                }
            });
            EXPECT_EQ(error, row.refusal);
            EXPECT_TRUE(held.within()) << held.describe();
        }
        EXPECT_LE(Core::contentBytesHeld(), Core::contentTotal().limit());
        read = nullptr;
        EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
    }
}

// A tree past the total is refused before any of it is built: the heap holds
// the text's copy and no node, where building up to the total would take it;
// and the refused text's buffer is let go with it.
TEST_F(TextCharges, TreePastTheTotalIsRefusedUnbuilt) {
    const std::string text = nestedSum(150);
    Core::SEL sel;
    std::string error;
    const TestSupport::Held held =
        TestSupport::measureHeld([&] { error = TestSupport::errorOf([&] { sel.setSource(text); }); });
    EXPECT_EQ(error, "unable to read expression");
    EXPECT_LT(held.heapPeak, 2 * Core::textHeapBytes(text.size())) << held.describe();
    EXPECT_TRUE(held.within()) << held.describe();
    EXPECT_EQ(sel.getTree(), nullptr);
}

// A refused text or tree gives back all it took, and an expression keeps the
// text and tree it held, as it does after a parse error; a tree replaced
// gives its charge back.
TEST_F(TextCharges, RefusalsAndReplacementsLeaveOnlyWhatIsHeld) {
    const int64_t heldBefore = Core::contentBytesHeld();
    Core::SEL sel;
    sel.setSource("time");
    const int64_t timeCharge = sel.chargedBytes();
    EXPECT_GT(timeCharge, 0);
    {
        // All of the total but 64 KiB is taken.
        Core::ContentCharge filler;
        ASSERT_TRUE(filler.take(Core::contentTotal().limit() - Core::contentBytesHeld() - (64 << 10), "filler"));

        Core::ReadCharge charge;
        std::istringstream longText(std::string(100 << 10, 'x') + '\0');
        EXPECT_EQ(TestSupport::errorOf([&] { Core::readString(longText, charge, "name"); }), "unable to read name");
        EXPECT_EQ(charge.bytes(), 0);

        std::ostringstream record;
        writeExpression(record, nestedSum(20));
        std::istringstream in(record.str());
        EXPECT_EQ(TestSupport::errorOf([&] { Core::readObject<Core::SEL>(in); }), "unable to read expression");
        EXPECT_EQ(TestSupport::errorOf([&] { sel.setSource(nestedSum(20)); }), "unable to read expression");
        EXPECT_EQ(sel.getSource(), "time");
        EXPECT_EQ(sel.evaluate(2.0f), 2.0f);
        EXPECT_EQ(sel.chargedBytes(), timeCharge);
    }
    {
        Core::ReadCharge charge;
        std::istringstream pastTheCap(std::string(Core::kMaxTextBytes + 1, 'x') + '\0');
        EXPECT_EQ(TestSupport::errorOf([&] { Core::readString(pastTheCap, charge, "name"); }), "unable to read text");
        EXPECT_EQ(charge.bytes(), 0);
    }
    // A number and its sum's node hold more than 64 bytes a term, in one block.
    sel.setSource(sumOf("1", 100));
    EXPECT_GT(sel.chargedBytes(), 100 * 64);
    sel.setSource("time");
    EXPECT_EQ(sel.chargedBytes(), timeCharge);
    EXPECT_EQ(Core::contentBytesHeld(), heldBefore + timeCharge);
}

} // namespace

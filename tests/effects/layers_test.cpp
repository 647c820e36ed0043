// The layers, the texture copy, the overlays and the scene effect without a
// context: the parameters each declares (keys, descriptions, kinds, defaults,
// flags) as the stored tracks know them, and what their initialize hooks look
// up and keep.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/Factory.h"
#include "core/TypeName.h"
#include "core/Variable.h"
#include "effects/CopTextureEffect.h"
#include "effects/DissolveEffect.h"
#include "effects/ImageEffect.h"
#include "effects/NoiseEffect.h"
#include "effects/RenderTargetEffect.h"
#include "effects/SceneEffect.h"
#include "effects/TextEffect.h"
#include "image/Image.h"
#include "render/FontLibrary.h"
#include "render/InternalTexture.h"
#include "render/PBuffer.h"
#include "render/PBufferTexture.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "tests/effects/DeclaredVariables.h"
#include "tests/effects/TimelineSupport.h"

namespace {

using Core::Ref;

using namespace DeclaredVariables;

// Builds effects by class name through the factory, as a loader would, instead of calling their
// constructors. The effects never draw here, so no test needs a GL context.
class Layers : public ::testing::Test {
protected:
    void SetUp() override { TimelineSupport::registerAll(); }

    // The returned Ref takes its own hold on the object before the local one lets go, so the
    // effect survives the return. If the object is of another class the cast yields null: the
    // failure is recorded, but EXPECT does not stop the test and an empty Ref is returned.
    template <class T> static Ref<T> create(const std::string& name) {
        Ref<Core::Streamable> object = Core::Factory::instance().create(name);
        Ref<T> effect(dynamic_cast<T*>(object.get()));
        EXPECT_TRUE(effect) << name;
        return effect;
    }
};

// The whole list is compared at once, so a missing, additional or reordered parameter fails just
// as a changed default does. The inherited "DrawMode" comes first in each list, ahead of what the
// effect itself declares.
TEST_F(Layers, EachRegisteredEffectDeclaresItsParameters) {
    const std::string &vec2 = kVector2, &vec4 = kVector4, &real = kFloat, &integer = kInteger, &text = kText,
                      &choice = kChoice;
    // "DrawMode" as the effect base declares it, and as the blending layers flag it.
    const Declared drawMode = {"DrawMode", "drawing modes", choice, "src over", "AC"};
    // R stands where the base has C. With R set, a new value re-runs the owner's hooks, so a
    // changed mode takes effect without a separate call to initialize.
    const Declared drawModeReinit = {"DrawMode", "drawing modes", choice, "src over", "AR"};
    struct Case {
        std::string name;
        std::vector<Declared> variables;
    };
    const Case cases[] = {
        {"ImageEffect",
         {drawModeReinit,
          {"Color", "RGBA Color", vec4, "(1, 1, 1, 1)", ""},
          {"Position", "position", vec2, "(320, 240)", ""},
          {"PivotPoint", "pivot point", vec2, "(0, 0)", ""},
          {"Scale", "scale", vec2, "(1, 1)", ""},
          {"Angle", "rotation", real, "0", ""},
          {"Width", "width (in pixels)", integer, "320", "A"},
          {"Height", "height (in pixels)", integer, "240", "A"},
          {"Texture", "texture", text, "\"\"", "AR"}}},
        {"TextEffect",
         {drawModeReinit,
          {"Font", "font", text, "\"\"", "AR"},
          {"Text", "text area", text, "\"\"", "A"},
          {"Color", "RGBA color", vec4, "(1, 1, 1, 1)", ""},
          {"Position", "position", vec2, "(320, 240)", ""},
          {"PivotPoint", "pivot point", vec2, "(0, 0)", ""},
          {"Scale", "scale", vec2, "(1, 1)", ""},
          {"Angle", "rotation", real, "0", ""}}},
        {"RenderTargetEffect",
         {drawMode,
          {"Color", "RGBA Color", vec4, "(1, 1, 1, 1)", ""},
          {"Accum", "RGBA Accumulation color", vec4, "(1, 1, 1, 1)", ""},
          {"Depth", "Depth clear value", real, "1", ""},
          {"Stencil", "Stencil clear value", integer, "0", ""},
          {"ClearMask", "Buffer clear mask", choice, "depth", ""},
          {"RenderTarget", "render target", text, "\"screen\"", "AR"}}},
        {"CopyTextureEffect",
         {drawMode,
          {"Position", "position", vec2, "(320, 240)", ""},
          {"Destination", "internal texture", text, "\"\"", "AR"}}},
        {"NoiseEffect",
         {drawModeReinit,
          {"Color", "color", vec4, "(1, 1, 1, 1)", ""},
          {"Offset", "offset position", vec2, "(0, 0)", ""},
          {"Noise", "texture", text, "\"\"", "AR"}}},
        {"DissolveEffect",
         {drawMode,
          {"Texture", "texture", text, "\"\"", "AR"},
          {"Pattern", "texture", text, "\"\"", "AR"},
          {"Dissolve", "dissolve", real, "0.5", ""}}},
        {"SceneEffect",
         {drawMode,
          {"Scene", "3d scene", text, "\"\"", "AR"},
          {"Time Offset", "offset time in seconds", real, "0", ""},
          {"Shadows", "", choice, "disabled", ""},
          {"PolygonOffset", "shadow polygon offset", vec2, "(4, 2)", ""}}},
    };
    for (const Case& c : cases) {
        const auto effect = create<EFX::Effect>(c.name);
        // ASSERT rather than EXPECT, because the lines below dereference the effect.
        ASSERT_TRUE(effect);
        // The way back from object to name must give the name it was created by; this would fail
        // if a name were registered for a different class.
        EXPECT_EQ(Core::Factory::instance().findClassName(Core::dynamicType(*effect)), c.name);
        EXPECT_EQ(declared(*effect), c.variables) << c.name;
        // The declared default "src over" has the value 1, so a 0 here shows that the field has
        // not yet been filled from the variable.
        EXPECT_EQ(effect->getDrawMode(), 0) << c.name << ": no hook ran while it was built";
    }
}

// The values are bit sets: color is 1, depth 2 and stencil 4, and a combined entry is their sum,
// so "color, stencil" is 1 + 4 = 5. An entry's position is not its value: "stencil" stands at
// index 3 with value 4, and "color, depth" follows at index 4 with value 3.
TEST_F(Layers, TheClearMaskSelectsSetsOfClearBits) {
    const auto layer = create<EFX::RenderTargetEffect>("RenderTargetEffect");
    const auto* mask = dynamic_cast<Core::EnumVariable*>(layer->findVariable("ClearMask"));
    ASSERT_NE(mask, nullptr);
    // Reduced to pairs so that names, values and order are checked in a single comparison.
    std::vector<std::pair<std::string, int32_t>> entries;
    for (const auto& entry : mask->getEntries())
        entries.emplace_back(entry.name, entry.value);
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"(none)", 0},       {"color", 1},          {"depth", 2},          {"stencil", 4},
        {"color, depth", 3}, {"color, stencil", 5}, {"depth, stencil", 6}, {"color, depth, stencil", 7}};
    EXPECT_EQ(entries, expected);
}

TEST_F(Layers, InitializeLooksUpWhatTheParametersName) {
    Ref<Img::Image2D> image(new Img::Image2D);
    image->create(4, 2, Img::PF_RGBA);
    // The name is given to the image alone; the texture made from it is nevertheless found as
    // "stone", so a picture's texture goes by its image's name. The internal texture below has no
    // image and is named directly.
    image->setName("stone");
    Ref<Rend::TextureImage> stone(new Rend::TextureImage);
    stone->setImage(image);
    Rend::TextureLibrary::instance().add(stone);
    Ref<Rend::InternalTexture> grab(new Rend::InternalTexture);
    grab->setName("grab");
    Rend::TextureLibrary::instance().add(grab);
    Ref<Rend::Font> font(new Rend::Font);
    font->setName("serif");
    Rend::FontLibrary::instance().add(font);

    // Setting a flagged name re-runs the hooks, which find the new name.
    const auto image_ = create<EFX::ImageEffect>("ImageEffect");
    // Running the hooks before a name is chosen gives an empty result to start from, so the
    // texture found below must come from the assignment.
    image_->initializeTree();
    EXPECT_FALSE(image_->getTexture());
    // The cast to a reference throws std::bad_cast if the parameter is of another kind, which ends
    // the test at once instead of going on with a null pointer.
    dynamic_cast<Core::StringVariable&>(*image_->findVariable("Texture")).setValue("stone");
    EXPECT_EQ(image_->getTexture(), stone);

    const auto text = create<EFX::TextEffect>("TextEffect");
    dynamic_cast<Core::StringVariable&>(*text->findVariable("Font")).setValue("serif");
    EXPECT_EQ(text->getFont(), font);
    // No font is called "sans", and the failed lookup drops the earlier font instead of keeping
    // it. An effect therefore does not go on using something its parameter no longer names.
    dynamic_cast<Core::StringVariable&>(*text->findVariable("Font")).setValue("sans");
    EXPECT_FALSE(text->getFont());

    const auto copy = create<EFX::CopyTextureEffect>("CopyTextureEffect");
    dynamic_cast<Core::StringVariable&>(*copy->findVariable("Destination")).setValue("grab");
    EXPECT_EQ(copy->getDestination(), grab);

    // The two parameters name different textures, so mixing them up would show. They are also of
    // different kinds, an internal texture and a picture, and the effect accepts either.
    const auto dissolve = create<EFX::DissolveEffect>("DissolveEffect");
    dynamic_cast<Core::StringVariable&>(*dissolve->findVariable("Texture")).setValue("grab");
    dynamic_cast<Core::StringVariable&>(*dissolve->findVariable("Pattern")).setValue("stone");
    EXPECT_EQ(dissolve->getTexture(), grab);
    EXPECT_EQ(dissolve->getPattern(), stone);

    // The render target is kept as a name, not looked up as an object: nothing called "glow" is
    // registered in this test, yet the name is stored. The default "screen" can be read before
    // initialize has been called.
    const auto target = create<EFX::RenderTargetEffect>("RenderTargetEffect");
    EXPECT_EQ(target->getTargetName(), "screen");
    dynamic_cast<Core::StringVariable&>(*target->findVariable("RenderTarget")).setValue("glow");
    EXPECT_EQ(target->getTargetName(), "glow");
}

// The declared "DrawMode" is common to all effects, but whether it reaches the field that drawing
// uses depends on the class. The image, text and noise layers copy it; the other three listed here
// keep the 0 they were built with. The value 9 is the index of "additive" in the list of drawing
// modes.
TEST_F(Layers, OnlyTheBlendingLayersTakeTheirDrawMode) {
    struct Case {
        std::string name;
        int32_t mode; // after "DrawMode" is set to "additive" and initialize runs
    };
    const Case cases[] = {{"ImageEffect", 9},        {"TextEffect", 9},        {"NoiseEffect", 9},
                          {"RenderTargetEffect", 0}, {"CopyTextureEffect", 0}, {"DissolveEffect", 0}};
    for (const Case& c : cases) {
        const auto effect = create<EFX::Effect>(c.name);
        dynamic_cast<Core::EnumVariable&>(*effect->findVariable("DrawMode"))
            .setValue(std::string("additive"));
        // Called explicitly because three of these classes do not flag "DrawMode" to re-run the
        // hooks. Without it, their 0 would show only that no hook had run, not that the hook
        // ignores the mode.
        effect->initializeTree();
        EXPECT_EQ(effect->getDrawMode(), c.mode) << c.name;
    }
}

TEST_F(Layers, TheNoiseTexelSizeFollowsTheKindOfTextureFound) {
    // Takes the base image type, so that pictures of one, two and three dimensions go into the
    // library in the same way, each under the name of its image.
    auto addPicture = [](const std::string& name, const Ref<Img::Image>& image) {
        image->setName(name);
        Ref<Rend::TextureImage> texture(new Rend::TextureImage);
        texture->setImage(image);
        Rend::TextureLibrary::instance().add(texture);
    };
    // A one-dimensional picture has a width but no height, so its y texel size is expected to be
    // 1, and x is 1 / 8 = 0.125.
    Ref<Img::Image1D> line(new Img::Image1D);
    line->create(8, Img::PF_RGBA);
    addPicture("line", line);
    Ref<Img::Image2D> flat(new Img::Image2D);
    flat->create(4, 2, Img::PF_RGBA);
    addPicture("flat", flat);
    Ref<Img::Image3D> volume(new Img::Image3D);
    // Width 16, height 32, depth 2. The texel size has just x and y, so the depth plays no part in
    // the expected result.
    volume->create(16, 32, 2, Img::PF_RGBA);
    addPicture("volume", volume);
    Ref<Img::Image2D> empty(new Img::Image2D);
    empty->create(0, 0, Img::PF_RGBA);
    addPicture("empty", empty);
    Ref<Rend::InternalTexture> internal(new Rend::InternalTexture);
    internal->setName("internal");
    internal->setSize(512, 256, Img::PF_RGBA);
    Rend::TextureLibrary::instance().add(internal);
    // A target made without a context; it registers its depth texture, another kind.
    Ref<Rend::PBuffer> target(new Rend::Framebuffer);
    // The depth texture is looked up below as "targetDepth", the target's name followed by
    // "Depth", so renaming the target means changing that case too.
    target->setName("target");
    target->create(32, 16, false);
    // No name is set on this texture itself; the case "target" finds it by the name of the buffer
    // it shows.
    Ref<Rend::PBufferTexture> shown(new Rend::PBufferTexture);
    shown->setPBuffer(target);
    Rend::TextureLibrary::instance().add(shown);

    struct Case {
        std::string name;
        float x, y;
    };
    // The order of the rows matters, because one effect runs through them all. "missing" comes
    // right after "flat" so that the kept size, 0.25 by 0.5, can be told from the initial 1 by 1;
    // "targetDepth" follows "target" so that its 1 by 1 must have been set anew rather than left
    // over.
    const Case cases[] = {
        {"", 1, 1}, // nothing found: kept
        {"flat", 0.25f, 0.5f},
        {"missing", 0.25f, 0.5f}, // nothing found: kept
        {"line", 0.125f, 1},
        {"volume", 1 / 16.0f, 1 / 32.0f},
        {"internal", 1 / 512.0f, 1 / 256.0f},
        {"target", 1 / 32.0f, 1 / 16.0f},
        {"targetDepth", 1, 1},
        {"empty", 1, 1}, // an empty picture counts as one pixel, not as infinitely small
    };
    const auto noise = create<EFX::NoiseEffect>("NoiseEffect");
    for (const Case& c : cases) {
        dynamic_cast<Core::StringVariable&>(*noise->findVariable("Noise")).setValue(c.name);
        // A failed lookup clears the texture while the texel size stays as it was, so the size
        // alone does not tell whether a texture is present.
        EXPECT_EQ(bool(noise->getNoise()), c.name != "" && c.name != "missing") << c.name;
        // Exact comparison of floats is sound here because the nonzero sizes are powers of two,
        // whose reciprocals a float holds without rounding.
        EXPECT_EQ(noise->getTexelSize().x, c.x) << c.name;
        EXPECT_EQ(noise->getTexelSize().y, c.y) << c.name;
    }
    target->destroy();
}

} // namespace

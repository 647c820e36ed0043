// The pass effects' budget on the shared context: bloom chains, the picture
// softened by blurs chained through small targets and shown over the window,
// are drawn within the budgets exactly as with every budget lifted, in windows
// of the sizes productions play in (a render target of that size, the
// renderer told the window is that large).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Resource.h"
#include "core/Variable.h"
#include "effects/BlurEffect.h"
#include "effects/ImageEffect.h"
#include "image/Image.h"
#include "render/ApplicationAdapter.h"
#include "render/GLExtensions.h"
#include "render/GLSLResource.h"
#include "render/InternalTexture.h"
#include "render/PBuffer.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "tests/support/GLTest.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

constexpr int kPictureSide = 512;
constexpr int kBloomSide = 128;

class PassBudget : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        app.setExtensions(Rend::GLExtensions::fromCurrentContext());
        Core::Resource record;
        record.setName("blur.glsl");
        record.setData(TestSupport::readFile(std::string(QM_SOURCE_DIR) + "/examples/glsl/blur.glsl"));
        std::stringstream bytes;
        record.write(bytes);
        Ref<Rend::GLSLResource> program(new Rend::GLSLResource);
        program->read(bytes);
        // Squares of 64 and 128 pixels, a few texels of the small targets
        // wide, whose edges every further blur softens, and a gradient.
        Ref<Img::Image2D> image(new Img::Image2D);
        image->create(kPictureSide, kPictureSide, Img::PF_RGBA);
        image->setName("picture");
        for (int y = 0; y < kPictureSide; ++y)
            for (int x = 0; x < kPictureSide; ++x)
                image->setPixel(x, y,
                                Img::packRGBA((x / 64 + y / 64) % 2 ? 255 : 0,
                                              (x / 128 + y / 128) % 2 ? 255 : 0, uint8_t(x / 2), 255));
        Ref<Rend::TextureImage> picture(new Rend::TextureImage);
        picture->setImage(image);
        Rend::TextureLibrary::instance().add(picture);
    }
    void TearDown() override {
        app.setRenderTarget("screen");
        app.resetTextureUnits();
        app.releaseResources();
        Rend::TextureLibrary::destroy();
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        GLTest::TearDown();
    }

    template <class V, class T> static void set(EFX::Effect& e, const char* key, const T& value) {
        Core::refCast<V>(e.get(key))->setValue(value);
    }

    // One frame of the chain, drawn as a new user's production would draw it
    // into a window of width x height (new effects and targets each time):
    // the picture through `blurs` blurs of `iterations`, each into a 128 x 128
    // target of its own reading the one before, then an image layer showing
    // the last over the window. The window's pixels, bottom row first.
    std::vector<uint8_t> bloom(int blurs, int iterations, int width, int height, bool lifted) {
        Core::setBudgetsLifted(lifted);
        app.resizeWindow(width, height);
        const std::string window = "window" + std::to_string(width) + "x" + std::to_string(height);
        if (!app.findRenderTarget(window))
            app.createRenderTarget(window, width, height, false);
        app.setRenderTarget(window);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        std::vector<Ref<EFX::Effect>> effects;
        std::vector<Ref<Rend::Texture>> targets;
        for (int k = 0; k < blurs; ++k) {
            const std::string name = "bloom" + std::to_string(k);
            Ref<Rend::InternalTexture> target(new Rend::InternalTexture);
            targets.emplace_back(target.get());
            target->setName(name);
            target->setSize(kBloomSide, kBloomSide, Img::PF_RGBA);
            Rend::TextureLibrary::instance().add(Ref<Rend::Texture>(target.get()));
            Ref<EFX::BlurEffect> blur(new EFX::BlurEffect);
            set<Core::StringVariable>(*blur, "Source",
                                      k == 0 ? std::string("picture") : effects.back()->getName());
            set<Core::StringVariable>(*blur, "Destination", name);
            set<Core::IntegerVariable>(*blur, "Iterations", iterations);
            blur->setName(name);
            effects.push_back(blur);
        }
        Ref<EFX::ImageEffect> image(new EFX::ImageEffect);
        set<Core::StringVariable>(*image, "Texture", effects.back()->getName());
        set<Core::IntegerVariable>(*image, "Width", 640);
        set<Core::IntegerVariable>(*image, "Height", 480);
        effects.push_back(image);
        Core::beginFrame();
        for (const Ref<EFX::Effect>& e : effects) {
            e->initialize();
            e->onDraw(&app, 1.0f);
        }
        std::vector<uint8_t> pixels = readPixels(0, 0, width, height);
        for (const Ref<Rend::Texture>& target : targets)
            Rend::TextureLibrary::instance().remove(target);
        app.setRenderTarget("screen");
        Core::setBudgetsLifted(false);
        return pixels;
    }

    App app;
};

// Two and three blurs of 16 iterations, four of 8: far fewer pixels than the
// passes over one window they once were counted as.
TEST_F(PassBudget, BloomChainsAreDrawnAsWithTheBudgetsLifted) {
    const struct { int blurs, iterations; } chains[] = {{2, 16}, {3, 16}, {4, 8}};
    const struct { int width, height; } windows[] = {{1024, 768}, {1920, 1080}};
    for (const auto& window : windows)
        for (const auto& chain : chains) {
            SCOPED_TRACE(std::to_string(chain.blurs) + " blurs of " + std::to_string(chain.iterations) +
                         " at " + std::to_string(window.width) + " x " + std::to_string(window.height));
            const std::vector<uint8_t> budgeted =
                bloom(chain.blurs, chain.iterations, window.width, window.height, false);
            const std::vector<uint8_t> lifted =
                bloom(chain.blurs, chain.iterations, window.width, window.height, true);
            ASSERT_EQ(budgeted.size(), lifted.size());
            size_t differing = 0;
            for (size_t i = 0; i < budgeted.size(); i += 4)
                differing += budgeted[i] != lifted[i] || budgeted[i + 1] != lifted[i + 1] ||
                             budgeted[i + 2] != lifted[i + 2];
            EXPECT_EQ(differing, 0u) << "pixels of " << budgeted.size() / 4;
            // The window shows the picture softened, not an empty target.
            std::set<uint32_t> colours;
            for (size_t i = 0; i < budgeted.size(); i += 4 * 97)
                colours.insert(uint32_t(budgeted[i]) << 16 | uint32_t(budgeted[i + 1]) << 8 |
                               budgeted[i + 2]);
            EXPECT_GT(colours.size(), 100u);
        }
}

} // namespace

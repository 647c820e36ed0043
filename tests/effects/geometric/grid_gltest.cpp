// The grid effects on the canvas: the unit square over the whole viewport,
// y down, and what each effect shows of a small texture.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Variable.h"
#include "effects/geometric/BlocksEffect.h"
#include "effects/geometric/DiffusionEffect.h"
#include "effects/geometric/DistortEffect.h"
#include "tests/effects/LayerCanvas.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;
using LayerCanvas::rgba;
using LayerCanvas::sameColour;
using LayerCanvas::set;

// A 4 x 4 picture of 16 different opaque colours, rows from the top.
std::vector<uint32_t> checker() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.push_back(rgba(uint8_t(40 + 60 * x), uint8_t(40 + 60 * y), uint8_t(255 - 50 * (x + y))));
    return pixels;
}

class Grid : public LayerCanvas::Fixture {
protected:
    // The canvas at the centre of each of the 4 x 4 cells, row by row from the top.
    static std::vector<uint32_t> cellCentres() {
        std::vector<uint32_t> result;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                result.push_back(at(x * 160 + 80, y * 120 + 60));
        return result;
    }
    static void expectPicture(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_TRUE(sameColour(got[k], want[k])) << "cell " << k;
    }
};

// Type "(none)" gives every grid point the fraction it sits at, so the texture
// shows once over the whole screen, whatever the resolution.
TEST_F(Grid, DiffusionWithoutAFieldShowsTheTextureOnce) {
    LayerCanvas::addPicture("checker", 4, 4, checker());
    for (int32_t n : {1, 4, 7}) {
        clear(0, 0, 0, 0);
        Ref<EFX::DiffusionEffect> effect(new EFX::DiffusionEffect);
        set<Core::StringVariable>(*effect, "Texture", std::string("checker"));
        set<Core::IntegerVariable>(*effect, "Resolution", n);
        drawOnce(*effect, &app);
        SCOPED_TRACE(n);
        expectPicture(cellCentres(), checker());
    }
}

TEST_F(Grid, DiffusionTintsAndDrawsNothingWithoutGridOrTexture) {
    LayerCanvas::addPicture("checker", 4, 4, checker());
    Ref<EFX::DiffusionEffect> effect(new EFX::DiffusionEffect);
    set<Core::StringVariable>(*effect, "Texture", std::string("checker"));
    set<Core::Vector4Variable>(*effect, "Color", Math::Vector4(1, 0, 1, 1));
    drawOnce(*effect, &app);
    std::vector<uint32_t> tinted = checker();
    for (uint32_t& p : tinted)
        p &= 0xff00ffffu;
    expectPicture(cellCentres(), tinted);

    const std::vector<uint32_t> empty(16, 0);
    for (int32_t n : {0, -3}) {
        clear(0, 0, 0, 0);
        set<Core::IntegerVariable>(*effect, "Resolution", n);
        drawOnce(*effect, &app);
        expectPicture(cellCentres(), empty);
    }
    set<Core::IntegerVariable>(*effect, "Resolution", 4);
    set<Core::StringVariable>(*effect, "Texture", std::string("missing"));
    drawOnce(*effect, &app);
    expectPicture(cellCentres(), empty);
}

// Blocks at closure 0 tile the picture exactly; "Outline" 0.5 draws no
// outline. "Distort" 0 keeps the distort grid at rest.
TEST_F(Grid, BlocksAtRestAndAnUndistortedGridShowTheTextureOnce) {
    LayerCanvas::addPicture("checker", 4, 4, checker());
    for (const auto& [rows, cols] : {std::pair{4, 4}, std::pair{2, 8}, std::pair{1, 1}}) {
        SCOPED_TRACE(testing::Message() << rows << " x " << cols);
        clear(0, 0, 0, 0);
        Ref<EFX::BlocksEffect> blocks(new EFX::BlocksEffect);
        set<Core::StringVariable>(*blocks, "Texture", std::string("checker"));
        set<Core::IntegerVariable>(*blocks, "Rows", rows);
        set<Core::IntegerVariable>(*blocks, "Cols", cols);
        set<Core::FloatVariable>(*blocks, "Closure", 0.0f);
        set<Core::FloatVariable>(*blocks, "Outline", 0.5f);
        drawOnce(*blocks, &app);
        expectPicture(cellCentres(), checker());

        clear(0, 0, 0, 0);
        Ref<EFX::DistortEffect> distort(new EFX::DistortEffect);
        set<Core::StringVariable>(*distort, "Texture", std::string("checker"));
        set<Core::IntegerVariable>(*distort, "Rows", rows);
        set<Core::IntegerVariable>(*distort, "Cols", cols);
        distort->initializeTree();
        distort->update(5); // a jump of size 0
        distort->draw(&app, 5);
        expectPicture(cellCentres(), checker());
    }
}

// Without a texture the blocks are drawn in the colour. The error checks run
// outside the quad batches, so only a real error is logged: here the line
// width 0 of "Outline" 0, after which drawing goes on.
TEST_F(Grid, BlocksWithoutATextureAreColouredAndOnlyRealErrorsAreLogged) {
    Ref<EFX::BlocksEffect> blocks(new EFX::BlocksEffect);
    set<Core::IntegerVariable>(*blocks, "Rows", 3);
    set<Core::IntegerVariable>(*blocks, "Cols", 5);
    set<Core::FloatVariable>(*blocks, "Closure", 0.0f);
    set<Core::Vector4Variable>(*blocks, "Color", Math::Vector4(0, 1, 0, 1));
    drawOnce(*blocks, &app);
    const std::string log = TestSupport::readFile("log.txt");
    EXPECT_EQ(log.find("BlocksEffect"), std::string::npos) << log;
    expectPicture(cellCentres(), std::vector<uint32_t>(16, rgba(0, 255, 0)));

    clear(0, 0, 0, 0);
    set<Core::FloatVariable>(*blocks, "Outline", 0.0f);
    blocks->draw(&app, 0);
    const std::string after = TestSupport::readFile("log.txt").substr(log.size());
    EXPECT_NE(after.find("EFX::BlocksEffect::onDraw"), std::string::npos) << after;
    EXPECT_EQ(after.find("EFX::BlocksEffect::drawBlocks"), std::string::npos) << after;
    expectPicture(cellCentres(), std::vector<uint32_t>(16, rgba(0, 255, 0)));
}

} // namespace

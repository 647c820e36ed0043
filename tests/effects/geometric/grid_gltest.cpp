// The grid effects on the canvas: the unit square over the whole viewport,
// y down, and what each effect shows of a small texture.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Variable.h"
#include "effects/geometric/DiffusionEffect.h"
#include "tests/effects/LayerCanvas.h"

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

} // namespace

// Fractal point systems and the IFS system drawn on the shared test context as
// points of one pixel.
#include <gtest/gtest.h>

#include "scene/systems/Fractals.h"
#include "scene/systems/IFS.h"
#include "tests/scene/SpriteView.h"

namespace {

using SpriteView::kBlack;
using SpriteView::kWhite;

using FractalsGL = SpriteView::SpriteViewGL;

TEST_F(FractalsGL, FractalPointsAreDrawnAtZEqualsZero) {
    Core::Ref<SG::FractalSystem> system(new SG::FractalSystem);
    system->setIterator(Core::Ref<SG::FractalIterator>(new SG::GingerbreadFractalIterator));
    system->setCount(2);
    system->update(0);
    system->onDraw(&app);
    EXPECT_EQ(at(0, 0), kBlack) << "drawn without a material";

    system->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    system->onDraw(&app);
    EXPECT_EQ(at(1.1f, -0.1f), kWhite);
    EXPECT_EQ(at(2.2f, 1.1f), kWhite);
    EXPECT_EQ(at(0, 0), kBlack);
    EXPECT_EQ(app.getTriangleCount(), 2);
}

TEST_F(FractalsGL, TheIFSDrawsOnlyWhatAGenerationWrote) {
    Core::Ref<SG::IFSSystem> ifs(new SG::IFSSystem);
    ifs->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    ifs->setCount(50);
    ifs->setMap(0, 0, 0, 0, 0, 1.5625f, -2.4375f, 1); // every point on one pixel centre
    // Made but never generated into: its contents are undefined.
    ifs->onDraw(&app);
    EXPECT_EQ(app.getTriangleCount(), 0);

    ifs->update(0);
    ASSERT_EQ(ifs->getDrawCount(), 50);
    ifs->onDraw(&app);
    EXPECT_EQ(at(1.5625f, -2.4375f), kWhite);
    EXPECT_EQ(at(0, 0), kBlack);
    EXPECT_EQ(app.getTriangleCount(), 100);

    // A new count makes a new buffer: nothing until the next generation.
    ifs->setCount(10);
    clear();
    ifs->onDraw(&app);
    EXPECT_EQ(at(1.5625f, -2.4375f), kBlack);
    ifs->update(1);
    ifs->onDraw(&app);
    EXPECT_EQ(at(1.5625f, -2.4375f), kWhite);
}

} // namespace

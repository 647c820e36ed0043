#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/DrawWork.h"

namespace TestSupport {

// Fixture of the tests labelled gl: one hidden SDL2 window per test program with
// a compatibility-profile context (RGBA8 with alpha, depth 24, stencil 8) and GLEW
// initialised, made current for every test. The window is kWidth x kHeight.
class GLTest : public ::testing::Test {
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;
    // The pixels a unit of drawn fill stands for in the window.
    static constexpr double kPixelsPerUnit = Core::fillPixelsPerUnit(double(kWidth) * kHeight);

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // RGBA pixels of the current read buffer, bottom row first.
    static std::vector<uint8_t> readPixels(int x, int y, int width, int height);
    static uint32_t pixelRGBA(int x, int y); // 0xRRGGBBAA
};

} // namespace TestSupport

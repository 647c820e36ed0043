#pragma once

// The player in a window of its own on the music's fake clock, stepped by a
// fixed time a frame from the track's start, with the generator seeded so that
// its frames repeat from run to run.
#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "math/CRand.h"
#include "math/Perlin.h"
#include "math/Random.h"
#include "player/Player.h"
#include "tests/support/Audio.h"

namespace TestSupport {

class SteppedPlayer : public Player {
public:
    using Picture = std::vector<uint8_t>; // RGB, rows from the top

    // Closes after the frame of step lastStep.
    SteppedPlayer(FakeClock& clock, int width, int height, double stepSeconds, int lastStep)
        : Player([width, height](LauncherSettings& s) {
              s.width = width;
              s.height = height;
              s.windowed = 1;
              s.alwaysOnTop = 0;
              return int(kLauncherRun);
          }),
          m_clock(clock), m_width(width), m_height(height), m_stepSeconds(stepSeconds), m_lastStep(lastStep) {
    }

    void onInit() override {
        Player::onInit();
        // The start-up seeds from the processor time: seed again for frames that repeat,
        // the noise table too (drawn first, so that the draws after it stay as they were).
        Math::seedRandom(1);
        Math::resetCRand();
        Math::Perlin::instance().init(0);
        prepareTrack();
        Math::seedRandom(1);
        Math::resetCRand();
        // Effects that lay out random geometry did so while the package was
        // read: once more from the seed, so that their layouts repeat too.
        if (getTrack())
            getTrack()->initializeTree();
        setFixedFrameTime(m_stepSeconds);
        m_started = true;
    }
    void update(float time) override {
        if (m_step > 0)
            m_clock.advance(m_stepSeconds);
        Player::update(time);
    }
    void swapBuffers() override {
        // The loading bar's frames come before, one after each package entry:
        // scene nodes that lay out random state while read (flocks) start from
        // the seed too.
        if (!m_started) {
            Math::seedRandom(1);
            Player::swapBuffers();
            return;
        }
        onFrame(m_step);
        Player::swapBuffers();
        if (m_step++ >= m_lastStep)
            close();
    }

protected:
    // Changes the track as read, before it is laid out from the seed again.
    virtual void prepareTrack() {}
    // The frame of step step is drawn and not yet shown.
    virtual void onFrame(int step) = 0;

    Picture backBuffer() const {
        Picture bottomUp(size_t(m_width) * size_t(m_height) * 3), picture(bottomUp.size());
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_width, m_height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
        const size_t row = size_t(m_width) * 3;
        for (int y = 0; y < m_height; ++y)
            std::copy_n(bottomUp.begin() + std::ptrdiff_t((m_height - 1 - y) * row), row,
                        picture.begin() + std::ptrdiff_t(y * row));
        return picture;
    }

private:
    FakeClock& m_clock;
    int m_width, m_height;
    double m_stepSeconds;
    int m_lastStep;
    int m_step = 0;
    bool m_started = false;
};

} // namespace TestSupport

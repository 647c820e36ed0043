/*
 * Draws in immediate mode under matrices and enable flags of its own, popped before the buffers
 * are swapped; the colour, clear colour and modelview matrix mode stay as set here.
 */
#include "player/ReadProgress.h"

#include <GL/glew.h>

#include "render/Renderer.h"

void ReadProgress::progress(float fraction) {
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The enable group covers lighting, culling and the depth test but not the depth mask, which
    // is therefore turned on by hand at the end.
    glPushAttrib(GL_ENABLE_BIT);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);

    // The background covers the whole screen: the red clear never shows.
    glColor3ub(0, 0, 0);
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(640, 0);
    glVertex2i(640, 480);
    glVertex2i(0, 480);
    glEnd();

    // Fraction 0 gives 32, 0.5 gives 320 and 1 gives 608, two units inside the frame's right edge.
    const float x = 32.0f + 576.0f * fraction;
    glColor3f(1, 1, 1);
    glBegin(GL_QUAD_STRIP);
    glVertex2f(32, 232);
    glVertex2f(32, 248);
    glVertex2f(x, 232);
    glVertex2f(x, 248);
    glEnd();

    glBegin(GL_LINE_LOOP);
    glVertex2f(30, 230);
    glVertex2f(610, 230);
    glVertex2f(610, 250);
    glVertex2f(30, 250);
    glEnd();

    glDepthMask(GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glFlush();

    if (Rend::Renderer* renderer = Rend::Renderer::instance())
        renderer->swapBuffers();
}

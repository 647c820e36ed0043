/*
 * Sets up the projection and the turned model matrix for drawing explosions.
 */
#include "effects/geometric/ExplosionView.h"

#include <GL/glew.h>

namespace EFX {

void beginExplosionView(const Math::Vector2& position, float angle, const Math::Vector3& axis) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 1.0, 1.0, 0.0, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(position.x, position.y, 0.0f);
    // Vertices meet these calls in reverse: depth -5 moves to 0, turns there, then moves back.
    glTranslatef(0.0f, 0.0f, -5.0f);
    glRotatef(angle, axis.x, axis.y, axis.z);
    glTranslatef(0.0f, 0.0f, 5.0f);
}

} // namespace EFX

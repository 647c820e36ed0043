/*
 * Moves a mesh's vertices in place around a centre, in four deformers that share one pattern. A
 * constructor declares named parameters with defaults; apply gets the mesh, evaluates those
 * parameters at the update time and rewrites positions as the centre plus a changed offset. No
 * original positions are kept here, so each deformer works on the shape it finds in the mesh.
 */
#include "scene/deformers/Waves.h"

#include <algorithm>
#include <cmath>

namespace SG {

namespace {

constexpr float kTwoPi = 6.2831855f;

// The fade of the sine-normal and wave deformers: none without a positive
// range, else linear to 0 at the range and 0 beyond.
float rangeFade(float l, float range) {
    // The negated test makes a NaN range count as no fade too. With range 4, a distance of 1 keeps
    // 0.75 of the effect.
    if (!(range > 0.0f))
        return 1.0f;
    return l <= range ? 1.0f - l / range : 0.0f;
}

// 1 / x, or 0 for 0.
float inverseOrZero(float x) {
    return x != 0.0f ? 1.0f / x : 0.0f;
}

} // namespace

float dampedSine(float x, float phase, float amplitude, float wavelength, float offset, float decay) {
    // The offset counts periods and the phase radians: an offset of 0.25 shifts the wave as much
    // as a phase of pi / 2.
    const float w = wavelength != 0.0f ? wavelength : 0.000001f;
    return amplitude * std::sin((x / w + offset) * kTwoPi + phase) * std::exp(-decay * std::fabs(x));
}

// The names are the keys apply evaluates, so both must change together. Flex multiplies the whole
// displacement and starts at 0.
SinWaveController::SinWaveController() {
    setName("SinWave");
    addInteger("Axis", "axis", 1);
    addFloat("Amplitude 1", "amplitude", 1.0f);
    addFloat("Amplitude 2", "amplitude", 1.0f);
    addFloat("Wave", "wavelength", 1.0f);
    addFloat("Phase", "phase", 0.0f);
    addFloat("Decay", "decay", 0.0f);
    addFloat("Flex", "flex", 0.0f);
    addVector3("Center", "position");
}

void SinWaveController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const int axis = Math::clamp(evaluateInteger("Axis", t), 0, 2);
    const float a1 = evaluateFloat("Amplitude 1", t);
    const float a2 = evaluateFloat("Amplitude 2", t);
    const float waves = evaluateFloat("Wave", t);
    const float phase = evaluateFloat("Phase", t);
    const float decay = evaluateFloat("Decay", t);
    const float flex = evaluateFloat("Flex", t);
    const Math::Vector3 center = evaluateVector3("Center", t);
    // Wave is a frequency, while dampedSine takes a length: 4 waves per unit become a wavelength
    // of 0.25.
    const float wavelength = inverseOrZero(waves);

    for (Mesh::Vertex& vertex : mesh->getVertices()) {
        Math::Vector3 d = vertex.position - center;
        const float l = d.length();
        float amplitude = a1;
        if (a1 != a2) {
            // The centre has no angle to the axis, and the division below would be 0 / 0.
            if (l == 0.0f) {
                amplitude = 0.0f;
            } else {
                // A subnormal square can make the length shorter than the
                // component: keep the cosine in range.
                float q = std::acos(Math::clamp(d[axis] / l, -1.0f, 1.0f)) / kPi;
                // q is the angle from the axis as a share of a half turn. Folding treats both ends
                // of the axis alike, and doubling spreads the result over 0 to 1: at 135 degrees q
                // goes from 0.75 to 0.25 to 0.5, an equal mix of the amplitudes.
                if (q > 0.5f)
                    q = 1.0f - q;
                q = 2.0f * q;
                amplitude = (1.0f - q) * a1 + q * a2;
            }
        }
        // The update time is passed as the phase, so the wave travels, and Phase as the offset.
        d[axis] = d[axis] + flex * dampedSine(l, t, amplitude, wavelength, phase, decay);
        vertex.position = center + d;
    }
}

VortexController::VortexController() {
    setName("Vortex");
    addInteger("Axis", "axis", 1);
    addFloat("Radius", "radius", 0.0f);
    addFloat("Angle", "angle", 0.0f);
    addVector3("Center", "position");
}

void VortexController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const Math::Vector3 center = evaluateVector3("Center", t);
    const int axis = Math::clamp(evaluateInteger("Axis", t), 0, 2);
    const float angle = evaluateFloat("Angle", t);
    const float radius = evaluateFloat("Radius", t);
    if (radius == 0.0f)
        return;

    for (Mesh::Vertex& vertex : mesh->getVertices()) {
        Math::Vector3 d = vertex.position - center;
        const float l = d.length();
        if (!(l <= radius))
            continue;
        // The offset along the axis is at most l, so the cosine's argument stays within a quarter
        // turn and the weight within 0 to 1. Halfway out across the axis gives 0.5; halfway out
        // along it gives about 0.35.
        const float w = (1.0f - l / radius) * std::cos((d[axis] / radius) * (kPi / 2.0f));
        const float theta = angle * w;
        const float c = std::cos(theta), s = std::sin(theta);
        // Both turned components need the old pair, hence the copy. A positive angle turns z
        // towards y, x towards z or y towards x.
        const Math::Vector3 o = d;
        if (axis == 0) {
            d.y = c * o.y + s * o.z;
            d.z = -s * o.y + c * o.z;
        } else if (axis == 1) {
            d.x = c * o.x - s * o.z;
            d.z = s * o.x + c * o.z;
        } else {
            d.x = c * o.x + s * o.y;
            d.y = -s * o.x + c * o.y;
        }
        vertex.position = center + d;
    }
}

SinNormalController::SinNormalController() {
    setName("SinNormal");
    addVector3("Center", "position");
    addInteger("Axis", "axis", 1);
    addFloat("Amplitude", "amplitude", 0.0f);
    addFloat("Wavelength", "wavelength", 0.0f);
    addFloat("Phase", "phase", 0.0f);
    addFloat("Range", "range", 0.0f);
}

void SinNormalController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const Math::Vector3 center = evaluateVector3("Center", t);
    const int axis = Math::clamp(evaluateInteger("Axis", t), 0, 7);
    const float amplitude = evaluateFloat("Amplitude", t);
    const float wavelength = evaluateFloat("Wavelength", t);
    const float phase = evaluateFloat("Phase", t);
    const float range = std::max(evaluateFloat("Range", t), 0.0f);
    if (axis == 0)
        return;
    const float k = inverseOrZero(wavelength);
    // This comes before the normals are computed, so with a zero wavelength or amplitude axis 7
    // does not refresh them either.
    if (k == 0.0f || amplitude == 0.0f)
        return;

    // The normals of the shape as the deformers before this one left it.
    mesh->computeNormals();
    // The table below has rows for 0 to 6 only, so 7 must leave before it is indexed.
    if (axis == 7)
        return; // the zero direction
    // Which normal components each axis value keeps: x, y, z.
    static const bool kKeep[7][3] = {{false, false, false}, {false, true, false}, {false, false, true},
                                     {true, true, false},   {true, false, true},  {false, true, true},
                                     {true, true, true}};
    const bool* keep = kKeep[axis];
    for (Mesh::Vertex& vertex : mesh->getVertices()) {
        const Math::Vector3 d = vertex.position - center;
        const float l = d.length();
        const Math::Vector3 direction(keep[0] ? vertex.normal.x : 0.0f, keep[1] ? vertex.normal.y : 0.0f,
                                      keep[2] ? vertex.normal.z : 0.0f);
        // The second sine runs at half the rate of the first. With phase 0 and no fade, half a
        // wavelength out gives about 0.71 of the amplitude.
        const float v = amplitude * std::sin(kPi * l * k + phase) *
                        std::sin((kPi / 2.0f) * l * k + phase / 3.0f) * rangeFade(l, range);
        vertex.position = center + d + direction * v;
    }
}

WaveController::WaveController() {
    setName("Wave");
    addInteger("Axis", "axis", 1);
    addInteger("Displace", "axis", 7);
    addFloat("Amplitude", "amplitude", 1.0f);
    addFloat("Wavelength", "wavelength", 1.0f);
    addFloat("Phase", "phase", 0.0f);
    addFloat("Range", "range", 0.0f);
    addVector3("Center", "position");
}

void WaveController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const Math::Vector3 center = evaluateVector3("Center", t);
    const int axis = Math::clamp(evaluateInteger("Axis", t), 0, 2);
    // The default of 7 is clamped to 6, the direction away from the centre.
    const int displace = Math::clamp(evaluateInteger("Displace", t), 0, 6);
    const float amplitude = evaluateFloat("Amplitude", t);
    const float k = inverseOrZero(evaluateFloat("Wavelength", t));
    const float range = std::max(evaluateFloat("Range", t), 0.0f);
    const float phase = evaluateFloat("Phase", t);

    // The two-axis directions have length 1.41, so they move a vertex further than the single-axis
    // ones.
    static const Math::Vector3 kDirections[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                 {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (Mesh::Vertex& vertex : mesh->getVertices()) {
        const Math::Vector3 d = vertex.position - center;
        // The sine follows the offset along the axis, the fade the full distance. With wavelength
        // 4 and phase 0, an offset of 1 is a quarter period and gives the full amplitude before
        // fading.
        const float s = amplitude * std::sin(d[axis] * k * kTwoPi + phase) * rangeFade(d.length(), range);
        Math::Vector3 direction = d;
        if (displace < 6)
            direction = kDirections[displace];
        else
            direction.normalize();
        vertex.position = center + d + direction * s;
    }
}

} // namespace SG

#pragma once

#include "math/Vector.h"
#include "vis/Frustum.h"

namespace Vis {

// A bounding volume that can be culled against a view frustum.
class Bounds {
public:
    virtual ~Bounds() = default;
    // Whether the volume may lie (partly) inside the frustum.
    virtual bool isVisible(const Frustum& frustum) const = 0;
};

class BoundingBox;

inline float largestComponent(const Math::Vector3& v) {
    return v.x > v.y ? (v.x > v.z ? v.x : v.z) : (v.y > v.z ? v.y : v.z);
}

class BoundingSphere : public Bounds {
public:
    BoundingSphere() = default;
    BoundingSphere(const Math::Vector3& center, float radius) : m_center(center), m_radius(radius) {}

    bool isVisible(const Frustum& frustum) const override {
        return frustum.containsSphere(m_center, m_radius);
    }

    // A point on the surface is inside.
    bool contains(const Math::Vector3& p) const { return m_radius >= m_center.distance(p); }
    bool contains(const Math::Vector3& a, const Math::Vector3& b) const { return contains(a) && contains(b); }
    // Touching spheres do not intersect.
    bool intersects(const BoundingSphere& other) const {
        return m_radius + other.m_radius > m_center.distance(other.m_center);
    }
    // Treats the box as the sphere of its largest half extent.
    bool intersects(const BoundingBox& box) const;

    void set(const Math::Vector3& center, float radius) { m_center = center, m_radius = radius; }
    void setCenter(const Math::Vector3& v) { m_center = v; }
    void setRadius(float r) { m_radius = r; }
    Math::Vector3& center() { return m_center; }
    const Math::Vector3& center() const { return m_center; }
    float radius() const { return m_radius; }

private:
    Math::Vector3 m_center;
    float m_radius = 1.0f;
};

// Corner i of the box (c, h) takes +h on x, y, z where bits 0, 1, 2 of i are
// set, -h elsewhere: corner 0 is c - h and corner 7 is c + h.
void boxCorners(const Math::Vector3& center, const Math::Vector3& halfExtent, Math::Vector3 out[8]);

// An axis-aligned box as its centre and half extent.
class BoundingBox : public Bounds {
public:
    BoundingBox() = default;
    BoundingBox(const Math::Vector3& min, const Math::Vector3& max) { setMinMax(min, max); }
    BoundingBox(const Math::Vector3& center, float size) { setCenterSize(center, size); }

    bool isVisible(const Frustum& frustum) const override {
        return frustum.containsBox(m_center, m_halfExtent);
    }

    // Strict: a point on a face is outside, and an empty box contains nothing.
    bool contains(const Math::Vector3& p) const {
        const Math::Vector3 d = p - m_center;
        return Math::abs(d.x) < m_halfExtent.x && Math::abs(d.y) < m_halfExtent.y &&
               Math::abs(d.z) < m_halfExtent.z;
    }
    bool contains(const Math::Vector3& a, const Math::Vector3& b) const { return contains(a) && contains(b); }
    bool contains(const BoundingBox& other) const { return contains(other.min(), other.max()); }
    bool contains(const BoundingSphere& s) const {
        const Math::Vector3 r(s.radius(), s.radius(), s.radius());
        return contains(s.center() - r, s.center() + r);
    }

    void setMinMax(const Math::Vector3& min, const Math::Vector3& max) {
        m_halfExtent = (max - min) * 0.5f;
        m_center = min + m_halfExtent;
    }
    // size is the half size along each axis.
    void setCenterSize(const Math::Vector3& center, float size) {
        m_center = center;
        m_halfExtent.set(size, size, size);
    }
    // Grows the half extent to its largest component on every axis.
    void makeCube();

    void setCenter(const Math::Vector3& v) { m_center = v; }
    void setHalfExtent(const Math::Vector3& v) { m_halfExtent = v; }
    Math::Vector3& center() { return m_center; }
    const Math::Vector3& center() const { return m_center; }
    Math::Vector3& halfExtent() { return m_halfExtent; }
    const Math::Vector3& halfExtent() const { return m_halfExtent; }
    Math::Vector3 min() const { return m_center - m_halfExtent; }
    Math::Vector3 max() const { return m_center + m_halfExtent; }
    void getCorners(Math::Vector3 out[8]) const { boxCorners(m_center, m_halfExtent, out); }

private:
    Math::Vector3 m_center;
    Math::Vector3 m_halfExtent;
};

inline bool BoundingSphere::intersects(const BoundingBox& box) const {
    return m_radius + largestComponent(box.halfExtent()) > m_center.distance(box.center());
}

} // namespace Vis

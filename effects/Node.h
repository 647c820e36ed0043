#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "core/Node.h"
#include "core/Ref.h"
#include "core/VariableMap.h"
#include "effects/DrawMode.h"
#include "effects/Interval.h"

namespace Rend {
class Renderer;
}

namespace EFX {

// Base of every timeline class: a named tree node that is its own variable
// map, live inside its interval. Each frame update flags the live nodes and
// draw draws exactly the flagged ones, a node beneath its children and earlier
// children beneath later ones. Every child is a timeline node (reading refuses
// others; traversals skip any added in code).
//
// The variables refer back to the node through a plain link, so a tree is freed
// when its last holder lets go. initialize and deinitialize stay abstract: each
// concrete class looks up what its variables name in initialize, which may run
// many times (twice at start-up, and again whenever a variable flagged to
// reinitialize its owner is set), each run replacing what the last one found.
class Node : public virtual Core::Node, public virtual Core::VariableMap {
public:
    Node();

    // Flags this node (whatever its own interval), runs onUpdate, then updates
    // each child whose interval contains t; skipped children keep their flag.
    void update(float t);
    // Clears this node's flag, runs onDraw, then draws each flagged child in
    // list order. Intervals are not tested: the update decided.
    void draw(Rend::Renderer* renderer, float t);

    virtual void onUpdate(float t);
    virtual void onDraw(Rend::Renderer* renderer, float t);

    bool contains(float t) const { return m_interval.contains(t); }
    Interval& getInterval() { return m_interval; }
    const Interval& getInterval() const { return m_interval; }
    void setInterval(const Interval& interval) { m_interval = interval; }
    // Not stored: the initialize hooks of blending effects fill it in.
    int32_t getDrawMode() const { return m_drawMode; }
    void setDrawMode(int32_t mode) { m_drawMode = mode; }
    bool isActive() const { return m_active; }

    // Name, children (each a typed timeline node), variables, then the
    // interval. A stored child of another class is an error.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // When child is in the list, sorts the list by interval begin, keeping the
    // order of equal begins; otherwise nothing. A begin that is not a number
    // sorts last, a child that is no timeline node first.
    void sortChildren(const Core::Ref<Core::Node>& child);
    // Moves the subtree by dt beats: intervals and the variables' envelopes.
    void shiftTime(float dt);
    // Stretches the subtree about this node's begin, which stays put.
    void scaleTime(float factor);

    // Blending for a draw mode, with both GL_EXT_blend_minmax and
    // GL_EXT_blend_subtract present (as the current renderer's context reports
    // them; without a renderer neither counts as present). begin enables the
    // mode's first blending; modes outside 0..26 change nothing.
    static void beginDrawMode(int32_t mode);
    static bool drawModeNeeds2ndPass(int32_t mode);
    static void setupDrawMode1stPass(int32_t mode);
    static void setupDrawMode2ndPass(int32_t mode);
    // Blending off, equation GL_FUNC_ADD, factors (GL_ONE, GL_ZERO), whatever the
    // mode.
    static void endDrawMode(int32_t mode);

    // The drawing frame of an effect that blends with its draw mode: drawGeometry
    // runs once, or twice for a two-pass mode, between begin and end.
    template <class Draw> void drawWithDrawMode(Draw&& drawGeometry) const {
        const int32_t mode = m_drawMode;
        beginDrawMode(mode);
        drawPasses(mode, drawGeometry);
        endDrawMode(mode);
    }
    // How many times the geometry is drawn in this node's mode (twice for a
    // two-pass mode): what a draw's cost is counted by.
    int drawModePasses() const { return drawModeNeeds2ndPass(m_drawMode) ? 2 : 1; }
    // The passes alone, for effects that set more up between begin and end.
    template <class Draw> static void drawPasses(int32_t mode, Draw&& drawGeometry) {
        if (drawModeNeeds2ndPass(mode)) {
            setupDrawMode1stPass(mode);
            drawGeometry();
            setupDrawMode2ndPass(mode);
        }
        drawGeometry();
    }

private:
    Interval m_interval;
    int32_t m_drawMode = 0;
    bool m_active = false;
};

} // namespace EFX

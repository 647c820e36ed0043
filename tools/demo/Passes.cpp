// Two post effects on the picture, each in a small rectangle in a corner of the
// frame: its edges through a user filter in the intro, and a two-tone dither
// in the main part. Both read the "logo" texture that Layers adds; a picture's
// first row is its top, so a negative height stands it upright.
#include "core/Variable.h"
#include "effects/DitherEffect.h"
#include "effects/FilterEffects.h"
#include "tools/demo/Demo.h"

namespace Demo {

void addPasses(Context& demo) {
    for (const char* program : {"edges.glsl", "dither_average.glsl"})
        demo.addProgram(program);
    EFX::Sequence& passes = demo.sequence("passes", 8, 32);

    // Bright edges added onto the frame, upper right; "Width" and "Height" are
    // the picture's, for the texel size.
    auto edges = demo.addLayer<EFX::FilterEffect>(passes, "edges", 8, 16);
    Context::variable<Core::StringVariable>(*edges, "Texture").setValue("logo");
    Context::variable<Core::StringVariable>(*edges, "Filter").setValue("edges.glsl");
    Context::variable<Core::EnumVariable>(*edges, "DrawMode").setValue(std::string("additive"));
    Context::variable<Core::Vector4Variable>(*edges, "Color").setValue(Math::Vector4(0.4f, 1.0f, 0.8f, 1.0f));
    Context::variable<Core::FloatVariable>(*edges, "Width").setValue(256);
    Context::variable<Core::FloatVariable>(*edges, "Height").setValue(144);
    Context::variable<Core::Vector2Variable>(*edges, "Position").setValue(Math::Vector2(540, 400));
    Context::variable<Core::IntegerVariable>(*edges, "Rect. Width").setValue(160);
    Context::variable<Core::IntegerVariable>(*edges, "Rect. Height").setValue(-90);

    // The picture in amber and black, lower left.
    auto dither = demo.addLayer<EFX::DitherEffect>(passes, "dither", 24, 32);
    Context::variable<Core::StringVariable>(*dither, "Texture").setValue("logo");
    Context::variable<Core::Vector4Variable>(*dither, "Color")
        .setValue(Math::Vector4(1.0f, 0.75f, 0.3f, 1.0f));
    Context::variable<Core::Vector2Variable>(*dither, "Position").setValue(Math::Vector2(100, 110));
    Context::variable<Core::IntegerVariable>(*dither, "Rect. Width").setValue(160);
    Context::variable<Core::IntegerVariable>(*dither, "Rect. Height").setValue(-90);
}

} // namespace Demo

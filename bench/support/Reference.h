#pragma once

#include <vector>

#include "core/Ref.h"
#include "effects/geometric/DiffusionEffect.h"

namespace BenchSupport {

// The reference frame the caps and player benches measure frames against:
// one diffusion effect at its resolution cap over a 256 x 256 picture.

// Adds the picture, named "picture", to the texture library.
void addReferencePicture();

// The effect showing that picture (its interval is the caller's).
Core::Ref<EFX::DiffusionEffect> referenceEffect();

// The median of the values (the mean of the middle two for an even count; 0
// for none), as load that comes and goes is taken out of frame figures.
double median(std::vector<double> values);

} // namespace BenchSupport

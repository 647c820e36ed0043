#pragma once

namespace Math {

// Registers the classes of namespace Math with the class factory, in their
// stored order. Runs after Core::registerClasses.
void registerClasses();

} // namespace Math

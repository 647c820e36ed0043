#pragma once

namespace EFX {

// Registers the stored timeline classes with the class factory.
void registerClasses();

} // namespace EFX

#pragma once

namespace Rend {

// Registers the stored classes of the renderer with the class factory.
void registerClasses();

} // namespace Rend

#pragma once

#include "core/Factory.h"
#include "scene/Node.h"

namespace SG {

// Gathers its children under one transform; stored as a plain node.
class Group : public Node {};

CORE_CREATOR(Group);

} // namespace SG

#pragma once

// The turned-work helper lives in core, where functions reach it too; scene
// kinds name it as their own.
#include "core/TurnedWork.h"

namespace SG {

using Core::TurnedBudget;
using Core::TurnedWork;

} // namespace SG

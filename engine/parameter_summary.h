// The human-readable summary of a run's parameters, written on the standard error stream once
// before the time loop.
#pragma once

#include "engine/avs_parameters.h"
#include "engine/particle.h"

// Writes the summary (every line starts with "#"). Ends the run with status 1 on an invalid
// Lennard-Jones power selector. In the shear types it also stops every particle's x velocity and
// z spin, so that the shear flow alone sets them in motion.
void Show_parameter(AVS_parameters avs, Particle* particles);

// Initial particle placement: the profile stencil and angular-velocity rule, then positions by the
// chosen placement (none, uniform random, random walk, face- or body-centred lattice), a reset of
// every particle to rest, optionally one random bead chain, and the two relaxations that move all
// particles by a small fixed distance (at random, or down the Lennard-Jones force).
#pragma once

#include "engine/particle.h"

// Prepares the stencil and Angular2v, places the particles by DISTRIBUTION (a resumed run places
// none: the driver restores them) and resets every particle to rest with its species index. Ends
// the run with status 1 when the particles cannot be placed.
void Init_Particle(Particle* p);

// The user's list of positions and velocities from entry `first` on, which places nothing (a new
// run's whole list under another placement, the entries past the particles), carried into the
// output and restart files as given.
void Carry_user_list(unsigned first);

// Replaces all positions by one random walk of touching beads starting at the box centre.
void Init_Chain(Particle* p);

// Every particle moves by step*RADIUS in a random direction (MT19937 draws); positions wrap.
void Random_Walk(Particle* p, const double step);

// Adds the Lennard-Jones forces to fr, then every particle moves by step*RADIUS along its fr.
void Steepest_descent(Particle* p, const double step);

// Draws tried for one particle of the uniform placement, or one bead of the chain, before the run
// ends as too crowded.
constexpr int kMaxPlacementDraws = 100000;

// Running summaries of a run: the shear-stress line after every step of the shear types and the
// free-energy lines of the electrolyte at every snapshot. Comment and label lines start with "#";
// a label line numbers its columns as "<n>:<name> ".
#pragma once

#include <cstdio>

#include "engine/particle.h"

// Selector values of the two summaries.
constexpr int Count_SW_labels = 0;      // the column labels
constexpr int Count_SW_parameters = 2;  // free energy only: parameter labels and line, then the data
constexpr int Count_SW_data = 4;        // a data line (free energy: its label line, then the data)

// Shear-stress summary of the types 1 and 2. count 0 writes the label line, count 4 one data line;
// any other count ends the run with status 1. `stress` is not read; the Lennard-Jones stress comes
// from dev_shear_stress. Uses phi as scratch and, for oscillatory shear, keeps its state in rhop.
void Mean_shear_stress(const int& count, FILE* stream, double* stress, Particle* particles, const CTime& jikan,
                       const double& shear_rate);

// Free-energy summary of the electrolyte. count 0 prints nothing, count 2 writes the parameter
// labels and line followed by a label line and a data line, count 4 a label line (with the time
// column) and a data line; any other count ends the run with status 1. Uses phi and up as scratch.
void Electrolyte_free_energy(const int& count, FILE* stream, Particle* particles, double** conc_k,
                             const CTime& jikan);

// Process-wide parameters of the engine: grid and box, fluid, particle species, time stepping,
// equation type and switches, shear, charged species and output settings. The input reader sets
// them once at start-up; the run-state globals marked below change during the run.
#pragma once

#include "engine/avs_parameters.h"
#include "engine/particle.h"

class ZELManager;

// --- Grid and box ------------------------------------------------------------------------------
extern int Ns[3];  // grid points per direction (powers of two)
extern int& NX;
extern int& NY;
extern int& NZ;
extern int HNs[3];  // Ns/2
extern int& HNX;
extern int& HNY;
extern int& HNZ;
extern int TRNs[3];  // (Ns+2)/3: bound of the 2/3 rule per direction
extern int& TRN_X;
extern int& TRN_Y;
extern int& TRN_Z;
extern int NZ_;   // padded z length of every field: (NZ/2)*2+2
extern int HNZ_;  // complex z modes: NZ/2+1
extern int Ns_shear[3];
extern int Nmin;
extern double DX;
extern double DX3;
extern double L[3];
extern double& LX;
extern double& LY;
extern double& LZ;
extern double L_particle[3];
extern double HL_particle[3];
extern double iL_particle[3];
extern double WAVE_X;
extern double WAVE_Y;
extern double WAVE_Z;
extern double Ivolume;
extern double KMAX2;

// --- Fluid -------------------------------------------------------------------------------------
extern double RHO;
extern double IRHO;
extern double ETA;
extern double NU;
extern double kBT;
extern double alpha_v;
extern double alpha_o;
extern double kT_snap_v;  // 1.439
extern double kT_snap_o;  // 1.22

// --- Particles and species ---------------------------------------------------------------------
extern int SW_PT;  // 0 spherical particles, 1 chains
extern const char* PT_name[2];
extern int Component_Number;
extern int* Particle_Numbers;
extern int* Beads_Numbers;
extern int* Chain_Numbers;
extern int Particle_Number;
extern double* MASS_RATIOS;
extern double* RHO_particle;
extern double* MASS;
extern double* IMASS;
extern double* MOI;
extern double* IMOI;
extern double A;
extern double RADIUS;
extern double SIGMA;
extern double A_XI;
extern double XI;
extern double HXI;
extern double VF;
extern double VF_LJ;
extern double G;
extern int G_direction;
extern double EPSILON;
extern int LJ_powers;    // 0 "12:6", 1 "24:12", 2 "36:18"
extern int LJ_truncate;  // 1 "ON", 0 "OFF", -1 "NONE"
extern double A_R_cutoff;
extern double R_cutoff;
extern double LJ_dia;
extern double Srate_depend_LJ_cap;
extern int ROTATION;
extern int DISTRIBUTION;  // 0 NONE, 1 uniform_random, 2 random_walk, 3 FCC, 4 BCC, 5 user_specify
extern int N_iteration_init_distribution;
extern double* Surface_charge;
extern double* Surface_charge_e;
extern void (*Angular2v)(const double* omega, const double* r, double* v);
extern int** Sekibun_cell;
extern int NP_domain;

// --- Time and run ------------------------------------------------------------------------------
extern double DT;
extern int GTS;
extern int Num_snap;
extern int MSTEP;
extern int RESUMED;
extern int last_ts;
extern int SW_TIME;
extern double Axel;
extern double Tdump;
extern double DT_noise;

// --- Equation type and switches ----------------------------------------------------------------
extern int SW_EQ;  // 0 Navier_Stokes, 1 Shear_Navier_Stokes, 2 ..._Lees_Edwards, 3 Electrolyte
extern const char* EQ_name[4];
extern int FIX_CELLxyz[3];
extern int FIX_CELL;
extern int STOKES;
// The step of the run: Time_evolution_hydro or Time_evolution_hydro_OBL.
extern void (*Time_evolution)(double** zeta, double* uk_dc, double** f, Particle* particles, CTime& jikan);

// --- Shear -------------------------------------------------------------------------------------
extern double Shear_rate;
extern int Shear_AC;
extern double Shear_frequency;
extern double Shear_rate_eff;         // changes during the run
extern double Shear_strain_realized;  // changes during the run
extern double Shear_strain;
extern int Shear_strain_int;
extern double degree_oblique;    // changes during the run, kept in [0, 1)
extern double dev_shear_stress;  // changes during the run
extern double Inertia_stress;    // changes during the run

// --- Charged species ---------------------------------------------------------------------------
extern int N_spec;
extern double* Valency;
extern double* Valency_e;
extern double* Onsager_coeff;
extern double Valency_counterion;
extern double Valency_positive_ion;
extern double Valency_negative_ion;
extern double Onsager_coeff_counterion;
extern double Onsager_coeff_positive_ion;
extern double Onsager_coeff_negative_ion;
extern double Dielectric_cst;
extern double Debye_length;
extern double Bjerrum_length;
extern double Surface_ion_number;
extern double Counterion_number;
extern double Elementary_charge;  // 1.0
extern int Poisson_Boltzmann;
extern int External_field;
extern int AC;
extern double Frequency;
extern double Angular_Frequency;
extern double E_ext[3];
extern double* Total_solute;
extern double** Concentration;
extern double** Concentration_rhs0;
extern double** Concentration_rhs1;
extern double** Surface_normal;

// --- Output and files --------------------------------------------------------------------------
extern int SW_AVS;
extern int BINARY;
extern int SW_ZEL;
extern char Out_dir[128];
extern char Out_name[128];
extern char* In_zel;
extern char* Out_zel;
extern char* Sum_zel;
extern char* Def_zel;
extern char* Ctrl_zel;
extern char* Res_zel;
extern ZELManager* ufin;
extern ZELManager* ufout;
extern ZELManager* ufres;
extern AVS_parameters Avs_parameters;
extern const char* const Label;
extern const char* const Label_charge;

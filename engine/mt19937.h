// MT19937 random generator of the engine: init_genrand(s) seeds it, genrand_real3() draws uniform
// reals in the open interval (0, 1) on the 32-bit output, as the reference generator does.
#pragma once

void init_genrand(unsigned long s);
double genrand_real3();

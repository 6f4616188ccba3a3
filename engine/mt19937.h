// MT19937 random generator of the engine: init_genrand(s) seeds it, genrand_real3() draws uniform
// reals in the open interval (0, 1) on the 32-bit output, as the reference generator does.
#pragma once

void init_genrand(unsigned long s);
double genrand_real3();

#include <string>

// The generator's state as text, and the state set back from such a text (false, the state left
// as it was, when the text is not one; why, when given, then tells the word at fault and its place):
// a resumed run draws on where the saved run stopped.
std::string genrand_state();
bool set_genrand_state(const std::string& text, std::string* why = nullptr);

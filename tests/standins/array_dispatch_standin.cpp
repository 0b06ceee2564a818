// Stand-in for the scalar dispatch over arrays: element by element with
// + - × in double precision (the primitive-application tests' stand-in).
#include "../support/apply_stand_ins.h"

// The maths library's functions that the programs call, the library opened
// at the first call of one. Linked, it is loaded and relocated at the start
// of every run, some 70 us of a 640x400 conversion's 3 ms, while most runs
// call none of them: they serve libpng's gamma tables, libexif's values,
// the fit's filters, the palette fitting and the screens' light mix.
//
// Each function here takes the place of the library's own (the program's
// definition is the one its code and its linked-in archives bind to) and
// calls the library's, found under the same name, so each result is the
// library's to the bit. Built only into programs whose every other part is
// linked in: where a shared C++ runtime loads the maths library anyway, the
// programs link it.
#include <gnu/lib-names.h>

#include "common/library_on_demand.h"

// Each looks the library's function up once, in a local static: the fit's
// band workers may make the first call of one on several threads at once.
#define MATHS_FUNCTION(result, name, parameters, arguments)                          \
  extern "C" result name parameters noexcept {                                       \
    using Function = result(*) parameters;                                           \
    static const Function function = reinterpret_cast<Function>(library_function(LIBM_SO, #name)); \
    return function arguments;                                                       \
  }

MATHS_FUNCTION(double, floor, (double x), (x))
MATHS_FUNCTION(double, frexp, (double x, int* exponent), (x, exponent))
MATHS_FUNCTION(double, log, (double x), (x))
MATHS_FUNCTION(double, log10, (double x), (x))
MATHS_FUNCTION(long, lround, (double x), (x))
MATHS_FUNCTION(double, modf, (double x, double* whole), (x, whole))
MATHS_FUNCTION(double, pow, (double x, double y), (x, y))
MATHS_FUNCTION(float, powf, (float x, float y), (x, y))
MATHS_FUNCTION(float, sinf, (float x), (x))
MATHS_FUNCTION(double, sqrt, (double x), (x))

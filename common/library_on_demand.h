// A shared library opened at the first call of one of its functions, for
// what few runs need (the maths library's functions, libexif's reading of
// a photograph's orientation): linked, such a library is loaded and its
// tables relocated at the start of every run, a help text's or a small
// conversion's too.
#pragma once

// The function name of the library file (a file name the loader finds,
// such as libm.so.6), the library opened once for the run. Where either
// cannot be had the run ends, status 1, with "Cannot load NAME from FILE":
// no system these programs are installed on lacks them, and no result
// would be right without one.
void* library_function(const char* file, const char* name);

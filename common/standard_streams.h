// Descriptors 0, 1 and 2 as a program may take them: a program started
// with one of them closed would get it back from its first open, and then
// write its warnings, its -d lines or its progress bar into that file.
#pragma once

// Opens /dev/null on each of descriptors 0 to 2 that is closed (for reading
// on 0, for writing on 1 and 2). Called first thing in main, before
// anything opens a file.
void open_closed_standard_streams();

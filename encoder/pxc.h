// The encoder's command line and run.
#pragma once

int pxc_main(int argc, char** argv);

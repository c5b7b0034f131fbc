// The viewer's command line and run.
#pragma once

int pxv_main(int argc, char** argv);

// The shape of the monitor's pixels, for a program that lays a picture out
// for the screen (pxv -f fits it inside what the monitor shows). The shape
// is a setting of the machine (PC98_ASPECT), which the programs never read
// themselves; asking for it starts no machine, so a file conversion stays
// without one.
#pragma once

namespace pc98 {

// True when the monitor's 640x400 fills a 4:3 screen (PC98_ASPECT=4:3),
// each pixel 1.2 times as tall as wide; false for square pixels (1:1, the
// default). The started machine's setting, else the environment's.
bool monitor_has_tall_pixels();

}  // namespace pc98

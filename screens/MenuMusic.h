#pragma once
// The menu theme: the music script "data/sounds/music/Varnholt.spt" becomes
// the current music when none is active, and its "DM_music_menu" routine
// runs. The shell's main screen does this as it opens; until the shell
// exists the program does it when its first screen is made.

void StartMenuMusic();

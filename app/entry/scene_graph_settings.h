// How the app's windows ask Qt Quick to keep their textures.
#pragma once

namespace kandro::entry {

// Called before the application object exists: Qt Quick reads these once.
// Small pictures (avatars, icons, emoji) share one texture atlas that Qt
// sizes from the screen, 2048 × 1024 on a common desktop: 8 MB that, drawn
// by a software GL (a machine or session without a GPU), is ordinary
// memory of the process, taken at the first chat opened. A 512 × 512 atlas
// holds what a chat shows; pictures that do not fit get textures of their
// own as usual. A value the user set in the environment is kept.
void applySceneGraphSettings();

}  // namespace kandro::entry

#include "platform/core/Shutdown.hpp"

#include "platform/audio/Audio.hpp"
#include "platform/core/Reset.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Text.hpp"
#include "platform/fs/Zip.hpp"
#include "platform/net/Network.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

namespace platform {

void closeServices() {
    // A worker still unpacking would post to a queue that is about to be emptied.
    waitForExtractions();
    // The game's objects first: they hold textures, sounds and callbacks into the services below.
    resetServices();
    display().stage().removeAll();
    setNetwork(nullptr);
    // Sounds are freed while the mixer is still open.
    closeAudio();
    display().shutdown();
    // Texts measured without a display opened fonts too; each font holds its shaping face.
    closeFonts();
    if (TTF_WasInit()) TTF_Quit();
    Mix_Quit();
    IMG_Quit();
    SDL_Quit();
}

} // namespace platform

// CIApplication for Linux: SDL2's video system, the resource folder, the
// command line and the event loop that drains the call queue and draws the
// windows' frames. One per program, made first in main; exec() runs last.
#pragma once

#include "ciApplicationBase.h"

namespace core {

class CIApplication : public CIApplicationBase {
public:
    // Starts SDL's video system (a missing display is logged; exec then gives 1),
    // stores the arguments and sets the application directory.
    CIApplication(int argc, char** argv);
    // Deletes the top-level elements with the main window's context current,
    // then the OS windows and their contexts.
    ~CIApplication() override;

    // Runs the loop until Ctrl+Q, a closed main window or SDL_QUIT; 0, or 1
    // when there is no display.
    int exec() override;

    // One pass of the loop: every SDL event, the call queue, the frames that
    // are due; when nothing was drawn it waits at most 1 ms for an event.
    // False once the program is to end.
    static bool iterate();

    void Initialize();
    int MainLoop();
    void Finalize() {}

    bool hasDisplay() const { return display; }

    // The folder "./" names: `executableFolder` + "Resources/" when it exists;
    // else, for an executable in a "bin/" folder, the installed data folder
    // "<prefix>/share/<applicationName>/" when it exists; else the first.
    static String resourceFolder(const String& executableFolder, const String& applicationName);
    // The running executable's folder, ending in "/".
    static String executableFolder();

private:
    bool display;
};

}  // namespace core

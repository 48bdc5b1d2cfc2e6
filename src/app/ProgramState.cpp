/*
 * Replays start-up inside a running process. The reset calls first empty the modules, then
 * start-up's steps run again with their inputs taken from the caller's record instead of the
 * command line and the dialog. A false return skips the remaining steps, so StartUpDone stays
 * false.
 */
#include "app/ProgramState.h"

#include "app/Extras.h"
#include "app/FrameLoop.h"
#include "app/RunTimeOpen.h"
#include "app/WindowProc.h"
#include "maps/Lighting.h"
#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/ObjectFiles.h"
#include "mesh/SceneMesh.h"
#include "mesh/WriteObject.h"
#include "modelling/MeshEditing.h"
#include "modelling/ProfilePanel.h"
#include "modelling/Subdivision.h"
#include "modelling/SweptSurfaces.h"
#include "modelling/Teaset.h"
#include "panel/ButtonTable.h"

namespace quorvane {

bool ResetProgramState(const ProgramStartRecord& start) {
    // Top down, each module forgetting what it owns.
    ResetRunTimeOpen();
    ResetFrameLoopState();
    ResetDrags();
    ResetExtras();
    ResetPanelButtons();
    ResetMeshEditing();
    ResetProfilePanel();
    ResetDisplacement();
    ResetTeaset();
    ResetSweptSurfaces();
    ResetLights();
    if (start.Seed >= 0) {
        SetRandomSeed(static_cast<uint16_t>(start.Seed));
    } else {
        // Without this a seed from an earlier start would carry over into a start that asks for
        // none.
        ForgetRandomSeed();
    }
    ResetSceneMesh();
    ResetObjectFiles();
    ResetObjectSaving();
    ResetMaps();

    // Then start-up's steps in its order (main, then StartUp).
    if (!CreateRenderBuffers(start.ScreenWidth, start.ScreenHeight)) {
        return false;
    }
    // Has to follow ResetFrameLoopState, which clears DesignView, and precede FitViewToObject,
    // which depends on it.
    SetDesignView(start.DesignView);
    StartUpBeforeObject();
    if (start.ObjectPath != nullptr) {
        // Set ahead of the two calls that can refuse the file, so both returns leave 1; it goes
        // back to 0 once the object is loaded.
        SetStartUpExitCode(1);
        if (!OpenObjectFile(start.ObjectPath)) {
            return false;
        }
        if (!LoadObjectFromFile()) {
            ShowObjectLoadError(start.ObjectPath);
            return false;
        }
        SetStartUpExitCode(0);
        PrepareMesh(ButtonState(ButtonTexMapping));
        FitViewToObject();
    }
    StartUpAfterObject();
    return true;
}

}  // namespace quorvane

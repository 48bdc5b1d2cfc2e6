#include "app/Actions.h"

#include <string>

#include "maps/BumpMap.h"
#include "maps/Lighting.h"
#include "maps/Textures.h"
#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/ObjectFiles.h"
#include "mesh/SceneMesh.h"
#include "mesh/WriteObject.h"
#include "modelling/BuiltinObjects.h"
#include "modelling/ProfilePanel.h"
#include "modelling/Subdivision.h"
#include "modelling/SweptSurfaces.h"
#include "modelling/Teaset.h"
#include "panel/ButtonTable.h"
#include "app/Extras.h"
#include "app/FrameLoop.h"
#include "app/RunTimeOpen.h"
#include "platform/Platform.h"

namespace quorvane {

namespace {

// Objects of more than this many vertices or faces are not subdivided: four
// times as many faces must still fit the 16-bit counts.
constexpr uint16_t SubdivisionLimit = 16000;

// "dsp factor" states "1".."4"; its start value 5800 belongs to no state.
constexpr int32_t DisplaceFactors[4] = {6800, 8000, 10000, 15000};

void ChangeTexture() {
    switch (ButtonState(ButtonTexture)) {
        case 0:
            MakeStripeTexture();
            break;
        case 1:
            MakeXorTexture();
            break;
        default:
            MakeWhiteTexture();
            break;
    }
    BuildBumpMap(ButtonState(ButtonBumps));
}

void Triangulate() {
    if (SceneMesh.VertexCount > SubdivisionLimit || SceneMesh.FaceCount > SubdivisionLimit) {
        return;
    }
    SubdivideMesh();
    // The subdivision replaced Vertices and Faces itself; only the derived
    // arrays are made anew for the new counts.
    AllocateDerivedArrays();
    PrepareMesh(ButtonState(ButtonTexMapping));
}

void ChooseBezierSet() {
    const uint8_t set = ButtonState(ButtonBezier);
    if (set == 0) {
        SelectCurrentObject();  // "main": back to the object of "cur object"
    } else {
        // 1 teapot, 2 teacup, 3 teaspoon
        BuildBezierSet(set, ButtonState(ButtonApproxTolerance), ButtonState(ButtonTexMapping));
    }
}

// The zoom of start-up for the render area as it is now.
float StartZoom() { return static_cast<float>(Layout.RenderHeight / 2); }

}  // namespace

void SelectCurrentObject() {
    switch (ButtonState(ButtonCurrentObject)) {
        case 0:
            // Prepared there, or the shown object kept.
            RebuildObjectFromFile();
            return;
        case 1:
            BuildHeart();
            break;
        case 2:
            BuildTetrahedron();
            break;
        case 3:
            // The capacities of a surface of revolution; the builder stores the real counts.
            SetMeshCounts(1440, 2304);
            AllocateMesh();
            DrawProfile();
            BuildRevolution(ButtonState(ButtonTexMapping));
            break;
        case 4:
            DrawProfile();
            BuildPipe(ButtonState(ButtonTexMapping));
            break;
        default:
            DrawProfile();
            BuildPipeRevolution(ButtonState(ButtonTexMapping));
            break;
    }
    PrepareMesh(ButtonState(ButtonTexMapping));
}

void RebuildSweptSurface() {
    DrawProfile();
    switch (ButtonState(ButtonCurrentObject)) {
        case 4:
            BuildPipe(ButtonState(ButtonTexMapping));
            break;
        case 5:
            BuildPipeRevolution(ButtonState(ButtonTexMapping));
            break;
        default:
            BuildRevolution(ButtonState(ButtonTexMapping));
            break;
    }
}

void RunPendingAction() {
    const uint16_t action = TakePendingAction();
    if (!View.StartUpDone) {
        return;
    }
    switch (action) {
        case ActionZoomIn: {
            const float zoom = View.Zoom * ZoomInFactor;
            if (zoom <= StartZoom() * ZoomMaximumScale) {
                SetViewZoom(zoom);
            }
            break;
        }
        case ActionZoomOut: {
            const float zoom = View.Zoom * ZoomOutFactor;
            if (zoom >= StartZoom() * ZoomMinimumScale) {
                SetViewZoom(zoom);
            }
            break;
        }
        case ActionTexMapping:
            ComputeTexCoords(ButtonState(ButtonTexMapping));
            break;
        case ActionRandomLight:
            RandomizeLights();
            NormalizeLights();
            BuildLightTable();
            BuildEnvTable();
            break;
        case ActionDrawMode:
            // The old mode's name and pixels go; the new mode draws from the next frame.
            PlatformFillRect(0, 0, Layout.RenderWidth, 30, 0);
            break;
        case ActionBumps:
            BuildBumpMap(ButtonState(ButtonBumps));
            break;
        case ActionTexture:
            ChangeTexture();
            break;
        case ActionSaveObject:
            if (!SaveObjectFiles()) {
                ShowNotice(ObjectSaving.SaveReport);
            } else if (ObjectSaving.SavedObjects > 1) {
                // Beyond the 3DS format's 16-bit counts the file holds several objects.
                const std::string notice =
                    "saved object.asc and object.3ds (" + std::to_string(ObjectSaving.SavedObjects) + " objects)";
                ShowNotice(notice.c_str());
            } else {
                ShowNotice("saved object.asc and object.3ds");
            }
            break;
        case ActionCurrentSegment:
            if (ButtonState(ButtonCurrentObject) >= 3) {
                SwitchCurrentSegment();
                RebuildSweptSurface();
            }
            break;
        case ActionDisplace:
            DisplaceMesh();
            PrepareMesh(ButtonState(ButtonTexMapping));
            break;
        case ActionTriangulate:
            Triangulate();
            break;
        case ActionCurrentObject:
            SelectCurrentObject();
            FitViewToObject();
            break;
        case ActionRandomShadow:
            RandomizeSpotLight();
            NormalizeLightDirection();
            break;
        case ActionSetColour:
            SetTexKeyColour(ButtonState(ButtonSetColour) == 0 ? 0x00FFFFFFu : 0u);
            break;
        case ActionDisplaceFactor:
            SetDisplaceFactor(DisplaceFactors[ButtonState(ButtonDisplaceFactor) & 3]);
            break;
        case ActionBezier:
            ChooseBezierSet();
            FitViewToObject();
            break;
        default:
            // "rotary", "mot. blur", "run / stop", "edit mesh.", "set t.area",
            // "set ap tol" and "b. derives" are read where they matter.
            break;
    }
}

}  // namespace quorvane

// The banded frame on the band workers: each face put in the bins of the
// bands its rows reach, then the bands drawn from their bins.
#include <algorithm>
#include <atomic>
#include <vector>

#include "base/BandWorkers.h"
#include "render/ModeFaces.h"
#include "render/ShadowPass.h"

namespace quorvane {

namespace {

// The bands of each worker: its equal share of them in order, whose rows
// are its share of the rows (those it presents, and clears in the other
// jobs), so that they stay in its caches. Next is the next band of the
// share not yet taken, by its worker or by one that has run out of its own.
struct alignas(64) BandShare {
    std::atomic<uint32_t> Next{0};
    uint32_t End = 0;
};

// The binned frame's state.
struct BinningRecord {
    // The faces of a frame by band: Bins[band][share] holds, in stored order,
    // the faces of binning share share (the workers' equal shares of the faces,
    // in order) whose rows reach the band; in mode 0 ShadowBins likewise the
    // faces whose shadows reach it. Together the shares in order give every face
    // of the band in stored order.
    FaceBin Bins[MaxFrameBands][MaxBandWorkers];
    FaceBin ShadowBins[MaxFrameBands][MaxBandWorkers];
    int BinShares = 0;
    // The band of each row for the area height and band count the table was
    // made for.
    std::vector<uint16_t> RowBands;
    int32_t RowBandsHeight = -1;
    int RowBandsCount = -1;
    BandShare BandShares[MaxBandWorkers];
};
BinningRecord Binning;

struct BandsJob {
    const FrameRecord* Frame;
    void (*Before)(const BandStart& band);
};

// The record of band for the before call: in mode 0 the faces binned for
// its shadows (all faces unless binned) and its backdrop.
BandStart StartOf(const FrameRecord& frame, int band, RenderBand rows, bool binned) {
    if (frame.Mode != 0) {
        return BandStart{frame, band, rows, FaceLists{}, nullptr};
    }
    const FaceLists shadowFaces = binned ? FaceLists{Binning.ShadowBins[band], Binning.BinShares} : FaceLists{};
    return BandStart{frame, band, rows, shadowFaces, frame.Backdrops != nullptr ? frame.Backdrops[band] : nullptr};
}

void MakeRowBands(const FrameRecord& frame) {
    if (Binning.RowBandsHeight == Layout.RenderHeight && Binning.RowBandsCount == frame.BandCount) {
        return;
    }
    Binning.RowBands.assign(static_cast<size_t>(std::max<int32_t>(Layout.RenderHeight, 0)), 0);
    for (int band = 0; band < frame.BandCount; ++band) {
        const RenderBand rows = FrameBand(frame, band);
        std::fill(Binning.RowBands.begin() + rows.bandTop, Binning.RowBands.begin() + rows.bandBottom,
                  static_cast<uint16_t>(band));
    }
    Binning.RowBandsHeight = Layout.RenderHeight;
    Binning.RowBandsCount = frame.BandCount;
}

// The draw modes whose fills walk a face's rows from its top corner with
// both edges at that corner's column, and draw a row only between two
// different columns (the flat, Gouraud, textured and Gouraud-textured
// fills of modes 0, 1, 2, 3, 5 and 6).
bool DrawsNothingOnACornerRow(int mode) {
    return mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 5 || mode == 6;
}

// A face whose rows are row alone (its corners on row and row + 1): it has
// a pixel only when two corners lie on row at different columns.
inline bool OneRowFaceDrawsNothing(const CornerRecord* const (&corner)[3], int32_t row) {
    const bool on0 = corner[0]->y == row, on1 = corner[1]->y == row, on2 = corner[2]->y == row;
    if (on0 + on1 + on2 < 2) {
        return true;
    }
    // Two corners on the row (not three: the face has a row below).
    const CornerRecord& p = on0 ? *corner[0] : *corner[1];
    const CornerRecord& q = on2 ? *corner[2] : *corner[1];
    return p.x == q.x;
}

// Worker's share of the faces into its bins. A face goes to every band that
// its rows top .. bottom - 1 reach (none when top == bottom); a line of
// modes 9, 11 and 12 to every band that the rows of its first edge reach,
// both ends included.
void BinFaces(const void* context, int worker) {
    const FrameRecord& frame = *static_cast<const BandsJob*>(context)->Frame;
    const bool shadows = frame.Mode == 0;
    for (int band = 0; band < frame.BandCount; ++band) {
        Binning.Bins[band][worker].Faces.clear();
        Binning.ShadowBins[band][worker].Faces.clear();
    }
    const int32_t height = Layout.RenderHeight;
    const bool lines = frame.Mode == 9 || frame.Mode == 11 || frame.Mode == 12;
    const WorkerShare share = ShareOf(SceneMesh.FaceCount, worker, Binning.BinShares);
    const uint16_t* rowBands = Binning.RowBands.data();
    const bool dropsEmptyRows = DrawsNothingOnACornerRow(frame.Mode);
    const FaceSource source = CurrentFaceSource();
    for (uint32_t face = share.first; face < share.end; ++face) {
        // The rows alone, in registers: what GatherFace would gather besides
        // them the binning does not read.
        const Face& stored = source.Faces[face];
        const uint32_t a = stored.Corner[0], b = stored.Corner[1], c = stored.Corner[2];
        if (a >= source.VertexCount || b >= source.VertexCount || c >= source.VertexCount) {
            continue;
        }
        const CornerRecord* const corner[3] = {&source.Corners[a], &source.Corners[b], &source.Corners[c]};
        const int32_t y0 = corner[0]->y, y1 = corner[1]->y, y2 = corner[2]->y;
        int32_t top, last;
        if (lines) {
            top = std::min(y0, y1);
            last = std::max(y0, y1);
        } else {
            top = std::min({y0, y1, y2});
            last = std::max({y0, y1, y2}) - 1;
            // A face of one row draws only between two corners on that row
            // (both edges of a corner alone start at its column): the tiny
            // faces of a mesh of millions are mostly of this kind.
            if (dropsEmptyRows && last == top && OneRowFaceDrawsNothing(corner, top)) {
                last = top - 1;  // no band: only its shadow, below
            }
        }
        top = std::max(top, 0);
        last = std::min(last, height - 1);
        for (int band = top <= last ? rowBands[top] : 1, end = top <= last ? rowBands[last] : 0; band <= end; ++band) {
            Binning.Bins[band][worker].Faces.push_back(face);
        }
        if (shadows && ShadowFaceRows(face, top, last)) {
            for (int band = rowBands[top]; band <= rowBands[last]; ++band) {
                Binning.ShadowBins[band][worker].Faces.push_back(face);
            }
        }
    }
}

void DrawBinnedBand(const BandsJob& job, int band) {
    const FrameRecord& frame = *job.Frame;
    const RenderBand rows = FrameBand(frame, band);
    if (frame.ClearInBands) {
        ClearBandRows(frame, rows);
    }
    if (job.Before != nullptr) {
        job.Before(StartOf(frame, band, rows, true));
    }
    const FaceSource source = CurrentFaceSource();
    DrawModeFaces(frame, rows, [&](bool, auto&& draw) {
        for (int share = 0; share < Binning.BinShares; ++share) {
            for (const uint32_t face : Binning.Bins[band][share].Faces) {
                FaceCorners f;
                GatherFace(source, face, f);
                GatherPosition(f);
                draw(f);
            }
        }
    });
}

void DrawBinnedBands(const void* context, int worker) {
    const BandsJob& job = *static_cast<const BandsJob*>(context);
    const int bands = job.Frame->BandCount;
    if (job.Frame->OwnBands) {
        for (int band = worker; band < bands; band += Binning.BinShares) {
            DrawBinnedBand(job, band);
        }
        return;
    }
    // The worker's own bands first, then those left of the others'.
    for (int k = 0; k < Binning.BinShares; ++k) {
        BandShare& share = Binning.BandShares[(worker + k) % Binning.BinShares];
        for (uint32_t band = share.Next.fetch_add(1, std::memory_order_relaxed); band < share.End;
             band = share.Next.fetch_add(1, std::memory_order_relaxed)) {
            DrawBinnedBand(job, static_cast<int>(band));
        }
    }
}

}  // namespace

void DrawPreparedBands(const FrameRecord& frame, void (*before)(const BandStart& band)) {
    if (frame.BandCount <= 1 || !DrawModeHasBands(frame.Mode)) {
        const RenderBand rows = FrameBand(frame, 0);
        if (frame.ClearInBands) {
            ClearBandRows(frame, rows);
        }
        if (before != nullptr) {
            before(StartOf(frame, 0, rows, false));
        }
        DrawPreparedBand(frame, rows);
        return;
    }
    const BandsJob job{&frame, before};
    MakeRowBands(frame);
    Binning.BinShares = BandWorkerCount();
    RunBandWorkers(BinFaces, &job);
    for (int worker = 0; worker < Binning.BinShares; ++worker) {
        const WorkerShare bands = ShareOf(frame.BandCount, worker, Binning.BinShares);
        Binning.BandShares[worker].Next.store(bands.first, std::memory_order_relaxed);
        Binning.BandShares[worker].End = bands.end;
    }
    RunBandWorkers(DrawBinnedBands, &job);
}


}  // namespace quorvane

/*
 * Answers the mouse messages of a creation: an abort cancels it, while point 0 sets the position.
 */
#include "object/PelagonCreateCallBack.h"

#include "object/Pelagon.h"

PelagonCreateCallBack pelagonCreateCallBack;

int PelagonCreateCallBack::proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) {
    switch (msg) {
        case MOUSE_ABORT:
            return CREATE_ABORT;
        case MOUSE_POINT:
        case MOUSE_MOVE:
            if (point != 0) return CREATE_STOP;
            // Keeps SnapPoint from snapping to the very object being placed.
            if (boundObject) boundObject->suspendSnap = TRUE;
            mat.SetTrans(vpt->SnapPoint(m, m, nullptr, SNAP_IN_PLANE));
            return CREATE_STOP;
        default:
            return CREATE_STOP;
    }
}

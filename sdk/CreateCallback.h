// Interactive creation: the viewport a creation runs in and the mouse callback
// an object supplies to place itself.
#pragma once

#include "sdk/Matrix3.h"
#include "sdk/MaxHeap.h"
#include "sdk/Point.h"
#include "sdk/SdkApi.h"

// Mouse messages.
constexpr int MOUSE_ABORT = 0;
constexpr int MOUSE_POINT = 1;
constexpr int MOUSE_MOVE = 2;
constexpr int MOUSE_DBLCLICK = 3;
constexpr int MOUSE_INIT = 4;
constexpr int MOUSE_UNINIT = 5;
constexpr int MOUSE_FREEMOVE = 6;

// Answers of a creation callback.
constexpr int CREATE_CONTINUE = 1;
constexpr int CREATE_STOP = 0;
constexpr int CREATE_ABORT = -1;

// Snap flags.
constexpr DWORD SNAP_IN_3D = 0;
constexpr DWORD SNAP_IN_PLANE = 1;

// A viewport. The host implements it.
class SDKAPI ViewExp {
public:
    virtual ~ViewExp();
    // The world point under screen point `in`, snapped; `out` receives the
    // snapped screen point. plane2d, when given, is the plane to snap in.
    virtual Point3 SnapPoint(IPoint2 in, IPoint2& out, Matrix3* plane2d = nullptr, DWORD flags = 0) = 0;
};

class SDKAPI CreateMouseCallBack : public MaxHeapOperators {
public:
    virtual ~CreateMouseCallBack();
    // Handles one mouse message of a creation; answers CREATE_CONTINUE,
    // CREATE_STOP or CREATE_ABORT.
    virtual int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) = 0;
    virtual int override(int mode) { return mode; }
    virtual BOOL StartNewCreation() { return TRUE; }
    virtual BOOL TolerateOrthoMode() { return FALSE; }
};

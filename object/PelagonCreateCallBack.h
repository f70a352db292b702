// Places a new ocean with one click: the first point (or move) message snaps the
// clicked point, moves the creation matrix there and ends the creation.
#pragma once

#include "sdk/CreateCallback.h"

class Pelagon;

class PelagonCreateCallBack : public CreateMouseCallBack {
public:
    int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;

    // The object being created; null until the first binding.
    Pelagon* boundObject = nullptr;
};

// The module's one instance, shared by every object.
extern PelagonCreateCallBack pelagonCreateCallBack;

/*
 * Defines out of line the virtual destructors of the interface, viewport and mouse callback base
 * classes.
 */
#include "sdk/CreateCallback.h"
#include "sdk/Interface.h"

Interface::~Interface() = default;
IObjParam::~IObjParam() = default;
ViewExp::~ViewExp() = default;
CreateMouseCallBack::~CreateMouseCallBack() = default;

// The component runtime in one include: types, IUnknown, automation types, creation, owners.
#pragma once

#include "platform/com/automation.h"
#include "platform/com/com_error.h"
#include "platform/com/comptr.h"
#include "platform/com/runtime.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"

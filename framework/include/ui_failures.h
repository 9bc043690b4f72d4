// The user-interface layer's failures in the error log: the layer sits below the framework and
// cannot reach the error manager itself, so the program points its failure reporter here.
#pragma once

#include "platform/ui/failures.h"

namespace velmora::framework {

// Sets the user-interface layer's failure reporter to hand each failure to the error manager, as a
// component reports its own: posted work that threw as "Failed in method Execute()" with its
// result code, the sound device's failure as its detail alone (an IO failure); the module text and
// the source address are where in the user-interface library the failure was found. Returns the reporter it replaces. Call it from a module that stays
// loaded while the user interface runs (the program, a test).
ui::FailureReporter ReportUiFailuresToErrorManager();

}  // namespace velmora::framework

// The configuration's section and key names: framework/configxml/config_keys.h.
#pragma once

#include "framework/configxml/config_keys.h"

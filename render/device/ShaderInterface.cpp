#include "render/device/ShaderInterface.h"

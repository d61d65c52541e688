#pragma once
// The engine's object and job interfaces, as the application core includes them.

#include "zediv/IObject.h"

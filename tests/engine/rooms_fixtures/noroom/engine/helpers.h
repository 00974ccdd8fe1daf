#pragma once
#include "engine/mask/a.h"

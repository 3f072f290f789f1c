// The resources of VIGNETCW: its icon.
#pragma once

#include "platform/win/resources.h"

const win::Resources& VignetCwResources();

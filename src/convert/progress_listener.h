#pragma once

#include "tonecast/progress_listener.hpp"
